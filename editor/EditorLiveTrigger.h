#pragma once

#include <cstdint>

class EditorCommandTable;
class TESKEditor;

// The live trigger modes of a song: play the full bar, play while held, latch.
namespace live_trigger
{
inline constexpr uint8_t kPlayFullBar = 0;
inline constexpr uint8_t kPlayWhileHeld = 1;
inline constexpr uint8_t kLatchPlayback = 2;
// The live mode menu's layer root and its trigger-mode control.
inline constexpr const char* kMenuName = "LiveModeMenu";
inline constexpr const char* kControlName = "LiveTriggerMode";
// The song editor's mode button, which in LIVE mode is its LIVE mode button: the bubble's anchor.
inline constexpr const char* kModeButtonName = "Editing mode";
inline constexpr const char* kOnText = "Latch mode is on";
inline constexpr const char* kOffText = "Latch mode is off";
} // namespace live_trigger

// 'Latc' in LIVE mode: latching on ("Latch playback") from either other mode, off ("Play while held") from
// latching; the change is written under the song lock, confirmed in a bubble for two seconds, and an open
// live mode menu's trigger-mode selector shows it. Outside LIVE mode nothing changes. The new mode, or -1
// when nothing changed.
int32_t ToggleLiveTriggerMode(TESKEditor& editor);

// The window command 'Latc'.
void AddLiveTriggerCommand(EditorCommandTable& table);
