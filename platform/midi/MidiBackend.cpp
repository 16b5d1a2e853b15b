/*
 * Works out a short message's length from its status byte alone, counting that byte.
 */
#include "platform/midi/MidiBackend.h"

namespace vq::midi
{

int32_t ShortMessageLength(uint8_t status)
{
    if (status < 0x80) return 0;
    switch (status & 0xF0)
    {
    // 0xC5 masks to 0xC0: the status and one data byte.
    case 0xC0:
    case 0xD0:
        return 2;
    // Here the low nibble selects the message, not a channel.
    case 0xF0:
        break;
    default:
        return 3;
    }
    switch (status)
    {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position pointer
        return 3;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default:
        return 0;
    }
}

} // namespace vq::midi
