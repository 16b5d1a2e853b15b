#pragma once

#include "playback/MIDIOutputEvent.h"
#include "playback/OutputValues.h"

#include <cstdint>
#include <memory>
#include <vector>

class HostedInstrumentSink;
class RTSongRenderer;
class RTSongRendererHandler;
class SF2Roster;
class Song;
class Track;

// A playback chain of one render's own: a hub and an internal synthesiser made for one render of a song copy
// to a file and freed after it, so that the render runs beside what the device plays and neither hears the
// other's notes. The synthesiser takes over from the live one what the copy's channels play: the same fonts,
// loaded again (FluidSynth shares their samples between synthesisers, so each costs only its presets), the
// same presets, and the tracks' volumes and bend ranges; the hub takes over the live output's master gain.
// It has no MIDI devices and no previews: what plays on those cannot be heard here. Tracks on hosted
// instruments play on instances of the render's own when the caller hands them over (a hosted instance plays
// on one chain only), else they are silent here.
//
// Threads: the thread that makes it renders it and lets it go; nothing else ever reaches it.
class OwnRenderChain
{
public:
    // The frames of one block (the chain is not bound to any device's block).
    static constexpr int32_t kBlockFrames = 4800;

    // Whether song sounds on a chain of its own as it does on live: not when one of its audible tracks plays
    // on an instrument live hosts, since a hosted instance plays on one chain only.
    static bool CanRender(const Song& song, const RTSongRendererHandler& live);
    // Whether the track plays on an instrument live hosts (muted or not).
    static bool PlaysHosted(const Track& track, const RTSongRendererHandler& live);
    // The instances live hosts that song's audible tracks play on, each once, in track order: what a chain
    // of its own needs instances of to sound as live does. Empty when CanRender; a hosted track without an
    // instance, silent on either chain, adds none.
    static std::vector<uint32_t> HostedInstancesOf(const Song& song, const RTSongRendererHandler& live);

    // Makes the chain at rate, with live's synthesiser settings (none when live has no synthesiser). hosted:
    // the instances the copy's hosted tracks play on, under the live instances' ids; it must outlive the
    // chain.
    OwnRenderChain(const RTSongRendererHandler& live, int32_t rate, HostedInstrumentSink* hosted = nullptr);
    ~OwnRenderChain();
    OwnRenderChain(const OwnRenderChain&) = delete;
    OwnRenderChain& operator=(const OwnRenderChain&) = delete;

    // Takes the song over and plays it from its start; false when no renderer could take it (it is gone then
    // too).
    bool Start(std::unique_ptr<Song> song);
    // Whether the song still plays; the notes it ended on may still sound after it.
    bool IsPlaying() const;
    // The chain's next frames (at most kBlockFrames) as interleaved stereo.
    void Render(int32_t frames, float* interleaved);

private:
    const RTSongRendererHandler& fLive;
    OutputValues fValues;
    std::unique_ptr<SF2Roster> fSynth;
    // After the synthesiser, so that it goes first: its renderers reach the synthesiser as they go.
    std::unique_ptr<RTSongRendererHandler> fHub;
    RTSongRenderer* fRenderer = nullptr; // the hub's
    int64_t fPosition = 0;
    std::vector<float> fLeft;
    std::vector<float> fRight;
    std::vector<MIDIOutputEvent> fEvents;
};
