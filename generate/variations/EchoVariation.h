#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class PhraseNoteList;
class RenderContext;

// "MIDI Echo": every note repeated at a fixed delay with decaying loudness, every other echo optionally
// swung; on a phrase or on a whole track range.

// Parameter order.
namespace midi_echo_param
{
inline constexpr int32_t kDelay = 0; // menu of note values; kDelayFromSlider takes the slider's beats
inline constexpr int32_t kSliderDelay = 1;
inline constexpr int32_t kRepetitions = 2;
inline constexpr int32_t kDecay = 3;
inline constexpr int32_t kSwing = 4;
} // namespace midi_echo_param

// The menu entry that takes the delay from the slider.
inline constexpr int32_t kDelayFromSlider = 12;

// The delay in ticks of a menu entry below kDelayFromSlider (entries below 0 read as the first).
int32_t EchoMenuDelay(int32_t entry);

// Takes the events of list from firstEcho on, in order, as echoes that do not overlap an equal note
// (PhraseNoteEvent::IsSameNote) of the list: an equal note that covers an echo's start is cut there, unless
// it began less than 32 ticks before, in which case the echo is dropped; the echo is cut where the next equal
// note starts inside it. Sorts the list.
void InsertEchoesWithoutOverlap(PhraseNoteList& list, int firstEcho);

void MidiEchoCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
