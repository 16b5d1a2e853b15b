#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "framework/TArray.h"

class Instrument;
class Song;
struct MIDIGenParameters;

// The preset for a generated list from the default sound font: its percussion kit when the list plays drums
// (some note on channel 9), else the preset of the list's last program change, else the font's first preset.
// Null without an instrument database.
Instrument* ChooseInstrument(const TArray<AIMIDIEvent>& list, bool& drums);

// Makes the song a new generated composition: one track with one phrase "Generated" per list that has notes,
// the generated tempo, time signature and key, and a structure of one chord slot of the requested length on
// the key's triad. A request that brings nothing back (parameters.error says why) leaves the song as it was.
void GenerateComposition(Song& song, MIDIGenParameters& parameters);

// The part after the generation.
void BuildGeneratedComposition(Song& song, const TArray<TArray<AIMIDIEvent>>& lists, int32_t length);
