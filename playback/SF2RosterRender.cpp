// The roster's render thread: everything here runs there, and none of it allocates, frees or locks.
#include "playback/RosterRenderState.h"
#include "playback/RosterSnapshot.h"
#include "playback/SF2Roster.h"
#include "playback/StereoResampler.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
bool HoldsFont(const RosterSnapshot& snapshot, fluid_sfont_t* sfont)
{
    return std::find(snapshot.sf2Fonts.begin(), snapshot.sf2Fonts.end(), sfont) != snapshot.sf2Fonts.end();
}

void RaisePeak(std::atomic<float>& peak, float value)
{
    if (value > peak.load(std::memory_order_relaxed)) peak.store(value, std::memory_order_relaxed);
}
} // namespace

void SF2Roster::ApplySnapshot(const RosterSnapshot* next)
{
    RosterRenderState& render = *fRender;
    const RosterSnapshot& previous = *render.applied;
    fluid_synth_t* synth = render.synth;

    for (fluid_sfont_t* sfont : previous.sf2Fonts)
    {
        if (HoldsFont(*next, sfont)) continue;
        // Channels that play the font let go of it first: its voices stop and its presets are released, so
        // the font can be freed once it is off the synthesiser's list.
        const int id = fluid_sfont_get_id(sfont);
        for (int32_t c = 0; c < kChannels; ++c)
        {
            int fontOnChannel = 0, bank = 0, program = 0;
            if (fluid_synth_get_program(synth, c, &fontOnChannel, &bank, &program) == FLUID_OK &&
                fontOnChannel == id && fluid_synth_get_channel_preset(synth, c) != nullptr)
            {
                fluid_synth_all_sounds_off(synth, c);
                fluid_synth_unset_program(synth, c);
            }
        }
        fluid_synth_remove_sfont(synth, sfont);
    }
    bool fontsChanged = false;
    for (fluid_sfont_t* sfont : previous.sf2Fonts)
        fontsChanged = fontsChanged || !HoldsFont(*next, sfont);
    for (fluid_sfont_t* sfont : next->sf2Fonts)
        if (!HoldsFont(previous, sfont))
        {
            fluid_synth_add_sfont(synth, sfont);
            fontsChanged = true;
        }

    for (int32_t c = 0; c < kChannels; ++c)
    {
        const RosterSnapshot::Slot& slot = next->slots[c];
        if (fontsChanged && slot.serial == render.serials[c])
        {
            // FluidSynth gives every channel the first matching preset of its font stack when the stack
            // changes: a channel keeps exactly the font's preset it was given, and one never given any stays
            // silent.
            if (slot.sfont != nullptr)
                fluid_synth_program_select(synth, c, fluid_sfont_get_id(slot.sfont), slot.bank, slot.program);
            else
                fluid_synth_unset_program(synth, c);
            continue;
        }
        if (slot.serial == render.serials[c]) continue;
        render.serials[c] = slot.serial;
        if (slot.sfz != nullptr)
        {
            render.slots[c] = slot.sfz;
            continue;
        }
        render.slots[c] = nullptr;
        if (slot.sfont != nullptr)
            fluid_synth_program_select(synth, c, fluid_sfont_get_id(slot.sfont), slot.bank, slot.program);
    }
    // What the synthesiser took, read back for those who ask (SynthProgram).
    for (int32_t c = 0; c < kChannels; ++c)
    {
        int font = 0, bank = 0, program = 0;
        const bool held = fluid_synth_get_program(synth, c, &font, &bank, &program) == FLUID_OK &&
                          fluid_synth_get_channel_preset(synth, c) != nullptr;
        fSynthPrograms[static_cast<size_t>(c)].store(held ? program : -1, std::memory_order_relaxed);
    }

    if (next->synthRate != render.synthRate)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        fluid_synth_set_sample_rate(synth, static_cast<float>(next->synthRate));
#pragma GCC diagnostic pop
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
    default:
        break;
    }
    return true;
}

void SF2Roster::PlayQueuedEvent(const SynthEvent& event)
{
    if (RouteQueuedEvent(event.status, event.channel, event.data1, event.data2)) return;
    if (event.channel >= kChannels) return;
    fluid_synth_t* synth = fRender->synth;
    const int channel = event.channel;
    switch (event.status)
    {
    case 0x90:
        fluid_synth_noteon(synth, channel, event.data1, event.data2);
        break;
    case 0x80:
        fluid_synth_noteoff(synth, channel, event.data1);
        break;
    case 0xB0:
        if (event.data1 == 123)
            fluid_synth_all_notes_off(synth, channel);
        else if (event.data1 == 120)
            fluid_synth_all_sounds_off(synth, channel);
        else
            fluid_synth_cc(synth, channel, event.data1, event.data2);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, event.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, event.data1 | (event.data2 << 7));
        break;
    default:
        break;
    }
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
    fluid_synth_t* synth = fRender->synth;
    fluid_synth_cc(synth, channel, 123, 0);
    fluid_synth_cc(synth, channel, 121, 0);
    fluid_synth_cc(synth, channel, 120, 0);
}

