#pragma once

#include "framework/PString.h"
#include "framework/TList.h"
#include "theory/BasicChord.h"

#include <cstdint>

class Scale;

// A proposed chord with its voicing, its weight and the texts shown beside it.
struct FullChordInfo
{
    FullChordInfo(const BasicChord& proposed, float proposedScore, const char* proposedLabel,
                  const char* proposedDescription);

    BasicChord chord;
    float score = 1.0f;
    PString label;
    PString description;
};

// The library's chords of the scale, in every inversion that puts the chord's lowest sounding note (as last
// calculated) at the bottom, the chord itself left out; sorted from the simplest chord. Nothing without a
// scale.
void GetBassPedalChords(const BasicChord* chord, const Scale* scale, TList<FullChordInfo*>& out);
// As GetBassPedalChords over the note's pitch class; skipRootPositionPedal leaves out chords that already
// have the pedal at the bottom in root position.
void GetPedalChords(int16_t note, int8_t skipRootPositionPedal, const Scale* scale,
                    TList<FullChordInfo*>& out);
