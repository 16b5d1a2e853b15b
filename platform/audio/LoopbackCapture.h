#pragma once

#include <cstdint>
#include <string>

namespace vq::alsa
{

// ALSA's loopback card (snd-aloop) as the system numbers it.
struct LoopbackCard
{
    std::string id;     // its CARD= name, "Loopback"
    int32_t index = -1; // its card number
};

// The capture PCM that hears what the playback PCM plays, or an empty name when ALSA has none: only the
// loopback card's devices are heard back, each device's substream on the same substream of the other device
// (what is played into device 0 is captured from device 1, and the other way round). The hardware or plug
// form of the name is kept; any other form of the card's device (its "front", "sysdefault", ...) is
// heard through the plug form, which converts to what the reader asks.
std::string LoopbackCaptureOf(const std::string& playback, const LoopbackCard& card);

} // namespace vq::alsa
