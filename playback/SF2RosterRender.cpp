// The roster's render thread: everything here runs there (or, before the first block, in set-up's
// PrepareRendering; a part's run also on a worker that took it), and none of it allocates, frees or locks.
#include "playback/PresetCost.h"
#include "playback/RosterRenderState.h"
#include "playback/RosterSnapshot.h"
#include "playback/RosterWorkers.h"
#include "playback/SF2Roster.h"
#include "playback/SharedEffects.h"
#include "playback/StereoResampler.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{
bool HoldsFont(const std::vector<fluid_sfont_t*>& fonts, fluid_sfont_t* sfont)
{
    return std::find(fonts.begin(), fonts.end(), sfont) != fonts.end();
}

void RaisePeak(std::atomic<float>& peak, float value)
{
    if (value > peak.load(std::memory_order_relaxed)) peak.store(value, std::memory_order_relaxed);
}

constexpr int32_t kStep = RosterRenderState::kStep;
// The loops below keep eight running maxima side by side (two vectors of four where the processor has
// them: the compiler leaves the plain loops scalar); the largest of a set is the same in any order (a NaN
// is passed over as std::max passes it over).
constexpr int32_t kLanes = 8;
static_assert(kStep % kLanes == 0);

float LargestOfLanes(const std::array<float, kLanes>& lanes)
{
    float largest = 0.0f;
    for (const float lane : lanes)
        largest = std::max(largest, lane);
    return largest;
}

#if defined(__SSE2__)
// Four lanes at a time. _mm_max_ps(value, lane) keeps the lane unless the value is larger, as
// std::max(lane, value) does (a NaN value keeps the lane); the products and sums are the scalar code's.
inline __m128 Magnitude(__m128 value)
{
    return _mm_and_ps(value, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

float LargestOfLanes(__m128 low, __m128 high)
{
    std::array<float, kLanes> lanes{};
    _mm_storeu_ps(lanes.data(), low);
    _mm_storeu_ps(lanes.data() + 4, high);
    return LargestOfLanes(lanes);
}
#endif

// The largest magnitude of one step.
float Peak(const float* samples)
{
#if defined(__SSE2__)
    __m128 low = _mm_setzero_ps();
    __m128 high = _mm_setzero_ps();
    for (int32_t i = 0; i < kStep; i += kLanes)
    {
        low = _mm_max_ps(Magnitude(_mm_loadu_ps(samples + i)), low);
        high = _mm_max_ps(Magnitude(_mm_loadu_ps(samples + i + 4)), high);
    }
    return LargestOfLanes(low, high);
#else
    std::array<float, kLanes> lanes{};
    for (int32_t i = 0; i < kStep; i += kLanes)
        for (int32_t j = 0; j < kLanes; ++j)
            lanes[j] = std::max(lanes[j], std::fabs(samples[i + j]));
    return LargestOfLanes(lanes);
#endif
}

// mix += samples * gain over one step, and the largest magnitude added raises peak.
void AddScaled(const float* __restrict samples, float gain, float* __restrict mix, std::atomic<float>& peak)
{
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(gain);
    __m128 low = _mm_setzero_ps();
    __m128 high = _mm_setzero_ps();
    for (int32_t i = 0; i < kStep; i += kLanes)
    {
        const __m128 first = _mm_mul_ps(_mm_loadu_ps(samples + i), scale);
        const __m128 second = _mm_mul_ps(_mm_loadu_ps(samples + i + 4), scale);
        low = _mm_max_ps(Magnitude(first), low);
        high = _mm_max_ps(Magnitude(second), high);
        _mm_storeu_ps(mix + i, _mm_add_ps(_mm_loadu_ps(mix + i), first));
        _mm_storeu_ps(mix + i + 4, _mm_add_ps(_mm_loadu_ps(mix + i + 4), second));
    }
    RaisePeak(peak, LargestOfLanes(low, high));
#else
    std::array<float, kLanes> lanes{};
    for (int32_t i = 0; i < kStep; i += kLanes)
        for (int32_t j = 0; j < kLanes; ++j)
        {
            const float value = samples[i + j] * gain;
            lanes[j] = std::max(lanes[j], std::fabs(value));
            mix[i + j] += value;
        }
    RaisePeak(peak, LargestOfLanes(lanes));
#endif
}

// AddScaled on both sides of a channel's step in one pass; true when both sides held +0.0 only (the mix
// then is as it was, but for a -0.0 made +0.0).
bool AddScaledStereo(const float* __restrict left, const float* __restrict right, float gain,
                     float* __restrict mixLeft, float* __restrict mixRight, std::atomic<float>& peakLeft,
                     std::atomic<float>& peakRight)
{
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(gain);
    __m128 leftLow = _mm_setzero_ps();
    __m128 leftHigh = _mm_setzero_ps();
    __m128 rightLow = _mm_setzero_ps();
    __m128 rightHigh = _mm_setzero_ps();
    __m128 bits = _mm_setzero_ps();
    for (int32_t i = 0; i < kStep; i += kLanes)
    {
        const __m128 l0 = _mm_loadu_ps(left + i);
        const __m128 l1 = _mm_loadu_ps(left + i + 4);
        const __m128 r0 = _mm_loadu_ps(right + i);
        const __m128 r1 = _mm_loadu_ps(right + i + 4);
        bits = _mm_or_ps(bits, _mm_or_ps(_mm_or_ps(l0, l1), _mm_or_ps(r0, r1)));
        const __m128 sl0 = _mm_mul_ps(l0, scale);
        const __m128 sl1 = _mm_mul_ps(l1, scale);
        const __m128 sr0 = _mm_mul_ps(r0, scale);
        const __m128 sr1 = _mm_mul_ps(r1, scale);
        leftLow = _mm_max_ps(Magnitude(sl0), leftLow);
        leftHigh = _mm_max_ps(Magnitude(sl1), leftHigh);
        rightLow = _mm_max_ps(Magnitude(sr0), rightLow);
        rightHigh = _mm_max_ps(Magnitude(sr1), rightHigh);
        _mm_storeu_ps(mixLeft + i, _mm_add_ps(_mm_loadu_ps(mixLeft + i), sl0));
        _mm_storeu_ps(mixLeft + i + 4, _mm_add_ps(_mm_loadu_ps(mixLeft + i + 4), sl1));
        _mm_storeu_ps(mixRight + i, _mm_add_ps(_mm_loadu_ps(mixRight + i), sr0));
        _mm_storeu_ps(mixRight + i + 4, _mm_add_ps(_mm_loadu_ps(mixRight + i + 4), sr1));
    }
    RaisePeak(peakLeft, LargestOfLanes(leftLow, leftHigh));
    RaisePeak(peakRight, LargestOfLanes(rightLow, rightHigh));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(bits), _mm_setzero_si128())) == 0xffff;
#else
    std::array<float, kLanes> lanesLeft{};
    std::array<float, kLanes> lanesRight{};
    uint32_t bits = 0;
    for (int32_t i = 0; i < kStep; i += kLanes)
        for (int32_t j = 0; j < kLanes; ++j)
        {
            bits |= std::bit_cast<uint32_t>(left[i + j]) | std::bit_cast<uint32_t>(right[i + j]);
            const float l = left[i + j] * gain;
            const float r = right[i + j] * gain;
            lanesLeft[j] = std::max(lanesLeft[j], std::fabs(l));
            lanesRight[j] = std::max(lanesRight[j], std::fabs(r));
            mixLeft[i + j] += l;
            mixRight[i + j] += r;
        }
    RaisePeak(peakLeft, LargestOfLanes(lanesLeft));
    RaisePeak(peakRight, LargestOfLanes(lanesRight));
    return bits == 0;
#endif
}

