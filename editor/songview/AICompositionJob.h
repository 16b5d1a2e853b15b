#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "framework/TArray.h"

#include <cstdint>

class Scale;
class Song;
class TESKEditor;
class Track;
struct MIDIGenParameters;

// What the song editor's neural composition command hands the local generator: the request filled from the
// editor's "midigen_*" settings and the composition, and the prompt of a continuation.

// Whether the track takes part: not an audio, folder or rhythm track, not the track with id -100, and
// audible (soloed, or not muted while no track of the song is soloed).
bool IsAICompositionTrack(const Song& song, const Track& track);

// The request's key bytes for a scale: its root, and 0 when the scale holds the root's major triad, else 1.
void AICompositionKey(const Scale* scale, uint8_t& key, uint8_t& minor);

// The request for the current composition (null: the defaults and the settings alone): the instruments by
// "midigen_use_current_track_instruments", key, signature and tempo of the composition, the sampling
// settings, the length and the seed choice. The model paths and the progress are the caller's.
void FillAICompositionParameters(TESKEditor& editor, Song* song, MIDIGenParameters& parameters);

// The prompt of a continuation at position: a program change per taking-part track, then its notes that
// start before position, sorted by start. Each such track's generatorChannel becomes the generator's track
// number (1 … 8, then 10 on: 9 is never used), every other track's -1. With deleteNotes the tracks' phrases
// are split at position and what starts from there on is deleted. The caller holds no song lock.
TArray<AIMIDIEvent> BuildAICompositionPrompt(Song& song, int32_t position, bool deleteNotes);
