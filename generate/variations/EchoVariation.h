#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>
#include <vector>

class PhraseController;
class PhraseNoteEvent;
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

// Inserts the events in the given order, each as an echo that does not overlap an equal note
// (PhraseNoteEvent::IsSameNote) of the list: an equal note that covers its start is cut there, unless it
// started less than 32 ticks before, in which case the echo is dropped; the echo is cut where the next equal
// note starts inside it. Stops when the list holds as many events as a stored list may. Sorts the list.
void InsertEchoesWithoutOverlap(PhraseNoteList& list, std::vector<PhraseNoteEvent>& echoes);

void MidiEchoCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
