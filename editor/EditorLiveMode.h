#pragma once

#include "framework/PString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class PhraseInstance;
class Song;
class TESKEditor;
class Track;

// Live mode and the live MIDI input: the input thread's mapping of the right hand's notes and its hand-off of
// the left hand's keys, the sections the trigger keys start and queue on the live renderer, the right-hand
// track's phrases, the virtual keyboard's display of incoming notes and the held live chord. The section
// queue and the right-hand state are shared by the input, audio and window threads under locks of their own,
// and the preferences those threads go by are published here as atomics; the editor owns one.
class EditorLiveMode
{
public:
    explicit EditorLiveMode(TESKEditor& editor) : fEditor(editor) {}
    EditorLiveMode(const EditorLiveMode&) = delete;
    EditorLiveMode& operator=(const EditorLiveMode&) = delete;

    // The right-hand play modes ("Play mode:").
    static constexpr int8_t kPlayModeNormal = 0;
    static constexpr int8_t kPlayModeScale = 1;
    static constexpr int8_t kPlayModeScaleFromChord = 6;
    static constexpr int8_t kPlayModePhrase = 7;
    // A section of the song that a trigger key plays (start -1: none).
    struct live_section
    {
        int32_t start = -1;
        int32_t length = 0;
        uint8_t note = 255;
        uint8_t velocity = 0;
        bool IsValid() const { return start >= 0 && length > 0 && note < 128; }
    };
    // Every MIDI input message of the editor, on the hub's input thread: true when it is consumed. In live
    // mode the left hand's keys are consumed and handed to the window thread; the right hand's notes are
    // transposed or snapped to the scale by the play mode; then MIDI-note shortcuts; then the song view's
    // display of incoming notes.
    bool OnMIDIInput(uint32_t& message, int32_t heldCount, const signed char* held);
    // A left-hand key of live mode on the window thread (keys: the input's 128 key states).
    bool ProcessLiveMIDIInput(uint32_t message, const uint8_t* keys);
    // A click on a section's box of the LIVE timeline (its trigger key given): it plays as a press of that
    // key does; a second click on the section playing (or on one whose key is held) releases the key, and in
    // "Latch playback" stops live playback. Window thread.
    void ClickLiveTrigger(uint8_t note);
    // Plays [start, start + length) once on the live renderer.
    void StartLivePlayback(int32_t start, int32_t length);
    void StopLivePlayback();
    // The song view leaves live mode: the live renderer goes and the right-hand track with it.
    void LeaveLiveMode();
    // The live renderer reached the end of its section (or was stopped) with the song at stoppedAt: the next
    // queued section starts, the current one repeats, or live playback ends. turned: the renderer went on
    // into the first queued section itself, at the end's frame; it becomes the current one. Window thread.
    void LiveSectionEnded(int32_t stoppedAt, bool turned = false);
    live_section CurrentLiveSection();
    std::vector<live_section> QueuedLiveSections();
    // The virtual keyboard's live-state listener, told before the editor's own.
    using LiveStateListener = std::function<void(signed char state)>;
    void SetKeyboardLiveStateListener(LiveStateListener listener)
    {
        fKeyboardLiveListener = std::move(listener);
    }
    // The open virtual keyboard panel's display of the notes arriving at the live input, shown while
    // "enable_midi_in_for_keyboard" is set: the hook presses the note's key with the velocity, or releases it
    // for 0. The panel installs it when it opens and an empty one when it closes. Window thread.
    using KeyboardNoteHook = std::function<void(int32_t note, int32_t velocity)>;
    void SetVirtualKeyboardNoteHook(KeyboardNoteHook hook);
    // 'VKin': an incoming note for the virtual keyboard. Window thread.
    void ShowIncomingNoteOnKeyboard(int32_t note, int32_t velocity);
    // The scale play mode's choice: 0 drops notes outside the scale, otherwise they move to the nearest scale
    // note.
    void SetLiveScaleMode(int8_t mode) { fLiveScaleMode.store(mode); }
    int8_t LiveScaleMode() const { return fLiveScaleMode.load(); }
    // After the shortcut table changed: tells the input thread which note-ons are bound to shortcuts.
    void PublishMIDINoteShortcuts();
    // After a change of a preference that the MIDI input, the audio, the sequencer's or the host's thread
    // goes by (the play mode, the keyboard's display of incoming notes, the chord selector's 2-note chords,
    // the right hand's melody at a section change, the plug-in's relative sync, the timecode of MIDI position
    // markers): hands those threads their copies. Every load and bound-variable change does it
    // (ApplyPlaybackPreferences); a control bound to one of them does it after its change. Window thread.
    void PublishRealTimePreferences();
    // The play mode the input thread maps the right hand's notes by, as last published. Any thread.
    int8_t PublishedPlayMode() const { return fPublishedPlayMode.load(); }
    // Whether the chord selector takes 2 held notes for a chord, as last published. Any thread.
    bool TwoNoteChordsAllowed() const { return fPublishedTwoNoteChords.load(); }
    // The plug-in's playback starts from the editor's cursor rather than the host's position, and whether
    // each start then goes back to where the last one started ("vst_use_relative_sync_to_host",
    // "vst_reset_playback_position_when_relative_sync"), as last published. Any thread.
    bool RelativeHostSync() const { return fPublishedRelativeSync.load(); }
    bool RelativeSyncKeepsStart() const { return fPublishedRelativeSyncKeepsStart.load(); }
    // The frame rate code and the song's start timecode of the MIDI position markers (MMC Locate, MTC full
    // frame) the sequencer's thread sends ("midi_smpte_format", "song_start_timecode"), as last published.
    // Any thread.
    int32_t PublishedSMPTEFormat() const { return fPublishedSMPTEFormat.load(); }
    int32_t PublishedSongStartTimecode() const { return fPublishedSongStartTimecode.load(); }
    // The right hand's phrase play mode: a key from the split point up picks a phrase of the melody source
    // track, which the right-hand track (id -101) repeats over the left hand's section. Window thread.
    void RightHandPhraseInput(uint32_t message, const uint8_t* keys);
    // The song's fill callback for the span [a, b) about to be rendered: lays the right-hand track's phrases
    // for the current section. Whichever thread renders; a busy right-hand state skips the span.
    void FillRightHandTrack(int32_t a, int32_t b);
    // The phrase the right hand plays now and where it starts (-1: at the section's start).
    PhraseInstance* RightHandPhrase();
    // Live playback starts: the right hand's phrase and its place start over, its keys stay as the input
    // left them.
    void RestartRightHand();
    // 'MIcb': the notes held on the live input as the live chord: its name (on the scale of the root
    // fragment; empty while no chord is held) for the song view's live-chord strip, which the view repaints
    // through the hook it installs, and every track renders again.
    void ShowHeldLiveChord();
    const PString& LiveChordText() const { return fLiveChordText; }
    void SetLiveChordShownHook(std::function<void(const PString& name)> hook)
    {
        fLiveChordShown = std::move(hook);
    }

private:
    void SetCurrentLiveSection(const live_section& section);
    void TellLiveState(signed char state);
    bool EnsureLiveRenderer(Song& song);
    int32_t LiveSwitchEnd(const live_section& current, int32_t quantize, Song& song);
    bool MapRightHandNote(uint32_t& message, Song& song);
    // The section a left-hand key's pad plays (invalid for a key without one).
    static live_section PadSection(const Song& song, uint32_t message);
    // Whether an offline render holds the hub: nothing may start there meanwhile.
    bool IsHubHeld() const;
    void ShowHubHeld();
    // The left hand's part of a live key: its section starts, queues or stops.
    bool ProcessLiveSectionKey(uint32_t message, const uint8_t* keys);
    // Under fSectionQueueLock: the section joins the queue; the first one waiting is handed to the renderer.
    void QueueLiveSection(const live_section& section);
    // Under fSectionQueueLock, nothing queued: the current section follows itself at its end when it repeats.
    void ArmLiveRepeat(Song& song);
    static void LiveRendererStopped(void* renderer);
    struct right_hand_state
    {
        uint8_t note = 0; // the right-hand key playing, 0 none
        int32_t pendingStop = -1;
        PhraseInstance* phrase = nullptr;
        int32_t phraseStart = -1;
        int32_t lastAligned = -1;
        bool earlyStart = false;
        int32_t earlyTick = 0;
        PhraseInstance* lastFilledPhrase = nullptr;
        int32_t lastFilledStart = -1;
        int32_t phaseOffset = 0;
        uint8_t sectionNote = 255;
        uint8_t firstFillNote = 255;
        std::array<uint8_t, 128> keys{};
    };
    bool EnsureRightHandTrack(Song& song);
    int32_t LivePlaybackPosition();
    void LayRightHandCopies(Track& track, PhraseInstance& phrase, int32_t from, int32_t s, int32_t e);

