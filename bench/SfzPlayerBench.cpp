// The SFZ player under load: 64 voices sounding at once (a stereo looped sample on every key, pitched by
// key and bent), plain, through the filters and modulations instruments use and sending to the four effect
// buses (the plug-ins' chains, or the convolver and the player's own phaser and gate), rendered at 48 kHz in
// blocks of the sizes the synthesiser and hosts use. The items processed are frames; a 64-frame block
// has 1.33 ms to be rendered in.
#include "platform/sfz/SfzPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sndfile.h>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kVoices = 64;

// A folder with a 2 s stereo sine sample (loop in its "smpl" chunk) and an instrument over every key.
std::string WriteInstrument()
{
    static const std::string path = []
    {
        std::string folder = (std::filesystem::temp_directory_path() / "vq-sfz-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        constexpr int kRate = 44100;
        constexpr int kFrames = 2 * kRate;
        std::vector<float> frames(2 * kFrames);
        for (int i = 0; i < kFrames; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * 441.0 * i / kRate;
            frames[2 * size_t(i)] = 0.3f * static_cast<float>(std::sin(phase));
            frames[2 * size_t(i) + 1] = 0.3f * static_cast<float>(std::cos(phase));
        }
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open((folder + "/tone.wav").c_str(), SFM_WRITE, &info);
        if (file == nullptr) std::abort();
        SF_INSTRUMENT instrument{};
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = kRate / 2;
        instrument.loops[0].end = kRate + kRate / 2;
        sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof(instrument));
        sf_writef_float(file, frames.data(), kFrames);
        sf_close(file);
        std::ofstream(folder + "/inst.sfz") << "<region> sample=tone.wav lokey=0 hikey=127 "
                                               "pitch_keycenter=69 ampeg_attack=0.005 ampeg_release=0.3\n";
        // The same, with what shapes a voice most: a resonant filter that an envelope, an LFO and a
        // controller move, and LFOs on pitch and level.
        std::ofstream(folder + "/shaped.sfz")
            << "<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=69 ampeg_attack=0.005 "
               "ampeg_release=0.3 cutoff=1200 resonance=6 fil_keytrack=50 fileg_depth=1200 fileg_decay=1 "
               "fillfo_freq=3 fillfo_depth=600 cutoff_oncc74=1200 pitchlfo_freq=5 pitchlfo_depth=20 "
               "amplfo_freq=4 amplfo_depth=2\n";
        // The numbered modulators instead: two envelopes and two LFOs on pitch, cutoff, volume and pan.
        std::ofstream(folder + "/flex.sfz")
            << "<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=69 ampeg_attack=0.005 "
               "ampeg_release=0.3 cutoff=1200 resonance=6 eg01_cutoff=1200 eg01_time1=0.5 eg01_level1=1 "
               "eg01_time2=1 eg01_level2=0.3 eg01_sustain=2 eg02_pitch=20 eg02_time1=0.1 eg02_level1=1 "
               "eg02_sustain=1 lfo01_freq=5 lfo01_pitch=20 lfo01_volume=2 lfo02_freq=3 lfo02_wave=0 "
               "lfo02_pan=30 lfo02_cutoff_oncc1=600\n";
        // Every voice sending to the four effect buses, each with a chain of the effect types: the reverb
        // after its predelay, the stereo delay, the equaliser, compressor and limiter, and our own gain and
        // width.
        std::ofstream(folder + "/buses.sfz")
            << "<effect> bus=fx1 type=fverb reverb_predelay=20 <effect> bus=fx2 type=delay delay_timel=0.25 "
               "delay_timer=0.375 delay_feedback=40 <effect> bus=fx3 type=eq eq_freq=800 eq_gain=-6 "
               "<effect> bus=fx3 type=comp comp_threshold=-18 comp_ratio=4 <effect> bus=fx3 type=limiter "
               "<effect> bus=fx4 type=gain gain=-3 <effect> bus=fx4 type=width width=50 "
               "<effect> directtomain=80 fx2tomain=50 "
               "<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=69 ampeg_attack=0.005 "
               "ampeg_release=0.3 effect1=30 effect2=20 effect3=20 effect4=10\n";
        // Impulse responses of noise dying away, two seconds long and ten, the longest the convolver takes;
        // with the player's own phaser and linked gate beside them.
        for (const int seconds : {2, 10})
        {
            constexpr int kImpulseRate = 48000;
            std::vector<float> decay(size_t(seconds) * kImpulseRate);
            uint32_t seed = 1;
            for (size_t i = 0; i < decay.size(); ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const double noise = static_cast<double>(seed >> 8) / double(1 << 24) - 0.5;
                decay[i] =
                    static_cast<float>(0.1 * noise * std::exp(-3.0 * double(i) / double(decay.size())));
            }
            SF_INFO mono{};
            mono.samplerate = kImpulseRate;
            mono.channels = 1;
            mono.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            SNDFILE* impulse =
                sf_open((folder + "/room" + std::to_string(seconds) + ".wav").c_str(), SFM_WRITE, &mono);
            if (impulse == nullptr) std::abort();
            sf_writef_float(impulse, decay.data(), static_cast<sf_count_t>(decay.size()));
            sf_close(impulse);
        }
        std::ofstream(folder + "/convolved.sfz")
            << "<effect> bus=fx1 type=tdfir tdfir_impulse=room2.wav <effect> bus=fx2 type=tdfir "
               "tdfir_impulse=room10.wav <effect> bus=fx3 type=phaser phaser_stages=8 phaser_waveform=0 "
               "phaser_feedback=50 <effect> bus=fx4 type=gate gate_stlink=on gate_threshold=-40 "
               "<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=69 ampeg_attack=0.005 "
               "ampeg_release=0.3 effect1=30 effect2=20 effect3=20 effect4=10\n";
        return folder + "/inst.sfz";
    }();
    return path;
}

