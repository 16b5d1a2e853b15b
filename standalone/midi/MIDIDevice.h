#pragma once

#include "framework/PString.h"

#include <cstdint>

// One device of an enumeration: its id (the index in the MIDI system's list) and its name.
struct MIDIDevice
{
    int32_t id = -1;
    PString name;
};
