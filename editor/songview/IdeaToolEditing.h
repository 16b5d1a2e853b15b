#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>

class Song;
class SongView;
class Track;
class UIButton;

// The Idea Tool's edit path: every panel control writes through it, and the dialogs the panels open.
namespace idea_tool
{
inline constexpr int32_t kRandomPreset = -1;
inline constexpr int32_t kRandomOrder = -2;
inline constexpr int32_t kCustomOrder = -3;
inline constexpr const char* kInvalidOrder = "Invalid order!";
inline constexpr const char* kBusy = "The composition is busy: the setting was not changed.";
inline constexpr const char* kSettingChanged = "Idea Tool setting changed";

// Runs change on the track (found by id) under the song's lock and records label as one undo step. False,
// changing nothing, when the track is gone or the lock is refused (which the window is told).
bool EditTrack(SongView& view, int32_t trackId, const char* label, const std::function<void(Track&)>& change);
bool EditSong(SongView& view, const char* label, const std::function<void(Song&)>& change);

// The "Custom Phrase Order" dialog's confirmation for the track: a formula becomes the track's custom order
// (and, with applyToAll, that of every other taking-part track); an empty one falls back to preset 0 and
// answers "Invalid order!". The text shown, empty when all went well.
const char* ConfirmCustomOrder(SongView& view, int32_t trackId, const PString& formula, bool applyToAll);
// Opens the dialog over the view's window for the track; false without a window.
bool OpenCustomOrderDialog(SongView& view, int32_t trackId);
// The dialog's "Apply For All Tracks" choice: one value for the whole run of the program, "No" at start.
int32_t& ApplyForAllTracks();

// Opens the track's "Options" menu below the button.
void OpenIdeasOptions(SongView& view, int32_t trackId, UIButton* button);
} // namespace idea_tool
