/*
 * Keeps one drop handler per editor in a map shared by the process and guarded by a mutex. Setting
 * a handler replaces the editor's earlier one, while clearing it needs the same owner. A drop is
 * first filtered by its extension, then passed to that editor's handler.
 */
#include "editor/EditorSoundFontDrop.h"

#include <map>
#include <mutex>
#include <string_view>

namespace
{
std::mutex gSoundFontDropLock;
struct sound_font_drop_handler
{
    const void* owner = nullptr;
    std::function<void(const char*)> handler;
};
std::map<const TESKEditor*, sound_font_drop_handler> gSoundFontDropHandlers;

// Compares the last four characters with ASCII case folded: "Kick.SF2" gives ".SF2" and matches,
// while "kick.sf22" gives "sf22" and does not.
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

void SetSoundFontDropHandler(TESKEditor& editor, const void* owner,
                             std::function<void(const char* file)> handler)
{
    std::lock_guard lock(gSoundFontDropLock);
    if (handler)
    {
        gSoundFontDropHandlers[&editor] = {owner, std::move(handler)};
        return;
    }
    const auto found = gSoundFontDropHandlers.find(&editor);
    if (found != gSoundFontDropHandlers.end() && found->second.owner == owner)
        gSoundFontDropHandlers.erase(found);
}

bool HandleSoundFontDrop(TESKEditor& editor, const char* file)
{
    if (file == nullptr || !EndsWithSoundFontExtension(file)) return false;
    std::function<void(const char*)> handler;
    {
        // The handler is copied under the lock and called after its release, since a handler that
        // sets or clears one would otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(gSoundFontDropLock);
        const auto found = gSoundFontDropHandlers.find(&editor);
        if (found == gSoundFontDropHandlers.end()) return false;
        handler = found->second.handler;
    }
    handler(file);
    return true;
}
