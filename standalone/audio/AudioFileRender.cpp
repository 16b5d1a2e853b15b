#include "standalone/audio/AudioFileRender.h"

#include "fileio/AudioFile.h"
#include "fileio/SoundFile.h"
#include "framework/DebugLog.h"
#include "framework/PLock.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/OwnRenderChain.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/AudioExportFormat.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/HostedRenderInstances.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace
{
bool RenderTargetExists(const char* path)
{
    struct stat status
    {
    };
    return ::stat(path, &status) == 0;
}

// The engine and the hub's first renderer serve one render at a time, whichever object and thread asks: the
// export command on the window's looper and a drag-out job on its own thread take turns.
std::mutex gOneRenderAtATime;
// Renders waiting for their turn or running.
std::atomic<int> gRendersRunning{0};

// Counts a render from before it waits for its turn until it has ended.
struct RenderRunning
{
    RenderRunning() { ++gRendersRunning; }
    ~RenderRunning() { --gRendersRunning; }
    RenderRunning(const RenderRunning&) = delete;
    RenderRunning& operator=(const RenderRunning&) = delete;
};

// The hub refuses everything else that would sound while a render plays through it.
class HubHold
{
public:
    HubHold(RTSongRendererHandler& hub, void* key, std::function<void()> refused = {}) : fHub(hub), fKey(key)
    {
        fHub.HoldForOfflineRender(fKey, std::move(refused));
    }
    ~HubHold() { fHub.ReleaseOfflineRender(fKey); }
    HubHold(const HubHold&) = delete;
    HubHold& operator=(const HubHold&) = delete;

private:
    RTSongRendererHandler& fHub;
    void* fKey;
};

int64_t DecayFrames(int32_t rate, float seconds)
{
    if (!(seconds > 0.0f)) return 0;
    return static_cast<int64_t>(static_cast<double>(rate) * std::min(seconds, 600.0f));
}
} // namespace

AudioFileRender::AudioFileRender(AudioDeviceEngine& engine, RTSongRendererHandler& hub)
    : fEngine(engine), fHub(hub)
{
}

void AudioFileRender::Report(const char* text) const
{
    if (fErrorFeedback) fErrorFeedback(text);
}

bool AudioFileRender::IsAnyRunning()
{
    return gRendersRunning.load() > 0;
}

int32_t AudioFileRender::RenderToAudioFile(Song& song, const char* path, int32_t formatCode)
{
    const RenderRunning running;
    std::lock_guard turn(gOneRenderAtATime);
    fWritten.clear();
    return RenderFile(song, path, formatCode, nullptr, false);
}

int32_t AudioFileRender::RenderCopyToAudioFile(std::unique_ptr<Song> copy, const char* path,
                                               int32_t formatCode)
{
    fWritten.clear();
    if (copy == nullptr)
    {
        const RenderRunning running;
        std::lock_guard turn(gOneRenderAtATime);
        Report(kCannotCreateText);
        return -1;
    }
    // Held from before what plays is stopped until the render has ended, the wait for its turn among it: a
    // song or preview started in between would sound in the file.
    std::optional<HubHold> hold;
    // Freed after the chain that plays on them, as this function returns.
    std::unique_ptr<HostedRenderInstances> instances;
    bool apart = OwnRenderChain::CanRender(*copy, fHub);
    if (!apart)
    {
        const std::vector<uint32_t> ids = OwnRenderChain::HostedInstancesOf(*copy, fHub);
        auto* live = dynamic_cast<HostedInstruments*>(fHub.HostedInstruments());
        std::string why = "the hosted instruments are not the program's own";
        if (live != nullptr)
            instances = HostedRenderInstances::Make(*live, ids, fEngine.SampleRate(),
                                                    OwnRenderChain::kBlockFrames, &why);
        apart = instances != nullptr;
        // The chain's renderer owns the copy from the render's start to its end, after the last block.
        if (apart) instances->SetTimeSource(copy.get());
        if (!apart)
        {
            DebugPrint(0, nullptr, 0, "Audio render: %s; it plays through the song's playback instead",
                       why.c_str());
            hold.emplace(fHub, this,
                         [feedback = fErrorFeedback]
                         {
                             if (feedback) feedback(RTSongRendererHandler::kHeldText);
                         });
            if (fHubRenderHook && !fHubRenderHook()) return kCancelled;
        }
    }
    // A copy that plays on a chain of its own leaves the device and the hub to the user meanwhile; only one
    // that plays through the hub counts as a render running there.
    std::optional<RenderRunning> running;
    if (!apart) running.emplace();
    std::lock_guard turn(gOneRenderAtATime);
    Song& song = *copy;
    return RenderFile(song, path, formatCode, std::move(copy), apart, instances.get());
}

