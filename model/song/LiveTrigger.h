#pragma once

#include <cstdint>

class PhraseInstance;
class SongFragment;

// One entry of the song's live key map (a key that starts a section of the song) or of its live phrase list
// (a run of back-to-back phrases on the live input track). Derived data: the pointers stay valid until the
// next structure or phrase change, when the lists are rebuilt.
struct LiveTrigger
{
    SongFragment* fragment = nullptr; // the fragment at the section start; null in the live phrase list
    int32_t start = 0;
    int32_t length = 0;
    uint8_t key = 0;                  // the MIDI note that triggers the section; 0 in the live phrase list
    PhraseInstance* phrase = nullptr; // the first phrase of a run; null in the live key map
};
