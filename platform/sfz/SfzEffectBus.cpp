#include "platform/sfz/SfzEffectBus.h"

#include "platform/ladspa/LadspaPlugin.h"
#include "platform/sfz/SfzFilter.h"
#include "platform/sfz/SfzFlexLfoOscillator.h"
#include "platform/sfz/SfzSample.h"

#include <libresample.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace
{

// Below this (-140 dB) a tail that receives nothing more has died away.
constexpr float kSilence = 1e-7f;

using Block = std::array<float, kSfzBusBlock>;

// One plug-in an effect plays through: its library, its label and what the warnings call it.
struct PluginName
{
    const char* file;
    const char* label;
    const char* what;
};

constexpr PluginName kReverb{"gverb_1216.so", "gverb", "reverb"};
// The library's cubic line: its plain one gives what enters its first blocks up to a block early.
constexpr PluginName kPredelay{"delay_1898.so", "delay_c", "predelay"};
constexpr PluginName kDelay{"fad_delay_1192.so", "fadDelay", "delay"};
constexpr PluginName kEqualiser{"triple_para_1204.so", "triplePara", "equaliser"};
constexpr PluginName kCompressor{"sc4_1882.so", "sc4", "compressor"};
constexpr PluginName kMonoCompressor{"sc4m_1916.so", "sc4m", "compressor"};
constexpr PluginName kLimiter{"fast_lookahead_limiter_1913.so", "fastLookaheadLimiter", "limiter"};
constexpr PluginName kPhaser{"phasers_1217.so", "lfoPhaser", "phaser"};
constexpr PluginName kOverdrive{"foverdrive_1196.so", "foverdrive", "distortion"};
constexpr PluginName kToneFilter{"lowpass_iir_1891.so", "lowpass_iir", "tone filter"};
constexpr PluginName kDecimator{"decimator_1202.so", "decimator", "lofi"};
constexpr PluginName kGate{"gate_1410.so", "gate", "gate"};

float Gain(double decibels)
{
    return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

// Opens the plug-ins of one effect and makes their instances, or says why it cannot.
class Maker
{
public:
    Maker(const SfzEffectSettings& settings, SfzEffectPlugins& plugins, int32_t sampleRate,
          SfzEffectProblem* problem)
        : fSettings(settings), fPlugins(plugins), fRate(sampleRate), fProblem(problem)
    {
    }

    std::shared_ptr<LadspaPlugin> Open(const PluginName& name)
    {
        std::string why;
        std::shared_ptr<LadspaPlugin> plugin = fPlugins.Open(name.file, name.label, &why);
        if (plugin == nullptr && fProblem != nullptr)
            *fProblem = {fSettings.origin + ": <effect> type=" + fSettings.type + ": " + name.what +
                             " plug-in not found: plays dry (" + why + ")",
                         name.file};
        return plugin;
    }

    // An instance with every port of the names found, their numbers in ports; null, with the problem
    // said, when one is missing (another build of the plug-in, which would be set up wrong without a word)
    // or it will not run at the rate.
    std::unique_ptr<LadspaInstance> Instance(const std::shared_ptr<LadspaPlugin>& plugin,
                                             const PluginName& name, std::initializer_list<const char*> names,
                                             int32_t* ports)
    {
        bool found = true;
        for (const char* port : names)
        {
            *ports = plugin->Port(port);
            found = found && *ports >= 0;
            ++ports;
        }
        auto instance = found ? std::make_unique<LadspaInstance>(plugin, fRate) : nullptr;
        if (instance != nullptr && instance->Ok()) return instance;
        if (fProblem != nullptr)
            *fProblem = {fSettings.origin + ": the " + name.what + " plug-in " + plugin->Path() +
                             " has other ports than expected or does not run at " + std::to_string(fRate) +
                             " frames a second: plays dry",
                         std::string("ports ") + name.file};
        return nullptr;
    }

    int32_t Rate() const { return fRate; }

private:
    const SfzEffectSettings& fSettings;
    SfzEffectPlugins& fPlugins;
    int32_t fRate;
    SfzEffectProblem* fProblem;
};

// A mono plug-in on each side, its two instances set alike through the ports of the names given; the
// ports' numbers land in ports. False, with the problem said, when the plug-in is missing or unfit.
bool MakeSides(Maker& maker, const PluginName& name, std::initializer_list<const char*> names,
               std::array<std::unique_ptr<LadspaInstance>, 2>& instances, int32_t* ports)
{
    const std::shared_ptr<LadspaPlugin> plugin = maker.Open(name);
    if (plugin == nullptr) return false;
    for (std::unique_ptr<LadspaInstance>& instance : instances)
    {
        instance = maker.Instance(plugin, name, names, ports);
        if (instance == nullptr) return false;
    }
    return true;
}

// fverb: GVerb on the bus's two sides met in one, after a plain delay line when reverb_predelay asks.
class ReverbEffect final : public SfzBusEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, Maker& maker)
    {
        auto effect = std::unique_ptr<ReverbEffect>(new ReverbEffect(settings.reverb));
        const std::shared_ptr<LadspaPlugin> reverb = maker.Open(kReverb);
        if (reverb == nullptr) return nullptr;
        enum
        {
            Room,
            Time,
            Damping,
            Bandwidth,
            Dry,
            Input,
            OutLeft,
            OutRight,
        };
        int32_t ports[8];
        effect->fReverb = maker.Instance(reverb, kReverb,
                                         {"Roomsize (m)", "Reverb time (s)", "Damping", "Input bandwidth",
                                          "Dry signal level (dB)", "Input", "Left output", "Right output"},
                                         ports);
        if (effect->fReverb == nullptr) return nullptr;
        LadspaInstance& instance = *effect->fReverb;
        // reverb_size sets the room and how long it rings together: a small room that rings for seconds
        // sounds like no room at all.
        const double size = settings.reverb.size / 100.0;
        instance.SetControl(ports[Room], static_cast<float>(5.0 + 145.0 * size));
        instance.SetControl(ports[Time], static_cast<float>(0.3 + 5.7 * size));
        instance.SetControl(ports[Damping], static_cast<float>(settings.reverb.damp / 100.0));
        instance.SetControl(ports[Bandwidth], static_cast<float>(settings.reverb.tone / 100.0));
        // The plug-in's own dry path as low as it goes: reverb_dry passes the input on here, at its own
        // level.
        instance.SetControl(ports[Dry], -70.0f);
        float* input = effect->fMono.data();
        if (settings.reverb.predelayMs > 0)
        {
            const std::shared_ptr<LadspaPlugin> line = maker.Open(kPredelay);
            if (line == nullptr) return nullptr;
            int32_t linePorts[4];
            effect->fPredelay = maker.Instance(
                line, kPredelay, {"Max Delay (s)", "Delay Time (s)", "Input", "Output"}, linePorts);
            if (effect->fPredelay == nullptr) return nullptr;
            // The line sizes its memory for the longest delay as it starts: set before Activate.
            const float seconds = static_cast<float>(settings.reverb.predelayMs / 1000.0);
            effect->fPredelay->SetControl(linePorts[0], seconds);
            effect->fPredelay->SetControl(linePorts[1], seconds);
            effect->fPredelay->ConnectAudio(linePorts[2], effect->fMono.data());
            effect->fPredelay->ConnectAudio(linePorts[3], effect->fDelayed.data());
            effect->fPredelay->Activate();
            effect->fPredelayFrames = static_cast<int64_t>(std::ceil(seconds * maker.Rate()));
            input = effect->fDelayed.data();
        }
        instance.ConnectAudio(ports[Input], input);
        instance.ConnectAudio(ports[OutLeft], effect->fOutLeft.data());
        instance.ConnectAudio(ports[OutRight], effect->fOutRight.data());
        instance.Activate();
        return effect;
    }

    int64_t MemoryFrames() const override { return fPredelayFrames; }

    void Process(float* left, float* right, int32_t frames) override
    {
        const float input = static_cast<float>(fSettings.input / 100.0) * 0.5f;
        for (int32_t i = 0; i < frames; ++i)
            fMono[static_cast<size_t>(i)] = (left[i] + right[i]) * input;
        if (fPredelay != nullptr) fPredelay->Run(frames);
        fReverb->Run(frames);
        const float wet = static_cast<float>(fSettings.wet / 100.0);
        const float dry = static_cast<float>(fSettings.dry / 100.0);
        for (int32_t i = 0; i < frames; ++i)
        {
            const size_t at = static_cast<size_t>(i);
            left[i] = fOutLeft[at] * wet + left[i] * dry;
            right[i] = fOutRight[at] * wet + right[i] * dry;
        }
    }

private:
    explicit ReverbEffect(const SfzReverbSettings& settings) : fSettings(settings) {}

    SfzReverbSettings fSettings;
    std::unique_ptr<LadspaInstance> fReverb;
    std::unique_ptr<LadspaInstance> fPredelay;
    int64_t fPredelayFrames = 0;
    Block fMono{};
    Block fDelayed{};
    Block fOutLeft{};
    Block fOutRight{};
};

