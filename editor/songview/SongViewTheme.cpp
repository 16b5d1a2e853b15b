/*
 * Holds the default theme entries and adds to the colour manager those it lacks, then answers
 * lookups by entry number. Lookups and explicit registration go through the same pass, which
 * compares the manager's serial and entry count with those of the last pass and returns early when
 * both match. The lock covers that comparison and the whole pass, so concurrent callers cannot
 * both find an entry absent and register it twice.
 */
#include "editor/songview/SongViewTheme.h"

#include "ui/toolkit/UIColorManager.h"

#include <mutex>
#include <set>

namespace
{
struct theme_default
{
    // Shifted left by 16 to make the manager's id, so it has to fit in one byte: 0x4C becomes
    // 0x4C0000, which the 0xFF0000 mask below can match.
    uint32_t entry;
    uint32_t value;
    const char* name;
    // A number kept among the colours (a theme stores its id with 0xFFFF in the low word).
    bool numeric = false;
};

// Trailing blanks belong to the names: they are the names themes store.
// Defaults that name another entry (0xNN0000) follow it; 0xNN01mm mixes it toward white by mm/256.
constexpr theme_default kDefaults[] = {
    {0x20, 0xF00000, "Workspace"},
    {0x23, 0x0020010D, "Workspace shaded key"},
    {0x4C, 0xFFFFD000, "Chord voicing active chord note"},
    {0x4D, 0xFF3A7C51, "Chord voicing possible chord note"},
    {0x29, 0x35A0E8BE, "Workspace rubberbox selection"},
    {0x02, 0x200000, "Timeline background"},
    {0x03, 0xFF6FB4E0, "Timeline selected range active"},
    {0x04, 0xFF4F7F9E, "Timeline selected range inactive"},
    {0x05, 0xFFFFFFFF, "Timeline normal text"},
    {0x06, 0xFF000000, "Timeline selected text"},
    {0x07, 0xFFAAAAAA, "Timeline grid"},
    {0x08, 0xFF333333, "Timeline selected grid"},
    {0x09, 0xFFAAAAAA, "Timeline playhead"},
    {0x1C, 0x030000, "Timeline vertical bar selected color"},
    {0x1D, 0x090000, "Timeline vertical bar unselected color"},
    {0x40, 0xFFFFFFFF, "Master track chord"},
    {0x4A, 0xFF000000, "Master track selected chord"},
    {0x41, 0xFFFF2020, "Master track non-scale chord"},
    {0x42, 0xFF91A6FF, "Master track hover"},
    {0x43, 0xFFAAAAAA, "Master track overridden chord"},
    {0x44, 0xFFFFFFFF, "Master track original scale/tempo/signature"},
    {0x45, 0xFFAAAAAA, "Master track reference scale/tempo/signature"},
    {0x46, 0x100000, "Master track background"},
    {0x47, 0x030000, "Master track active selection"},
    {0x48, 0x040000, "Master track inactive selection"},
    {0x49, 0xFFFF8080, "Master track recording"},
    {0x4B, 0x4FFFFFFF, "Master track grid "},
    {0x10, 0x200000, "Track header"},
    {0x11, 0x100134, "Track header selected active"},
    {0x12, 0x110000, "Track header selected inactive"},
    {0x13, 0xFFB5B5B5, "Track title"},
    {0x14, 0xFFFFFFFF, "Track title selected active"},
    {0x15, 0xFFFFFFFF, "Track title selected inactive"},
    {0x16, 0xFF000000, "Track header button normal background"},
    {0x17, 0xFFAAAAAA, "Track header button normal graphics"},
    {0x18, 0xFF000000, "Track header button selected background"},
    {0x19, 0xFF339CDD, "Track header button selected graphics"},
    {0x38, 0xFF606060, "Track separator line"},
    {0x5F, 0, "Track separator height", true},
    {0x2A, 0xFFF1AD63, "Absolute note"},
    {0x2B, 0xFF46AA64, "Chord note"},
    {0x2C, 0xFF63AAF1, "Scale note"},
    {0x36, 0xF10382, "Keyboard focus rectangle "},
};

std::mutex gSongThemeLock;
uint64_t gSongThemeSerial = 0; // the Serial() of the manager registered in
// A changed count on the same manager makes the table be checked again.
int gSongThemeEntries = 0;

void RegisterSongThemeEntries(UIColorManager* manager)
{
    std::lock_guard<std::mutex> guard(gSongThemeLock);
    // Both must match, because a different manager may hold the same number of entries.
    if (gSongThemeSerial == manager->Serial() && gSongThemeEntries == manager->CountEntries()) return;
    std::set<uint32_t> present;
    for (int i = 0; i < manager->CountEntries(); ++i)
    {
        char name[64];
        uint32_t id = 0;
        manager->GetEntryName(i, name, &id);
        // Dropping the low word lets a numeric entry match its table row: 0x5FFFFF and 0x5F0000
        // both give 0x5F0000.
        present.insert(id & 0xFF0000);
    }
    for (const theme_default& entry : kDefaults)
        if (present.count(entry.entry << 16) == 0)
            manager->RegisterColor(entry.entry << 16 | (entry.numeric ? 0xFFFF : 0), entry.value, entry.name);
    // The count is taken after the loop so that it includes what was just registered; an earlier
    // count would make the next call scan the entries again.
    gSongThemeSerial = manager->Serial();
    gSongThemeEntries = manager->CountEntries();
}
} // namespace

namespace song_theme
{
void RegisterEntries()
{
    RegisterSongThemeEntries(UIColorManager::Get());
}

// Registers before it reads, so that an entry the theme leaves out has its default in place. Entry
// 0x38 is looked up as 0x380000.
uint32_t Colour(uint32_t entry)
{
    UIColorManager* manager = UIColorManager::Get();
    RegisterSongThemeEntries(manager);
    return manager->GetColor(entry << 16);
}
} // namespace song_theme
