#include "editor/songview/SongViewTheme.h"

#include "ui/toolkit/UIColorManager.h"

#include <mutex>
#include <set>

namespace
{
struct theme_default
{
    uint32_t entry;
    uint32_t value;
    const char* name;
};

// Trailing blanks belong to the names: they are the names themes store.
constexpr theme_default kDefaults[] = {
    {song_theme::kComposite, 0xFF3A4A5A, "Composite track"},
    {song_theme::kTrackHeader, 0xFF2B2B30, "Track header"},
    {song_theme::kTrackTitle, 0xFFD8D8D8, "Track title"},
    {song_theme::kTrackTitleSelectedActive, 0xFFFFFFFF, "Track title selected active"},
    {song_theme::kTrackTitleSelectedInactive, 0xFFE0E0A0, "Track title selected inactive"},
    {song_theme::kButtonBackground, 0xFF000000, "Track header button normal background"},
    {song_theme::kButtonGraphics, 0xFFAAAAAA, "Track header button normal graphics"},
    {song_theme::kButtonSelectedBackground, 0xFF089EFD, "Track header button selected background"},
    {song_theme::kButtonSelectedGraphics, 0xFFFFFFFF, "Track header button selected graphics"},
    {song_theme::kTimelineBarUnselected, 0xFFB0B0B0, "Timeline vertical bar unselected color"},
    {song_theme::kTimelineBarSelected, 0xFFFFFFFF, "Timeline vertical bar selected color"},
    {song_theme::kWorkspace, 0xFF1E1E22, "Workspace"},
    {song_theme::kRubberBox, 0x35A0E8BE, "Workspace rubberbox selection"},
    {song_theme::kChordColourNone, 0xFF5A6A7A, "Master track chord color none"},
    {song_theme::kTrackSeparatorLine, 0xFF101012, "Track separator line"},
    {song_theme::kTimelinePlayhead, 0xFFFFC040, "Timeline playhead"},
    {song_theme::kTimelineRangeActive, 0xFF089EFD, "Timeline selected range active"},
    {song_theme::kKeyboardFocus, 0x80089EFD, "Keyboard focus rectangle "},
    {song_theme::kTimelineBackground, 0xFF35353C, "Timeline background"},
    {song_theme::kTimelineText, 0xFFC8C8C8, "Timeline text"},
    {song_theme::kMasterHover + 0, 0x30FFFFFF, "Master track hover"},
    {song_theme::kMasterHover + 1, 0xFFFFFFFF, "Master track original scale/tempo/signature"},
    {song_theme::kMasterHover + 2, 0xFF909090, "Master track reference scale/tempo/signature"},
    {song_theme::kMasterHover + 3, 0xFFFFFFFF, "Master track chord"},
    {song_theme::kMasterHover + 4, 0xFFF16363, "Master track non-scale chord"},
    {song_theme::kMasterHover + 5, 0xFFF1AD63, "Master track overridden chord"},
    {song_theme::kMasterHover + 6, 0xFF26262B, "Master track background"},
    {song_theme::kMasterHover + 7, 0x72089EFD, "Master track active selection"},
    {song_theme::kMasterHover + 8, 0x505C97BC, "Master track inactive selection"},
    {song_theme::kMasterHover + 9, 0xFFE04040, "Master track recording"},
    {song_theme::kMasterHover + 10, 0xFF089EFD, "Master track selected chord"},
    {song_theme::kMasterHover + 11, 0xFF3A3A40, "Master track grid "},
};

std::mutex gSongThemeLock;
const UIColorManager* gSongThemeManager = nullptr;
int gSongThemeEntries = 0;

void RegisterSongThemeEntries(UIColorManager* manager)
{
    std::lock_guard<std::mutex> guard(gSongThemeLock);
    if (gSongThemeManager == manager && gSongThemeEntries == manager->CountEntries()) return;
    std::set<uint32_t> present;
    for (int i = 0; i < manager->CountEntries(); ++i)
    {
        char name[64];
        uint32_t id = 0;
        manager->GetEntryName(i, name, &id);
        present.insert(id);
    }
    for (const theme_default& entry : kDefaults)
        if (present.count(entry.entry << 16) == 0)
            manager->RegisterColor(entry.entry << 16, entry.value, entry.name);
    gSongThemeManager = manager;
    gSongThemeEntries = manager->CountEntries();
}
} // namespace

namespace song_theme
{
uint32_t Colour(uint32_t entry)
{
    UIColorManager* manager = UIColorManager::Get();
    RegisterSongThemeEntries(manager);
    return manager->GetColor(entry << 16);
}
} // namespace song_theme