// delay: each side echoes after its own time through a delay line that feeds its echoes back.
class DelayEffect final : public SfzBusEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, Maker& maker)
    {
        auto effect = std::unique_ptr<DelayEffect>(new DelayEffect(settings.delay));
        const std::shared_ptr<LadspaPlugin> line = maker.Open(kDelay);
        if (line == nullptr) return nullptr;
        const double feedback = settings.delay.feedback / 100.0;
        // The plug-in's feedback in dB, as low as it goes (-70) standing for none.
        const float feedbackDb =
            feedback > 0 ? static_cast<float>(std::max(-70.0, 20 * std::log10(feedback))) : -70.0f;
        for (size_t side = 0; side < 2; ++side)
        {
            int32_t ports[4];
            effect->fLines[side] =
                maker.Instance(line, kDelay, {"Delay (seconds)", "Feedback (dB)", "Input", "Output"}, ports);
            if (effect->fLines[side] == nullptr) return nullptr;
            LadspaInstance& instance = *effect->fLines[side];
            instance.SetControl(ports[0], static_cast<float>(settings.delay.time[side]));
            instance.SetControl(ports[1], feedbackDb);
            instance.ConnectAudio(ports[2], effect->fIn[side].data());
            instance.ConnectAudio(ports[3], effect->fOut[side].data());
            instance.Activate();
            const double seconds = std::max(settings.delay.time[side], kSfzShortestEcho);
            effect->fMemoryFrames =
                std::max(effect->fMemoryFrames, static_cast<int64_t>(std::ceil(seconds * maker.Rate())));
        }
        return effect;
    }

    int64_t MemoryFrames() const override { return fMemoryFrames; }

    void Process(float* left, float* right, int32_t frames) override
    {
        const float input = static_cast<float>(fSettings.input / 100.0);
        const float dry = static_cast<float>(fSettings.dry / 100.0);
        float* sides[2] = {left, right};
        for (size_t side = 0; side < 2; ++side)
        {
            float* signal = sides[side];
            for (int32_t i = 0; i < frames; ++i)
                fIn[side][static_cast<size_t>(i)] = signal[i] * input;
            fLines[side]->Run(frames);
            const float wet = static_cast<float>(fSettings.wet / 100.0 * fSettings.level[side] / 100.0);
            for (int32_t i = 0; i < frames; ++i)
                signal[i] = signal[i] * dry + fOut[side][static_cast<size_t>(i)] * wet;
        }
    }

