#pragma once

#include "platform/midi/MidiBackend.h"

#include <memory>

namespace vq::midi
{

// The MIDI system of this machine: the ALSA sequencer when it can be opened, else JACK MIDI (whose devices
// appear once a JACK server runs).
std::unique_ptr<MidiBackend> CreateSystemMidiBackend();

} // namespace vq::midi
