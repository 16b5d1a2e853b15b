#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "model/song/TimeSignature.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <cstdint>

// What the composition generator of the song editor makes and how: kept with the composition (the "sngi"
// chunk) so that a composition remembers how it was generated. The part generator reads it; the song model
// only keeps and stores it.
struct CompositionGeneratorSettings
{
    // The longest chord rules name kept, in bytes.
    static constexpr int32_t kMaxRulesNameLength = 127;
    static constexpr uint64_t kDefaultState1 = 0x1998DEC3ABCDEF02ull;
    static constexpr uint64_t kDefaultState2 = 0x19690206C001DA7Eull;

    // 0 master track and independent tracks; 1 harmonise the existing melody track; 2 generate a melody
    // track and harmonise it.
    int32_t workflow = 0;
    int32_t melodyTrackId = 0;
    int32_t lengthInBars = 4;
    TimeSignature signature = TimeSignature::FourFour();
    // 0 replace the composition, 1 add a new part, 2 replace the selection, 3 replace the current part.
    int32_t target = 0;
    int32_t repeatCount = 0;
    // 1: part generation makes the master track's chords too.
    int32_t masterTrackGeneration = 1;
    // 0 browser progression for the scale, 1 from the list, 2 by chord rules, 3 absolute progressions from
    // the list then a scale, 4 random absolute progression then a scale.
    int32_t progressionSource = 0;
    // Bit 0 universal chord notation; bit 1 transpose and invert chords for voice leading.
    int32_t options = 0;
    Scale scale;
    TObjectList<ChordProgression*> progressions;
    float tempo = 120.0f;
    PString chordRulesName;
    int32_t chordCount = 4;
    float diversity = 50.0f;
    int32_t keepHarmonicRhythm = 0;
    int32_t allowReturning = 1;
    // The generator's random source; the song model stores it and draws nothing from it.
    uint64_t state1 = kDefaultState1;
    uint64_t state2 = kDefaultState2;
};