// FluidSynth's drum channel (its type goes with its number): ours and no other channel plays on it. Our drums
// play in the first part, where its output is kept for them.
constexpr int32_t kDrumChannel = 9;

using Part = RosterRenderState::Part;

// Stands for a controller sent as it is, where our own events take 123 and 120 for FluidSynth's own calls.
constexpr uint8_t kPlainControl = 0x01;

bool FreeChannel(const Part& part, int32_t f)
{
    return f != kDrumChannel && part.fluidOwner[f] < 0;
}

// The output the drums keep in the part (none outside the first).
int32_t DrumGroup(const Part& part, bool drumsPart)
{
    return drumsPart ? kDrumChannel % part.groups : -1;
}

bool OwnOutputFree(const Part& part, bool drumsPart, int32_t f)
{
    const int32_t group = f % part.groups;
    return group != DrumGroup(part, drumsPart) && part.groupOwner[group] < 0;
}

// The FluidSynth channel of the part to hand to our channel: its own number when that output is free, else
// any channel whose output is free; with every output taken, one whose output another channel already
// renders into (its own number's, as a synthesiser with that many outputs would; the drums' last).
int32_t ChooseFluidChannel(const Part& part, bool drumsPart, int32_t channel)
{
    if (channel == kDrumChannel && drumsPart) return kDrumChannel;
    const int32_t drumGroup = DrumGroup(part, drumsPart);
    if (FreeChannel(part, channel) && OwnOutputFree(part, drumsPart, channel)) return channel;
    for (int32_t f = 0; f < RosterRenderState::kChannels; ++f)
        if (FreeChannel(part, f) && OwnOutputFree(part, drumsPart, f)) return f;
    if (FreeChannel(part, channel) && channel % part.groups != drumGroup) return channel;
    for (int32_t f = 0; f < RosterRenderState::kChannels; ++f)
        if (FreeChannel(part, f) && f % part.groups != drumGroup) return f;
    for (int32_t f = 0; f < RosterRenderState::kChannels; ++f)
        if (FreeChannel(part, f)) return f;
    return -1; // not reached: 63 of ours share 63 channels besides the drums'
}

// The first part's thread is the render thread, which also makes the block's events and mixes every
// channel: it counts as about one ordinary channel more (preset_cost's units).
constexpr float kRenderThreadShare = preset_cost::kPlainChannel;

// How much a part's thread has to do.
float Load(const RosterRenderState& render, int32_t part)
{
    return render.parts[static_cast<size_t>(part)]->load +
           (part == 0 && render.parts.size() > 1 ? kRenderThreadShare : 0.0f);
}

// The part for our channel: the drums go to the first; any other channel to the part with the least to do
// among those with an output free for it, so that the channels share the cores out evenly and keep outputs of
// their own.
int32_t ChoosePart(const RosterRenderState& render, int32_t channel)
{
    if (channel == kDrumChannel) return 0;
    int32_t best = -1;
    bool bestHasOutput = false;
    for (int32_t p = 0; p < static_cast<int32_t>(render.parts.size()); ++p)
    {
        const Part& part = *render.parts[static_cast<size_t>(p)];
        bool hasOutput = false;
        for (int32_t f = 0; f < RosterRenderState::kChannels && !hasOutput; ++f)
            hasOutput = FreeChannel(part, f) && OwnOutputFree(part, p == 0, f);
        const bool better = best < 0 || (hasOutput && !bestHasOutput) ||
                            (hasOutput == bestHasOutput && Load(render, p) < Load(render, best));
        if (better)
        {
            best = p;
            bestHasOutput = hasOutput;
        }
    }
    return best;
}

void PlayPartEvent(fluid_synth_t* synth, const Part::Event& event)
{
    switch (event.status)
    {
    case 0x90:
        fluid_synth_noteon(synth, event.channel, event.data1, event.data2);
        break;
    case 0x80:
        fluid_synth_noteoff(synth, event.channel, event.data1);
        break;
    case 0xB0:
        if (event.data1 == 123)
            fluid_synth_all_notes_off(synth, event.channel);
        else if (event.data1 == 120)
            fluid_synth_all_sounds_off(synth, event.channel);
        else
            fluid_synth_cc(synth, event.channel, event.data1, event.data2);
        break;
    case kPlainControl:
        fluid_synth_cc(synth, event.channel, event.data1, event.data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, event.channel, event.data1, event.data2);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, event.channel, event.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, event.channel, event.data1 | (event.data2 << 7));
        break;
    default:
        break;
    }
}

void PlayPartEvents(Part& part)
{
    for (int32_t i = 0; i < part.eventCount; ++i)
        PlayPartEvent(part.synth, part.events[static_cast<size_t>(i)]);
    part.eventCount = 0;
}

// The part's outputs for every channel that plays into it (its buffers are filled every run from then on).
void SetPlayedOutputs(RosterRenderState& render, Part& part)
{
    for (int32_t group = 0; group < part.groups; ++group)
    {
        const int32_t owner = part.groupOwner[group];
        if (owner < 0 || (render.playedChannels >> owner & 1) == 0) continue;
        part.dryPointers[static_cast<size_t>(2 * group)] = render.left[owner].data();
        part.dryPointers[static_cast<size_t>(2 * group + 1)] = render.right[owner].data();
    }
}

// Fills the part's outputs and effects with -0.0 for frames: FluidSynth adds its steps to what the buffers
// hold, and -0.0 added to any value leaves that value as it is.
void ClearPartBuffers(Part& part, int32_t frames)
{
    for (int32_t i = 0; i < 2 * part.groups; ++i)
        if (float* buffer = part.dryPointers[static_cast<size_t>(i)]; buffer != nullptr)
            std::fill_n(buffer, frames, -0.0f);
    for (int32_t e = 0; e < part.effectCount; ++e)
        std::fill_n(part.effects[static_cast<size_t>(e)].data(), frames, -0.0f);
}

