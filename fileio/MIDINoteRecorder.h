#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// One note read from a MIDI file, in file ticks.
struct MIDIImportNote
{
    int64_t start = 0;
    int32_t length = 0; // 0 until the note-off
    uint8_t status = 0x90;
    uint8_t key = 0;
    uint8_t velocity = 0;
};

// What the classification of a track's notes gives; both import paths share the rule.
struct MIDINoteClassification
{
    int32_t kindFlags = 0; // 0 empty; 1 monophonic, 2 polyphonic; 4 added when no note has a length
    int32_t distinctKeys = 0;
    int32_t lowestKey = 0;
    int32_t highestKey = 0;
    float onsetDensity = 0.0f; // onsets per quarter note
    float meanLength = 0.0f;   // quarter notes
    int32_t start = 0;         // model ticks, rounded down to a whole quarter
    int32_t end = 0;           // model ticks, rounded up to a whole quarter
    const char* kind = "Empty";
};

// The notes of one imported track, paired from note-on and note-off events: a note-off closes the oldest
// open note of its key. The open notes are kept as one chain per key through the notes themselves, so the
// memory held grows with the notes the file really holds, whatever keys and channels it uses.
class MIDINoteRecorder
{
public:
    // Appends a note at time (file ticks) and opens it.
    void NoteOn(int64_t time, int key, int velocity);
    // Closes the oldest open note of key at time; a length below minimumLength is raised to it. False when no
    // note of that key is open.
    bool NoteOff(int64_t time, int key, int32_t minimumLength);
    // Forgets the open notes (they keep length 0).
    void CloseBookkeeping();

    const std::vector<MIDIImportNote>& Notes() const { return fNotes; }
    std::vector<MIDIImportNote>& Notes() { return fNotes; }

private:
    struct OpenKey
    {
        uint8_t key;
        int32_t head; // oldest open note of the key
        int32_t tail; // newest
    };

    std::vector<MIDIImportNote> fNotes;
    std::vector<int32_t> fNextOpen; // per note: the next open note of the same key, or -1
    std::vector<OpenKey> fOpen;     // one entry per key with open notes, at most 128
};

// A key clamped to 0-127.
inline int ClampMIDIKey(int key)
{
    return key < 0 ? 0 : key > 127 ? 127 : key;
}

// Whether notes stand in start order, as those of a track read in file order do: then a test that holds for
// every note from some start on holds from the first note it holds for (found by halving).
inline bool NotesInStartOrder(const std::vector<MIDIImportNote>& notes)
{
    return std::is_sorted(notes.begin(), notes.end(),
                          [](const MIDIImportNote& a, const MIDIImportNote& b) { return a.start < b.start; });
}

// Classifies notes (in note-on order) of a file of the given division on a channel 0-15.
MIDINoteClassification ClassifyMIDINotes(const std::vector<MIDIImportNote>& notes, int32_t division,
                                         int channel);

// The longest stretch an import analyses and builds a composition for, in model ticks: 2,000 bars of 4/4,
// over an hour of music at 120 BPM. A hostile file can place a note 2^28 file ticks out at a division of 1;
// past this, its notes are left out rather than have chord detection walk or the structure hold millions of
// bars.
inline constexpr int64_t kMaxImportTicks = 2'000LL * 4 * 256;

// File ticks to model ticks (256 per quarter note), in 64-bit integers.
inline int64_t MIDIFileTicksToTicks(int64_t fileTicks, int32_t division)
{
    return division > 0 ? fileTicks * 256 / division : 0;
}

// The division of a file header as ticks per quarter note. 0 when the file cannot be read with it (division
// 0, or an SMPTE division of no frames or ticks). An SMPTE division (high bit set) counts frames × ticks per
// frame each second and is read as if the piece ran at 120 BPM; note then receives a text that says so.
int32_t ResolveMIDIDivision(int headerDivision, std::string& note);

// Copies at most capacity − 1 bytes of a text of length bytes (not terminated) and stops at a zero byte:
// names from the file are bounded and never carry bytes past their event.
std::string BoundedMIDIText(const uint8_t* bytes, int length, int capacity = 128);
