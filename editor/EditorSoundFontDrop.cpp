#include "editor/EditorSoundFontDrop.h"

#include <map>
#include <mutex>
#include <string_view>

namespace
{
std::mutex gSoundFontDropLock;
std::map<const TESKEditor*, std::function<void(const char*)>> gSoundFontDropHandlers;

bool EndsWithSoundFontExtension(std::string_view path)
{
    if (path.size() < 4) return false;
    std::string_view tail = path.substr(path.size() - 4);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const bool sf2 =
        lower(tail[0]) == '.' && lower(tail[1]) == 's' && lower(tail[2]) == 'f' && tail[3] == '2';
    const bool sfz =
        lower(tail[0]) == '.' && lower(tail[1]) == 's' && lower(tail[2]) == 'f' && lower(tail[3]) == 'z';
    return sf2 || sfz;
}
} // namespace

void SetSoundFontDropHandler(TESKEditor& editor, std::function<void(const char* file)> handler)
{
    std::lock_guard lock(gSoundFontDropLock);
    if (handler)
        gSoundFontDropHandlers[&editor] = std::move(handler);
    else
        gSoundFontDropHandlers.erase(&editor);
}

bool HandleSoundFontDrop(TESKEditor& editor, const char* file)
{
    if (file == nullptr || !EndsWithSoundFontExtension(file)) return false;
    std::function<void(const char*)> handler;
    {
        std::lock_guard lock(gSoundFontDropLock);
        const auto found = gSoundFontDropHandlers.find(&editor);
        if (found == gSoundFontDropHandlers.end()) return false;
        handler = found->second;
    }
    handler(file);
    return true;
}