// Whether the channel's FluidSynth channel holds a preset of the font.
bool PlaysFont(fluid_synth_t* synth, int32_t f, int id)
{
    int fontOnChannel = 0, bank = 0, program = 0;
    return fluid_synth_get_program(synth, f, &fontOnChannel, &bank, &program) == FLUID_OK &&
           fontOnChannel == id && fluid_synth_get_channel_preset(synth, f) != nullptr;
}

constexpr int32_t kSchedulingCheckBlocks = 16;
} // namespace

int32_t SF2Roster::FluidChannel(int32_t channel, float cost, bool counted)
{
    RosterRenderState& render = *fRender;
    if (render.fluidChannel[channel] >= 0) return render.fluidChannel[channel];
    const int32_t p = ChoosePart(render, channel);
    Part& part = *render.parts[static_cast<size_t>(p)];
    const int32_t f = ChooseFluidChannel(part, p == 0, channel);
    render.fluidChannel[channel] = static_cast<int8_t>(f);
    render.fluidPart[channel] = static_cast<int8_t>(p);
    part.fluidOwner[f] = static_cast<int8_t>(channel);
    render.channelCost[channel] = cost;
    if (counted)
    {
        part.load += cost;
        render.countedChannels |= uint64_t{1} << channel;
    }
    fChannelParts[static_cast<size_t>(channel)].store(p, std::memory_order_relaxed);
    int8_t& owner = part.groupOwner[f % part.groups];
    if (owner < 0)
        owner = static_cast<int8_t>(channel);
    else
        fOutputsShared.store(true, std::memory_order_relaxed);
    // Channels that play without a program are not counted on the changing side: when the outputs at hand
    // are down to their last few, the next change (or the window's reclaim) makes more.
    fGivenChannels.store(fGivenChannels.load(std::memory_order_relaxed) | uint64_t{1} << channel,
                         std::memory_order_relaxed);
    int32_t free = 0;
    int32_t outputs = 0;
    for (size_t p = 0; p < render.parts.size(); ++p)
    {
        const Part& held = *render.parts[p];
        outputs += held.groups;
        for (int32_t g = 0; g < held.groups; ++g)
            free += g != DrumGroup(held, p == 0) && held.groupOwner[g] < 0;
    }
    if (free < kSpareOutputs && outputs < kChannels) fOutputsShort.store(true, std::memory_order_relaxed);
    return f;
}

float SF2Roster::ProbeCost(const RosterSnapshot& next, int32_t font, int32_t bank, int32_t program,
                           int32_t probeChannel)
{
    RosterRenderState& render = *fRender;
    fluid_preset_t* preset =
        probeChannel < 0
            ? nullptr
            : fluid_sfont_get_preset(next.partFonts[0][static_cast<size_t>(font)], bank, program);
    return preset_cost::Probe(render.parts[0]->synth, probeChannel, preset, render.nextProbeId++);
}

void SF2Roster::DealNewChannels(const RosterSnapshot& next, bool fontsChanged)
{
    RosterRenderState& render = *fRender;
    // On one synthesiser there is nothing to choose, and nothing is probed: a probe's voices, stopped before
    // they render, still leave their slots unrendered, and FluidSynth starts a voice in such a slot a few
    // samples later than in one that rendered before, so a lone synthesiser keeps exactly its sound. Its
    // channels count as ordinary ones from their first note, for the channels dealt once further
    // synthesisers are made.
    if (render.parts.size() < 2) return;
    // The channels whose preset the snapshot selects (as ApplySnapshot's loop does) that hold no part yet.
    struct NewChannel
    {
        int32_t channel;
        float cost;
    };
    std::array<NewChannel, kChannels> dealt{};
    size_t count = 0;
    // The probe's note is started on a FluidSynth channel of the first part that none of ours owns (the
    // render thread's own part, never a helper's while it runs), from that part's copy of the font.
    const Part& first = *render.parts[0];
    int32_t probeChannel = -1;
    for (int32_t f = 0; f < kChannels && probeChannel < 0; ++f)
        if (FreeChannel(first, f)) probeChannel = f;
    for (int32_t c = 0; c < kChannels; ++c)
    {
        const RosterSnapshot::Slot& slot = next.slots[c];
        const bool unchanged = slot.serial == render.serials[c];
        const bool plays = slot.font >= 0 && slot.sfz == nullptr;
        if (render.fluidChannel[c] >= 0)
        {
            // A channel that holds its part keeps it; a new preset there changes what that part has to do
            // (a song's first track takes over a channel the program gave out at start), which the channels
            // dealt next go by. An SFZ instrument or no preset leaves the synthesiser's channel silent.
            if (unchanged) continue;
            const float cost =
                plays ? ProbeCost(next, slot.font, slot.bank, slot.program, probeChannel) : 0.0f;
            if ((render.countedChannels >> c & 1) != 0)
                render.parts[static_cast<size_t>(render.fluidPart[c])]->load += cost - render.channelCost[c];
            render.channelCost[c] = cost;
            continue;
        }
        if (slot.font < 0 || (unchanged ? !fontsChanged : slot.sfz != nullptr)) continue;
        dealt[count++] = {c, ProbeCost(next, slot.font, slot.bank, slot.program, probeChannel)};
    }
    // The dearest first: each then goes where least is to do so far, which leaves the parts' shares far
    // closer than channel order would. (An insertion sort: std::stable_sort may allocate, and this is the
    // render thread.)
    for (size_t i = 1; i < count; ++i)
        for (size_t j = i; j > 0 && dealt[j - 1].cost < dealt[j].cost; --j)
            std::swap(dealt[j - 1], dealt[j]);
    for (size_t i = 0; i < count; ++i)
        FluidChannel(dealt[i].channel, dealt[i].cost, true);
}

