#pragma once

#include "fileio/MIDIImportInstruments.h"
#include "fileio/MIDINoteRecorder.h"
#include "framework/FourCC.h"
#include "framework/PString.h"
#include "library/DrumMap.h"
#include "theory/ChordDetection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BasicChord;
class MidiImportContext;
class PLooper;
class PSemaphore;
class Song;
class Scale;
class Track;

// A controller change (0xB0) or pitch bend (0xE0) of an imported track, in file ticks.
struct MidiControllerEvent
{
    int64_t tick = 0;
    uint8_t status = 0xB0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// One MIDI channel met in one track chunk: its notes, controller events, program, name and classification.
struct MIDITrackInfo
{
    int32_t import = 1;
    int32_t analyse = 0;
    int32_t convert = 1; // 0 "No", 1 "Chord+", 2 "Scale+"
    int32_t kindFlags = 0;
    int32_t distinctPitches = 0;
    int32_t lowestPitch = 128;
    int32_t highestPitch = 0;
    float onsetDensity = 0.0f;
    float averageLength = 0.0f;
    std::string kindText = "Empty";
    int32_t firstBeat = 0; // ticks
    int32_t end = 0;       // ticks
    int32_t channel = 0;
    int32_t program = -1;
    bool multipleProgramFlag = false;
    PString name;
    Track* createdTrack = nullptr; // not owned
    MIDINoteRecorder notes;
    std::vector<MidiControllerEvent> controllers;

    void Classify(int division);
};

struct MidiMarker
{
    int64_t tick = 0;
    PString text;
};

struct MidiSignatureChange
{
    int64_t tick = 0;     // file ticks
    int32_t gridTick = 0; // ticks, rounded to the nearest multiple of 64
    int32_t numerator = 4;
    int32_t denominator = 4;
};

// The import model of one context: the records of a loaded file and its tempo, key and signatures.
class MidiImportData
{
public:
    // Names from the file are cut to this many bytes.
    static constexpr int kNameCapacity = 128;

    explicit MidiImportData(MidiImportContext* owner) : fOwner(owner) {}

    void Reset();
    MIDITrackInfo* GetTrackInfoForChannel(int channel);
    void NoteOn(int channel, int pitch, int velocity);
    void NoteOff(int channel, int pitch);
    void Finish();
    void GetMainTimeSignature(int& numerator, int& denominator) const;

    float tempo = 120.0f;
    int32_t keyRoot = -1;
    int32_t keyMode = -1;
    int32_t format = 0;
    int32_t trackChunks = 0;
    int32_t division = 96;
    int32_t fileLength = 0;
    std::string currentTrackName;
    std::string currentInstrumentName;
    int32_t currentRecord = -1;
    int32_t firstBeat = 0;
    int32_t end = 0;
    std::vector<std::unique_ptr<MIDITrackInfo>> records;
    std::vector<MidiMarker> markers;
    std::vector<MidiSignatureChange> signatures;
    // The reader's running time while a file loads, in file ticks.
    int64_t currentTick = 0;
    // The header's division was an SMPTE time code, read as ticks at 120 BPM.
    bool smpteTime = false;

private:
    MidiImportContext* fOwner;
};

// The settings that steer the analysis; the editor keeps them and every import shares them.
struct MidiAnalysisSettings
{
    int32_t chordDetectionOptions = 13; // "chord_detection_options"
    uint8_t scaleDetectionKind = 1;     // "midi_import_scale_detection_kind": scale family bits
    int32_t allowedImprecision = 24;    // "midi_analysis_allowed_imprecision", 0-64 ticks
    int32_t importMarkersAsChords = 1;  // "importmarkersaschd"
};

// The state of one MIDI import: the file's path, its model, the texts of the last load and the results of
// the last analysis. Each context loads with a reader of its own, so contexts can load side by side.
class MidiImportContext
{
public:
    static constexpr const char* kTooSimple =
        "['warn'] Chords are too simple. Add additional tracks for analysis.";
    static constexpr const char* kTooComplex =
        "['warn'] Chords are too complex. Remove tracks from analysis or change chord options.";

    // The drum map starts as a copy of the drum map database's General MIDI map (empty without one).
    MidiImportContext();
    ~MidiImportContext();
    MidiImportContext(const MidiImportContext&) = delete;
    MidiImportContext& operator=(const MidiImportContext&) = delete;

    // ---- analysis
    // One full run of chord and scale detection on the calling thread; waits first for a running job.
    void RunScaleAndChordDetection();
    // Cancels a running job, waits for it and starts a new one; a request that finds two callers already
    // waiting or starting is dropped.
    void RunScaleAndChordDetectionInSeparateThread();
    // Waits until no detection job runs.
    void WaitForDetection();
    void DetectChordsInSegment(const MidiSignatureChange& change, size_t index);
    void UpdateChordsText();
    // The "Scale:" selector's items: each candidate's name, its index being the value.
    std::vector<std::string> FillScaleList() const;
    // The notes the last run analysed, in ticks.
    const std::vector<noteinfo>& AnalysisNotes() const { return fAnalysisNotes; }

    // ---- conversion into a composition
    // With out, a new composition in *out and nothing announced. Otherwise a new composition, or with add the
    // tracks joining `current`, announced to the editor by kImportedSongMessage.
    void ConvertToComposition(bool add, Song** out);
    // The threads the conversion works on the tracks with: conversionThreads, or one.
    unsigned ConversionThreads() const;
    void BuildStructureForSegment(Song& song, const MidiSignatureChange& change, size_t index,
                                  int32_t length);
    // The loaded file as a new song (the caller's) by the fixed rules of a dropped file, without the panel:
    // one part, one line and one slot as long as the first record, a track with one phrase per imported
    // record; with analysed, the detected chords as slots and the melodic phrases fitted to them.
    Song* CreateSongFromImport(bool analysed);

