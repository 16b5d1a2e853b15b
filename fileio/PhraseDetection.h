#pragma once

#include "theory/Signature.h"

#include <cstdint>
#include <vector>

class Track;

// The preferred phrase length in bars (1, 2 or 4), shared by every import; 1 at start.
int32_t PreferredPhraseBars();
void SetPreferredPhraseBars(int32_t bars);

// Cuts the notes of track's phrase instances in [start, end) into phrases of musical size, replacing those
// instances by one new instance per detected phrase.
void AnalysePhrases(Track* track, Signature signature, int start, int end);

// One range of a detection over several: the part's signature and its ticks.
struct PhraseDetectionRange
{
    Signature signature;
    int start = 0;
    int end = 0;
};

// AnalysePhrases for each range in turn (the parts of an import), with the same phrases, names and order of
// ids, but the new phrases placed in as few batches as the ranges allow. A phrase that reaches over a range's
// start is first cut there, each note going whole into the piece that holds its nominal start (pieces
// without notes dropped); a track's only phrase is detected piece by piece where its notes stand instead.
void AnalysePhrasesInParts(Track* track, const std::vector<PhraseDetectionRange>& ranges);
