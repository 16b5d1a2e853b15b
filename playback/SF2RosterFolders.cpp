/*
 * Fills the roster's font list from folders on disk and keeps the preset list files and the
 * instrument database in step with it. The folder loaders search for files and hand each one to
 * AddNewSoundfont, which loads the font only long enough to read its name and presets, lists it,
 * writes its preset file if there is none, and unloads it. LoadPresetFiles later reads such files
 * into the database. The list is three parallel vectors, fPaths, fNames and fInfos, guarded by
 * fLock and changed together. The lock is held for short copies and edits and released before
 * callbacks run or files are loaded or written.
 */
#include "framework/PFile.h"
#include "framework/SafeFileWriter.h"
#include "library/InstrumentDB.h"
#include "library/LibraryPaths.h"
#include "playback/SF2Roster.h"
#include "playback/SF2RosterLoadedFont.h"
#include "playback/SoundFontFiles.h"

#include <algorithm>

namespace
{
// Cuts at the last separator of either kind, so "C:\fonts/Piano.sf2" gives "Piano.sf2"; a path
// with no separator comes back whole.
std::string FileNameOfFont(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSfzPath(const std::string& path)
{
    return path.size() >= 4 && (path.ends_with(".sfz") || path.ends_with(".SFZ"));
}

bool Contains(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Whether the database holds presets read from a file of this name (without folder and ".vqINST").
bool HoldsPresetsOf(InstrumentDB& database, const std::string& fileName)
{
    // Preset file names and font file names both arrive here: "Piano.sf2.vqINST" and "Piano.sf2"
    // both look up "Piano.sf2".
    const std::string file =
        fileName.ends_with(preset_file::kSuffix)
            ? fileName.substr(0, fileName.size() - std::string_view(preset_file::kSuffix).size())
            : fileName;
    return database.FindInstrumentNext(file.c_str(), 0) != nullptr;
}

// Matches the folder anywhere in the path, written with either kind of slash.
bool IsDefaultFont(const std::string& path)
{
    return path.find(SF2Roster::kDefaultFontFolder) != std::string::npos ||
           path.find(SF2Roster::kDefaultFontFolderBackslash) != std::string::npos;
}
} // namespace

// Users copy the callback under the lock and call the copy, so an AddNewSoundfont already under
// way keeps the one it started with.
void SF2Roster::SetStatusLine(StatusLine statusLine)
{
    std::lock_guard guard(fLock);
    fStatusLine = std::move(statusLine);
}

void SF2Roster::SetStartupText(std::function<void(const char* text)> startupText)
{
    std::lock_guard guard(fLock);
    fStartupText = std::move(startupText);
}

void SF2Roster::SetInstrumentFolder(const std::string& folder)
{
    std::lock_guard guard(fLock);
    fInstrumentFolder = folder;
}

// A folder set by SetInstrumentFolder wins; otherwise it comes from the database root, or from the
// folder holding it when the root is a file. The result is empty without a database. It takes
// fLock itself, so the callers here let go of the lock first.
std::string SF2Roster::InstrumentFolder() const
{
    {
        std::lock_guard guard(fLock);
        if (!fInstrumentFolder.empty()) return fInstrumentFolder;
    }
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return {};
    const PString root = database->Root();
    if (database->RootIsFile()) return std::string(library_paths::FolderOf(root.View()).View());
    return std::string(root.View());
}

// Returns a copy, which stays valid after the font is unloaded; an unknown id gives an empty list.
std::vector<preset_file::FontPreset> SF2Roster::FontPresets(int32_t fontId) const
{
    std::lock_guard guard(fLock);
    const LoadedFont* font = FindFont(fontId);
    return font != nullptr ? font->presets : std::vector<preset_file::FontPreset>{};
}

std::string SF2Roster::FontName(int32_t fontId) const
{
    std::lock_guard guard(fLock);
    const LoadedFont* font = FindFont(fontId);
    return font != nullptr ? font->name : std::string();
}

// The font must still be loaded, since its presets come from memory and not from the file at path.
bool SF2Roster::WritePresetFile(int32_t fontId, const char* path)
{
    if (path == nullptr) return false;
    const std::string fontPath(path);
    bool sfz = false;
    std::vector<preset_file::FontPreset> presets;
    {
        // Copies what the text needs, so that the disk write below runs without the lock.
        std::lock_guard guard(fLock);
        const LoadedFont* font = FindFont(fontId);
        if (font == nullptr) return false;
        sfz = font->sfz != nullptr;
        presets = font->presets;
    }
    const std::string target = preset_file::PathFor(fontPath, InstrumentFolder());
    if (target.empty()) return false;
    const std::string text = preset_file::BuildText(fontPath, sfz, presets);
    return WriteFileSafely(target.c_str(), text.data(), text.size()) == 0;
}

// Returns how many files were newly read. Files whose presets the database already holds are
// skipped, so a repeated call reads only what is still missing.
int32_t SF2Roster::LoadPresetFiles()
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return 0;
    int32_t read = 0;
    const std::string folder = InstrumentFolder();
    if (!folder.empty())
        for (const char* name : kGeneralMIDIPresetFiles)
        {
            const std::string path = folder + "/" + name;
            if (HoldsPresetsOf(*database, name) || !PFile::FileExists(path.c_str())) continue;
            if (database->LoadListFile(folder.c_str(), path.c_str(), 0) == 0) ++read;
        }
    std::vector<std::string> fonts = Paths();
    // Compared by file name, so a copy of the system font listed from another folder stands in for
    // it.
    const bool systemFontListed = std::any_of(
        fonts.begin(), fonts.end(),
        [](const std::string& font) { return FileNameOfFont(font) == FileNameOfFont(kSystemGMFont); });
    if (!systemFontListed) fonts.emplace_back(kSystemGMFont);
    for (const std::string& font : fonts)
    {
        // The roster lists no two fonts of one file name, and a preset file is named after its font's file.
        if (HoldsPresetsOf(*database, FileNameOfFont(font))) continue;
        if (LoadInstrumentFileFor(font.c_str(), false)) ++read;
    }
    return read;
}

// Returns the number of presets, 1 for an SFZ file, and 0 for a null or empty path, a path already
// listed or a failed load.
int32_t SF2Roster::AddNewSoundfont(const char* path)
{
    if (path == nullptr || *path == '\0') return 0;
    const std::string file(path);
    const std::string fileName = FileNameOfFont(file);
    StatusLine statusLine;
    {
        std::lock_guard guard(fLock);
        if (std::find(fPaths.begin(), fPaths.end(), file) != fPaths.end()) return 0;
        statusLine = fStatusLine;
    }
    auto status = [&](const char* detail)
    {
        // Calling an empty std::function throws, so the callback is tested first.
        if (statusLine) statusLine(kStatusTitle, detail);
    };

    status(fileName.c_str());
    const int32_t id = Load(file.c_str());
    if (id < 0)
    {
        status("Load error.");
        return 0;
    }

    int32_t count = 1;
    std::string name = fileName;
    std::string info = "1 preset in " + file;
    if (!IsSfzPath(file))
    {
        name = FileNameOfFont(FontName(id));
        count = static_cast<int32_t>(FontPresets(id).size());
        info = std::to_string(count) + (count >= 2 ? " presets in " : " preset in ") + file;
    }
    {
        // A font of the same file name elsewhere is taken as an older copy of this one; it leaves the list
        // only once this one has loaded, so a file that fails changes nothing.
        std::lock_guard guard(fLock);
        // Counts down so that an erase does not shift entries still to be checked: three entries
        // are visited as 2, 1, 0, and an empty list not at all.
        for (size_t i = fPaths.size(); i-- > 0;)
            if (FileNameOfFont(fPaths[i]) == fileName)
            {
                const auto at = static_cast<std::ptrdiff_t>(i);
                fPaths.erase(fPaths.begin() + at);
                fNames.erase(fNames.begin() + at);
                fInfos.erase(fInfos.begin() + at);
            }
    }
    AddSoundfont(file.c_str(), name.c_str(), info.c_str());

    // An existing preset file is left as it is. This has to come before Unload, because
    // WritePresetFile looks the font up by id.
    if (!preset_file::Exists(file, InstrumentFolder())) WritePresetFile(id, file.c_str());
    Unload(id);
    status("Done.");
    return count;
}

// Works in two passes: first every font found is added, then listed entries are dropped if they
// lie in the default font folder or their file is gone.
void SF2Roster::LoadSoundfontFolder()
{
    const std::string instrumentFolder = InstrumentFolder();
    if (instrumentFolder.empty()) return;
    std::vector<std::string> files;
    FindSF2Files(files, preset_file::SoundFontFolder(instrumentFolder), kSoundFontSearchDepth);
    for (const std::string& file : files)
        AddNewSoundfont(file.c_str());

    StatusLine statusLine;
    {
        std::lock_guard guard(fLock);
        statusLine = fStatusLine;
    }
    for (const std::string& listed : Paths())
    {
        if (!IsDefaultFont(listed))
        {
            if (statusLine) statusLine("-", FileNameOfFont(listed).c_str());
            if (PFile::FileExists(listed.c_str())) continue;
        }
        std::lock_guard guard(fLock);
        // Looked up afresh for each path, because earlier erases move the later entries.
        const auto it = std::find(fPaths.begin(), fPaths.end(), listed);
        if (it == fPaths.end()) continue;
        // The index is taken before the erase, which invalidates the iterator, and then serves the
        // other two vectors.
        const auto at = it - fPaths.begin();
        fPaths.erase(it);
        fNames.erase(fNames.begin() + at);
        fInfos.erase(fInfos.begin() + at);
    }
}

void SF2Roster::LoadSF2Folder(const char* folder, std::vector<std::string>* added,
                              const std::function<void(int32_t total, int32_t done)>& progress,
                              const std::atomic<bool>* stop)
{
    if (folder == nullptr) return;
    std::vector<std::string> files;
    FindSF2Files(files, folder, kSoundFontSearchDepth);
    const auto total = static_cast<int32_t>(files.size());
    if (progress) progress(total, 0);
    int32_t presets = 0;
    for (const std::string& file : files)
    {
        // Checked between files only: a font being loaded is finished, and those already added
        // stay listed.
        if (stop != nullptr && stop->load()) return;
        // Only a font listed by this call was added: a failed or repeated one must not stand in the list
        // under another font's path.
        const bool listedBefore = Contains(Paths(), file);
        presets += AddNewSoundfont(file.c_str());
        if (progress) progress(total, presets);
        // The list is asked rather than the returned count, which is also 0 for a font that was
        // listed but holds no presets.
        if (added != nullptr && !listedBefore && Contains(Paths(), file)) added->push_back(file);
    }
}

void SF2Roster::LoadSFZFolder(const char* folder, std::vector<std::string>* added,
                              const std::function<void(int32_t total, int32_t done)>& progress,
                              const std::atomic<bool>* stop)
{
    if (folder == nullptr) return;
    std::vector<std::string> files;
    FindSFZFiles(files, folder, kSoundFontSearchDepth);
    std::function<void(const char*)> startupText;
    {
        // Copied once, so the whole folder reports to the same callback.
        std::lock_guard guard(fLock);
        startupText = fStartupText;
    }
    const auto total = static_cast<int32_t>(files.size());
    if (startupText) startupText((std::to_string(total) + " found").c_str());
    if (progress) progress(total, 0);
    for (int32_t i = 0; i < total; ++i)
    {
        if (stop != nullptr && stop->load()) return;
        const std::string& file = files[static_cast<size_t>(i)];
        if (startupText)
        {
            // With 12 files, the second one reads "Loading 2/12: [m]" followed by its file name.
            const std::string text = "Loading " + std::to_string(i + 1) + "/" + std::to_string(total) +
                                     ": [m]" + FileNameOfFont(file);
            startupText(text.c_str());
        }
        const bool listedBefore = Contains(Paths(), file);
        AddNewSoundfont(file.c_str());
        if (added != nullptr && !listedBefore && Contains(Paths(), file)) added->push_back(file);
        // Failed and repeated files count as well, so the last report reaches total unless the run
        // is stopped.
        if (progress) progress(total, i + 1);
    }
}
