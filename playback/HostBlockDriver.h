#pragma once

#include "playback/MIDIOutputEvent.h"

#include <cstdint>
#include <span>

class AudioRenderer;
class RTMidiEventHandler;
class RTSongRendererHandler;

// One incoming MIDI message of a host block: its frame in the block and the packed message (status in bits
// 0-7, data 1 in bits 8-15, data 2 in bits 16-23).
struct HostMIDIInput
{
    int32_t deltaFrames = 0;
    uint32_t message = 0;
};

// What the host says about one block.
struct HostBlock
{
    int32_t frames = 0;
    bool playing = false;
    int64_t songPosition = 0; // in frames at the output rate
    bool tempoChanged = false;
    std::span<const HostMIDIInput> input;
};

// The host glue of the plug-in shell (and the standalone's audio callback): what a host calls to have one
// block of MIDI and sound from the hub. It hands the block's MIDI input to live input first, then asks the
// hub for the block's MIDI (so that the synthesiser's events of the block are queued) and then for its sound.
class HostBlockDriver
{
public:
    // input null: the process-wide live-input handler.
    HostBlockDriver(RTSongRendererHandler& hub, AudioRenderer& output, RTMidiEventHandler* input = nullptr);

    // The host's set-up, before processing starts (never the audio thread): the output's rate, which the
    // hub, the synthesiser and the audio sample pool follow; the synthesiser is prepared for its first block
    // (SF2Roster::PrepareRendering).
    void SetupProcessing(int32_t sampleRate, int32_t maxBlockFrames);
    int32_t MaxBlockFrames() const { return fMaxBlockFrames; }

    // The host's audio thread. events: the host's array of capacity entries; *eventCount is set to the
    // number written. left and right may be null when the host wants MIDI only.
    void Process(const HostBlock& block, MIDIOutputEvent* events, int32_t capacity, int32_t* eventCount,
                 float* left, float* right);

private:
    RTSongRendererHandler& fHub;
    AudioRenderer& fOutput;
    RTMidiEventHandler* fInput; // never null
    int32_t fMaxBlockFrames = 0;
};
