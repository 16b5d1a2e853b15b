#pragma once

#include <cstdint>

// The editor's display defaults that every new track starts with. Process-wide preference values: the
// editor changes them, track construction reads them; the accessors are thread-safe.
struct TrackDisplayDefaults
{
    int32_t noteColouring = 139;
    int32_t phraseLabels = 1;
    uint8_t showChordNotes = 1;
    uint8_t showAllNotes = 0;
    int32_t noteShading = 2;
    int32_t phraseBackground = 2;
    uint8_t noteLabels = 0;
    uint8_t showPhraseEnvelope = 0;
    uint8_t keyboardNoteNames = 0;
    int32_t applyVoicingOnChord = 0;
};

TrackDisplayDefaults GetTrackDisplayDefaults();
void SetTrackDisplayDefaults(const TrackDisplayDefaults& defaults);
