#include "platform/sfz/SfzReverbBus.h"

#include "platform/ladspa/LadspaPlugin.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{

// Below this (-140 dB) a tail that receives nothing more has died away.
constexpr float kSilence = 1e-7f;

} // namespace

std::shared_ptr<LadspaPlugin> OpenSfzReverbPlugin(std::string* error)
{
    return LadspaPlugin::Open("gverb_1216.so", "gverb", error);
}

SfzReverbBus::SfzReverbBus(std::shared_ptr<LadspaPlugin> plugin, const SfzReverbSettings& settings,
                           int32_t sampleRate)
    : fSettings(settings)
{
    const LadspaPlugin& reverb = *plugin;
    const int32_t room = reverb.Port("Roomsize (m)");
    const int32_t time = reverb.Port("Reverb time (s)");
    const int32_t damping = reverb.Port("Damping");
    const int32_t bandwidth = reverb.Port("Input bandwidth");
    const int32_t dry = reverb.Port("Dry signal level (dB)");
    const int32_t input = reverb.Port("Input");
    const int32_t outLeft = reverb.Port("Left output");
    const int32_t outRight = reverb.Port("Right output");
    // Another build of the plug-in with other ports would be set up wrong without a word: it is not used.
    for (const int32_t port : {room, time, damping, bandwidth, dry, input, outLeft, outRight})
        if (port < 0) return;
    fReverb = std::make_unique<LadspaInstance>(std::move(plugin), sampleRate);
    if (!fReverb->Ok()) return;
    // reverb_size sets the room and how long it rings together: a small room that rings for seconds
    // sounds like no room at all.
    const double size = settings.size / 100.0;
    fReverb->SetControl(room, static_cast<float>(5.0 + 145.0 * size));
    fReverb->SetControl(time, static_cast<float>(0.3 + 5.7 * size));
    fReverb->SetControl(damping, static_cast<float>(settings.damp / 100.0));
    fReverb->SetControl(bandwidth, static_cast<float>(settings.tone / 100.0));
    // The plug-in's own dry path as low as it goes: reverb_dry passes the input on here, at its own level.
    fReverb->SetControl(dry, -70.0f);
    fReverb->ConnectAudio(input, fMono.data());
    fReverb->ConnectAudio(outLeft, fOutLeft.data());
    fReverb->ConnectAudio(outRight, fOutRight.data());
    fReverb->Activate();
}

SfzReverbBus::~SfzReverbBus() = default;

bool SfzReverbBus::Ok() const
{
    return fReverb != nullptr && fReverb->Ok();
}

void SfzReverbBus::Clear(int32_t frames)
{
    std::fill(fInLeft.begin(), fInLeft.begin() + frames, 0.0f);
    std::fill(fInRight.begin(), fInRight.begin() + frames, 0.0f);
}

void SfzReverbBus::Mix(float* left, float* right, int32_t frames, bool received)
{
    if (!received && !fRinging) return;
    if (fReverb == nullptr) return;
    // The reverb has one input: the bus's two sides meet there.
    const float input = static_cast<float>(fSettings.input / 100.0) * 0.5f;
    for (int32_t i = 0; i < frames; ++i)
        fMono[static_cast<size_t>(i)] =
            (fInLeft[static_cast<size_t>(i)] + fInRight[static_cast<size_t>(i)]) * input;
    fReverb->Run(frames);
    const float wet = static_cast<float>(fSettings.wet / 100.0);
    const float dry = static_cast<float>(fSettings.dry / 100.0);
    float peak = 0.0f;
    for (int32_t i = 0; i < frames; ++i)
    {
        const size_t at = static_cast<size_t>(i);
        const float outLeft = fOutLeft[at] * wet;
        const float outRight = fOutRight[at] * wet;
        peak = std::max({peak, std::fabs(outLeft), std::fabs(outRight)});
        left[i] += outLeft + fInLeft[at] * dry;
        right[i] += outRight + fInRight[at] * dry;
    }
    fRinging = received || peak > kSilence;
}
