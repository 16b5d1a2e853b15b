#pragma once

#include "framework/ZeroedArray.h"
#include "playback/SfzInstrument.h"

#include <fluidsynth.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct RosterSnapshot;
class SharedEffects;
class StereoResampler;

// The part of the roster that belongs to the render thread alone, buffers included (allocated once).
struct RosterRenderState
{
    static constexpr int32_t kStep = 64;
    static constexpr int32_t kChannels = 64;
    // Steps FluidSynth renders in one call when no queued event falls between them: one call for many
    // steps saves the library's per-call work and keeps each voice's data in the cache for longer.
    static constexpr int32_t kMaxRun = 16;
    static constexpr int32_t kRunFrames = kStep * kMaxRun;
    // Rendering offline (to a file, a host's export), where nobody waits for a block, runs are up to five
    // times longer: each is handed to the helpers, waited for and mixed once, and with runs of 1,024 frames
    // that hand-off took a tenth of a file render's processor time. The buffers hold the longest run, but
    // playing live touches only the first kRunFrames of each, so only an offline render makes the rest.
    static constexpr int32_t kMaxOfflineRun = 80;
    static constexpr int32_t kLongestRunFrames = kStep * kMaxOfflineRun;

    // One of the FluidSynth synthesisers our channels are spread over. Each holds copies of its own of the
    // fonts (FluidSynth counts a sample's users without a lock, so two synthesisers rendering at once must
    // not share one), and renders on whichever thread takes it: the render thread, or one of the roster's
    // workers beside it.
    struct Part
    {
        static constexpr int32_t kMaxEvents = 512;
        // A queued event for one of its FluidSynth channels, played before its next run.
        struct Event
        {
            uint8_t status = 0;
            uint8_t channel = 0;
            uint8_t data1 = 0;
            uint8_t data2 = 0;
        };
        // Where a run stands: the render thread posts it, one thread takes it and marks it done.
        enum State : int32_t
        {
            kIdle,
            kPosted,
            kRunning,
            kDone,
        };

        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        // FluidSynth renders its channel f into output f % groups.
        int32_t groups = kChannels;
        // What the channels of ours it was given are expected to cost (preset_cost's units).
        float load = 0.0f;
        std::array<int8_t, kChannels> fluidOwner{}; // its channel -> ours, -1 for none
        // Whose buffers an output renders into: the first of our channels given one of its channels there.
        std::array<int8_t, kChannels> groupOwner{};
        // Per output, the buffers of its owner once a note was played into it (left, right; null for an
        // output never played, which has no voice, so its step is +0.0 and is not fetched), and the effects
        // (reverb left, reverb right, chorus left, chorus right).
        std::array<float*, 2 * kChannels> dryPointers{};
        std::array<float*, 4> effectPointers{};
        // 4, or 0 without reverb and chorus: their outputs would only ever hold +0.0, which the mix then
        // starts from instead of clearing, filling and adding four buffers a part.
        int32_t effectCount = 4;
        using EffectRun = std::array<float, kLongestRunFrames>;
        ZeroedArray<EffectRun> effects = MakeZeroedArray<EffectRun>(4);
        std::array<Event, kMaxEvents> events{};
        int32_t eventCount = 0;
        int32_t frames = 0; // the run it renders next
        // Frames it renders first, unheard, before that run: the runs it missed while late.
        int64_t catchUp = 0;
        std::atomic<int32_t> state{kIdle};

