#pragma once

#include "framework/PString.h"
#include "platform/midi/MidiBackend.h"

#include <array>
#include <cstdint>
#include <memory>

// The sounding notes of one output: per MIDI note, bit c is set while the note sounds on channel c.
using MIDINoteBitmap = std::array<uint16_t, 128>;

// A track output port the manager opened for a device other than the default output, shared by every track
// that opened it by the same name. A default output opened later on the same device shares its connection
// (a preview set up before the devices at start-up opens its port first): the device is connected once.
struct MIDIOutPort
{
    int32_t deviceId = -1;
    int32_t useCount = 0; // opens not yet matched by a close
    std::shared_ptr<vq::midi::MidiOutput> handle;
    PString name;
    MIDINoteBitmap notes{};
};
