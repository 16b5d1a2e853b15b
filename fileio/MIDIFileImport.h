#pragma once

#include "fileio/MIDINoteRecorder.h"
#include "framework/PString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BasicChord;
class Scale;
class Song;
class Track;

// The notes of one file track on one channel, as the file import keeps them.
struct PMIDITrackInfo
{
    uint8_t channel = 0;
    uint8_t program = 255; // the first program change; 255 none
    uint8_t multipleProgramsReported = 0;
    uint8_t multiplePrograms = 0;
    PString name = "Track";
    Track* track = nullptr; // built by a conversion; not owned
    int32_t setting1 = 1, setting2 = 1, setting3 = 1;
    MIDINoteClassification classification;
    PString kind = "Empty";
    MIDINoteRecorder notes;
};

struct PMIDIMarker
{
    int64_t time = 0;
    int32_t zero = 0;
    PString text;
};

// A whole Standard MIDI File in memory: one PMIDITrackInfo per file track and channel, the tempo, time
// signature, markers and an error text; classification of the tracks and conversion into a new song. Every
// object reads with its own reader, so imports can run side by side.
class MIDIFileImport
{
public:
    explicit MIDIFileImport(const char* path = nullptr);
    ~MIDIFileImport();
    MIDIFileImport(const MIDIFileImport&) = delete;
    MIDIFileImport& operator=(const MIDIFileImport&) = delete;

    // Loads a file (null clears). A file that cannot be read (missing, not a regular file, too large, not a
    // MIDI file by its first bytes) leaves the object cleared and not valid, with errors naming the path and
    // the reason; an empty file leaves it not valid without a word.
    void Load(const char* path);
    // Loads bytes already in memory, as Load does a file's.
    void LoadBytes(const uint8_t* bytes, size_t size);
    void Clear();
    // Not valid either when the reader found the file damaged (cut short, a chunk longer than the file, an
    // event that does not fit its chunk, fewer tracks than the header announces): errors then says how.
    bool IsValid() const { return tempo > 0.0f && division > 0 && !fDamaged; }
    void AnalyseTracks();
    // A new song with one track and phrase per track info under one C major chord; null when not valid.
    Song* Convert();
    // As Convert, with one chord slot per detected chord and the detected scale. trim moves each phrase's
    // notes to the beat of its first note; fitMode 1 fits the phrases to the chords keeping chord tones, any
    // other non-zero value as scale notes.
    Song* ConvertWithChords(int fitMode, bool trim);
    // Chord detection covers the import's longest stretch only (kMaxImportTicks); every note is kept. After
    // ConvertWithChords: the text for the user when notes start past that stretch, else empty.
    PString chordNotice;
    static PString ChordNoticeFor(int64_t notesPast);

    float tempo = 120.0f;
    uint8_t numerator = 4;
    uint8_t denominator = 4;
    uint8_t format = 0;
    uint8_t trackCount = 0;
    int32_t division = 0;
    int32_t end = 0;
    int32_t firstStart = 0;
    int32_t lastEnd = 0;
    std::vector<PMIDIMarker> markers;
    PString errors;
    std::vector<std::unique_ptr<PMIDITrackInfo>> tracks;
    int32_t setting1 = 13;
    uint8_t setting2 = 1, setting3 = 0;

private:
    class Reading;
    PMIDITrackInfo* FindTrackInfo(int channel);
    Song* Build(const std::vector<std::unique_ptr<BasicChord>>* chords, const Scale* scale, int fitMode,
                bool trim);
    // The latest note end over all tracks, in file ticks.
    int64_t LatestNoteEnd() const;

    std::string fTrackName;
    // Set by the reader's errors (not by the notes this object adds to errors itself).
    bool fDamaged = false;
    // Index of the first track info made for the current file track.
    size_t fTrackStartInfo = 0;
    std::string fInstrumentName;
    int32_t fCurrentTrack = -1;
    int64_t fTime = 0;
    bool fSmpte = false;
};
