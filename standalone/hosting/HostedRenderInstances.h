#pragma once

#include "framework/TObjectList.h"
#include "library/InstrumentManager.h"
#include "playback/HostedInstrumentSink.h"
#include "playback/PluginTimeInfo.h"
#include "standalone/hosting/HostedEffectProcessor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HostedInstruments;
struct HostedRenderBuffers;
class Song;
class VST2Plugin;
class VST3Plugin;

// Second instances of hosted instruments, made for one render of a song copy to a file and freed after it:
// the copy's hosted tracks play on them, on the render's own chain and thread, while the live instances go on
// playing what the device plays. Each takes over its live instance's state (a VST3 plug-in's component and
// controller state, a VST2 plug-in's chunk or parameters), output gain and effect chain, whose enabled
// effects get second instances of their own, and runs offline at the render's rate and block size. They
// answer to the live instances' ids, so the copy's tracks need no change. Asked for the time, they get the
// render's own: its position in the song and the song's tempo and metre there.
//
// Threads: made and dropped on the render's thread (loading, state and release run as jobs on the main
// thread, which it waits for); rendered on that thread only.
class HostedRenderInstances final : public HostedInstrumentSink, public HostedEffectProcessor
{
public:
    // The instances for ids (and their effects), or null when one of them cannot be made: why says which and
    // how (a plug-in that will not load a second time or refuses the live state). Those already made are
    // freed then.
    static std::unique_ptr<HostedRenderInstances> Make(HostedInstruments& live,
                                                       const std::vector<instrument_id>& ids,
                                                       int32_t sampleRate, int32_t blockFrames,
                                                       std::string* why);
    ~HostedRenderInstances() override;
    HostedRenderInstances(const HostedRenderInstances&) = delete;
    HostedRenderInstances& operator=(const HostedRenderInstances&) = delete;

    // Instances made for renders and not freed yet, effects included, in the whole process.
    static int32_t CountAlive();
    int32_t Count() const { return static_cast<int32_t>(fInstances.size()); }
    // The song the render plays from frame 0 (its tempo map); null: a fixed 120 and 4/4 without a position.
    // It must outlive the blocks rendered.
    void SetTimeSource(const Song* song) { fSong = song; }

    // ---- HostedInstrumentSink, on the render's thread
    bool AppendBlockEvent(uint32_t instrument, int32_t offset, uint8_t kind, uint8_t channel, uint8_t data1,
                          uint8_t data2) override;
    void BeginBlock(int64_t blockStart) override;
    void RenderBlock(int64_t blockStart, int32_t frames, float* left, float* right) override;
    bool AppendTimedEvent(uint32_t instrument, int64_t time, uint8_t kind, uint8_t channel, uint8_t data1,
                          uint8_t data2) override;
    void DropTimedEventsAfter(uint32_t instrument, int64_t time) override;
    // ---- HostedEffectProcessor: the chains name the live effects' exact ids
    bool ProcessEffect(int32_t effect, float** inputs, float** outputs, int32_t frames) override;

private:
    struct Instance
    {
        instrument_id id = 0; // the live instance's: low byte cleared for an instrument, exact for an effect
        VST3Plugin* plugin = nullptr;
        VST2Plugin* vst2 = nullptr;
        bool effect = false;
    };
    HostedRenderInstances();
    // A second instance of the live id, and of the enabled effects of its chain; false (why set) when one
    // cannot be made.
    bool Add(HostedInstruments& live, instrument_id id, int32_t sampleRate, int32_t blockFrames,
             std::string* why);
    // A second instance of one live instrument or effect; false (why set) when it cannot be made.
    bool AddOne(HostedInstruments& live, instrument_id id, bool effect, int32_t sampleRate,
                int32_t blockFrames, std::string* why);
    Instance* Find(uint32_t instrument);
    static void Free(const Instance& instance);
    // The time of the block at blockStart, as the instances ask for it while it renders.
    void FillTime(int64_t blockStart);
    static void ProvideTime(PluginTimeInfo* info);

    std::vector<Instance> fInstances;
    // The instruments' chains, which their instances read while they render.
    std::vector<std::unique_ptr<TObjectList<FXInformation*>>> fChains;
    std::unique_ptr<HostedRenderBuffers> fBuffers;
    int32_t fSampleRate = 0;
    const Song* fSong = nullptr;
    PluginTimeInfo fTime;
};
