#pragma once

#include <cstdint>

// One short MIDI message of a block. The byte after data 2 names the MIDI output bus the message leaves on
// (0-15); incoming messages carry 0 there.
struct IMidiMsg
{
    int32_t offset = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t port = 0;

    int32_t Channel() const { return status & 0x0F; }
    int32_t StatusKind() const { return status & 0xF0; }
};