private:
    explicit DelayEffect(const SfzDelaySettings& settings) : fSettings(settings) {}

    SfzDelaySettings fSettings;
    std::array<std::unique_ptr<LadspaInstance>, 2> fLines;
    int64_t fMemoryFrames = 0;
    std::array<Block, 2> fIn{};
    std::array<Block, 2> fOut{};
};

// Runs a mono plug-in on each side, or a stereo one on both, between buffers of its own.
class PluggedEffect : public SfzBusEffect
{
public:
    void Process(float* left, float* right, int32_t frames) override
    {
        const size_t count = static_cast<size_t>(frames);
        std::copy(left, left + count, fIn[0].begin());
        std::copy(right, right + count, fIn[1].begin());
        for (const std::unique_ptr<LadspaInstance>& instance : fInstances)
            if (instance != nullptr) instance->Run(frames);
        for (size_t i = 0; i < count; ++i)
        {
            left[i] = fOut[0][i] * fGain;
            right[i] = fOut[1][i] * fGain;
        }
    }

protected:
    std::array<std::unique_ptr<LadspaInstance>, 2> fInstances;
    std::array<Block, 2> fIn{};
    std::array<Block, 2> fOut{};
    float fGain = 1.0f;
};

// eq: one band, a peak or a shelf, through the peaking filter with shelves of swh-plugins.
class EqualiserEffect final : public PluggedEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, Maker& maker)
    {
        auto effect = std::unique_ptr<EqualiserEffect>(new EqualiserEffect);
        const std::shared_ptr<LadspaPlugin> plugin = maker.Open(kEqualiser);
        if (plugin == nullptr) return nullptr;
        const SfzEffectEqBand& band = settings.band;
        // The section that plays the band; the plug-in's others stay at 0 dB.
        const char* gain = "Band 1 gain (dB)";
        const char* frequency = "Band 1 frequency (Hz)";
        if (band.shape == SfzEffectEqBand::Shape::LowShelf)
        {
            gain = "Low-shelving gain (dB)";
            frequency = "Low-shelving frequency (Hz)";
        }
        else if (band.shape == SfzEffectEqBand::Shape::HighShelf)
        {
            gain = "High-shelving gain (dB)";
            frequency = "High-shelving frequency (Hz)";
        }
        for (size_t side = 0; side < 2; ++side)
        {
            int32_t ports[5];
            effect->fInstances[side] =
                maker.Instance(plugin, kEqualiser,
                               {gain, frequency, "Band 1 bandwidth (octaves)", "Input", "Output"}, ports);
            if (effect->fInstances[side] == nullptr) return nullptr;
            LadspaInstance& instance = *effect->fInstances[side];
            instance.SetControl(ports[0], static_cast<float>(band.gainDb));
            instance.SetControl(ports[1], static_cast<float>(band.frequency));
            instance.SetControl(ports[2], static_cast<float>(band.bandwidth));
            // The steepest shelf that does not overshoot: a shelf's band reaches its gain within an octave or
            // so.
            instance.SetControl(plugin->Port(band.shape == SfzEffectEqBand::Shape::LowShelf
                                                 ? "Low-shelving slope"
                                                 : "High-shelving slope"),
                                1.0f);
            instance.ConnectAudio(ports[3], effect->fIn[side].data());
            instance.ConnectAudio(ports[4], effect->fOut[side].data());
            instance.Activate();
        }
        return effect;
    }

private:
    EqualiserEffect() = default;
};

// comp: a stereo compressor, both sides moved by the louder of them, or with comp_stlink=off a mono one on
// each side; comp_gain after it.
class CompressorEffect final : public PluggedEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, Maker& maker)
    {
        auto effect = std::unique_ptr<CompressorEffect>(new CompressorEffect);
        const SfzCompressorSettings& compressor = settings.compressor;
        const char* controls[] = {"RMS/peak",          "Attack time (ms)",
                                  "Release time (ms)", "Threshold level (dB)",
                                  "Ratio (1:n)",       "Makeup gain (dB)"};
        int32_t ports[10];
        if (compressor.stereoLink)
        {
            const std::shared_ptr<LadspaPlugin> plugin = maker.Open(kCompressor);
            if (plugin == nullptr) return nullptr;
            effect->fInstances[0] =
                maker.Instance(plugin, kCompressor,
                               {controls[0], controls[1], controls[2], controls[3], controls[4], controls[5],
                                "Left input", "Right input", "Left output", "Right output"},
                               ports);
            if (effect->fInstances[0] == nullptr) return nullptr;
            Set(*effect->fInstances[0], compressor, ports);
            effect->fInstances[0]->ConnectAudio(ports[6], effect->fIn[0].data());
            effect->fInstances[0]->ConnectAudio(ports[7], effect->fIn[1].data());
            effect->fInstances[0]->ConnectAudio(ports[8], effect->fOut[0].data());
            effect->fInstances[0]->ConnectAudio(ports[9], effect->fOut[1].data());
            effect->fInstances[0]->Activate();
        }
        else
        {
            if (!MakeSides(maker, kMonoCompressor,
                           {controls[0], controls[1], controls[2], controls[3], controls[4], controls[5],
                            "Input", "Output"},
                           effect->fInstances, ports))
                return nullptr;
            for (size_t side = 0; side < 2; ++side)
            {
                Set(*effect->fInstances[side], compressor, ports);
                effect->fInstances[side]->ConnectAudio(ports[6], effect->fIn[side].data());
                effect->fInstances[side]->ConnectAudio(ports[7], effect->fOut[side].data());
                effect->fInstances[side]->Activate();
            }
        }
        effect->fGain = Gain(compressor.gainDb);
        return effect;
    }