int32_t AudioFileRender::RenderFile(Song& song, const char* path, int32_t formatCode,
                                    std::unique_ptr<Song> copy, bool apart, HostedInstrumentSink* hosted)
{
    const int32_t rate = fEngine.SampleRate();
    PString target;
    target.SetTo(path);
    if (fSettings.addFormatToFileName) target = AppendAudioFormatToFileName(formatCode, path, rate);
    if (target.IsEmpty())
    {
        Report(kCannotCreateText);
        return -1;
    }
    if (RenderTargetExists(target.String()) && !(fReplaceQuestion && fReplaceQuestion(target.String())))
    {
        Report(PString::Format(kExistsText, target.String()).String());
        return -1;
    }
    const AudioExportFormat format = DecodeAudioExportFormat(formatCode);
    SoundFile file(target.String(), format.kind, sound_file_mode::kCreate);
    if (file.GetError() != sound_file_error::kOk)
    {
        Report(kCannotCreateText);
        return -1;
    }

    // Their own mute flags, put back at the end: the effective state would turn a track that another's solo
    // silenced into a muted one. They are kept by id: a render in the background may outlive a track the
    // user deletes meanwhile.
    std::vector<std::pair<int32_t, uint8_t>> silenced;
    for (int i = 0; i < song.GetTrackCount(); ++i)
    {
        Track* track = song.GetTrack(i);
        if (track->type != Track::kTypeMIDI || track->instrument.kind != InstrumentKind::kMIDI) continue;
        silenced.emplace_back(track->GetID(), track->muted);
        track->muted = 1;
    }

    SoundFormat sound;
    sound.encoding = format.encoding;
    sound.channels = 2;
    sound.bitsPerSample = format.bitsPerSample;
    sound.sampleRate = rate;
    const bool formatSet = file.SetFormat(sound) == sound_file_error::kOk;
    fFrames.resize(static_cast<size_t>(kBufferFrames) * 2);
    fConverted.resize(static_cast<size_t>(kBufferFrames) * 2 * sizeof(int32_t));

    // A copy goes with the chain that plays it: it is not touched again once handed over.
    const bool ofCopy = copy != nullptr;
    bool cancelled = false;
    bool failed = true;
    if (apart)
        failed = !formatSet || !RenderApart(std::move(copy), file, format, rate, hosted, &cancelled);
    else
        failed = !RenderThroughHub(std::move(copy), file, format, rate, formatSet, &cancelled);

    if (!ofCopy)
        for (const auto& [id, muted] : silenced)
            if (Track* track = song.GetTrackByID(id)) track->muted = muted;
    int32_t closed = -1;
    if (failed)
        file.Discard();
    else
        closed = file.Close();
    // A render nobody wants any more says nothing: the user has moved on.
    if (cancelled) return kCancelled;
    if (failed || closed != 0)
    {
        Report(kCannotWriteText);
        return -1;
    }
    fWritten.push_back(target);
    return 0;
}

