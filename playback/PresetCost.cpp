#include "playback/PresetCost.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace preset_cost
{
namespace
{
// The channel's own share, whatever its voices: a channel's notes cost their starts and its buffers their
// mix even where its voices are short.
constexpr float kChannelShare = 1.0f;
// How long a note is taken to be held before it is released.
constexpr float kHeldSeconds = 0.25f;
// A release longer than this is heard out to its end only where nothing follows; a sample that does not
// loop ends with its data, mostly within a second.
constexpr float kLongestRelease = 20.0f;
constexpr float kLongestUnloopedRelease = 1.0f;
// A preset may have no voice for middle C (a bass, a drum kit's gaps): further keys are tried.
constexpr std::array<int, 5> kKeys{60, 48, 72, 36, 84};
constexpr int kVelocity = 100;
// Room the note needs among the synthesiser's free voices: it must never take a sounding one.
constexpr int kMostVoices = 64;
} // namespace

float Probe(fluid_synth_t* synth, int32_t channel, fluid_preset_t* preset, uint32_t probeId)
{
    if (synth == nullptr || preset == nullptr) return kPlainChannel;
    std::array<fluid_voice_t*, kMostVoices> voices{};
    for (const int key : kKeys)
    {
        // Looked at before each key: voices made here stay counted until the synthesiser's next run.
        if (fluid_synth_get_polyphony(synth) - fluid_synth_get_active_voice_count(synth) < kMostVoices) break;
        // Starting the preset's voices directly, not through a note-on, leaves the channel's note history
        // (what portamento and legato start from) untouched.
        if (fluid_synth_start(synth, probeId, preset, 0, channel, key, kVelocity) != FLUID_OK) continue;
        voices.fill(nullptr);
        fluid_synth_get_voicelist(synth, voices.data(), static_cast<int>(voices.size()),
                                  static_cast<int>(probeId));
        float cost = kChannelShare;
        int found = 0;
        for (fluid_voice_t* voice : voices)
        {
            if (voice == nullptr) break;
            ++found;
            const float release = std::exp2(fluid_voice_gen_get(voice, GEN_VOLENVRELEASE) / 1200.0f);
            const bool loops = static_cast<int>(fluid_voice_gen_get(voice, GEN_SAMPLEMODE)) != 0;
            cost +=
                kHeldSeconds + std::clamp(release, 0.0f, loops ? kLongestRelease : kLongestUnloopedRelease);
        }
        // Stopped before anything renders: the voices end at their first run without a sample of theirs.
        fluid_synth_all_sounds_off(synth, channel);
        if (found > 0) return cost;
    }
    return kPlainChannel;
}
} // namespace preset_cost
