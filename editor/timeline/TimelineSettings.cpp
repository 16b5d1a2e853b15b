#include "editor/timeline/TimelineSettings.h"

#include "framework/PMessage.h"

namespace
{
constexpr const char* kPrimaryKey = "primarytime";
constexpr const char* kSecondaryKey = "secondarytime";
constexpr const char* kTimecodeDisplayKey = "tcdisplay";
constexpr const char* kDisplayBarsKey = "displaybars";
constexpr const char* kDisplayStructureKey = "displaystruc";

void Replace(PMessage& state, const char* name, int32_t value)
{
    state.RemoveName(name);
    state.AddInt32(name, value);
}
} // namespace

void TimelineSettings::Load(PMessage& state)
{
    primaryFormat = state.GetInt32(kPrimaryKey, primaryFormat);
    secondaryFormat = state.GetInt32(kSecondaryKey, secondaryFormat);
    timecodeDisplay = state.GetInt32(kTimecodeDisplayKey, timecodeDisplay);
    displayBarsOnly = state.GetInt32(kDisplayBarsKey, displayBarsOnly);
    displayStructure = state.GetInt32(kDisplayStructureKey, displayStructure);
}

void TimelineSettings::Save(PMessage& state) const
{
    Replace(state, kPrimaryKey, primaryFormat);
    Replace(state, kSecondaryKey, secondaryFormat);
    Replace(state, kTimecodeDisplayKey, timecodeDisplay);
    Replace(state, kDisplayBarsKey, displayBarsOnly);
    Replace(state, kDisplayStructureKey, displayStructure);
}