void SF2Roster::ApplySnapshot(const RosterSnapshot* next)
{
    RosterRenderState& render = *fRender;
    const RosterSnapshot& previous = *render.applied;
    // The parts that were there before this snapshot; those it adds start with no font and no channel.
    const size_t heldParts = render.parts.size();
    for (size_t p = heldParts; p < next->parts.size(); ++p)
        render.parts.push_back(next->parts[p]);
    render.partCount.store(static_cast<int32_t>(render.parts.size()), std::memory_order_release);
    // Made with the first further part, at the rate this snapshot gives.
    if (render.sharedEffects == nullptr) render.sharedEffects = next->sharedEffects;
    const size_t partCount = render.parts.size();

    for (size_t p = 0; p < heldParts; ++p)
    {
        fluid_synth_t* synth = render.parts[p]->synth;
        for (fluid_sfont_t* sfont : previous.partFonts[p])
        {
            if (HoldsFont(next->partFonts[p], sfont)) continue;
            // Channels that play the font let go of it first: its voices stop and its presets are released,
            // so the font can be freed once it is off the synthesiser's list.
            const int id = fluid_sfont_get_id(sfont);
            for (int32_t f = 0; f < kChannels; ++f)
                if (PlaysFont(synth, f, id))
                {
                    fluid_synth_all_sounds_off(synth, f);
                    fluid_synth_unset_program(synth, f);
                }
            fluid_synth_remove_sfont(synth, sfont);
        }
    }
    // Every part holds the same fonts, so the first part's lists tell for all.
    bool fontsChanged = false;
    for (fluid_sfont_t* sfont : previous.partFonts[0])
        fontsChanged = fontsChanged || !HoldsFont(next->partFonts[0], sfont);
    for (size_t p = 0; p < heldParts; ++p)
        for (fluid_sfont_t* sfont : next->partFonts[p])
            if (!HoldsFont(previous.partFonts[p], sfont))
            {
                fluid_synth_add_sfont(render.parts[p]->synth, sfont);
                fontsChanged = true;
            }
    // A new part's channels are all not given out: they hold no preset, as untouched channels hold none.
    for (size_t p = heldParts; p < partCount; ++p)
    {
        fluid_synth_t* synth = render.parts[p]->synth;
        for (fluid_sfont_t* sfont : next->partFonts[p])
            fluid_synth_add_sfont(synth, sfont);
        for (int32_t f = 0; f < kChannels; ++f)
            fluid_synth_unset_program(synth, f);
    }

    DealNewChannels(*next, fontsChanged);
    // Selects the slot's preset on the channel's own part, from that part's copy of the font.
    auto select = [&](int32_t c, const RosterSnapshot::Slot& slot)
    {
        const int32_t f = FluidChannel(c);
        const auto p = static_cast<size_t>(render.fluidPart[c]);
        fluid_sfont_t* sfont = next->partFonts[p][static_cast<size_t>(slot.font)];
        fluid_synth_program_select(render.parts[p]->synth, f, fluid_sfont_get_id(sfont), slot.bank,
                                   slot.program);
    };
    for (int32_t c = 0; c < kChannels; ++c)
    {
        const RosterSnapshot::Slot& slot = next->slots[c];
        const int32_t given = render.fluidChannel[c];
        if (fontsChanged && slot.serial == render.serials[c])
        {
            // FluidSynth gives every channel the first matching preset of its font stack when the stack
            // changes: a channel keeps exactly the font's preset it was given, and one never given any stays
            // silent.
            if (slot.font >= 0)
                select(c, slot);
            else if (given >= 0)
                fluid_synth_unset_program(render.parts[static_cast<size_t>(render.fluidPart[c])]->synth,
                                          given);
            continue;
        }
        if (slot.serial == render.serials[c]) continue;
        render.serials[c] = slot.serial;
        // The stack's first preset stays on a channel whose slot changes with it but names no preset: it
        // is no longer the untouched channel that FluidSynth channels not given out stand for.
        if (fontsChanged && slot.font < 0) FluidChannel(c);
        if (slot.sfz != nullptr)
        {
            render.slots[c] = slot.sfz;
            continue;
        }
        render.slots[c] = nullptr;
        if (slot.font >= 0) select(c, slot);
    }
    // FluidSynth channels not given out do what our untouched channels do.
    if (fontsChanged)
        for (const auto& part : render.parts)
            for (int32_t f = 0; f < kChannels; ++f)
                if (part->fluidOwner[f] < 0) fluid_synth_unset_program(part->synth, f);
    // What the synthesiser took, read back for those who ask (SynthProgram); -1 for an untouched channel.
    for (int32_t c = 0; c < kChannels; ++c)
    {
        const int32_t f = render.fluidChannel[c];
        int font = 0, bank = 0, program = 0;
        fluid_synth_t* synth =
            f >= 0 ? render.parts[static_cast<size_t>(render.fluidPart[c])]->synth : nullptr;
        const bool held = f >= 0 && fluid_synth_get_program(synth, f, &font, &bank, &program) == FLUID_OK &&
                          fluid_synth_get_channel_preset(synth, f) != nullptr;
        fSynthPrograms[static_cast<size_t>(c)].store(held ? program : -1, std::memory_order_relaxed);
    }

    if (next->synthRate != render.synthRate)
    {
        for (const auto& part : render.parts)
        {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            fluid_synth_set_sample_rate(part->synth, static_cast<float>(next->synthRate));
#pragma GCC diagnostic pop
        }
        if (render.sharedEffects) render.sharedEffects->SetSampleRate(static_cast<float>(next->synthRate));
        render.synthRate = next->synthRate;
    }
    if (next->outputRate != render.outputRate || next->resampler != render.resampler)
    {
        // Frames already converted at the old ratio are played out; only new steps take the new one.
        render.outputRate = next->outputRate;
        render.resampler = next->resampler;
    }
    render.applied = next;
    fSeenGeneration.store(next->generation, std::memory_order_release);
}

bool SF2Roster::RouteQueuedEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2)
{
    if (channel >= kChannels) return false;
    SfzInstrument* sfz = fRender->slots[channel];
    if (sfz == nullptr) return false;
    switch (status)
    {
    case 0x80:
        sfz->NoteOff(data1);
        break;
    case 0x90:
        if (data2 == 0)
            sfz->NoteOff(data1);
        else
            sfz->NoteOn(data1, data2);
        break;
    case 0xB0:
        if (data1 == 123)
        {
            sfz->AllNotesOff();
            sfz->AllSoundOff();
        }
        else if (data1 == 120)
            sfz->AllSoundOff();
        else
            sfz->ControlChange(data1, data2);
        break;
    case 0xE0:
        sfz->PitchBend(data1 | (data2 << 7));
        break;
    // Aftertouch, a channel's and a key's, reaches SFZ instruments, whose regions may follow it.
    case 0xA0:
        sfz->PolyAftertouch(data1, data2);
        break;
    case 0xD0:
        sfz->ChannelAftertouch(data1);
        break;
    default:
        break;
    }
    return true;
}

