#pragma once

#include "playback/OutputGaps.h"
#include "playback/RecordedMIDIEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PMessage;
class PhraseInstance;
class TESKEditor;
class Track;
class UIWindowBase;

// The song's recording of the live input: the capture on the input hub while the song plays, the takes that
// loop passes end, and their import as phrases of the record track. The takes and the loop passes counted on
// the audio thread live here rather than among the editor's playback state; the editor owns one.
class SongRecording
{
public:
    explicit SongRecording(TESKEditor& editor) : fEditor(editor) {}
    SongRecording(const SongRecording&) = delete;
    SongRecording& operator=(const SongRecording&) = delete;

    // Starts capturing the input and plays the song; the take goes to the first track marked as the live
    // input target. The recording ends by itself kRecordPauseSeconds after the last input with no key held.
    void StartRecording();
    static constexpr int32_t kRecordPauseSeconds = 3;
    // Ends the capture (StopPlayback calls it while recording) and imports what was played.
    void StopRecording();
    // The hub's recorder reported its pause (12754): a song recording whose pause still holds ends, the
    // playback going on; a caller's recording is delivered to it.
    void RecorderFinished(const PMessage& message);
    bool IsRecording() const { return fRecording; }
    // The playback restarted while recording (a loop pass): what was played so far becomes a take of its own,
    // imported through 'MIDl', and the next take starts at newStart.
    void RecordingRestarted(int32_t newStart);
    // The main renderer wrapped to its loop start while recording ('RPas', posted by its loop callback): each
    // pass not handled yet ends the take at the loop's end, the input played from there on belonging to the
    // next take, which starts at the loop start.
    void RecordingLoopPassed();
    // A loop pass heard elsewhere than through the main renderer's loop callback (a host's loop), counted as
    // that callback counts it; RecordingLoopPassed then ends the take.
    void CountRecordLoopPass()
    {
        if (fRecordPasses->armed.load(std::memory_order_acquire))
            fRecordPasses->count.fetch_add(1, std::memory_order_acq_rel);
    }
    bool RecordToNewTrack() const { return fRecordToNewTrack; }
    // The captured stream becomes one phrase "MIDI" on the record track (with curves for the controllers,
    // pitch bend and pressure), one history step "MIDI phrases recorded". A take without notes makes no
    // phrase. Window thread.
    void ImportRecordedStream();
    // Whether the song view shows the incoming notes (arrangement mode, not while the hub records).
    void SetRecordingDisplay(bool on);
    // The transport's record-to-new-track switch ("rec2newtrk").
    void SetRecordToNewTrack(bool on) { fRecordToNewTrack = on; }
    void SetShowIncomingNotes(bool on) { fShowIncomingNotes = on; }
    int32_t RecordStart() const { return fRecordStart; }
    Track* RecordTrack() const { return fRecordTrack; }
    // What a take may add to one curve; later points of that take are dropped. A MIDI cable carries about a
    // thousand controller messages a second, so a take keeps every point of over half an hour of streaming;
    // only a stuck or runaway sender goes past it, and it then cannot grow the curve (some 70 bytes a point)
    // without end.
    static constexpr int32_t kMaxCurvePointsPerTake = 2000000;

    // Loop passes of the main renderer while recording: counted by its loop callback on the audio thread,
    // handled on the window's thread. Shared with that callback, which may outlive the editor inside its
    // renderer.
    struct record_passes
    {
        std::atomic<bool> armed{false};
        std::atomic<int32_t> count{0};
        std::atomic<UIWindowBase*> window{nullptr};
    };
    const std::shared_ptr<record_passes>& RecordPasses() const { return fRecordPasses; }

private:
    // Imports the ended takes whose keys were all released (moving each release out of the input after it),
    // in order, up to the first that still waits; with atStop, every one (a key never released keeps the open
    // length).
    void ImportEndedTakes(bool atStop);
    // The recorded take described against the chords where it plays (MRECConvert2Par and its options).
    void FitTakeToChords(Track& track, PhraseInstance& take);
    // Input taken from the hub, stamped on the input's clock, moved to the song's time: the milliseconds
    // the song had played since the record start when each message came. A device that went unserved for
    // periods (an xrun) kept the song still for them while the input's clock went on, so a note played
    // after it lies as much earlier in the song (and in the take of the loop pass then playing); a block the
    // output dropped to shed latency moved the song heard a block on, and a note after it lies so much later.
    void ToSongTime(std::vector<RecordedMIDIEvent>& events);
    // The same for one moment, in microseconds since the hub's recording start, by the gaps gathered.
    int64_t SongMicrosOf(int64_t recordingMicros) const;
    // Adds the output's gaps that ended since the last look.
    void GatherOutputGaps();

    TESKEditor& fEditor;
    bool fRecording = false;
    int32_t fRecordStart = 0;
    int32_t fTakeStart = 0;
    // When the playback was at the record start, in microseconds of the song's time since the hub's
    // recording start (the hub's clock less the output's gaps; the events, moved so, count milliseconds),
    // and the same for the take being imported: the take's input lies where it was heard, and loop passes
    // of a length in fractions of a millisecond add up no rounding.
    int64_t fRecordAnchor = 0;
    int64_t fTakeAnchor = 0;
    // The monotonic clock (µs) at the hub's recording millisecond 0: where the output's gaps are read from.
    int64_t fRecordClockMicros = 0;
    // The output's gaps since then, gathered at each look (the output keeps only its latest).
    std::vector<output_gap> fOutputGaps;
    Track* fRecordTrack = nullptr;
    std::vector<RecordedMIDIEvent> fCapturedEvents;
    // Input of the next take already taken from the hub: it came after the loop pass that ended a take.
    std::vector<RecordedMIDIEvent> fNextTakeEvents;
    // Takes that loop passes ended, in order. One with a key still held at its end waits for the release,
    // which belongs to the take the key was pressed in; the takes after it wait behind it.
    struct ended_take
    {
        int32_t start = 0;
        int64_t anchor = 0;
        std::vector<RecordedMIDIEvent> events;
    };
    std::vector<ended_take> fEndedTakes;
    std::shared_ptr<record_passes> fRecordPasses = std::make_shared<record_passes>();
    int32_t fRecordPassesHandled = 0;
    bool fShowIncomingNotes = false;
    bool fRecordToNewTrack = false;
};
