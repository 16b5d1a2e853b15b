#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// Variations that thicken a line: "Add Interval" adds the note a diatonic interval away, "Add Chord Notes"
// the first, second or third chord tone above or below; both can add octave copies up to a polyphony of 12
// and can mute the source notes.

// Parameter order (the callbacks read them by position).
namespace added_note_param
{
inline constexpr int32_t kInterval = 0; // "Add Interval": the interval; "Add Chord Notes": the chord tone
inline constexpr int32_t kPolyphony = 1;
inline constexpr int32_t kMuteOriginal = 2;
} // namespace added_note_param

inline constexpr int32_t kMaxAddedPolyphony = 12;

void AddIntervalCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void AddChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
