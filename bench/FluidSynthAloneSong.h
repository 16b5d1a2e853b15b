#pragma once

// The sound-font notes of the hub benchmarks' song (HubBenchSong.h: eight General MIDI programs on channels
// 0-7, three-note chords on every eighth at 120 BPM, each held 120 of its 128 ticks) played on libfluidsynth
// alone, as a program that only plays would play them: one synthesiser, one stereo output, each block's
// events given at its start, then the block rendered. No song, no channel buffers, no meters: what is left is
// the library's own work on these notes, the floor under the hub's and the plug-in's blocks.
#include "bench/HubBenchSong.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hub_bench
{
constexpr int64_t kEighthFrames = kHubRate / 4; // 120 BPM
constexpr int64_t kHeldFrames = kEighthFrames * 120 / 128;
constexpr int64_t kSongFrames = kEighthFrames * 8 * kHubBars;

class FluidSynthAloneSong
{
public:
    // effects: FluidSynth's reverb and chorus, mixed into the same pair as its own file renderer mixes them.
    FluidSynthAloneSong(int32_t frames, bool effects)
        : fLeft(static_cast<size_t>(frames)), fRight(static_cast<size_t>(frames))
    {
        fSettings = new_fluid_settings();
        fluid_settings_setnum(fSettings, "synth.sample-rate", kHubRate);
        fluid_settings_setint(fSettings, "synth.reverb.active", effects ? 1 : 0);
        fluid_settings_setint(fSettings, "synth.chorus.active", effects ? 1 : 0);
        fluid_settings_setint(fSettings, "synth.threadsafe-api", 0);
        fSynth = new_fluid_synth(fSettings);
        if (fluid_synth_sfload(fSynth, SF2Roster::kSystemGMFont, 1) == FLUID_FAILED)
        {
            delete_fluid_synth(fSynth);
            fSynth = nullptr;
            return;
        }
        for (int32_t channel = 0; channel < kSynthChannels; ++channel)
            fluid_synth_program_change(fSynth, channel, kFirstProgram + channel);
    }
    ~FluidSynthAloneSong()
    {
        if (fSynth != nullptr) delete_fluid_synth(fSynth);
        delete_fluid_settings(fSettings);
    }
    FluidSynthAloneSong(const FluidSynthAloneSong&) = delete;
    FluidSynthAloneSong& operator=(const FluidSynthAloneSong&) = delete;

    // False when the General MIDI font is missing.
    bool Ok() const { return fSynth != nullptr; }
    // The block of the song that starts at position (frames from the song's start, any number of passes).
    void Play(int64_t position)
    {
        const auto frames = static_cast<int32_t>(fLeft.size());
        std::fill(fLeft.begin(), fLeft.end(), 0.0f);
        std::fill(fRight.begin(), fRight.end(), 0.0f);
        const int64_t from = position % kSongFrames;
        ForEachEvent(from, from + frames,
                     [&](int64_t, bool on, int32_t channel, int note)
                     {
                         if (on)
                             fluid_synth_noteon(fSynth, channel, note, 90);
                         else
                             fluid_synth_noteoff(fSynth, channel, note);
                     });
        float* dry[] = {fLeft.data(), fRight.data()};
        float* wet[] = {fLeft.data(), fRight.data()};
        fluid_synth_process(fSynth, frames, 2, wet, 2, dry);
    }
    const std::vector<float>& Left() const { return fLeft; }
    int ActiveVoices() const { return fluid_synth_get_active_voice_count(fSynth); }

    static constexpr int32_t kSynthChannels = 8;
    static constexpr int32_t kFirstProgram = 16;
    // The song's note-ons (velocity 90) and note-offs in [from, to), frames from the song's start, in
    // time order: event(time, on, channel, note).
    template <typename Event> static void ForEachEvent(int64_t from, int64_t to, Event&& event)
    {
        constexpr int kChordNotes[] = {48, 52, 55};
        // Note-offs fall held frames after their eighth; an eighth's note-ons come after the previous
        // eighth's note-offs.
        const int64_t firstOff = (from - kHeldFrames + kEighthFrames - 1) / kEighthFrames;
        const int64_t first = (from + kEighthFrames - 1) / kEighthFrames;
        for (int64_t eighth = std::max<int64_t>(std::min(firstOff, first), 0); eighth * kEighthFrames < to;
             ++eighth)
        {
            const int64_t on = eighth * kEighthFrames;
            const int64_t off = on + kHeldFrames;
            for (int32_t channel = 0; channel < kSynthChannels; ++channel)
                for (const int note : kChordNotes)
                    // The song's synthesiser track t (odd) plays on channel t / 2, its chord raised by t.
                    if (on >= from) event(on, true, channel, note + 2 * channel + 1);
            for (int32_t channel = 0; channel < kSynthChannels; ++channel)
                for (const int note : kChordNotes)
                    if (off >= from && off < to) event(off, false, channel, note + 2 * channel + 1);
        }
    }

private:
    fluid_settings_t* fSettings = nullptr;
    fluid_synth_t* fSynth = nullptr;
    std::vector<float> fLeft;
    std::vector<float> fRight;
};

} // namespace hub_bench
