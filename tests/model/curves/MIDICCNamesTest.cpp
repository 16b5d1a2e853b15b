#include "model/curves/MIDICCNames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace
{
struct NameCase
{
    int controller;
    const char* name;
    const char* shortName;
};

constexpr NameCase kNames[] = {
    {0, "#CC 0: Bank Select (MSB)", "#Bank Select"},
    {1, "CC 1: Modulation", "Modulation"},
    {2, "CC 2: Breath controller", "Breath Ctrl"},
    {3, "CC 3: (Undefined)", "CC 3"},
    {6, "#CC 6: Data Entry", "#Data Entry"},
    {7, "CC 7: Volume", "Volume"},
    {10, "CC 10: Pan position", "Pan position"},
    {12, "CC 12: Effect Control 1", "Effect Ctrl1"},
    {16, "CC 16: General Purpose Controller #1", "Gen. Purp. Ctrl #1"},
    {19, "CC 19: General Purpose Controller #4", "Gen. Purp. Ctrl #4"},
    {20, "CC 20: (Undefined)", "CC 20"},
    {31, "CC 31: (Undefined)", "CC 31"},
    {32, "CC 32: LSB of CC 0", "CC 32"},
    {63, "CC 63: LSB of CC 31", "CC 63"},
    {64, "CC 64: Hold Pedal On/Off", "Hold Pedal"},
    {66, "CC 66: Sustenuto Pedal On/Off", "Sustenuto Pedal"},
    {69, "CC 69: Hold 2 Pedal On/Off", "Hold 2 Pedal"},
    {70, "CC 70: MPE Dimensions 1", "MPE Dimensions 1"},
    {79, "CC 79: MPE Dimensions 10", "MPE Dimensions 10"},
    {80, "CC 80: General Purpose Controller #5", "Gen. Purp. Ctrl #5"},
    {83, "CC 83: General Purpose Controller #8", "Gen. Purp. Ctrl #8"},
    {84, "CC 84: Portamento Control", "Portamento"},
    {85, "CC 85: Undefined", "CC 85"},
    {90, "CC 90: Undefined", "CC 90"},
    {94, "CC 94: Celeste Level or Detune", "Detune Level"},
    {95, "CC 95: Phaser Level", "Phaser Level"},
    {96, "#Data Button Increment", "#Data Button Increment"},
    {99, "#Non-registered Parameter (MSB)", "#Non-registered Parameter (MSB)"},
    {101, "#Registered Parameter (MSB)", "#Registered Parameter (MSB)"},
    {102, "#CC 102: Undefined", "#CC 102"},
    {119, "#CC 119: Undefined", "#CC 119"},
    {120, "#CC 120: All Sound Off", "#All Sound Off"},
    {127, "#CC 127: Poly Operation", "#Poly Operation"},
    {128, "Pitch Bend", "Pitch Bend"},
    {129, "Note On Velocity", "Note On Velocity"},
    {130, "Note Off Velocity", "Note Off Velocity"},
    {131, "Channel Aftertouch", "Ch Aftertouch"},
    {132, "Key Pressure", "Key Pressure"},
    {133, "Note Number", "Note Number"},
    {134, "Invalid CC", "Invalid CC"},
    {247, "Invalid CC", "Invalid CC"},
    {248, "General", "Invalid CC"},
    {250, "General", "Invalid CC"},
    {253, "General", "Invalid CC"},
    {254, "Automation", "Automation"},
    {255, "Invalid CC", "Invalid CC"},
    {-1, "Invalid CC", "Invalid CC"},
    {256, "Invalid CC", "Invalid CC"},
};

TEST(MIDICCNames, LongAndShortNames)
{
    for (const NameCase& c : kNames)
    {
        EXPECT_STREQ(GetMIDICCName(c.controller), c.name) << c.controller;
        EXPECT_STREQ(GetMIDICCShortName(c.controller), c.shortName) << c.controller;
    }
}

TEST(MIDICCNames, HashMarksExactlyTheControllersTheMenuLacks)
{
    for (int cc = 0; cc < 128; ++cc)
    {
        const bool offered =
            std::find(MIDICCMenuList.begin(), MIDICCMenuList.end(), cc) != MIDICCMenuList.end();
        EXPECT_EQ(GetMIDICCName(cc)[0] == '#', !offered) << cc;
        EXPECT_EQ(GetMIDICCShortName(cc)[0] == '#', !offered) << cc;
    }
}

TEST(MIDICCNames, FourteenBitPairing)
{
    struct Case
    {
        int controller;
        int8_t offset;
        bool fourteenBit;
        int partner;
    };
    const Case cases[] = {
        {0, 32, true, 32},      {1, 32, true, 33},      {7, 32, true, 39},      {31, 32, true, 63},
        {32, -128, false, -1},  {63, -128, false, -1},  {64, 0, false, -1},     {69, 0, false, -1},
        {70, 32, true, 102},    {79, 32, true, 111},    {80, 0, false, -1},     {97, 0, false, -1},
        {98, -128, false, -1},  {99, -1, false, -1},    {100, -128, false, -1}, {101, -1, false, -1},
        {102, -128, false, -1}, {127, -128, false, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MIDICCLSBOffsets[c.controller], c.offset) << c.controller;
        EXPECT_EQ(IsMIDICC14Bit(c.controller), c.fourteenBit) << c.controller;
        EXPECT_EQ(GetMIDICCLSBPartner(c.controller), c.partner) << c.controller;
    }
    EXPECT_TRUE(IsMIDICC14Bit(128));
    for (int controller : {129, 131, 132, 255, -1})
        EXPECT_FALSE(IsMIDICC14Bit(controller)) << controller;
}
} // namespace
