#pragma once

#include "framework/PRandom.h"
#include "framework/TArray.h"

#include <cstdint>

class PhraseNoteList;

// Cutting a phrase into slices and playing them in another order. An order entry names a slice in its low
// 16 bits; bit 31 mutes it (its time passes in silence) and bit 30 locks it in a user-edited formula.
namespace slice_order
{
inline constexpr uint32_t kSliceMask = 0xFFFF;
inline constexpr uint32_t kMuted = 0x80000000u;
inline constexpr uint32_t kLocked = 0x40000000u;
} // namespace slice_order

// How a slice boundary treats a note across it.
namespace slice_note_mode
{
inline constexpr int kNever = 0; // no boundary inside a note
inline constexpr int kShorten = 1;
inline constexpr int kSplit = 2; // a note sounding into a slice plays there too
} // namespace slice_note_mode

// Where the slice formula comes from.
namespace slice_formula_mode
{
inline constexpr int kGenerate = 0;
inline constexpr int kUseFormula = 1; // made with the current slicing settings: played as it stands
inline constexpr int kKeepLocked = 2; // locked entries stay, the others are generated
} // namespace slice_formula_mode

// The "Slice Phrase" variation: list cut at boundary (1 … 9: 1/16 to 8/4; 0: by notes) into at most
// sliceCount slices, permuted permutationSteps times, slices repeated over their neighbours and muted by the
// two fractions of the slice count, composed into result. formula receives the order played (or supplies it,
// by formulaMode). Draws from a copy of random, so a stored state repeats (null: the program-wide state). The
// number of slices.
int SlicePhrase(const PhraseNoteList& list, int sliceCount, int boundary, int permutationSteps, int noteMode,
                int phraseLength, RandomState* random, PhraseNoteList& result, int formulaMode,
                TArray<int>& formula, float repeatFraction, float silenceFraction);

// The recaster's slicing: slices on a grid of step ticks (0: by notes), slices holding frozen notes stay in
// place and the others swap places. The number of slices, or 0 (result a copy of list) when fewer than two
// slices can move. Draws from the program-wide state.
int SliceAndReorder(const PhraseNoteList& list, int sliceCount, int step, int permutationSteps, int noteMode,
                    int phraseLength, PhraseNoteList& result);
