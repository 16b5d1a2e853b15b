#pragma once

#include "standalone/hosting/VST3MIDIEvent.h"
#include "standalone/hosting/vst2_decl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The render thread's own room for hosted instruments: the events of one instance's block, its two pairs of
// work buffers and the channel pointer arrays. Made once, before the thread renders, so a block allocates
// nothing.
struct HostedRenderBuffers
{
    static constexpr int32_t kMaxEvents = 4096;
    static constexpr int32_t kMaxChannels = 128;
    // Blocks never exceed this; the process-wide silent and discard buffers have the same length.
    static constexpr int32_t kMaxFrames = 22000;

    HostedRenderBuffers()
    {
        for (std::vector<float>& buffer : work)
            buffer.assign(static_cast<size_t>(kMaxFrames), 0.0f);
    }

    std::array<VST3MIDIEvent, kMaxEvents> events{};
    int32_t eventCount = 0;
    // work[0], work[1]: the first pair (left, right); work[2], work[3]: the second.
    std::array<std::vector<float>, 4> work;
    std::array<float*, kMaxChannels> outputs{};
    std::array<float*, kMaxChannels> inputs{};
    // The same events in the VST2 form, and the list handed over with them.
    std::array<vst2::MidiEvent, kMaxEvents> midiEvents{};
    vst2::Events<kMaxEvents> midiEventList{};
};

class VST2Plugin;
class VST3Plugin;

// One block of an effect instance (VST2 or VST3, whichever is given) on a stereo pair, in place of its
// input; false when the instance is not running, and the caller's buffers stay as they were.
bool ProcessHostedEffect(VST2Plugin* vst2, VST3Plugin* vst3, float** inputs, float** outputs, int32_t frames);

// An all-zero input and a write-only output, both kMaxFrames long, for the channels beyond the first two.
float* HostedSilentInput();
float* HostedDiscardOutput();