    // The announcement of a finished conversion, posted to announceTo: "song" the ticket under which
    // handOff keeps the new composition (0 when adding), "reimport" 1 when the file has the name of the
    // previous import, "addtocomp" the add flag. The message carries a ticket, never the song's address.
    static constexpr uint32_t kImportedSongMessage = FourCC("NewC");
    PLooper* announceTo = nullptr;
    // Takes the new composition and gives its ticket; without one the announcement goes without a song.
    std::function<int32_t(std::unique_ptr<Song>)> handOff;
    // What the editor gives every track it makes (curves, transposition, lane height); applied to each track
    // the conversions into a composition and into a dropped file's song make.
    std::function<void(Track&)> newTrackDefaults;
    // The threads the conversion works on the new composition's tracks with, side by side: 0 or 1 works on
    // one track after the other. The composition comes out the same either way.
    unsigned conversionThreads = 0;

    MidiAnalysisSettings settings;
    int32_t trimSilence = 0;                                    // "trim_silence"
    int32_t autoDetectPhrases = 1;                              // "auto_detect_phrases"
    int32_t linesPerPart = 4;                                   // "lines_per_part"
    int32_t barsPerLine = 4;                                    // "bars_per_line"
    int32_t channel10Option = 0;                                // "channel_10_option"
    int32_t useInstrument = import_instrument::kSoundFontGroup; // "use_instrument"
    PString soundFontGroup;             // the panel's soundfont choice; empty when it has none
    bool standaloneInstruments = false; // the standalone's own instruments for "use_instrument" 0 to 2
    // The map the percussion tracks of the panel's conversion get when it has entries.
    drummap drumMap;
    int32_t throwAwayRedundantCC = 1; // "pref_throw_away_redundant_cc"
    Song* current = nullptr;          // the composition the panel was made for
    PString lastImportedName;
    std::vector<std::unique_ptr<BasicChord>> detectedChords;
    std::vector<std::unique_ptr<Scale>> candidateScales;
    int32_t selectedScale = 0;
    PString chordWarning;
    PString chordsText = "(None)";
    PString fileInfo;
    bool monophonicHint = false;
    bool trimSilenceEnabled = false;
    // Runs that reached their end; for waiting on a job.
    std::atomic<int32_t> completedRuns{0};
    // Called on the job's thread as each job starts its run, its cancel flag cleared (tests hold a job there
    // to force an interleaving).
    std::function<void()> onJobStart;
    // Called on the job's thread once a job is done with its lists, before WaitForDetection returns (the page
    // posts itself a refresh from here).
    std::function<void()> onJobEnd;
    // Whether a detection job is started or running. Jobs start only from the thread that asks for them, so
    // on that thread a false answer holds until it asks again.
    bool IsDetectionRunning() const { return fJobs.load() != 0; }

    // Loads a file into the model; result comes back empty on success, else with the message to show. A file
    // that could not be read leaves errorText naming the path and the reason.
    void LoadMIDIFile(PString& result, const char* path, PString& warnings);
    // As LoadMIDIFile, from bytes in memory (path only names them).
    void LoadMIDIBytes(PString& result, const uint8_t* bytes, size_t size, const char* path,
                       PString& warnings);

    PString midipath;
    PString errorText;
    PString warningsText;
    // What the import leaves out of a file longer than it holds (kMaxImportTicks): the text for the user,
    // also among the load's warnings; empty when the whole file fits. Each analysis counts it again as the
    // page's conversion would leave notes out: of the tracks to import, from the first beat when Trim Silence
    // is on.
    PString lengthNotice;
    // The notes that start kMaxImportTicks or more after firstBeat (model ticks), of every record or of those
    // to import. inOrder, when given, says per record whether its notes stand in start order.
    int64_t CountNotesPastTheLimit(int32_t firstBeat, bool importedOnly,
                                   const std::vector<char>* inOrder = nullptr) const;
    // The notice for that many notes left out; empty for none.
    static PString LengthNoticeFor(int64_t leftOut);
    MidiImportData data;

private:
    // Sets lengthNotice (and adds it to the warnings) when notes of the loaded file start past the stretch an
    // import holds.
    void NoteWhatIsLeftOut();
    // The run itself; the caller holds the detection semaphore or knows no job runs.
    void RunDetection();
    // Analysis notes of the imported and analysed records, in ticks; inOrder says per record whether its
    // notes stand in start order.
    void CollectAnalysisNotes(std::vector<noteinfo>& out, const std::vector<char>& inOrder) const;

    std::atomic<int32_t> fCancel{0};
    std::atomic<int32_t> fPending{0};
    std::atomic<int32_t> fJobs{0};
    std::unique_ptr<PSemaphore> fDetection;
    std::vector<noteinfo> fAnalysisNotes;
    std::array<int64_t, 12> fHistogram{};
    int32_t fLineLength = 4096;
};

// "m:ss.hh" of a number of quarter notes at a tempo.
PString FormatPlayTime(int quarters, float tempo);

// The pitch class of a key signature's tonic (sharps negative for flats, minor 0 or 1); -1 outside ±7.
int KeySignatureRoot(int sharps, int minor);
