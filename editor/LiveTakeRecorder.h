#pragma once

#include "playback/RecordedMIDIEvent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class PhraseNoteList;
class PMessage;
class RTMidiEventHandler;
class TESKEditor;

// A take a page records from the editor's MIDI input into its own phrase (the Phrase Editor page, the MIDI
// recaster). The input hub keeps the take and watches for the pause on its own threads: each note and the
// take's end are handed to post (any thread), which takes them to the window's thread as a message of the
// page's note code ("time": milliseconds since the take's first event, "message") or its end code. There
// the page shows each note as it is played (ShowEvent) and takes the finished take (Stop).
//
// Not thread-safe apart from what the hub calls: the page's window thread owns it.
class LiveTakeRecorder
{
public:
    // The take ends this long after the last key went up, or this long with nothing played.
    static constexpr int32_t kPauseSeconds = 3;
    static constexpr int32_t kGiveUpSeconds = 10;
    // A note whose key is still down: it grows with the take until its release comes.
    static constexpr uint32_t kOpenNoteMark = 0x8000000;

    LiveTakeRecorder(uint32_t noteCode, uint32_t endCode, std::function<void(const PMessage&)> post);
    // Lets go of the hub: its threads call back into the page while a take is armed.
    ~LiveTakeRecorder();
    LiveTakeRecorder(const LiveTakeRecorder&) = delete;
    LiveTakeRecorder& operator=(const LiveTakeRecorder&) = delete;

    // Arms the editor's input hub: the take starts at its first key press, placed at startTick. The window
    // commands' recorder and the song's recording hear nothing of it.
    void Start(TESKEditor& editor, int32_t startTick);
    bool IsArmed() const { return fArmed; }
    int32_t StartTick() const { return fStartTick; }
    // The take is over: the hub lets go and hands over what it captured (nothing when it was not armed).
    std::vector<RecordedMIDIEvent> Stop();

    // One note on or off of the running take, shown in notes as it is played: a pressed key adds an open note
    // of heldLength at its tick, a release closes the note its key holds. The end tick of the note it added
    // or closed, -1 when it changed none.
    int64_t ShowEvent(PhraseNoteList& notes, int32_t time, uint32_t message, float tempo, int32_t heldLength);
    // True once per take, at its first shown event: where the page starts its ruler.
    bool TakeFirstEvent();
    // The ruler's position while the take runs, as a tape from start at the tempo: its first call starts the
    // clock (the ruler's tracking thread asks for it).
    static std::function<int32_t()> TapePosition(int32_t start, float tempo);
    // Milliseconds as ticks of 256 a quarter at the tempo (120 below 2), truncated, never below 0.
    static int32_t Ticks(int64_t millis, float tempo);
    static float UsableTempo(float tempo);

private:
    static void HubRecorded(void* user, int32_t time, uint32_t message);
    void Detach();

    uint32_t fNoteCode;
    uint32_t fEndCode;
    std::function<void(const PMessage&)> fPost;
    RTMidiEventHandler* fHub = nullptr;
    // The bus of the editor the take records for: the hub's recording is that editor's own, whichever
    // thread stops the take.
    uint64_t fBus = 0;
    bool fArmed = false;
    bool fFirstEventSeen = false;
    int32_t fStartTick = 0;
    // The index in the shown list of the note each key holds (-1: none).
    std::array<int32_t, 128> fOpenNotes{};
};
