#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "playback/PeakList.h"

#include <cstdint>

class PBuffer;

// One analysed recording of an instrument: its frames in time order, each frame's peak frequencies as
// multiples of the note's nominal frequency.
struct SampleNote
{
    uint8_t midi = 0;
    uint8_t velo = 0;
    uint8_t flags = 0;
    float releaseD = 0;
    float endD = 0;
    int16_t loop_start = 0;
    int16_t loop_end = 0;
    TObjectList<PeakList*> frames;
};

// An additive description of an instrument, stored as a ".snth" file: the content below compressed into an
// 'enc0' block.
class LirraInstrument
{
public:
    static constexpr int32_t kTag = 0x536E7468; // 'Snth'
    static constexpr uint8_t kVersion = 1;
    // What a ".snth" file may take on disk; far beyond any instrument the builder makes.
    static constexpr int64_t kMaxFileSize = int64_t(64) << 20;

    // Appends the content to out; the number of notes.
    int32_t Write(PBuffer& out) const;
    // Reads a content from in's cursor: 0, or -1 (with the instrument unchanged) for a wrong tag or version.
    // A cut-off content ends in fields of 0; counts beyond what the rest of the data could hold are cut to
    // it.
    int32_t Read(PBuffer& in);
    // Compresses the content into a ".snth" file (through a temporary file). 0, or -1.
    int32_t WriteFile(const char* path) const;
    // Reads a ".snth" file. 0, or -1 with the instrument unchanged.
    int32_t ReadFile(const char* path);

    SampleNote* FindNote(int midi) const;
    void CountFramesAndPeaks(int& frames, int& peaks) const;
    void CountNoteFramesAndPeaks(int midi, int& frames, int& peaks) const;

    PString Summary() const;
    PString Report() const;
    PString TimeReport() const;

    PString name;
    TObjectList<SampleNote*> notes;
};