private:
    CompressorEffect() = default;

    static void Set(LadspaInstance& instance, const SfzCompressorSettings& compressor, const int32_t* ports)
    {
        instance.SetControl(ports[0], 1.0f); // peak: the level as it is, not its average
        instance.SetControl(ports[1], static_cast<float>(compressor.attackSeconds * 1000));
        instance.SetControl(ports[2], static_cast<float>(compressor.releaseSeconds * 1000));
        instance.SetControl(ports[3], static_cast<float>(compressor.thresholdDb));
        instance.SetControl(ports[4], static_cast<float>(compressor.ratio));
        // The plug-in's makeup gain only raises: comp_gain, which may lower too, is applied after it.
        instance.SetControl(ports[5], 0.0f);
    }
};

// limiter: keeps both sides under full scale, looking a few milliseconds ahead.
class LimiterEffect final : public PluggedEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(Maker& maker)
    {
        auto effect = std::unique_ptr<LimiterEffect>(new LimiterEffect);
        const std::shared_ptr<LadspaPlugin> plugin = maker.Open(kLimiter);
        if (plugin == nullptr) return nullptr;
        int32_t ports[6];
        effect->fInstances[0] = maker.Instance(
            plugin, kLimiter, {"Input gain (dB)", "Limit (dB)", "Input 1", "Input 2", "Output 1", "Output 2"},
            ports);
        if (effect->fInstances[0] == nullptr) return nullptr;
        LadspaInstance& instance = *effect->fInstances[0];
        instance.SetControl(ports[0], 0.0f);
        instance.SetControl(ports[1], 0.0f);
        instance.ConnectAudio(ports[2], effect->fIn[0].data());
        instance.ConnectAudio(ports[3], effect->fIn[1].data());
        instance.ConnectAudio(ports[4], effect->fOut[0].data());
        instance.ConnectAudio(ports[5], effect->fOut[1].data());
        instance.Activate();
        return effect;
    }

private:
    LimiterEffect() = default;
};

// phaser: the plug-in gives the all-passed sound alone; mixed with the bus as it is, that makes the notches
// the LFO sweeps.
class PhaserEffect final : public PluggedEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, Maker& maker)
    {
        auto effect = std::unique_ptr<PhaserEffect>(new PhaserEffect(settings.phaser.wet / 100.0));
        int32_t ports[5];
        if (!MakeSides(maker, kPhaser, {"LFO rate (Hz)", "LFO depth", "Feedback", "Input", "Output"},
                       effect->fInstances, ports))
            return nullptr;
        for (size_t side = 0; side < 2; ++side)
        {
            LadspaInstance& instance = *effect->fInstances[side];
            instance.SetControl(ports[0], static_cast<float>(settings.phaser.frequency));
            instance.SetControl(ports[1], static_cast<float>(settings.phaser.depth / 100.0));
            instance.SetControl(ports[2], static_cast<float>(settings.phaser.feedback / 100.0));
            instance.ConnectAudio(ports[3], effect->fIn[side].data());
            instance.ConnectAudio(ports[4], effect->fOut[side].data());
            instance.Activate();
        }
        return effect;
    }

    void Process(float* left, float* right, int32_t frames) override
    {
        PluggedEffect::Process(left, right, frames);
        for (size_t side = 0; side < 2; ++side)
        {
            float* signal = side == 0 ? left : right;
            for (int32_t i = 0; i < frames; ++i)
                signal[i] = fIn[side][static_cast<size_t>(i)] * fDry + signal[i] * fWet;
        }
    }

private:
    explicit PhaserEffect(double wet) : fWet(static_cast<float>(wet)), fDry(static_cast<float>(1.0 - wet)) {}

    float fWet;
    float fDry;
};

// phaser with phaser_stages or phaser_waveform: the swh phaser has six stages and a sine fixed, so the chain
// is ours. Each side runs the stages' first-order all-passes, their break frequency swept by the LFO wave
// from 200 Hz up by depth's share of five octaves, the chain's output fed back into it, and mixed with the
// bus as it is into the notches.
class ShapedPhaserEffect final : public SfzBusEffect
{
public:
    ShapedPhaserEffect(const SfzPhaserSettings& settings, int32_t rate)
        : fStages(settings.stages > 0 ? settings.stages : kSfzDualNotchStages), fWave(settings.wave),
          fStep(settings.frequency / rate), fOctaves(5.0 * settings.depth / 100.0),
          // Short of all of it, so that the chain, which keeps its level, still dies away.
          fFeedback(0.95 * settings.feedback / 100.0), fWet(settings.wet / 100.0), fPeriod(1.0 / rate)
    {
    }

