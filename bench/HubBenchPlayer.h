#pragma once

// The hub as a host drives it, playing the hub benchmarks' song (HubBenchSong.h) from its start, looping:
// its own roster (dry, as the hub benchmarks play), live input, the song's renderer, one block at a time.
#include "bench/HubBenchSong.h"
#include "model/song/Song.h"
#include "model/song/SongRenderWorker.h"
#include "playback/AudioRenderer.h"
#include "playback/HostBlockDriver.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include <memory>
#include <vector>

namespace hub_bench
{

class HubBenchPlayer
{
public:
    // synthTracks false: every track plays to MIDI output. parts: the synthesisers the roster spreads over.
    HubBenchPlayer(int32_t frames, bool synthTracks, int32_t parts)
        : fRoster(0.2f, false, false, nullptr, kHubRate, SF2Roster::kOutputGroups, parts),
          fFontOk(LoadHubBenchFont(fRoster) >= 0), fHub(&fRoster, kHubRate),
          fInput(nullptr, &fOutput, &fRoster), fDriver(fHub, fOutput, &fInput),
          fEvents(RTSongRendererHandler::kMaxEvents), fLeft(static_cast<size_t>(frames)),
          fRight(static_cast<size_t>(frames))
    {
        fInfo.frames = frames;
        if (!fFontOk) return;
        fDriver.SetupProcessing(kHubRate, frames);
        fHub.SetInternalClock(true);
        auto owned = HubBenchSong(synthTracks);
        Song* song = owned.get();
        fWorker = std::make_unique<SongRenderWorker>(*song);
        song->RenderPhrases();
        auto* renderer = new RTSongRenderer(owned.release(), true, false);
        fHub.AddRenderer(renderer, song);
        renderer->Prepare(0, 0, kHubBars * 1024, true);
    }
    HubBenchPlayer(const HubBenchPlayer&) = delete;
    HubBenchPlayer& operator=(const HubBenchPlayer&) = delete;

    // False when the General MIDI font is missing.
    bool Ok() const { return fFontOk; }
    // The next block: live input, the song's MIDI, then its sound.
    void Process()
    {
        int32_t count = 0;
        fDriver.Process(fInfo, fEvents.data(), static_cast<int32_t>(fEvents.size()), &count, fLeft.data(),
                        fRight.data());
    }
    const std::vector<float>& Left() const { return fLeft; }
    const SF2Roster& Roster() const { return fRoster; }

private:
    SF2Roster fRoster;
    bool fFontOk;
    RTSongRendererHandler fHub;
    AudioRenderer fOutput;
    RTMidiEventHandler fInput;
    HostBlockDriver fDriver;
    std::unique_ptr<SongRenderWorker> fWorker;
    std::vector<MIDIOutputEvent> fEvents;
    std::vector<float> fLeft;
    std::vector<float> fRight;
    HostBlock fInfo;
};

} // namespace hub_bench