bool AudioFileRender::RenderApart(std::unique_ptr<Song> copy, SoundFile& file,
                                  const AudioExportFormat& format, int32_t rate, HostedInstrumentSink* hosted,
                                  bool* cancelled)
{
    // Taking the hub's renderers down means the composition the copy came from has gone.
    const uint64_t takeDowns = fHub.TakeDownCount();
    auto stopped = [&]
    {
        if ((fCancelCheck && fCancelCheck()) || fHub.TakeDownCount() != takeDowns) *cancelled = true;
        return *cancelled;
    };
    OwnRenderChain chain(fHub, rate, hosted);
    if (!chain.Start(std::move(copy))) return false;
    constexpr int32_t kBlock = OwnRenderChain::kBlockFrames;
    while (chain.IsPlaying())
    {
        if (stopped()) return false;
        chain.Render(kBlock, fFrames.data());
        if (!WriteBlock(file, fFrames.data(), kBlock, format.encoding, format.bitsPerSample)) return false;
    }
    // The decay: the last notes die away.
    for (int64_t remaining = DecayFrames(rate, fSettings.decaySeconds); remaining > 0;)
    {
        if (stopped()) return false;
        const auto frames = static_cast<int32_t>(std::min<int64_t>(remaining, kBlock));
        chain.Render(frames, fFrames.data());
        if (!WriteBlock(file, fFrames.data(), frames, format.encoding, format.bitsPerSample)) return false;
        remaining -= frames;
    }
    return true;
}

bool AudioFileRender::RenderThroughHub(std::unique_ptr<Song> copy, SoundFile& file,
                                       const AudioExportFormat& format, int32_t rate, bool formatSet,
                                       bool* cancelledOut)
{
    const HubHold hold(fHub, this);
    bool failed = !fEngine.BeginOfflineRender() || !formatSet;

    // A copy plays on a renderer of its own, which owns it from here on: the copy is not touched again, since
    // taking the hub's renderers down deletes it with its renderer.
    const bool ownRenderer = copy != nullptr;
    if (ownRenderer && !failed)
    {
        copy->outputSampleRate = fHub.SampleRate();
        auto* own = new RTSongRenderer(copy.release(), true, false);
        // The virtual keyboard must not follow the copy at the render's speed.
        own->SetReportsNotes(false);
        own->Prepare(0, 0, -1, false);
        if (!fHub.TryAddRenderer(own, this))
        {
            delete own;
            failed = true;
        }
    }
    // Otherwise the hub's first renderer plays the song. It is only touched under the hub's renderer lock,
    // which every thread that replaces or frees renderers holds too.
    RTSongRenderer* first = nullptr;
    bool reporting = true;
    if (!failed && !ownRenderer)
    {
        PAutoLock lock(fHub.RendererLock());
        if (lock)
        {
            first = fHub.GetRenderer(0);
            std::vector<RTSongRenderer*> previews;
            for (int32_t slot = 1; slot <= 3; ++slot)
                if (RTSongRenderer* preview = fHub.GetRenderer(slot)) previews.push_back(preview);
            for (RTSongRenderer* preview : previews)
                preview->Finish(false);
            if (first != nullptr)
            {
                // The user interface must not follow the song at the render's speed.
                reporting = first->CallbacksEnabled();
                first->EnableCallbacks(false);
                first->Prepare(0, 0, -1, false);
            }
        }
    }
    // The render thread renders the next blocks while this thread writes the ones before (kOfflineAhead
    // asked for ahead). Whether the song plays on after a block is asked at the end of that block's pass: the
    // blocks the song plays in are those it would play in taken one at a time, and a block asked for after
    // its last is the decay's first. The decay is whole blocks, as many as its length takes.
    constexpr int64_t kBlock = AudioDeviceEngine::kOfflineBlockFrames;
    const int64_t decayBlocks = (DecayFrames(rate, fSettings.decaySeconds) + kBlock - 1) / kBlock;
    bool cancelled = false;
    const bool playing = first != nullptr || (ownRenderer && !failed);
    // EndOfflineRender clears it (a pass still running then, after a wait given up, finds no check).
    if (playing)
        fEngine.SetOfflinePassCheck([this, first]
                                    { return fHub.ReadPlaying(first, first ? nullptr : this); });
    int64_t songBlocks = playing ? -1 : 0; // the blocks the song plays in, once known
    int64_t asked = 0;
    int64_t taken = 0;
    int64_t written = 0;
    while (!failed)
    {
        // Never more ahead: a device position further on would have the render thread skip to it.
        int64_t wanted = taken + AudioDeviceEngine::kOfflineAhead;
        if (songBlocks >= 0) wanted = std::min(wanted, songBlocks + decayBlocks);
        for (; asked < wanted; ++asked)
            fEngine.RequestOfflineBlock();
        if (taken == asked) break;
        bool playsOn = true;
        if (!fEngine.AwaitOfflineBlock(&playsOn))
        {
            failed = true;
            break;
        }
        ++taken;
        if (fCancelCheck && fCancelCheck()) cancelled = true;
        if (songBlocks < 0)
        {
            PAutoLock lock(fHub.RendererLock());
            // Refused: the playback objects are being taken down, and the song goes with them.
            if (!lock) failed = true;
            if (ownRenderer && !failed && !fHub.IsKeyActive(this, nullptr)) cancelled = true;
            if (!playsOn) songBlocks = taken;
        }
        if (cancelled || failed)
        {
            failed = true;
            break;
        }
        const int64_t end = songBlocks < 0 ? INT64_MAX : (songBlocks + decayBlocks) * kBlock;
        const int64_t drained = Drain(file, format.encoding, format.bitsPerSample, end - written);
        if (drained < 0)
        {
            failed = true;
            break;
        }
        written += drained;
    }
    // Blocks asked for are waited for, so that nothing renders once the render has ended.
    while (taken < asked && fEngine.AwaitOfflineBlock())
        ++taken;
    if (first != nullptr)
    {
        PAutoLock lock(fHub.RendererLock());
        if (lock && fHub.HasRenderer(first) && first->IsPlaying()) first->Finish(false);
    }

    if (ownRenderer) fHub.RemoveRendererOf(this);
    fEngine.EndOfflineRender();
    if (first != nullptr)
    {
        PAutoLock lock(fHub.RendererLock());
        if (lock && fHub.HasRenderer(first)) first->EnableCallbacks(reporting);
    }
    *cancelledOut = cancelled;
    return !failed;
}

