#pragma once

#include "plugin/FollowerSong.h"

class HostInputClock;
class Song;
class TESKEditor;
class RTSongRendererHandler;
struct HostTransportState;

// The followers' view of the running editor: its song's time conversions, its cursor and windows, and the
// playback hub the unit owns. Made per block on the audio thread; it holds nothing.
class EditorFollowerSong : public FollowerSong
{
public:
    // song: the block's song (may be null), which the block holds against a swap of the editor's song
    // (TESKEditor::BlockSongHold) for as long as this object lives. inputClock, when given, places the
    // host's MIDI input at its frames; without it, input is placed where it reaches the hub.
    EditorFollowerSong(TESKEditor& editor, Song* song, RTSongRendererHandler& hub, HostTransportState& state,
                       const HostInputClock* inputClock = nullptr)
        : fEditor(editor), fSong(song), fHub(hub), fState(state), fInputClock(inputClock)
    {
    }

    bool CanFollow() override;
    int64_t PPQToSamples(double ppq) override;
    int64_t TicksToTime(int32_t tick) override;
    int32_t CursorTick() override;
    void TempoChanged(double tempo) override;
    uint32_t TempoMapGeneration() override;
    void SignatureChanged(int32_t numerator) override;
    bool LoopRange(int64_t* start, int64_t* end, int32_t* limit) override;
    void LoopPassed(int32_t passes) override;
    void HostLoop(double startPPQ, double endPPQ) override;
    void LiveInput(uint32_t message, int32_t frameOffset) override;
    void Resync() override;
    void RenderAudio(bool playing, int64_t songPosition, int32_t frames, float* left, float* right) override;
    void RenderWindow(bool playing, int64_t songPosition, int32_t frameOffset, int32_t frames,
                      const MIDIOutputBlock& out) override;
    void AllNotesOff(int64_t songPosition, int32_t frameOffset, const MIDIOutputBlock& out) override;

private:
    TESKEditor& fEditor;
    Song* fSong;
    RTSongRendererHandler& fHub;
    HostTransportState& fState;
    const HostInputClock* fInputClock;
};
