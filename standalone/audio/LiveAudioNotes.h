#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class LiveAudioInput;
class RTMidiEventHandler;

// What the audio input hears, played as live notes: a thread of its own follows the input's history by
// position and runs the monophonic pitch tracker over each new stretch in its live mode. Its notes reach the
// live MIDI hub as a MIDI keyboard's do, placed when the sound was heard: they play on the live target and
// are recorded when recording. Each note-on, bend and note-off is stamped with the moment its frame of the
// input arrived, as stamped MIDI input is, and played NoteDelayMillis later still: the tracker knows a
// note only some time after its onset, and the delay covers that wait, so that every note sounds a
// constant time after its onset (to the frame on an SFZ instrument) rather than when the tracker found it.
// Each note's velocity is the loudness of its first 30 ms; its pitch as it moves is bent within the bend
// range of the track the hub plays on, and a pitch that moves beyond that range (a jump, a pitch the tracker
// corrects once the note sounds) strikes the note anew there. The tracker's expression stays out: it would
// leave the track's channel at the level of a note's fading end.
//
// Threads. Start, Stop and destruction on one thread at a time; the tracker's thread reads the history and
// sends to the hub (which takes input from any one delivering thread).
class LiveAudioNotes
{
public:
    // How often the thread looks for new input.
    static constexpr int32_t kStepMillis = 5;
    // The most the tracker takes in one go: input older than this when the thread gets to it (a machine
    // that held the thread up) is skipped, not played late.
    static constexpr int32_t kMaxLagMillis = 200;
    // How much later than stamped MIDI input the notes play at a sample rate: the most the tracker takes
    // there to know a note of a tone that starts at once (VocalProcessor::LongestOnsetWait; its voicing
    // window is a number of samples, so it waits longer at lower rates) and this thread's step. 75 ms at
    // 48 kHz, 78 at 44.1, 110 at 22.05, 63 at 96. A note found later (a tone that starts slowly, a machine
    // that held the thread up) plays at once.
    static int32_t NoteDelayMillis(int32_t sampleRate);

    // When the input at a history position arrived (the monotonic clock, µs; -1: not known, and the notes
    // play at once).
    using ArrivalClock = std::function<int64_t(uint64_t position)>;

    // hub null: the process-wide hub; arrival null: no stamps.
    explicit LiveAudioNotes(LiveAudioInput& input, RTMidiEventHandler* hub = nullptr,
                            ArrivalClock arrival = {});
    ~LiveAudioNotes();
    LiveAudioNotes(const LiveAudioNotes&) = delete;
    LiveAudioNotes& operator=(const LiveAudioNotes&) = delete;

    void Start();
    // Ends the thread, with a note-off for a note it left sounding.
    void Stop();
    bool IsRunning() const { return fThread.joinable(); }
    // Note-ons sent since the start (a note struck anew counts again).
    int64_t NotesPlayed() const { return fNotesPlayed.load(std::memory_order_relaxed); }

private:
    void Run();

    LiveAudioInput& fInput;
    RTMidiEventHandler* fHub;
    ArrivalClock fArrival;
    std::thread fThread;
    std::mutex fLock;
    std::condition_variable fWake;
    bool fStop = false; // under fLock
    std::atomic<int64_t> fNotesPlayed{0};
};