bool AudioFileRender::WriteBlock(SoundFile& file, const float* interleaved, int32_t frames, uint32_t encoding,
                                 int16_t bitsPerSample)
{
    const std::span<const float> samples(interleaved, static_cast<size_t>(frames) * 2);
    const void* data = interleaved;
    if (encoding == sound_encoding::kPCM)
    {
        data = fConverted.data();
        switch (bitsPerSample)
        {
        case 16:
            ConvertFloatTo16Bit(samples, reinterpret_cast<int16_t*>(fConverted.data()));
            break;
        case 24:
            ConvertFloatTo24Bit(samples, fConverted.data());
            break;
        default:
            ConvertFloatTo32Bit(samples, reinterpret_cast<int32_t*>(fConverted.data()));
            break;
        }
    }
    return file.WriteFrames(data, frames) == 0;
}

int64_t AudioFileRender::Drain(SoundFile& file, uint32_t encoding, int16_t bitsPerSample, int64_t limit)
{
    int64_t total = 0;
    for (;;)
    {
        int32_t frames = 0;
        fEngine.Ring().Read(fFrames.data(), kBufferFrames, &frames);
        if (frames <= 0) break;
        // Frames past the limit are let go unwritten.
        const auto kept = static_cast<int32_t>(std::clamp<int64_t>(limit - total, 0, frames));
        if (kept > 0 && !WriteBlock(file, fFrames.data(), kept, encoding, bitsPerSample)) return -1;
        total += kept;
    }
    return total;
}
