#pragma once

// Stored controllers written byte by byte from the chunk layouts (tag, version, fields in order; integers and
// floats little-endian, texts zero-terminated), never by the code under test.

#include "ControllerTestSupport.h"

namespace controller_test
{
// An envelope chunk of controller 253 (density 18, channel 1, value 1.0, stored setting 100), no points.
inline const Bytes kEmptyEnvelope = {
    0x76, 0x72, 0x63, 0x4D, // "Mcrv"
    0x01, 0x00, 0x00, 0x00, // version 1
    0xFD, 0x12, 0x01, 0x00, // controller 253, density 18, channel 1, flags 0
    0x00, 0x00, 0x80, 0x3F, // value 1.0
    0x64, 0x00, 0x00, 0x00, // stored setting 100
    0x00, 0x00, 0x00, 0x00, // no points
    0x00, 0x00,             // end
};

// "amount": single value 42.5, int value 100, zero random state, default ranges, slider.
inline const Bytes kAmountParameter = Concat({
    {
        0x74, 0x63, 0x5F, 0x70,                         // "p_ct"
        0x03, 0x00, 0x00, 0x00,                         // version 3
        0x01, 0x00, 0x00, 0x00,                         // flags: single value
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // random state, first word
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // second word
        0x00, 0x00, 0x00, 0x00,                         // range_lo 0.0
        0x00, 0x00, 0x80, 0x3F,                         // range_hi 1.0
        0x00, 0x00, 0x00, 0x00,                         // range2_lo 0.0
        0x00, 0x00, 0x80, 0x3F,                         // range2_hi 1.0
        0x64, 0x00, 0x00, 0x00,                         // int_value 100
        0x00, 0x00, 0x2A, 0x42,                         // value 42.5
        0x00, 0x00, 0x00, 0x00,                         // value2
        0x00, 0x00, 0x00, 0x00,                         // value3
        0x00, 0x00, 0x00, 0x00,                         // kind 0
        0x00,                                           // no rhythm text
        0x00,                                           // no selection text
    },
    kEmptyEnvelope,
    {0x00, 0x00}, // end
});

// "mode": flags 3 (single value, envelope lane shown), value 2, value2 1, a random state, ranges 0 1 0.25
// 0.75, int value 48, menu, and an envelope with one point (tick 256, 0.5, tension 1, shape 0).
inline const Bytes kModeParameter = {
    0x74, 0x63, 0x5F, 0x70,                         // "p_ct"
    0x03, 0x00, 0x00, 0x00,                         // version 3
    0x03, 0x00, 0x00, 0x00,                         // flags
    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // random state 0x0102030405060708
    0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, // 0x1112131415161718
    0x00, 0x00, 0x00, 0x00,                         // range_lo 0.0
    0x00, 0x00, 0x80, 0x3F,                         // range_hi 1.0
    0x00, 0x00, 0x80, 0x3E,                         // range2_lo 0.25
    0x00, 0x00, 0x40, 0x3F,                         // range2_hi 0.75
    0x30, 0x00, 0x00, 0x00,                         // int_value 48
    0x00, 0x00, 0x00, 0x40,                         // value 2.0
    0x00, 0x00, 0x80, 0x3F,                         // value2 1.0
    0x00, 0x00, 0x00, 0x00,                         // value3 0.0
    0x03, 0x00, 0x00, 0x00,                         // kind 3
    0x00,                                           // no rhythm text
    0x00,                                           // no selection text
    0x76, 0x72, 0x63, 0x4D,                         // "Mcrv"
    0x01, 0x00, 0x00, 0x00,                         // version 1
    0xFD, 0x12, 0x01, 0x00,                         // controller 253, density 18, channel 1, flags 0
    0x00, 0x00, 0x80, 0x3F,                         // value 1.0
    0x64, 0x00, 0x00, 0x00,                         // stored setting 100
    0x01, 0x00, 0x00, 0x00,                         // one point
    0x00, 0x01, 0x00, 0x00,                         // tick 256
    0x00, 0x00, 0x00, 0x3F,                         // value 0.5
    0x00, 0x00, 0x80, 0x3F,                         // tension 1.0
    0x00,                                           // shape 0
    0x00, 0x00,                                     // curve end
    0x00, 0x00,                                     // end
};

// "pattern": a rhythm drop field holding "x.x.".
inline const Bytes kPatternParameter = Concat({
    {
        0x74, 0x63, 0x5F, 0x70,                         // "p_ct"
        0x03, 0x00, 0x00, 0x00,                         // version 3
        0x01, 0x00, 0x00, 0x00,                         // flags: single value
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // random state 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // ranges 0.0 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // second ranges 0.0 1.0
        0x64, 0x00, 0x00, 0x00,                         // int_value 100
        0x00, 0x00, 0x00, 0x00,                         // value 0
        0x00, 0x00, 0x00, 0x00,                         // value2
        0x00, 0x00, 0x00, 0x00,                         // value3
        0x13, 0x00, 0x00, 0x00,                         // kind 19
        0x01, 'x',  '.',  'x',  '.',  0x00,             // rhythm text
        0x00,                                           // no selection text
    },
    kEmptyEnvelope,
    {0x00, 0x00},
});

// The fields of a version 3 controller chunk up to its parameter count, for a controller named name:
// stored flags 0xC00, rhythm length 1024, fixed length 512, stretch on, repeat variations 0x01020304, repeat
// amount 33, random state 0xA1A2A3A4A5A6A7A8 / 0xB1B2B3B4B5B6B7B8, no note list.
inline Bytes ControllerHead(std::string_view name, uint8_t version = 3, uint32_t tag = 0x6374726C)
{
    return Concat({
        {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)}, // "ctrl" reads "lrtc"
        {version},
        Text(name),
        {0x00, 0x0C, 0x00, 0x00},                         // flags 0xC00
        {0x00, 0x04, 0x00, 0x00},                         // rhythm length 1024
        {0x00, 0x02, 0x00, 0x00},                         // fixed rhythm length 512
        {0x01},                                           // stretch
        {0x04, 0x03, 0x02, 0x01},                         // repeat variations
        {0x21, 0x00, 0x00, 0x00},                         // repeat amount 33
        {0xA8, 0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1}, // random state, first word
        {0xB8, 0xB7, 0xB6, 0xB5, 0xB4, 0xB3, 0xB2, 0xB1}, // second word
        {0x00},                                           // no note list
        {0x00},                                           // reserved
    });
}

// No block, no percussion rows, no phrase, no melody settings, no companions.
inline const Bytes kControllerTail = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// "Test Variation" with its three parameters in template order.
inline const Bytes kTestVariation = Concat({
    ControllerHead("Test Variation"),
    {0x03, 0x00, 0x00, 0x00}, // three parameters
    Text("amount"),
    kAmountParameter,
    Text("mode"),
    kModeParameter,
    Text("pattern"),
    kPatternParameter,
    kControllerTail,
});
} // namespace controller_test
