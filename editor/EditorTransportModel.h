#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// What the model tells the panels bound to it: which value just changed, so each redraws only its part.
enum class TransportChange
{
    Cursor,
    EditingMode,
    PlayFollow,
    WholeComposition, // the whole composition became the active view (the cursor went back to its start)
    Selection,
    Loop,
    Region,
    Speed,
    PlayState,
    RecordState,
    ReturnPosition,
    OwnClock,
    TransportEnabled,
    Metronome,
};

constexpr uint32_t ChangeBit(TransportChange change)
{
    return 1u << static_cast<uint32_t>(change);
}
inline constexpr uint32_t kAllTransportChanges = ~0u;

// The playback state the editor shares with the song view, the timeline and the transport inspector: the
// cursor and editing mode, the timeline selection, the loop, region and speed settings, the Play and Record
// buttons, the return position, whether the editor plays on its own clock and whether the transport buttons
// are usable. The editor owns the one instance; the panels reach it through their ports (TransportPort,
// TimelinePort, SongViewPort) and hear of changes through listeners.
//
// Threads. Everything but the own-clock flag belongs to the editor window's thread, where listeners run.
// The own-clock flag is also written by the host's audio thread when the host's transport starts, so it is an
// atomic, and that write notifies nobody (the window thread announces it when it handles the change).
class EditorTransportModel
{
public:
    static constexpr int32_t kLiveMode = 7;
    // The return position when none is pending.
    static constexpr int32_t kNoReturnPosition = -1;

    using Listener = std::function<void(TransportChange)>;

    EditorTransportModel() = default;
    EditorTransportModel(const EditorTransportModel&) = delete;
    EditorTransportModel& operator=(const EditorTransportModel&) = delete;

    // ---- song view
    int32_t Cursor() const { return fCursor.load(std::memory_order_relaxed); }
    // Positions far before the song (below -4096) are taken as its start.
    void SetCursor(int32_t tick);
    // The cursor value alone: no listener hears of it (a start that moves the cursor itself follows).
    void SetCursorQuietly(int32_t tick);
    int32_t EditingMode() const { return fEditingMode.load(std::memory_order_relaxed); }
    void SetEditingMode(int32_t mode);
    bool IsLiveMode() const { return EditingMode() == kLiveMode; }
    bool PlayFollow() const { return fPlayFollow; }
    void SetPlayFollow(bool on);
    void ShowWholeComposition() { Notify(TransportChange::WholeComposition); }

    // ---- timeline
    bool HasSelectionFlag() const { return fSelection; }
    int32_t SelectionStart() const { return fSelectionStart; }
    int32_t SelectionEnd() const { return fSelectionEnd; }
    // The flag is set and the span is not empty.
    bool HasValidSelection() const { return fSelection && fSelectionStart < fSelectionEnd; }
    // The flag follows whether the span is empty.
    void SetSelection(int32_t start, int32_t end);
    void ClearSelection();
    // Span and flag as given: the timeline inspector's region check box and its range moves set them apart.
    void SetSelectionState(int32_t start, int32_t end, bool enabled);

    // ---- transport
    bool Loop() const { return fLoop; }
    void SetLoop(bool on);
    bool Region() const { return fRegion; }
    void SetRegion(bool on);
    // Playback speed: 1 as is, 2 to 4 faster, -2 to -4 slower (the song's speed factor).
    int32_t Speed() const { return fSpeed; }
    void SetSpeed(int32_t speed);
    // The speed SetSpeed stores for a requested one: 0 and -1 play at 1x, the rest is held to -4 .. 4.
    static int32_t UsableSpeed(int32_t speed);
    // The Play and Record buttons' values (0 released, 1 pressed).
    int32_t PlayState() const { return fPlayState; }
    void SetPlayState(int32_t state);
    int32_t RecordState() const { return fRecordState; }
    void SetRecordState(int32_t state);
    // Where the cursor goes when playback stops; kNoReturnPosition for where it stopped.
    int32_t ReturnPosition() const { return fReturnPosition; }
    void SetReturnPosition(int32_t tick);
    // Playback ended with the song at stoppedAt: the cursor goes to the return position when one is pending
    // (and it is used up), else to stoppedAt. moveCursor false uses the return position up and leaves the
    // cursor (a newer move has put it elsewhere).
    void PlaybackEnded(int32_t stoppedAt, bool moveCursor = true);
    // True while PlaybackEnded moves the cursor: the program's move, for listeners that count the user's.
    bool EndingPlayback() const { return fEndingPlayback; }
    // 1 while the editor plays on its own clock, 0 while the host drives playback.
    bool OwnClock() const { return fOwnClock.load(std::memory_order_acquire); }
    // Any thread; notifies nobody (see AnnounceOwnClock).
    void StoreOwnClock(bool on) { fOwnClock.store(on, std::memory_order_release); }
    void AnnounceOwnClock() { Notify(TransportChange::OwnClock); }
    bool TransportEnabled() const { return fTransportEnabled; }
    void SetTransportEnabled(bool on);
    // The metronome inspector's switch.
    bool Metronome() const { return fMetronome; }
    void SetMetronome(bool on);

    // ---- listeners (window thread)
    // The listener hears the changes whose ChangeBit is in mask. Returns an id for RemoveListener; a listener
    // may remove itself or others while it runs.
    int32_t AddListener(Listener listener, uint32_t mask = kAllTransportChanges);
    void RemoveListener(int32_t id);

private:
    struct Entry
    {
        int32_t id = 0;
        uint32_t mask = 0;
        Listener listener;
    };

    void Notify(TransportChange change);

    // Also read by the MIDI input thread (live mode asks where the song stands and whether it is live).
    std::atomic<int32_t> fCursor{0};
    std::atomic<int32_t> fEditingMode{0};
    bool fPlayFollow = false;
    bool fSelection = false;
    int32_t fSelectionStart = 0;
    int32_t fSelectionEnd = 0;
    bool fLoop = false;
    bool fRegion = false;
    int32_t fSpeed = 1;
    int32_t fPlayState = 0;
    int32_t fRecordState = 0;
    int32_t fReturnPosition = kNoReturnPosition;
    bool fEndingPlayback = false;
    std::atomic<bool> fOwnClock{true};
    bool fTransportEnabled = true;
    bool fMetronome = false;

    std::vector<Entry> fListeners;
    int32_t fNextListenerId = 1;
    int32_t fNotifyDepth = 0;
};
