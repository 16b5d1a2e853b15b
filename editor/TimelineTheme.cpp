/*
 * Puts the timeline's default colours into the colour manager on demand and looks tokens up there.
 * Both public functions go through one registration step, which runs under a mutex and returns
 * early while the manager's serial and entry count match those of the last pass. Another manager
 * or a changed count brings a fresh scan, and tokens already present keep their colours.
 */
#include "editor/TimelineTheme.h"

#include "ui/toolkit/UIColorManager.h"

#include <mutex>
#include <set>

namespace
{
struct timeline_colour_default
{
    uint32_t token;
    uint32_t value;
    const char* name;
};

// A default of the form 0xNN0000 follows that entry (the background takes the workspace's colour).
constexpr timeline_colour_default kTimelineDefaults[] = {
    {0x200000, 0xF00000, "Workspace"},
    {timeline_theme::kBackground, 0x200000, "Timeline background"},
    {timeline_theme::kRangeActive, 0xFF6FB4E0, "Timeline selected range active"},
    {timeline_theme::kRangeInactive, 0xFF4F7F9E, "Timeline selected range inactive"},
    {timeline_theme::kNormalText, 0xFFFFFFFF, "Timeline normal text"},
    {timeline_theme::kSelectedText, 0xFF000000, "Timeline selected text"},
    {timeline_theme::kGrid, 0xFFAAAAAA, "Timeline grid"},
    {timeline_theme::kSelectedGrid, 0xFF333333, "Timeline selected grid"},
    {timeline_theme::kPlayhead, 0xFFAAAAAA, "Timeline playhead"},
    {timeline_theme::kLiveSection, 0xFFFFC459, "LIVE mode active timeline section color"},
};

std::mutex gTimelineThemeLock;
uint64_t gTimelineThemeSerial = 0; // the Serial() of the manager registered in
int gTimelineThemeEntries = 0;

void RegisterTimelineEntries(UIColorManager* manager)
{
    std::lock_guard<std::mutex> guard(gTimelineThemeLock);
    if (gTimelineThemeSerial == manager->Serial() && gTimelineThemeEntries == manager->CountEntries()) return;
    std::set<uint32_t> present;
    for (int i = 0; i < manager->CountEntries(); ++i)
    {
        char name[64];
        uint32_t id = 0;
        manager->GetEntryName(i, name, &id);
        present.insert(id);
    }
    for (const timeline_colour_default& entry : kTimelineDefaults)
        if (present.count(entry.token) == 0) manager->RegisterColor(entry.token, entry.value, entry.name);
    // Both values are read after the registrations. Taken before, the count would miss the entries
    // just added, and the next call would scan again for nothing.
    gTimelineThemeSerial = manager->Serial();
    gTimelineThemeEntries = manager->CountEntries();
}
} // namespace

namespace timeline_theme
{
void RegisterEntries()
{
    RegisterTimelineEntries(UIColorManager::Get());
}

uint32_t Colour(uint32_t token)
{
    UIColorManager* manager = UIColorManager::Get();
    // Registering ahead of the lookup means a caller need not have called RegisterEntries first.
    RegisterTimelineEntries(manager);
    return manager->GetColor(token);
}
} // namespace timeline_theme
