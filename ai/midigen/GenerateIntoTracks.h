#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "framework/TArray.h"

#include <cstdint>
#include <memory>

class PhraseInstance;
class Song;
struct MIDIGenParameters;

// A new phrase "Generated" of a list's notes, starts less offset, length long: notes sorted, freed of
// overlaps and cut there. Null when no note is left or the length is not above 0.
std::unique_ptr<PhraseInstance> MakeGeneratedPhrase(const TArray<AIMIDIEvent>& list, int32_t offset,
                                                    int32_t length);

// Continues the song's tracks from position: each generated list goes to the track whose generation track
// number (Track::generatorChannel, set by the caller for the tracks it put into the prompt, -1 elsewhere)
// equals the list's track. A list no track carries is dropped, or with parameters.add_unmatched becomes a
// new track at the end (AddGeneratedTrack). The song grows to the requested length. parameters.error tells
// why nothing came.
void GenerateIntoTracks(Song& song, int32_t position, MIDIGenParameters& parameters);

// The part after the generation.
void PlaceGeneratedInTracks(Song& song, int32_t position, int32_t length,
                            const TArray<TArray<AIMIDIEvent>>& lists, bool addUnmatched);