void SF2Roster::PlayQueuedEvent(const SynthEvent& event)
{
    if (RouteQueuedEvent(event.status, event.channel, event.data1, event.data2)) return;
    if (event.channel >= kChannels) return;
    RosterRenderState& render = *fRender;
    const int32_t f = FluidChannel(event.channel);
    Part& part = *render.parts[static_cast<size_t>(render.fluidPart[event.channel])];
    if (event.status == 0x90)
    {
        if ((render.countedChannels >> event.channel & 1) == 0)
        {
            part.load += render.channelCost[event.channel];
            render.countedChannels |= uint64_t{1} << event.channel;
        }
        const int32_t group = f % part.groups;
        const int32_t owner = part.groupOwner[group];
        if ((render.playedChannels >> owner & 1) == 0)
        {
            render.playedChannels |= uint64_t{1} << owner;
            // A late part's helper is reading its outputs: they are set when it is back.
            if (part.late)
                part.dryStale = true;
            else
            {
                part.dryPointers[static_cast<size_t>(2 * group)] = render.left[owner].data();
                part.dryPointers[static_cast<size_t>(2 * group + 1)] = render.right[owner].data();
            }
        }
    }
    QueuePartEvent(part, event.status, f, event.data1, event.data2);
}

void SF2Roster::ResetQueuedChannel(int32_t channel)
{
    if (channel < 0 || channel >= kChannels) return;
    if (SfzInstrument* sfz = fRender->slots[channel])
    {
        // As on a FluidSynth channel: silence, then controllers (pedal, bend) back to their defaults.
        sfz->AllSoundOff();
        sfz->ControlChange(121, 0);
        return;
    }
    // A channel never given a FluidSynth channel has no voice and its controllers at their defaults already.
    const int32_t f = fRender->fluidChannel[channel];
    if (f < 0) return;
    Part& part = *fRender->parts[static_cast<size_t>(fRender->fluidPart[channel])];
    QueuePartEvent(part, kPlainControl, f, 123, 0);
    QueuePartEvent(part, kPlainControl, f, 121, 0);
    QueuePartEvent(part, kPlainControl, f, 120, 0);
}

namespace
{
// A part posted for this run, taken by whoever comes first.
bool TakePart(Part& part)
{
    int32_t expected = Part::kPosted;
    return part.state.compare_exchange_strong(expected, Part::kRunning, std::memory_order_acq_rel);
}

// How often the render thread reads the clock while it waits for a helper, how long it spins before it
// naps, and its naps.
constexpr int32_t kSpinsPerClockRead = 64;
constexpr auto kLongestSpin = std::chrono::microseconds(300);
constexpr auto kNap = std::chrono::microseconds(50);

void Pause()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// The longest helper wait for a run of frames at the rate, when none is set: a fifth of the run's length.
constexpr int64_t kHelperWaitShare = 5;
} // namespace

void SF2Roster::QueuePartEvent(Part& part, uint8_t status, int32_t f, uint8_t data1, uint8_t data2)
{
    const Part::Event event{status, static_cast<uint8_t>(f), data1, data2};
    if (part.late)
    {
        // More than a list's worth while its helper is away: that list has to wait for the helper.
        if (part.heldCount < Part::kMaxEvents)
        {
            // Queued before its run is counted among those missed: it plays where that run begins.
            part.heldOffsets[static_cast<size_t>(part.heldCount)] = part.missed;
            part.heldEvents[static_cast<size_t>(part.heldCount++)] = event;
            return;
        }
        AwaitLatePart(part);
    }
    // A full list is played at once (no run is going on while events are dispatched, and the part's order
    // is kept).
    if (part.eventCount == Part::kMaxEvents) PlayPartEvents(part);
    part.events[static_cast<size_t>(part.eventCount++)] = event;
}

void SF2Roster::TakeBackLatePart(Part& part)
{
    RosterRenderState& render = *fRender;
    part.state.store(Part::kIdle, std::memory_order_relaxed);
    part.late = false;
    --render.lateParts;
    // Its late run played every event queued before it, so the list is empty; what came meanwhile plays
    // where its run begins as the runs missed are made up (an earlier making up is over: a late run makes
    // up all it has to first).
    std::copy_n(part.heldEvents.begin(), part.heldCount, part.makeUpEvents.begin());
    std::copy_n(part.heldOffsets.begin(), part.heldCount, part.makeUpOffsets.begin());
    part.makeUpCount = part.heldCount;
    part.makeUpNext = 0;
    part.madeUp = 0;
    part.eventCount = 0;
    part.heldCount = 0;
    if (part.dryStale) SetPlayedOutputs(render, part);
    part.dryStale = false;
}

void SF2Roster::AwaitLatePart(Part& part)
{
    int32_t now = part.state.load(std::memory_order_acquire);
    for (int32_t spins = 0; now == Part::kRunning; ++spins)
    {
        if (spins < 1024)
            Pause();
        else
            part.state.wait(Part::kRunning, std::memory_order_acquire);
        now = part.state.load(std::memory_order_acquire);
    }
    TakeBackLatePart(part);
}

bool SF2Roster::TakeBackFinishedParts()
{
    RosterRenderState& render = *fRender;
    if (render.lateParts == 0) return true;
    for (Part* part : render.parts)
        if (part->late && part->state.load(std::memory_order_acquire) != Part::kRunning)
            TakeBackLatePart(*part);
    return render.lateParts == 0;
}

void SF2Roster::SetRenderingOffline(bool offline)
{
    fRenderingOffline.store(offline, std::memory_order_relaxed);
    // Offline the blocks follow each other at once: helpers kept at hand spun through them all, which took
    // as much processor time again as the synthesisers' work (a render thread that waits for them in a
    // system call instead of spinning makes the render a sixth slower).
    if (fWorkers) fWorkers->SetStayingAtHand(!offline);
}

void SF2Roster::SetLongestHelperWait(std::chrono::microseconds wait)
{
    fLongestHelperWait.store(std::max<int64_t>(0, wait.count()), std::memory_order_relaxed);
}

void SF2Roster::SetHelperRunHook(HelperRunHook hook, void* user)
{
    fHelperRunUser.store(user, std::memory_order_relaxed);
    fHelperRunHook.store(hook, std::memory_order_release);
}

void SF2Roster::MakeUpMissedFrames(Part& part, int64_t frames)
{
    const int64_t end = part.madeUp + frames;
    while (part.madeUp < end)
    {
        // The events held for the runs reached so far, before the frames of those runs.
        while (part.makeUpNext < part.makeUpCount &&
               part.makeUpOffsets[static_cast<size_t>(part.makeUpNext)] <= part.madeUp)
            PlayPartEvent(part.synth, part.makeUpEvents[static_cast<size_t>(part.makeUpNext++)]);
        int64_t stop = end;
        if (part.makeUpNext < part.makeUpCount)
            stop = std::min(stop, part.makeUpOffsets[static_cast<size_t>(part.makeUpNext)]);
        const auto run =
            static_cast<int32_t>(std::min<int64_t>(stop - part.madeUp, RosterRenderState::kRunFrames));
        ClearPartBuffers(part, run);
        fluid_synth_process(part.synth, run, part.effectCount, part.effectPointers.data(), 2 * part.groups,
                            part.dryPointers.data());
        part.madeUp += run;
    }
}