void SF2Roster::RenderStep()
{
    RosterRenderState& render = *fRender;
    constexpr int32_t kStep = RosterRenderState::kStep;

    fQueue.DispatchDueEvents(static_cast<int64_t>(std::ceil(render.stepStart - 1e-6)), *this);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_nwrite_float(render.synth, kStep, render.leftPointers.data(), render.rightPointers.data(),
                             render.effectLeftPointers.data(), render.effectRightPointers.data());
#pragma GCC diagnostic pop

    float* mixLeft = render.mixLeft.data();
    float* mixRight = render.mixRight.data();
    for (int32_t i = 0; i < kStep; ++i)
    {
        mixLeft[i] = render.effects[0][i] + render.effects[1][i];
        mixRight[i] = render.effects[2][i] + render.effects[3][i];
    }
    auto addChannel = [&](int32_t c)
    {
        float* left = render.left[c].data();
        float* right = render.right[c].data();
        const float gain = fChannelGains[c].load(std::memory_order_relaxed);
        float peakLeft = 0.0f, peakRight = 0.0f;
        for (int32_t i = 0; i < kStep; ++i)
        {
            const float l = left[i] * gain;
            const float r = right[i] * gain;
            peakLeft = std::max(peakLeft, std::fabs(l));
            peakRight = std::max(peakRight, std::fabs(r));
            mixLeft[i] += l;
            mixRight[i] += r;
        }
        RaisePeak(fChannelPeaks[c * 2], peakLeft);
        RaisePeak(fChannelPeaks[c * 2 + 1], peakRight);
    };
    for (int32_t c = 0; c < kChannels; ++c)
        addChannel(c);
    for (int32_t c = 0; c < kChannels; ++c)
        if (SfzInstrument* sfz = render.slots[c])
        {
            sfz->Render(render.left[c].data(), render.right[c].data(), kStep);
            addChannel(c);
        }
    float masterLeft = 0.0f, masterRight = 0.0f;
    for (int32_t i = 0; i < kStep; ++i)
    {
        masterLeft = std::max(masterLeft, std::fabs(mixLeft[i]));
        masterRight = std::max(masterRight, std::fabs(mixRight[i]));
    }
    RaisePeak(fMasterPeaks[0], masterLeft);
    RaisePeak(fMasterPeaks[1], masterRight);
    render.stepStart +=
        static_cast<double>(kStep) * render.outputRate / std::max<int32_t>(render.synthRate, 1);

    // The pending frames are empty whenever a step is rendered.
    render.pendingStart = 0;
    if (render.resampler != nullptr)
        render.pendingCount = render.resampler->Process(mixLeft, mixRight, kStep, render.pendingLeft.data(),
                                                        render.pendingRight.data());
    else
    {
        std::memcpy(render.pendingLeft.data(), mixLeft, sizeof(float) * kStep);
        std::memcpy(render.pendingRight.data(), mixRight, sizeof(float) * kStep);
        render.pendingCount = kStep;
    }
}

void SF2Roster::RenderBlock(float* left, float* right, int32_t frames)
{
    if (frames <= 0) return;
    RosterRenderState& render = *fRender;
    RosterSnapshot* next = fPublished.load(std::memory_order_acquire);
    if (next != render.applied) ApplySnapshot(next);
    const float gain = fSynthGain.load(std::memory_order_relaxed);
    if (gain != render.gain)
    {
        fluid_synth_set_gain(render.synth, gain);
        render.gain = gain;
    }

    int32_t done = 0;
    int32_t emptySteps = 0;
    while (done < frames)
    {
        if (render.pendingCount == 0)
        {
            RenderStep();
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
        std::memcpy(left + done, render.pendingLeft.data() + render.pendingStart, sizeof(float) * take);
        std::memcpy(right + done, render.pendingRight.data() + render.pendingStart, sizeof(float) * take);
        render.pendingStart += take;
        render.pendingCount -= take;
        done += take;
    }
    fFrame.fetch_add(frames, std::memory_order_acq_rel);
}
