#pragma once

#include "framework/FourCC.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <cstdint>
#include <vector>

class PBuffer;
class RecastEngine;

// The recaster's state as the editor keeps it between sessions (the "MRcs" chunk, stored under "MRstate"):
// tempo, every option, signature, chords, scale, the notes being recast, beat timing, Markov model and
// groove. The first of the four words after the options holds flags: with its lowest bit clear, as in every
// state written before the bit was, a stored Modern division of 0 reads as the default, "1/16".
inline constexpr uint32_t kRecastStateTag = FourCC("MRcs");
inline constexpr int32_t kRecastStateVersion = 1;

// What a state chunk brings besides the options: the recaster loads it once its page exists.
struct RecastRestoredState
{
    std::vector<BasicChord> chords;
    Scale scale;
    bool hasNotes = false;
    PhraseNoteList notes{PhraseNoteList::kEmpty};
};

// Appends the chunk.
void FlattenRecastState(const RecastEngine& engine, PBuffer& out);
// Reads a chunk at in's cursor: the options, tempo, signature, beat timing, Markov model and groove go into
// the engine, chords, scale and notes into restored. -1 for data ending before the tag, the version or the
// fields every stored state has, another tag or version, a signature word without its mark, or a chords,
// scale, timing, Markov or groove chunk that fails; the values read before the failure stay. Every count
// inside is bounded by the readers of the chunks it holds. The rhythm choices come out in their range
// (RecastOptions::ClampRhythmChoices), whether the chunk was read in full or not.
int32_t UnflattenRecastState(RecastEngine& engine, PBuffer& in, RecastRestoredState& restored);
// Puts restored into the engine: chords and scale, and the notes when there are any (else an empty phrase).
void ApplyRecastState(RecastEngine& engine, const RecastRestoredState& restored);