    TESKEditor& fEditor;
    std::recursive_mutex fRightHandLock;
    right_hand_state fRightHand;
    std::recursive_mutex fSectionQueueLock;
    std::vector<live_section> fSectionQueue;
    live_section fCurrentSection;
    LiveStateListener fKeyboardLiveListener;
    // The input thread only asks whether a keyboard is there; the hook itself is the window thread's.
    KeyboardNoteHook fKeyboardNoteHook;
    std::atomic<bool> fVirtualKeyboardShown{false};
    std::atomic<int8_t> fLiveScaleMode{0};
    // The input, audio and host threads' copies of preferences that the window's thread writes without a lock
    // (PublishRealTimePreferences): they never read the preferences themselves.
    std::atomic<int8_t> fPublishedPlayMode{0};
    std::atomic<bool> fPublishedKeyboardInput{false};
    std::atomic<bool> fPublishedTwoNoteChords{false};
    std::atomic<int16_t> fPublishedSectionChangeMelody{0};
    std::atomic<bool> fPublishedRelativeSync{false};
    std::atomic<bool> fPublishedRelativeSyncKeepsStart{false};
    std::atomic<int32_t> fPublishedSMPTEFormat{24};
    std::atomic<int32_t> fPublishedSongStartTimecode{0};
    // The note each incoming right-hand note was mapped to at its note-on (input thread only).
    std::array<int16_t, 128> fMappedNotes{};
    std::array<std::atomic<uint32_t>, 128> fBoundMIDINotes{}; // per note, one bit per channel
    std::atomic<bool> fMIDINoteShortcuts{false};
    // Distinct owner key of the live renderer in the hub.
    char fLiveRendererKey = 0;
    PString fLiveChordText;
    std::function<void(const PString& name)> fLiveChordShown;
};
