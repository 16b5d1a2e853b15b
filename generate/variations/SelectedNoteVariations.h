#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class RenderContext;

// "Remove Note", "Double Note" and "Remove Short Notes": the variations that act on the notes chosen by
// PhraseInstance::SelectNotes. Each draws from a copy of its first parameter's random state, so a phrase
// regenerates with the same notes chosen until it is given a new seed.

// Parameter order of "Remove Note" and "Double Note".
namespace note_choice_param
{
inline constexpr int32_t kSelection = 0;
inline constexpr int32_t kValue = 1;
} // namespace note_choice_param

// Parameter order of "Remove Short Notes".
namespace short_notes_param
{
inline constexpr int32_t kMinLength = 0;
inline constexpr int32_t kRemoveShortestAtSameStart = 1;
} // namespace short_notes_param

void RemoveNoteCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void DoubleNoteCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
void RemoveShortNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context);