std::string ShapedInstrument()
{
    const std::string plain = WriteInstrument();
    return plain.substr(0, plain.size() - std::string("inst.sfz").size()) + "shaped.sfz";
}

std::string FlexInstrument()
{
    const std::string plain = WriteInstrument();
    return plain.substr(0, plain.size() - std::string("inst.sfz").size()) + "flex.sfz";
}

std::string BusInstrument()
{
    const std::string plain = WriteInstrument();
    return plain.substr(0, plain.size() - std::string("inst.sfz").size()) + "buses.sfz";
}

std::string ConvolvedInstrument()
{
    const std::string plain = WriteInstrument();
    return plain.substr(0, plain.size() - std::string("inst.sfz").size()) + "convolved.sfz";
}

void RenderVoices(benchmark::State& state, const std::string& instrument)
{
    const auto block = static_cast<int32_t>(state.range(0));
    SfzPlayer player(48000, kVoices);
    if (!player.Load(instrument))
    {
        state.SkipWithError(player.LastError().c_str());
        return;
    }
    // A plug-in missing would leave its bus dry and the figure low.
    if (!player.Warnings().empty())
    {
        state.SkipWithError(player.Warnings().front().c_str());
        return;
    }
    for (int32_t i = 0; i < kVoices; ++i)
        player.NoteOn(32 + i, 100);
    player.PitchBend(9000);
    std::vector<float> left(static_cast<size_t>(block));
    std::vector<float> right(static_cast<size_t>(block));
    for (auto _ : state)
    {
        player.Render(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    if (player.ActiveVoiceCount() != kVoices) state.SkipWithError("voices ended during the run");
    state.SetItemsProcessed(state.iterations() * block);
}

void BM_SfzRender64Voices(benchmark::State& state)
{
    RenderVoices(state, WriteInstrument());
}
BENCHMARK(BM_SfzRender64Voices)->Arg(64)->Arg(480)->Arg(2048);

void BM_SfzRender64FilteredModulatedVoices(benchmark::State& state)
{
    RenderVoices(state, ShapedInstrument());
}
BENCHMARK(BM_SfzRender64FilteredModulatedVoices)->Arg(64)->Arg(480)->Arg(2048);

void BM_SfzRender64VoicesWithNumberedModulators(benchmark::State& state)
{
    RenderVoices(state, FlexInstrument());
}
BENCHMARK(BM_SfzRender64VoicesWithNumberedModulators)->Arg(64)->Arg(480)->Arg(2048);

void BM_SfzRender64VoicesThroughEffectBuses(benchmark::State& state)
{
    RenderVoices(state, BusInstrument());
}
BENCHMARK(BM_SfzRender64VoicesThroughEffectBuses)->Arg(64)->Arg(480)->Arg(2048);

void BM_SfzRender64VoicesThroughConvolverPhaserAndGate(benchmark::State& state)
{
    RenderVoices(state, ConvolvedInstrument());
}
BENCHMARK(BM_SfzRender64VoicesThroughConvolverPhaserAndGate)->Arg(64)->Arg(480)->Arg(2048);

} // namespace
