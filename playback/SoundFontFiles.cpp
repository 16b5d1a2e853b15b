#include "playback/SoundFontFiles.h"

#include "framework/PFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace
{
enum class FontKind
{
    Sf2,
    Sfz,
};

bool HasExtension(const std::string& name, const char* extension)
{
    const size_t length = std::strlen(extension);
    return name.size() > length && strcasecmp(name.c_str() + name.size() - length, extension) == 0;
}

bool StartsWithRiff(const std::string& path)
{
    // A pipe of a font's name would hold the open up for ever.
    if (!PFile::IsRegularFile(path.c_str())) return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char head[4] = {};
    const bool riff = std::fread(head, 1, 4, file) == 4 && std::memcmp(head, "RIFF", 4) == 0;
    std::fclose(file);
    return riff;
}

struct FolderEntry
{
    std::string name;
    std::string path;
    bool folder;
};

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code statusError;
        // A linked folder is not entered; a linked file counts as the file it names.
        const bool link = entry.is_symlink(statusError);
        const bool folderEntry = !link && entry.is_directory(statusError);
        const bool file = entry.is_regular_file(statusError);
        if (!folderEntry && !file) continue;
        const std::string name = entry.path().filename().string();
        entries.push_back({name, (folder.ends_with('/') ? folder : folder + "/") + name, folderEntry});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

void FindFonts(std::vector<std::string>& list, const std::string& folder, int32_t depth, FontKind kind)
{
    for (const FolderEntry& entry : ListFolder(folder))
    {
        if (entry.folder)
        {
            if (entry.name.ends_with('.') || depth <= 0) continue;
            if (kind == FontKind::Sfz && entry.name.find("include") != std::string::npos) continue;
            FindFonts(list, entry.path, depth - 1, kind);
        }
        else if (kind == FontKind::Sf2)
        {
            if (HasExtension(entry.name, ".sf2") && StartsWithRiff(entry.path)) list.push_back(entry.path);
        }
        else if (HasExtension(entry.name, ".sfz"))
        {
            list.push_back(entry.path);
        }
    }
}
} // namespace

void FindSF2Files(std::vector<std::string>& list, const std::string& folder, int32_t depth)
{
    FindFonts(list, folder, depth, FontKind::Sf2);
}

void FindSFZFiles(std::vector<std::string>& list, const std::string& folder, int32_t depth)
{
    FindFonts(list, folder, depth, FontKind::Sfz);
}