        // The render thread's own. A part whose helper has not finished its run when the block can wait no
        // longer is late: the block goes on without its channels, and until the helper is done the part is
        // neither handed a run nor touched (its events wait in the held list, its new outputs in dryStale).
        bool late = false;
        bool heard = false;    // it rendered the current run in time: its channels and effects are mixed
        bool dryStale = false; // a channel started playing into it while late: its outputs are set when back
        int64_t missed = 0;    // frames of the runs it missed while late
        std::array<Event, kMaxEvents> heldEvents{};
        // Per held event, the frames of the runs the part had missed before that event's run: where in the
        // making up of those runs it plays.
        std::array<int64_t, kMaxEvents> heldOffsets{};
        int32_t heldCount = 0;
        // Once back: the held events, each played where its run begins as the missed runs are made up (so
        // that the voices then are where they would be had the part been in time), and how far that has got.
        std::array<Event, kMaxEvents> makeUpEvents{};
        std::array<int64_t, kMaxEvents> makeUpOffsets{};
        int32_t makeUpCount = 0;
        int32_t makeUpNext = 0;
        int64_t madeUp = 0;
    };

    // The parts taken over so far (the roster owns them; room for every part is reserved, so that taking
    // one over does not allocate). partCount is their number, for the workers.
    std::vector<Part*> parts;
    std::atomic<int32_t> partCount{0};
    // The further parts' shared effects, taken over with the parts (null while each part runs its own).
    SharedEffects* sharedEffects = nullptr;
    int32_t lateParts = 0;
    // Our channels are handed a part and one of its FluidSynth channels the first time they need one (a
    // program, an event), and keep them: -1 where none is given out yet. A FluidSynth channel not given out
    // is in the state one of our channels that was never touched would be in.
    std::array<int8_t, kChannels> fluidChannel{}; // ours -> the part's FluidSynth channel
    std::array<int8_t, kChannels> fluidPart{};    // ours -> its part
    std::array<float, kChannels> channelCost{};   // ours -> what its preset costs its part (preset_cost)
    // The channels whose cost is in their part's load: those dealt out by cost among several parts, and any
    // other once it plays a note (the editor's players hold channels from the start, which mostly stay
    // silent).
    uint64_t countedChannels = 0;
    // The voice id of the next preset probe (preset_cost::Probe): counted from 2^30, far above the ids of
    // the synthesisers' own notes, which count from 0.
    uint32_t nextProbeId = uint32_t{1} << 30;
    const RosterSnapshot* applied = nullptr;
    std::array<SfzInstrument*, kChannels> slots{};
    std::array<uint64_t, kChannels> serials{};
    float gain = -1.0f; // the gain FluidSynth was last given; below 0 before the first block
    int32_t outputRate = 0;
    int32_t synthRate = 0;
    StereoResampler* resampler = nullptr;
    // The output frame at which the next step starts: queued events are timed in output frames, whatever
    // rate the synthesiser runs at, and rate changes must not make this jump.
    double stepStart = 0.0;
    bool started = false; // a block has rendered (set-up's preparation is over)
    // Whether the workers run in the render thread's scheduling class, so that a part one of them takes is
    // never left behind ordinary work: only then are parts handed to them. Checked every few blocks.
    bool spread = false;
    bool realTime = false; // the render thread runs in a real-time class (checked with spread)
    int32_t blocksSinceSchedulingCheck = 0;

    // A run of steps of every channel and the mix. A channel's run is written only once it plays (or its
    // output is prepared), so those of the channels a song never plays take no memory.
    using ChannelRun = std::array<float, kLongestRunFrames>;
    ZeroedArray<ChannelRun> left = MakeZeroedArray<ChannelRun>(kChannels);
    ZeroedArray<ChannelRun> right = MakeZeroedArray<ChannelRun>(kChannels);
    // The channels a note was played into (their buffers are filled every run from then on).
    uint64_t playedChannels = 0;
    // The run's mix, and its rendered frames the caller has not taken yet (a step is 64 frames; blocks need
    // not be), left and right: one block of zeroed pages, of which live play makes only each one's start.
    using MixRun = std::array<float, kLongestRunFrames>;
    ZeroedArray<MixRun> mixAndPending = MakeZeroedArray<MixRun>(4);
    float* const mixLeft = mixAndPending[0].data();
    float* const mixRight = mixAndPending[1].data();
    float* const pendingLeft = mixAndPending[2].data();
    float* const pendingRight = mixAndPending[3].data();
    int32_t pendingStart = 0;
    int32_t pendingCount = 0;
};
