/*
 * Plays one song through a hub and synthesiser that belong to this render alone. The static checks
 * tell a caller beforehand which hosted instances the song needs. The constructor copies rate and
 * gain, Start fills the synthesiser from the live one's slots and hands the song to a renderer,
 * and then repeated Render calls pull blocks, MIDI before audio. fPosition is the only clock, so
 * the song moves on by just the frames asked for.
 */
#include "playback/OwnRenderChain.h"

#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <string>
#include <utility>

namespace
{
bool IsHostedKind(int32_t kind)
{
    return kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument;
}

bool PlaysOnSynthChannel(const Track& track)
{
    // The channel check also guards Start, which uses the channel as a bitset index.
    return track.type != Track::kTypeFolder && track.type != Track::kTypeAudio &&
           track.instrument.kind == InstrumentKind::kSoundFont && track.channel >= 0 &&
           track.channel < SF2Roster::kChannels;
}
} // namespace

bool OwnRenderChain::PlaysHosted(const Track& track, const RTSongRendererHandler& live)
{
    // Without hosted instruments their tracks are silent on either chain.
    return live.HostedInstruments() != nullptr && track.type != Track::kTypeFolder &&
           IsHostedKind(track.instrument.kind);
}

bool OwnRenderChain::CanRender(const Song& song, const RTSongRendererHandler& live)
{
    // A hosted track counts here even with instance id 0, so this can be false while
    // HostedInstancesOf returns an empty list.
    for (const Track* track : song.tracks)
        if (!track->IsMuted() && PlaysHosted(*track, live)) return false;
    return true;
}

std::vector<uint32_t> OwnRenderChain::HostedInstancesOf(const Song& song, const RTSongRendererHandler& live)
{
    std::vector<uint32_t> ids;
    for (const Track* track : song.tracks)
    {
        if (track->IsMuted() || !PlaysHosted(*track, live)) continue;
        // A hosted track without an instance is silent on either chain.
        const uint32_t id = track->instrument.pluginInstance;
        // Instance ids 7, 0, 3, 7 in track order give {7, 3}.
        if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

OwnRenderChain::OwnRenderChain(const RTSongRendererHandler& live, int32_t rate, HostedInstrumentSink* hosted)
    : fLive(live), fLeft(kBlockFrames), fRight(kBlockFrames),
      fEvents(static_cast<size_t>(RTSongRendererHandler::kMaxEvents))
{
    // Both values are in place before LinkOutput, so the hub is never linked to the defaults. The
    // gain is copied just once here.
    fValues.sampleRate.store(rate);
    fValues.masterGain.store(live.MasterGain());
    // A hub without a synthesiser of its own would play on the process-wide one, which is live's: without a
    // synthesiser there live has none either.
    if (const SF2Roster* synth = live.Synth())
        fSynth =
            std::make_unique<SF2Roster>(synth->Gain(), synth->HasReverb(), synth->HasChorus(), nullptr, rate);
    fHub = std::make_unique<RTSongRendererHandler>(fSynth.get(), rate);
    fHub->LinkOutput(&fValues);
    fHub->SetInternalClock(true);
    if (hosted != nullptr) fHub->AttachHostedInstruments(hosted);
}

OwnRenderChain::~OwnRenderChain() = default;

bool OwnRenderChain::Start(std::unique_ptr<Song> song)
{
    if (song == nullptr) return false;
    const SF2Roster* liveSynth = fLive.Synth();
    if (fSynth != nullptr && liveSynth != nullptr)
    {
        std::bitset<SF2Roster::kChannels> taken;
        std::map<std::string, int32_t> loaded;
        for (const Track* track : song->tracks)
        {
            // The first listed track on a channel decides its volume and bend range; later ones on
            // that channel are passed over. Muted tracks are not skipped, so one of them can be
            // that first track.
            if (!PlaysOnSynthChannel(*track) || taken.test(static_cast<size_t>(track->channel))) continue;
            const int32_t channel = track->channel;
            taken.set(static_cast<size_t>(channel));
            const SF2Roster::SlotAssignment slot = liveSynth->Assignment(channel);
            if (!slot.path.empty())
            {
                // The map keeps a failed load's negative id too, so a font is tried once per Start
                // however many channels use it. Those channels get no program, but still their
                // gain and bend range.
                auto [at, fresh] = loaded.try_emplace(slot.path, -1);
                if (fresh) at->second = fSynth->Load(slot.path.c_str());
                if (at->second >= 0) fSynth->SetChannelProgram(at->second, slot.program, slot.bank, channel);
            }
            fSynth->SetChannelGain(channel, track->volume);
            fSynth->SetChannelPitchBendRange(channel, track->pitchBendRange);
        }
    }
    // Must come before release() below, which leaves song null.
    song->outputSampleRate = fValues.sampleRate.load();
    auto* renderer = new RTSongRenderer(song.release(), true, false);
    // The virtual keyboard shows what the user hears: the live chain's notes.
    renderer->SetReportsNotes(false);
    renderer->Prepare(0, 0, -1, false);
    if (!fHub->TryAddRenderer(renderer, this))
    {
        // The hub refused the renderer, so it is still owned here and has to be deleted; once
        // accepted, it is the hub's and fRenderer merely points to it.
        delete renderer;
        return false;
    }
    fRenderer = renderer;
    return true;
}

bool OwnRenderChain::IsPlaying() const
{
    return fRenderer != nullptr && fRenderer->IsPlaying();
}

void OwnRenderChain::Render(int32_t frames, float* interleaved)
{
    // The planar buffers hold kBlockFrames each. A request for 6000 frames is cut to 4800: the
    // rest of interleaved stays unwritten and the position moves by 4800.
    frames = std::clamp(frames, 0, kBlockFrames);
    // The hub's clock is the start of the block it renders, as on a device.
    fValues.outputPosition.store(fPosition, std::memory_order_release);
    int32_t count = 0;
    fHub->RenderMIDI(false, fPosition, 0, frames, &count, fEvents.data(),
                     static_cast<int32_t>(fEvents.size()));
    fHub->RenderAudio(false, frames, fLeft.data(), fRight.data());
    for (int32_t i = 0; i < frames; ++i)
    {
        // Frame i lands at 2i and 2i + 1, so a full block needs room for 9600 floats.
        interleaved[2 * i] = fLeft[static_cast<size_t>(i)];
        interleaved[2 * i + 1] = fRight[static_cast<size_t>(i)];
    }
    fPosition += frames;
}
