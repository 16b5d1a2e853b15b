#pragma once

#include <array>
#include <cstdint>

// The controller numbering of curves: names, 14-bit pairing and the controller menu.

// Per control change: k > 0 pairs it with its LSB at number + k (a 14-bit controller), 0 marks a plain 7-bit
// controller, a negative entry one that is itself an LSB or is not used for curves.
extern const std::array<int8_t, 128> MIDICCLSBOffsets;

// The control changes the controller menu offers, in order; menus follow them with pitch bend and note-on
// velocity.
extern const std::array<uint8_t, 94> MIDICCMenuList;

// Pitch bend and the control changes that have an LSB partner.
bool IsMIDICC14Bit(int controller);
// The LSB partner of a 14-bit control change; -1 for any other controller.
int GetMIDICCLSBPartner(int controller);

// Names as stored: a leading '#' marks the controllers the menu does not offer.
const char* GetMIDICCName(int controller);
const char* GetMIDICCShortName(int controller);
