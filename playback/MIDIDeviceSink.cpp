#include "playback/MIDIDeviceSink.h"

#include "playback/RTSequencer.h"

void MIDIDeviceSink::SendEventCallback(const SequencerSlot& slot)
{
    auto* sink = static_cast<MIDIDeviceSink*>(slot.user);
    if (sink == nullptr) return;
    sink->SendEvent(slot.device, slot.status, slot.channel, slot.data1, slot.data2);
}
