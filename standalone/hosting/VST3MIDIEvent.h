#pragma once

#include <cstdint>

// One MIDI event as the render thread hands it to a hosted VST3 instance.
struct VST3MIDIEvent
{
    uint8_t status = 0;  // message type in the high four bits (0x80 … 0xE0); the low four bits are zero
    uint8_t channel = 0; // low four bits: MIDI channel; high four bits: the event input bus (the port)
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int32_t length = 0;       // a note-on's length in frames, 0 when not known
    int64_t sampleOffset = 0; // within the block
};
static_assert(sizeof(VST3MIDIEvent) == 16);
