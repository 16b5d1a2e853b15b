#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class PhraseInstance;
class PhraseNoteList;
class RenderContext;
struct PhraseRhythmSection;
template <typename T> class TArray;

// "Rhythm Mapper": re-times the phrase kept in the instance (its source phrase, never changed) with the
// definition's rhythm. "Direct 1:1 mapping" moves the n-th group of simultaneous source notes onto the n-th
// rhythm event and gives the phrase the length the mapped notes reach; "Preserve phrase shape" keeps the
// source's length and contour and imposes the rhythm on it. The notes go to the definition's note list.
void MapRhythm(PhraseController& controller, PhraseInstance& instance, int32_t startTick = 0);

// The mapping shared by this generator and the rhythm-mapping variations, so that the two cannot drift apart.

// The groups of source notes that move together: notes starting within 15 ticks of a group's first note.
void GetMappingSections(const PhraseNoteList& source, TArray<PhraseRhythmSection>& sections);

// Lengthens rhythm with copies of its hits until it holds at least count of them (or as many as a stored
// list may hold): each pass moves a copy of every hit past the last hit's end rounded up to a beat, or past
// the period when that is later, and doubles the period. The period after the passes.
int64_t RepeatRhythmToCount(PhraseNoteList& rhythm, int count, int64_t period);

// Direct 1:1 mapping: the notes of section i of source move onto hit i of hits, their offsets within the
// section scaled to the hit's slot (up to the next hit, the last one up to lastSlotEnd). useHitLengths
// gives every copy its hit's length; otherwise a copy reaching past its slot is cut at the slot's end. The
// copies are appended to out, section by section; surplus sections and hits are left out. The end of the
// last copy, 0 when there is none.
int64_t MapSectionsToHits(const PhraseNoteList& source, const TArray<PhraseRhythmSection>& sections,
                          const PhraseNoteList& hits, int64_t lastSlotEnd, bool useHitLengths,
                          PhraseNoteList& out);

// The length of a directly mapped phrase: the last copy's end rounded up to a beat, 0 when nothing was
// mapped.
int32_t MappedLength(int64_t lastEnd);

void RunRhythmMapper(PhraseController& controller, const RunTarget& target, RenderContext& context);