void SF2Roster::RunPart(int32_t index)
{
    Part& part = *fRender->parts[static_cast<size_t>(index)];
    // The runs it missed while late, unheard, with the events held meanwhile each where its run began, so
    // that its voices are where the other parts' are: it sounds in time again from this run on.
    MakeUpMissedFrames(part, part.catchUp);
    for (; part.makeUpNext < part.makeUpCount; ++part.makeUpNext)
        PlayPartEvent(part.synth, part.makeUpEvents[static_cast<size_t>(part.makeUpNext)]);
    part.makeUpCount = 0;
    part.makeUpNext = 0;
    part.madeUp = 0;
    PlayPartEvents(part);
    ClearPartBuffers(part, part.frames);
    fluid_synth_process(part.synth, part.frames, part.effectCount, part.effectPointers.data(),
                        2 * part.groups, part.dryPointers.data());
}

void SF2Roster::HelpWithParts(int32_t worker)
{
    // The render thread may take a new part over meanwhile: only the parts counted are looked at.
    const int32_t count = fRender->partCount.load(std::memory_order_acquire);
    for (int32_t k = 0; k < count - 1; ++k)
    {
        const int32_t p = 1 + (worker + k) % (count - 1);
        Part& part = *fRender->parts[static_cast<size_t>(p)];
        if (!TakePart(part)) continue;
        if (const HelperRunHook hook = fHelperRunHook.load(std::memory_order_acquire); hook != nullptr)
            hook(fHelperRunUser.load(std::memory_order_relaxed), p);
        RunPart(p);
        part.state.store(Part::kDone, std::memory_order_release);
        // Only a render thread that waited long enough to sleep is woken (no system call otherwise).
        part.state.notify_one();
    }
}