    void Process(float* left, float* right, int32_t frames) override
    {
        float* sides[2] = {left, right};
        for (int32_t i = 0; i < frames; ++i)
        {
            const double sweep = 0.5 * (1.0 + SfzFlexLfoOscillator::PlainWave(fWave, fPhase));
            const double breakFrequency = std::min(200.0 * std::exp2(fOctaves * sweep), 0.45 / fPeriod);
            // The bilinear all-pass, warped so that its quarter turn falls on the break frequency itself.
            const double t = std::tan(std::numbers::pi * breakFrequency * fPeriod);
            const double a = (t - 1.0) / (t + 1.0);
            for (size_t side = 0; side < 2; ++side)
            {
                const double in = sides[side][i];
                double x = in + fFeedback * fLast[side];
                for (int32_t stage = 0; stage < fStages; ++stage)
                {
                    State& s = fState[side][static_cast<size_t>(stage)];
                    const double y = a * x + s.in - a * s.out;
                    s.in = x;
                    s.out = y;
                    x = y;
                }
                fLast[side] = x;
                sides[side][i] = static_cast<float>(in * (1.0 - fWet) + x * fWet);
            }
            fPhase += fStep;
            if (fPhase >= 1.0) fPhase -= 1.0;
        }
    }

private:
    struct State
    {
        double in = 0;
        double out = 0;
    };

    int32_t fStages;
    SfzFlexWave fWave;
    double fStep;
    double fOctaves;
    double fFeedback;
    double fWet;
    double fPeriod; // of a frame, in seconds
    double fPhase = 0;
    std::array<double, 2> fLast{};
    std::array<std::array<State, kSfzMostPhaserStages>, 2> fState{};
};

// disto: an overdrive, driven harder as the depth rises, then a low pass closing as the tone falls.
class DistortionEffect final : public SfzBusEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, Maker& maker)
    {
        const SfzDistortionSettings& disto = settings.distortion;
        auto effect = std::unique_ptr<DistortionEffect>(new DistortionEffect(disto));
        int32_t ports[3];
        if (!MakeSides(maker, kOverdrive, {"Drive level", "Input", "Output"}, effect->fDrive, ports))
            return nullptr;
        const bool filtered = disto.tone < 100;
        int32_t filterPorts[4];
        if (filtered && !MakeSides(maker, kToneFilter,
                                   {"Cutoff Frequency", "Stages(2 poles per stage)", "Input", "Output"},
                                   effect->fTone, filterPorts))
            return nullptr;
        for (size_t side = 0; side < 2; ++side)
        {
            LadspaInstance& drive = *effect->fDrive[side];
            drive.SetControl(ports[0], static_cast<float>(1.0 + 2.0 * disto.depth / 100.0));
            drive.ConnectAudio(ports[1], effect->fIn[side].data());
            drive.ConnectAudio(ports[2], effect->fDriven[side].data());
            drive.Activate();
            if (!filtered) continue;
            // From 100 Hz at 0 up to 20 kHz, in even steps of pitch.
            LadspaInstance& tone = *effect->fTone[side];
            const double cutoff = std::min(100.0 * std::pow(200.0, disto.tone / 100.0), 0.45 * maker.Rate());
            tone.SetControl(filterPorts[0], static_cast<float>(cutoff));
            tone.SetControl(filterPorts[1], 1.0f);
            tone.ConnectAudio(filterPorts[2], effect->fDriven[side].data());
            tone.ConnectAudio(filterPorts[3], effect->fToned[side].data());
            tone.Activate();
        }
        return effect;
    }

    void Process(float* left, float* right, int32_t frames) override
    {
        const float dry = static_cast<float>(fSettings.dry / 100.0);
        const float wet = static_cast<float>(fSettings.wet / 100.0);
        float* sides[2] = {left, right};
        for (size_t side = 0; side < 2; ++side)
        {
            float* signal = sides[side];
            std::copy(signal, signal + frames, fIn[side].begin());
            fDrive[side]->Run(frames);
            const Block* out = &fDriven[side];
            if (fTone[side] != nullptr)
            {
                fTone[side]->Run(frames);
                out = &fToned[side];
            }
            for (int32_t i = 0; i < frames; ++i)
                signal[i] = signal[i] * dry + (*out)[static_cast<size_t>(i)] * wet;
        }
    }

private:
    explicit DistortionEffect(const SfzDistortionSettings& settings) : fSettings(settings) {}

    SfzDistortionSettings fSettings;
    std::array<std::unique_ptr<LadspaInstance>, 2> fDrive;
    std::array<std::unique_ptr<LadspaInstance>, 2> fTone;
    std::array<Block, 2> fIn{};
    std::array<Block, 2> fDriven{};
    std::array<Block, 2> fToned{};
};

// filter: the voices' own filter on the bus, set once.
class FilterEffect final : public SfzBusEffect
{
public:
    FilterEffect(const SfzEffectFilterSettings& settings, int32_t rate)
    {
        fFilter.Set(settings.type, settings.cutoff, settings.resonance, rate);
    }

    void Process(float* left, float* right, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            left[i] = fFilter.Left(left[i]);
            right[i] = fFilter.Right(right[i]);
        }
    }

private:
    SfzFilter fFilter;
};

