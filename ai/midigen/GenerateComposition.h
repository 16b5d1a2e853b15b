#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "framework/TArray.h"

#include <cstdint>
#include <memory>

class Instrument;
class PhraseInstance;
class Song;
class Track;
struct MIDIGenParameters;

// The preset for a generated list from the default sound font: its percussion kit when the list plays drums
// (some note on channel 9), else the preset of the list's last program change, else the font's first preset.
// Null without an instrument database.
Instrument* ChooseInstrument(const TArray<AIMIDIEvent>& list, bool& drums);

// Appends a track for a generated list, with ChooseInstrument's preset (without one the plug-in host's, named
// "{preset}"; a percussion track for drums), and places the list's phrase on it at start. Null, with the
// phrase dropped, when the song's track lock is refused.
Track* AddGeneratedTrack(Song& song, const TArray<AIMIDIEvent>& list, std::unique_ptr<PhraseInstance> phrase,
                         int32_t start);

// Makes the song a new generated composition: one track with one phrase "Generated" per list that has notes,
// the generated tempo, time signature and key, and a structure of one chord slot of the requested length on
// the key's triad. A request that brings nothing back (parameters.error says why) leaves the song as it was.
void GenerateComposition(Song& song, MIDIGenParameters& parameters);

// The part after the generation.
void BuildGeneratedComposition(Song& song, const TArray<TArray<AIMIDIEvent>>& lists, int32_t length);
