#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "framework/TArray.h"

#include <cstdint>

class PhraseDef;
class PhraseNoteEvent;
struct MIDIGenParameters;

// What the generated meta events said; the "none" values stay when there was none.
struct GeneratedPhraseSettings
{
    int16_t tempo = -1;
    uint8_t numerator = 255;
    uint8_t denominator = 255;
    uint8_t key = 255;
    uint8_t minor = 255;
};

// A generated note as phrases hold it: absolute, at the event's time less offset, velocity as its level.
PhraseNoteEvent GeneratedNote(const AIMIDIEvent& event, int32_t offset = 0);

// Puts generated lists into one phrase definition for the phrase editor (already emptied) and fills settings:
// with drums, the first drum list alone; otherwise (or when no drum list has notes) the melodic lists on the
// channel of the fullest one. The notes are sorted, freed of overlaps and cut at the length.
void FillPhraseFromGenerated(PhraseDef& phrase, TArray<TArray<AIMIDIEvent>> lists, int32_t length,
                             GeneratedPhraseSettings& settings, bool drums);