// lofi: fewer bits, each a step in even steps of the word's length, and a lower rate, held sample by sample.
class LofiEffect final : public PluggedEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, Maker& maker)
    {
        auto effect = std::unique_ptr<LofiEffect>(new LofiEffect);
        int32_t ports[4];
        if (!MakeSides(maker, kDecimator, {"Bit depth", "Sample rate (Hz)", "Input", "Output"},
                       effect->fInstances, ports))
            return nullptr;
        const double bits = 24.0 - 23.0 * settings.lofi.bitred / 100.0;
        // Down to the thousandth of the rate the plug-in reaches, in even steps of pitch.
        const double rate = maker.Rate() * std::pow(0.001, settings.lofi.decim / 100.0);
        for (size_t side = 0; side < 2; ++side)
        {
            LadspaInstance& instance = *effect->fInstances[side];
            instance.SetControl(ports[0], static_cast<float>(bits));
            instance.SetControl(ports[1], static_cast<float>(rate));
            instance.ConnectAudio(ports[2], effect->fIn[side].data());
            instance.ConnectAudio(ports[3], effect->fOut[side].data());
            instance.Activate();
        }
        return effect;
    }

private:
    LofiEffect() = default;
};

// gate: each side silenced while it stays under the threshold, opening over the attack and closing over the
// release.
class GateEffect final : public PluggedEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, Maker& maker)
    {
        auto effect = std::unique_ptr<GateEffect>(new GateEffect);
        int32_t ports[7];
        if (!MakeSides(
                maker, kGate,
                {"Threshold (dB)", "Attack (ms)", "Hold (ms)", "Decay (ms)", "Range (dB)", "Input", "Output"},
                effect->fInstances, ports))
            return nullptr;
        const SfzGateSettings& gate = settings.gate;
        for (size_t side = 0; side < 2; ++side)
        {
            LadspaInstance& instance = *effect->fInstances[side];
            instance.SetControl(ports[0], static_cast<float>(gate.thresholdDb));
            instance.SetControl(ports[1], static_cast<float>(gate.attackSeconds * 1000));
            // No hold of the plug-in's own beyond its shortest: the format gives the gate none.
            instance.SetControl(ports[2], 2.0f);
            instance.SetControl(ports[3], static_cast<float>(gate.releaseSeconds * 1000));
            instance.SetControl(ports[4], -90.0f);
            instance.ConnectAudio(ports[5], effect->fIn[side].data());
            instance.ConnectAudio(ports[6], effect->fOut[side].data());
            instance.Activate();
        }
        return effect;
    }

private:
    GateEffect() = default;
};

// gate with gate_stlink=on: the swh gate hears only its own input, so a linked one is ours. It is open while
// either side peaked over the threshold within the last 20 ms (so that it stays open through the troughs of
// tones down to 25 Hz), its gain rising to full over the attack and falling to silence over the release, the
// same on both sides.
class LinkedGateEffect final : public SfzBusEffect
{
public:
    LinkedGateEffect(const SfzGateSettings& settings, int32_t rate)
        : fThreshold(Gain(settings.thresholdDb)), fHoldFrames(rate / 50),
          fRise(settings.attackSeconds > 0 ? 1.0f / static_cast<float>(settings.attackSeconds * rate) : 1.0f),
          fFall(settings.releaseSeconds > 0 ? 1.0f / static_cast<float>(settings.releaseSeconds * rate)
                                            : 1.0f),
          fSinceOver(fHoldFrames)
    {
    }

    void Process(float* left, float* right, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            const bool over = std::max(std::fabs(left[i]), std::fabs(right[i])) >= fThreshold;
            fSinceOver = over ? 0 : std::min(fSinceOver + 1, fHoldFrames);
            fGain = fSinceOver < fHoldFrames ? std::min(1.0f, fGain + fRise) : std::max(0.0f, fGain - fFall);
            left[i] *= fGain;
            right[i] *= fGain;
        }
    }

private:
    float fThreshold;
    int32_t fHoldFrames;
    float fRise; // of the gain a frame
    float fFall;
    int32_t fSinceOver;
    float fGain = 0;
};

// apan: each side's level dips with its LFO wave by up to the depth, the right side's wave behind the
// left's by the phase, so that at 180 degrees the sound moves from side to side.
class AutoPanEffect final : public SfzBusEffect
{
public:
    AutoPanEffect(const SfzAutoPanSettings& settings, int32_t rate)
        : fSettings(settings), fStep(settings.frequency / rate)
    {
    }

    void Process(float* left, float* right, int32_t frames) override
    {
        const double depth = fSettings.depth / 100.0;
        const double lag = fSettings.phase / 360.0;
        const float dry = static_cast<float>(fSettings.dry / 100.0);
        const float wet = static_cast<float>(fSettings.wet / 100.0);
        for (int32_t i = 0; i < frames; ++i)
        {
            const double leftWave = SfzFlexLfoOscillator::PlainWave(fSettings.wave, fPhase);
            double behind = fPhase - lag;
            if (behind < 0) behind += 1.0;
            const double rightWave = SfzFlexLfoOscillator::PlainWave(fSettings.wave, behind);
            const float leftGain = static_cast<float>(1.0 - depth * 0.5 * (1.0 + leftWave));
            const float rightGain = static_cast<float>(1.0 - depth * 0.5 * (1.0 + rightWave));
            left[i] = left[i] * (dry + wet * leftGain);
            right[i] = right[i] * (dry + wet * rightGain);
            fPhase += fStep;
            if (fPhase >= 1.0) fPhase -= 1.0;
        }
    }

private:
    SfzAutoPanSettings fSettings;
    double fStep;
    double fPhase = 0;
};

