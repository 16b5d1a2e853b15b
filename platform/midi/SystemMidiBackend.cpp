/*
 * An ALSA backend is built to ask whether it is available; the JACK one is returned without that
 * question.
 */
#include "platform/midi/SystemMidiBackend.h"
#include "platform/midi/AlsaSeqMidiBackend.h"
#include "platform/midi/JackMidiBackend.h"

namespace vq::midi
{

std::unique_ptr<MidiBackend> CreateSystemMidiBackend()
{
    auto sequencer = std::make_unique<AlsaSeqMidiBackend>();
    if (sequencer->Available()) return sequencer;
    return std::make_unique<JackMidiBackend>();
}

} // namespace vq::midi
