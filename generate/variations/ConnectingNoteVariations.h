#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Insert Connecting Notes" (passing notes before the notes that follow a long note of the phrase) and
// "Insert Connection To Next Phrase" (one or two notes at the phrase's end leading into the first note of
// the next phrase of the track). Both draw from a copy of their first parameter's random state, so the same
// choices return on every regeneration.

// Parameter order of "Insert Connecting Notes".
namespace connecting_notes_param
{
inline constexpr int32_t kCount = 0;
inline constexpr int32_t kMode = 1;
inline constexpr int32_t kLength = 2;
} // namespace connecting_notes_param

// Parameter order of "Insert Connection To Next Phrase".
namespace connection_to_next_param
{
inline constexpr int32_t kMode = 0;
inline constexpr int32_t kLength = 1;
} // namespace connection_to_next_param

// The connecting note's length for a menu entry: 1/4 to 1/64, and a quarter for anything else.
int32_t ConnectingNoteLength(int32_t entry);

void InsertConnectingNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void InsertConnectionToNextPhraseCallback(PhraseController& self, const RunTarget& target,
                                          RenderContext& context);