// The frames the convolver takes at once, and so how late its output comes: 128 (2.7 ms at 48 kHz), more for
// a response of more than 1024 such partitions, which would cost too much a frame. One partition size keeps
// all of its work on the render thread: the longer partitions of a mixed layout run on threads of their own,
// which a render faster than real time would outrun.
constexpr uint32_t kConvolverQuantum = 128;
constexpr uint32_t kMostConvolverQuantum = 8192;
constexpr size_t kMostConvolverPartitions = 1024;

uint32_t ConvolverQuantum(size_t impulseFrames)
{
    uint32_t quantum = kConvolverQuantum;
    while (quantum < kMostConvolverQuantum && impulseFrames > kMostConvolverPartitions * quantum)
        quantum *= 2;
    return quantum;
}

// The side's frames of the impulse response at the player's rate. A response at another rate is resampled
// and scaled by the rates' ratio, so that summing more or fewer frames keeps its level.
std::vector<float> ImpulseAtRate(const std::vector<float>& frames, int64_t count, int32_t from, int32_t to)
{
    if (from == to) return {frames.begin(), frames.begin() + count};
    const double factor = static_cast<double>(to) / from;
    std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(count) * factor)) + 64, 0.0f);
    void* converter = resample_open(1, factor, factor);
    if (converter == nullptr) return {};
    int64_t read = 0;
    size_t written = 0;
    while (written < out.size())
    {
        int used = 0;
        const int made = resample_process(converter, factor, const_cast<float*>(frames.data()) + read,
                                          static_cast<int>(count - read), 1, &used, out.data() + written,
                                          static_cast<int>(out.size() - written));
        read += used;
        if (made <= 0) break;
        written += static_cast<size_t>(made);
    }
    resample_close(converter);
    out.resize(written);
    const float scale = static_cast<float>(from) / to;
    for (float& x : out)
        x *= scale;
    return out;
}

// tdfir: each side convolved with its side of the impulse response (a mono one on both), through
// zita-convolver, a quantum late.
class ConvolverEffect final : public SfzBusEffect
{
public:
    static std::unique_ptr<SfzBusEffect> Make(const SfzEffectSettings& settings, int32_t rate,
                                              SfzEffectProblem* problem)
    {
        const SfzConvolverSettings& convolver = settings.convolver;
        auto refuse = [&](const std::string& why) -> std::unique_ptr<SfzBusEffect>
        {
            if (problem != nullptr)
                *problem = {settings.origin + ": <effect> type=tdfir: " + why + ": plays dry",
                            "tdfir " + settings.origin};
            return nullptr;
        };
        if (convolver.impulse.empty()) return refuse("no tdfir_impulse");
        SfzSample sample;
        std::string why;
        if (!LoadSfzSample(convolver.impulse, &sample, &why)) return refuse(why);
        if (static_cast<double>(sample.frames) > kSfzLongestImpulse * sample.rate)
            return refuse(convolver.impulse + " is longer than " +
                          std::to_string(static_cast<int>(kSfzLongestImpulse)) + " seconds");
        std::array<std::vector<float>, 2> sides;
        sides[0] = ImpulseAtRate(sample.left, sample.frames, sample.rate, rate);
        sides[1] =
            sample.right.empty() ? sides[0] : ImpulseAtRate(sample.right, sample.frames, sample.rate, rate);
        const size_t length = std::max<size_t>({sides[0].size(), sides[1].size(), 1});
        auto effect = std::unique_ptr<ConvolverEffect>(new ConvolverEffect(convolver));
        Convproc& engine = effect->fEngine;
        effect->fQuantum = ConvolverQuantum(length);
        const uint32_t quantum = effect->fQuantum;
        // Its vector code for the spectra's products, several times faster than plain.
        engine.set_options(Convproc::OPT_VECTOR_MODE);
        if (engine.configure(2, 2, static_cast<uint32_t>(length), quantum, quantum, quantum, 0.0f) != 0)
            return refuse("the convolver will not take " + convolver.impulse);
        for (uint32_t side = 0; side < 2; ++side)
            if (!sides[side].empty())
                engine.impdata_create(side, side, 1, sides[side].data(), 0,
                                      static_cast<int32_t>(sides[side].size()));
        // With one partition size no thread is started: the priority and policy go unused.
        if (engine.start_process(0, 0) != 0) return refuse("the convolver will not start");
        effect->fMemoryFrames = static_cast<int64_t>(length + quantum);
        return effect;
    }

    int64_t MemoryFrames() const override { return fMemoryFrames; }

    void Process(float* left, float* right, int32_t frames) override
    {
        const float dry = static_cast<float>(fSettings.dry / 100.0);
        const float wet = static_cast<float>(fSettings.wet / 100.0);
        for (int32_t i = 0; i < frames; ++i)
        {
            // The engine moves its input and output on with each quantum: asked for anew each frame.
            fEngine.inpdata(0)[fFill] = left[i];
            fEngine.inpdata(1)[fFill] = right[i];
            left[i] = left[i] * dry + fOut[0][fFill] * wet;
            right[i] = right[i] * dry + fOut[1][fFill] * wet;
            if (++fFill < fQuantum) continue;
            // Its one level runs here, in this call: nothing is waited for.
            fEngine.process();
            std::copy_n(fEngine.outdata(0), fQuantum, fOut[0].begin());
            std::copy_n(fEngine.outdata(1), fQuantum, fOut[1].begin());
            fFill = 0;
        }
    }

private:
    explicit ConvolverEffect(const SfzConvolverSettings& settings) : fSettings(settings) {}