void SF2Roster::RunParts(int32_t frames)
{
    RosterRenderState& render = *fRender;
    const int32_t count = static_cast<int32_t>(render.parts.size());
    const bool spread = count > 1 && render.spread;
    // Without the helpers the render thread renders every part itself, late ones too once they are back.
    if (!spread)
        for (Part* part : render.parts)
            if (part->late) AwaitLatePart(*part);
    // A part still late misses this run; the others render it, after the runs they missed.
    for (Part* part : render.parts)
    {
        part->heard = !part->late;
        if (part->late)
        {
            part->missed += frames;
            continue;
        }
        part->frames = frames;
        part->catchUp = part->missed;
        part->missed = 0;
    }
    if (!spread)
    {
        for (int32_t p = 0; p < count; ++p)
            RunPart(p);
        return;
    }
    // The further parts go to the workers; the render thread starts on the first part meanwhile, then takes
    // whatever no worker took yet. It waits only for parts a worker is rendering already.
    const auto posted = std::chrono::steady_clock::now();
    for (int32_t p = 1; p < count; ++p)
        if (render.parts[static_cast<size_t>(p)]->heard)
            render.parts[static_cast<size_t>(p)]->state.store(Part::kPosted, std::memory_order_release);
    fWorkers->Begin();
    RunPart(0);
    for (int32_t p = 1; p < count; ++p)
    {
        Part& part = *render.parts[static_cast<size_t>(p)];
        if (!part.heard || !TakePart(part)) continue;
        if (part.catchUp > 0)
        {
            // What a late part missed is its helpers' to make up more than the block's. But where the system
            // keeps the helpers from their cores, the render thread takes the part first block after block,
            // and a part left for its helpers each time would stay silent, its arrears growing: the block
            // makes up twice its own length of them, and the part sounds again once none are left.
            const int64_t share = std::min<int64_t>(part.catchUp, 2 * int64_t{frames});
            MakeUpMissedFrames(part, share);
            part.catchUp -= share;
            if (part.catchUp > 0)
            {
                part.state.store(Part::kIdle, std::memory_order_relaxed);
                part.missed = part.catchUp + frames;
                part.catchUp = 0;
                part.heard = false;
                continue;
            }
        }
        RunPart(p);
        part.state.store(Part::kDone, std::memory_order_relaxed);
    }

    // A worker is mostly done by now; one the system took its core from (a thread of higher priority, the
    // real-time throttle, the machine under a virtual one) may be away for milliseconds, past the block's
    // time. The block waits for it up to the longest helper wait after the runs were handed out, and goes
    // on without its part after that.
    int64_t longest = fLongestHelperWait.load(std::memory_order_relaxed);
    if (longest <= 0 && render.realTime)
        longest = std::max<int64_t>(kShortestHelperWait.count(),
                                    static_cast<int64_t>(frames) * 1'000'000 /
                                        (kHelperWaitShare * std::max<int32_t>(render.synthRate, 1)));
    const bool bounded = longest > 0 && !fRenderingOffline.load(std::memory_order_relaxed);
    const auto deadline = posted + std::chrono::microseconds(longest);
    for (int32_t p = 1; p < count; ++p)
    {
        Part& part = *render.parts[static_cast<size_t>(p)];
        if (!part.heard) continue;
        int32_t now = part.state.load(std::memory_order_acquire);
        for (int32_t spins = 1; now == Part::kRunning; ++spins)
        {
            if (spins % kSpinsPerClockRead == 0)
            {
                // A longer wait (a longer run's) sleeps in short naps after a while instead of burning
                // the block's processor time.
                const auto time = std::chrono::steady_clock::now();
                if (bounded && time >= deadline) break;
                if (time - posted >= kLongestSpin) std::this_thread::sleep_for(kNap);
            }
            Pause();
            now = part.state.load(std::memory_order_acquire);
        }
        if (now == Part::kRunning)
        {
            part.late = true;
            part.heard = false;
            ++render.lateParts;
            fLateHelperRuns.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        part.state.store(Part::kIdle, std::memory_order_relaxed);
    }
}

void SF2Roster::RenderSteps(int32_t steps)
{
    RosterRenderState& render = *fRender;

    TakeBackFinishedParts();
    fQueue.DispatchDueEvents(static_cast<int64_t>(std::ceil(render.stepStart - 1e-6)), *this);

    // A step's queued events are played before it renders: the run ends before the step at whose start the
    // next waiting event is due, so every event is played where it would be played one step at a time.
    // Steps are only run together at the synthesiser's own rate (a resampler takes one step at a time).
    const double stepFrames =
        static_cast<double>(kStep) * render.outputRate / std::max<int32_t>(render.synthRate, 1);
    if (render.resampler != nullptr) steps = 1;
    steps = std::clamp(steps, 1,
                       fRenderingOffline.load(std::memory_order_relaxed) ? RosterRenderState::kMaxOfflineRun
                                                                         : RosterRenderState::kMaxRun);
    if (steps > 1)
    {
        const int64_t next = fQueue.NextEventTime();
        double start = render.stepStart;
        for (int32_t run = 1; run < steps; ++run)
        {
            start += stepFrames;
            if (next <= static_cast<int64_t>(std::ceil(start - 1e-6)))
            {
                steps = run;
                break;
            }
        }
    }
    const int32_t frames = steps * kStep;

    // Each part clears the buffers of its channels that play before it renders (RunPart), so the buffers
    // end up with exactly the synthesiser's samples. Channels never played are left out: the synthesiser
    // would copy +0.0 into them, and converting and checking 48 idle channels every step cost more than the
    // mix.
    RunParts(frames);
    const uint64_t played = render.playedChannels;
    // The channels of a part that missed this run, which its helper may still be writing: left out of the
    // mix as silent ones are. An SFZ slot renders into its channel's buffers, so one whose buffers such a
    // part holds waits for that part's helper.
    uint64_t held = 0;
    if (std::any_of(render.parts.begin(), render.parts.end(), [](const Part* part) { return !part->heard; }))
        for (int32_t c = 0; c < kChannels; ++c)
        {
            const int32_t p = render.fluidPart[c];
            if ((played >> c & 1) == 0 || p < 0) continue;
            Part& part = *render.parts[static_cast<size_t>(p)];
            if (part.heard) continue;
            held |= uint64_t{1} << c;
            if (render.slots[c] != nullptr && part.late) AwaitLatePart(part);
        }

    // With shared effects, the further parts' effect outputs hold their sends (on the left ones): their sum
    // is what those effects hear, and their output is mixed in beside the first part's own.
    if (render.sharedEffects) RenderSharedEffects(frames);
    for (int32_t offset = 0; offset < frames; offset += kStep)
    {
        float* mixLeft = render.mixLeft + offset;
        float* mixRight = render.mixRight + offset;
        // The effects of every part: each part's reverb and chorus hear only its own channels, and the
        // effects are linear, so together they are those of one synthesiser (within rounding). Without
        // them, FluidSynth's effect outputs would be +0.0 throughout, and so is their sum.
        const auto& first = render.parts[0]->effects;
        if (render.parts[0]->effectCount == 0)
        {
            std::fill_n(mixLeft, kStep, 0.0f);
            std::fill_n(mixRight, kStep, 0.0f);
        }
        else
            for (int32_t i = 0; i < kStep; ++i)
            {
                mixLeft[i] = first[0][offset + i] + first[1][offset + i];
                mixRight[i] = first[2][offset + i] + first[3][offset + i];
            }
        if (render.sharedEffects != nullptr && render.parts[0]->effectCount != 0)
        {
            const float* reverbLeft = render.sharedEffects->Effect(0) + offset;
            const float* chorusLeft = render.sharedEffects->Effect(1) + offset;
            const float* reverbRight = render.sharedEffects->Effect(2) + offset;
            const float* chorusRight = render.sharedEffects->Effect(3) + offset;
            for (int32_t i = 0; i < kStep; ++i)
            {
                mixLeft[i] += reverbLeft[i] + chorusLeft[i];
                mixRight[i] += reverbRight[i] + chorusRight[i];
            }
        }
        for (size_t p = 1; p < render.parts.size() && render.sharedEffects == nullptr; ++p)
        {
            if (!render.parts[p]->heard || render.parts[p]->effectCount == 0) continue;
            const auto& effects = render.parts[p]->effects;
            for (int32_t i = 0; i < kStep; ++i)
            {
                mixLeft[i] += effects[0][offset + i] + effects[1][offset + i];
                mixRight[i] += effects[2][offset + i] + effects[3][offset + i];
            }
        }
        // Most of the 64 channels are silent in most steps: a silent channel adds only +0.0, which changes a
        // sum only where it is -0.0 (to +0.0). One +0.0 added at the end does the same for all of them.
        bool skippedSilence = false;
        auto addChannel = [&](int32_t c)
        {
            const float gain = fChannelGains[c].load(std::memory_order_relaxed);
            const bool silent =
                AddScaledStereo(render.left[c].data() + offset, render.right[c].data() + offset, gain,
                                mixLeft, mixRight, fChannelPeaks[c * 2], fChannelPeaks[c * 2 + 1]);
            // A silent step at an ordinary gain added +0.0 only: the +0.0 at the end stands for it as well.
            if (silent && std::isfinite(gain) && !std::signbit(gain)) skippedSilence = true;
        };
        static constexpr std::array<float, kStep> kSilentStep{};
        for (int32_t c = 0; c < kChannels; ++c)
        {
            if ((held >> c & 1) != 0)
            {
                skippedSilence = true;
                continue;
            }
            if ((played >> c & 1) != 0)
            {
                addChannel(c);
                continue;
            }
            // A channel never played holds +0.0, skipped as any silent channel is.
            const float gain = fChannelGains[c].load(std::memory_order_relaxed);
            if (std::isfinite(gain) && !std::signbit(gain))
            {
                skippedSilence = true;
                continue;
            }
            AddScaled(kSilentStep.data(), gain, mixLeft, fChannelPeaks[c * 2]);
            AddScaled(kSilentStep.data(), gain, mixRight, fChannelPeaks[c * 2 + 1]);
        }
        if (skippedSilence)
            for (int32_t i = 0; i < kStep; ++i)
            {
                mixLeft[i] += 0.0f;
                mixRight[i] += 0.0f;
            }
        RenderSfzStep(offset, stepFrames);
        for (int32_t c = 0; c < kChannels; ++c)
            if (render.slots[c] != nullptr) addChannel(c);
        RaisePeak(fMasterPeaks[0], Peak(mixLeft));
        RaisePeak(fMasterPeaks[1], Peak(mixRight));
        render.stepStart += stepFrames;
    }

    // The pending frames are empty whenever steps are rendered.
    render.pendingStart = 0;
    if (render.resampler != nullptr)
        render.pendingCount = render.resampler->Process(render.mixLeft, render.mixRight, kStep,
                                                        render.pendingLeft, render.pendingRight);
    else
    {
        std::memcpy(render.pendingLeft, render.mixLeft, sizeof(float) * frames);
        std::memcpy(render.pendingRight, render.mixRight, sizeof(float) * frames);
        render.pendingCount = frames;
    }
}

void SF2Roster::RenderSharedEffects(int32_t frames)
{
    RosterRenderState& render = *fRender;
    SharedEffects& shared = *render.sharedEffects;
    // The further parts' sends, in their order (a part that missed the run sends nothing, as its effects were
    // left out of the mix when it ran its own).
    for (const send_bus::Bus bus : {send_bus::kReverb, send_bus::kChorus})
    {
        float* sum = shared.Sends(bus);
        const size_t side = bus == send_bus::kReverb ? 0 : 1;
        std::fill_n(sum, frames, 0.0f);
        for (size_t p = 1; p < render.parts.size(); ++p)
        {
            if (!render.parts[p]->heard) continue;
            const float* sends = render.parts[p]->effects[side].data();
            for (int32_t i = 0; i < frames; ++i)
                sum[i] += sends[i];
        }
    }
    shared.Render(frames);
}

void SF2Roster::RenderSfzStep(int32_t offset, double stepFrames)
{
    RosterRenderState& render = *fRender;
    const auto renderSlots = [&](int32_t from, int32_t to)
    {
        if (to <= from) return;
        for (int32_t c = 0; c < kChannels; ++c)
            if (SfzInstrument* sfz = render.slots[c])
                sfz->Render(render.left[c].data() + offset + from, render.right[c].data() + offset + from,
                            to - from);
    };
    // Only the last step of a run can hold events (the run ends at the step an event is due in). The SFZ
    // player starts a note at any frame: its slots render up to each such event's frame, and the events play
    // there. FluidSynth's events among them are played before its next step, as they would have been.
    const int64_t nextStep = static_cast<int64_t>(std::ceil(render.stepStart + stepFrames - 1e-6));
    int32_t done = 0;
    for (int64_t next = fQueue.NextEventTime(); next < nextStep; next = fQueue.NextEventTime())
    {
        const double into = (static_cast<double>(next) - render.stepStart) * kStep / stepFrames;
        const int32_t at = std::clamp(static_cast<int32_t>(std::lround(into)), done, kStep);
        renderSlots(done, at);
        done = at;
        fQueue.DispatchDueEvents(next, *this);
    }
    renderSlots(done, kStep);
}

void SF2Roster::PrepareRendering()
{
    int32_t expected = kMayPrepare;
    if (!fPrepareState.compare_exchange_strong(expected, kPreparing, std::memory_order_acq_rel)) return;
    RosterRenderState& render = *fRender;
    RosterSnapshot* next = fPublished.load(std::memory_order_acquire);
    if (next != render.applied) ApplySnapshot(next);

    // Every output and effect buffer of a whole run, on FluidSynth's side and ours: the first blocks would
    // otherwise fault their pages in one by one. No voice sounds before the first block, so the run is
    // silent, and the buffers it fills are overwritten before they are read. The effects would move their
    // modulation on through the run, so they sit it out.
    for (size_t p = 0; p < render.parts.size(); ++p)
    {
        RosterRenderState::Part* part = render.parts[p];
        fluid_synth_t* synth = part->synth;
        const bool ownEffects = render.sharedEffects == nullptr || p == 0;
        if (fReverb && ownEffects) fluid_synth_reverb_on(synth, -1, 0);
        if (fChorus && ownEffects) fluid_synth_chorus_on(synth, -1, 0);
        std::array<float*, 2 * kChannels> everyGroup{};
        for (int32_t g = 0; g < part->groups; ++g)
        {
            everyGroup[static_cast<size_t>(2 * g)] = render.left[g].data();
            everyGroup[static_cast<size_t>(2 * g + 1)] = render.right[g].data();
        }
        fluid_synth_process(synth, RosterRenderState::kRunFrames, part->effectCount,
                            part->effectPointers.data(), 2 * part->groups, everyGroup.data());
        if (fReverb && ownEffects) fluid_synth_reverb_on(synth, -1, 1);
        if (fChorus && ownEffects) fluid_synth_chorus_on(synth, -1, 1);
    }
    if (render.sharedEffects) render.sharedEffects->Warm(RosterRenderState::kRunFrames);
    fPrepareState.store(kMayPrepare, std::memory_order_release);
}

void SF2Roster::RenderBlock(float* left, float* right, int32_t frames)
{
    if (frames <= 0) return;
    RosterRenderState& render = *fRender;
    if (!render.started)
    {
        int32_t expected = kMayPrepare;
        if (!fPrepareState.compare_exchange_strong(expected, kRendering, std::memory_order_acq_rel))
        {
            // Set-up is preparing the synthesiser right now: this block is silence, and nothing moves on.
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
            return;
        }
        render.started = true;
    }
    if (fWorkers && render.blocksSinceSchedulingCheck-- <= 0)
    {
        render.spread = fWorkers->FollowCallingThread();
        render.realTime = fWorkers->RealTime();
        render.blocksSinceSchedulingCheck = kSchedulingCheckBlocks;
    }
    // A part whose helper is still away keeps its synthesiser to itself: changes of fonts, programs and
    // gain wait for the block after it is back.
    const bool allBack = TakeBackFinishedParts();
    RosterSnapshot* next = fPublished.load(std::memory_order_acquire);
    if (next != render.applied && allBack) ApplySnapshot(next);
    const float gain = fSynthGain.load(std::memory_order_relaxed);
    if (gain != render.gain && allBack)
    {
        for (const auto& part : render.parts)
            fluid_synth_set_gain(part->synth, gain);
        render.gain = gain;
    }

    int32_t done = 0;
    int32_t emptySteps = 0;
    while (done < frames)
    {
        if (render.pendingCount == 0)
        {
            // Whole steps that fit in what is left of the block run together; a last part step is one
            // step whose rest waits for the next block.
            RenderSteps(std::max<int32_t>(1, (frames - done) / kStep));
            // A resampler holds the first steps back while its filter fills; one that never gives anything
            // must not hang the audio thread.
            if (render.pendingCount == 0)
            {
                if (++emptySteps < 64) continue;
                std::fill(left + done, left + frames, 0.0f);
                std::fill(right + done, right + frames, 0.0f);
                break;
            }
        }
        const int32_t take = std::min(render.pendingCount, frames - done);
        std::memcpy(left + done, render.pendingLeft + render.pendingStart, sizeof(float) * take);
        std::memcpy(right + done, render.pendingRight + render.pendingStart, sizeof(float) * take);
        render.pendingStart += take;
        render.pendingCount -= take;
        done += take;
    }
    if (fWorkers) fWorkers->End();
    fFrame.fetch_add(frames, std::memory_order_acq_rel);
}

void SF2Roster::WakeRenderHelpers()
{
    // Until a further part is taken over there is nothing to hand out: waking the threads would only cost
    // the render thread their wake-ups and keep them spinning through the block.
    if (fWorkers && fRender->spread && fRender->parts.size() > 1) fWorkers->Begin();
}