    SfzConvolverSettings fSettings;
    Convproc fEngine;
    int64_t fMemoryFrames = 0;
    uint32_t fQuantum = kConvolverQuantum;
    uint32_t fFill = 0;
    std::array<std::array<float, kMostConvolverQuantum>, 2> fOut{};
};

// gain: the bus louder or softer, in dB.
class GainEffect final : public SfzBusEffect
{
public:
    explicit GainEffect(double decibels) : fGain(Gain(decibels)) {}

    void Process(float* left, float* right, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            left[i] *= fGain;
            right[i] *= fGain;
        }
    }

private:
    float fGain;
};

// width: the sides' difference scaled, 0 % leaving the bus in mono and -100 % swapping its sides.
class WidthEffect final : public SfzBusEffect
{
public:
    explicit WidthEffect(double width) : fWidth(static_cast<float>(width / 100.0)) {}

    void Process(float* left, float* right, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * fWidth;
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

private:
    float fWidth;
};

} // namespace

SfzEffectPlugins::SfzEffectPlugins() = default;
SfzEffectPlugins::~SfzEffectPlugins() = default;

std::shared_ptr<LadspaPlugin> SfzEffectPlugins::Open(const std::string& fileName, const std::string& label,
                                                     std::string* error)
{
    const std::string key = fileName + "\n" + label;
    if (const auto known = fOpen.find(key); known != fOpen.end()) return known->second;
    std::shared_ptr<LadspaPlugin> plugin = LadspaPlugin::Open(fileName, label, error);
    // One that is missing is looked for again with the next instrument: it may have been installed since.
    if (plugin != nullptr) fOpen.emplace(key, plugin);
    return plugin;
}

std::unique_ptr<SfzBusEffect> MakeSfzBusEffect(const SfzEffectSettings& settings, SfzEffectPlugins& plugins,
                                               int32_t sampleRate, SfzEffectProblem* problem)
{
    Maker maker(settings, plugins, sampleRate, problem);
    switch (SfzEffectTypeOf(settings.type))
    {
    case SfzEffectType::Reverb:
        return ReverbEffect::Make(settings, maker);
    case SfzEffectType::Delay:
        return DelayEffect::Make(settings, maker);
    case SfzEffectType::Equaliser:
        return EqualiserEffect::Make(settings, maker);
    case SfzEffectType::Compressor:
        return CompressorEffect::Make(settings, maker);
    case SfzEffectType::Limiter:
        return LimiterEffect::Make(maker);
    case SfzEffectType::Gain:
        return std::make_unique<GainEffect>(settings.gainDb);
    case SfzEffectType::Width:
        return std::make_unique<WidthEffect>(settings.width);
    case SfzEffectType::Phaser:
        if (settings.phaser.shaped) return std::make_unique<ShapedPhaserEffect>(settings.phaser, sampleRate);
        return PhaserEffect::Make(settings, maker);
    case SfzEffectType::Distortion:
        return DistortionEffect::Make(settings, maker);
    case SfzEffectType::Filter:
        // As a region with no cutoff: unfiltered.
        if (!settings.filter.cutoffSet || settings.filter.type == SfzFilterType::None)
            return std::make_unique<GainEffect>(0.0);
        return std::make_unique<FilterEffect>(settings.filter, sampleRate);
    case SfzEffectType::Lofi:
        return LofiEffect::Make(settings, maker);
    case SfzEffectType::Gate:
        if (settings.gate.stereoLink) return std::make_unique<LinkedGateEffect>(settings.gate, sampleRate);
        return GateEffect::Make(settings, maker);
    case SfzEffectType::AutoPan:
        return std::make_unique<AutoPanEffect>(settings.autoPan, sampleRate);
    case SfzEffectType::Convolver:
        return ConvolverEffect::Make(settings, sampleRate, problem);
    case SfzEffectType::Unknown:
        break;
    }
    return nullptr;
}

SfzEffectBus::SfzEffectBus(std::vector<std::unique_ptr<SfzBusEffect>> effects) : fEffects(std::move(effects))
{
    for (const std::unique_ptr<SfzBusEffect>& effect : fEffects)
        fMemoryFrames += effect->MemoryFrames();
}

SfzEffectBus::~SfzEffectBus() = default;

void SfzEffectBus::Clear(int32_t frames)
{
    std::fill(fLeft.begin(), fLeft.begin() + frames, 0.0f);
    std::fill(fRight.begin(), fRight.begin() + frames, 0.0f);
}

void SfzEffectBus::Mix(float* left, float* right, int32_t frames, bool received, float level)
{
    if (!received && !fRinging) return;
    for (const std::unique_ptr<SfzBusEffect>& effect : fEffects)
        effect->Process(fLeft.data(), fRight.data(), frames);
    float peak = 0.0f;
    for (int32_t i = 0; i < frames; ++i)
    {
        const size_t at = static_cast<size_t>(i);
        peak = std::max({peak, std::fabs(fLeft[at]), std::fabs(fRight[at])});
        left[i] += fLeft[at] * level;
        right[i] += fRight[at] * level;
    }
    // A silent block of a bus that still holds sound in a delay line is no end: that sound is still to come.
    fQuietFrames = received || peak > kSilence ? 0 : fQuietFrames + frames;
    fRinging = fQuietFrames <= fMemoryFrames;
}
