#pragma once

// Stored phrase definitions written byte by byte from the chunk layouts (tag, version, fields in order;
// integers and floats little-endian, texts zero-terminated), never by the code under test.

#include "../controller/ControllerGoldenChunks.h"
#include "model/controller/ControllerTemplates.h"
#include "model/phrase/PhraseDef.h"

#include <string>
#include <vector>

namespace phrase_def_test
{
using controller_test::Bytes;
using controller_test::Concat;
using controller_test::Text;
using controller_test::View;

inline Bytes Int32(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

inline Bytes FlattenOf(const PhraseDef& def)
{
    PBuffer out;
    def.Flatten(&out);
    return WrittenBytes(out);
}

// Reads bytes into def; *consumed gets how far the cursor went.
inline int32_t ReadInto(PhraseDef& def, const Bytes& bytes, int32_t* consumed = nullptr)
{
    PBuffer in = View(bytes);
    const int32_t result = def.Unflatten(&in);
    if (consumed != nullptr) *consumed = in.Length();
    return result;
}

inline const Bytes kPDefHeaderV2 = {0x66, 0x65, 0x44, 0x50, 0x02}; // "PDef" reads "feDP", version 2
inline const Bytes kPDefHeaderV1 = {0x66, 0x65, 0x44, 0x50, 0x01};

// An absolute middle C (flags 0x4010) at start, 256 ticks long, strong accent, no articulations or curves.
// clang-format off
inline Bytes MiddleC(int32_t start)
{
    return Concat({
        {0x6F, 0x4E, 0x68, 0x50}, // "PhNo" reads "oNhP"
        Int32(1),                 // version
        Int32(start),             // start
        Int32(0),                 // start_offset
        Int32(256),               // length
        Int32(60),                // note_index
        Int32(0x4010),            // flags
        Int32(-1),                // level
        {0x00, 0x00, 0x80, 0x3F}, // expr 1.0
        Int32(0), Int32(0), Int32(0), // oct, steps, semi
        Int32(60), Int32(60),     // note_fixed, note_rendered
        Int32(0), Int32(0),       // controller_set, articulation_set
        Int32(0), Int32(-1),      // articulation_hash, articulation
        Int32(0), Int32(-1),      // articulation2_hash, articulation2
        {0x00, 0x00},             // no curves
    });
}
// clang-format on

// A note list of the given length holding the events.
inline Bytes StoredNotes(int32_t length, const std::vector<Bytes>& events)
{
    Bytes bytes =
        Concat({{0x74, 0x73, 0x6C, 0x6E, 0x01}, Int32(length), Int32(static_cast<int32_t>(events.size()))});
    for (const Bytes& event : events)
        bytes.insert(bytes.end(), event.begin(), event.end());
    bytes.push_back(0x00);
    bytes.push_back(0x00);
    return bytes;
}

// A groove chunk of version 0 whose 243 bytes of fields are all zero.
inline Bytes ZeroGroove()
{
    Bytes bytes = {0x79, 0x68, 0x72, 0x21, 0x00, 0x00, 0x00, 0x00}; // "!rhy" reads "yhr!", version 0
    bytes.resize(251, 0x00);
    return bytes;
}

// A curve list holding one volume curve (controller 7, density 5, channel 3, shown) with points at 0 (0.25)
// and 512 (0.75).
// clang-format off
inline const Bytes kVolumeCurves = Concat({
    {0x73, 0x43, 0x43, 0x4D}, // "MCCs" reads "sCCM"
    Int32(1),                 // version
    Int32(1),                 // one curve
    {0x76, 0x72, 0x63, 0x4D}, // "Mcrv" reads "vrcM"
    Int32(1),                 // version
    {0x07, 0x05, 0x03, 0x02}, // controller 7, density 5, channel 3, flags: shown
    {0x00, 0x00, 0x80, 0x3F}, // value 1.0
    Int32(100),               // stored setting
    Int32(2),                 // two points
    Int32(0), {0x00, 0x00, 0x80, 0x3E}, {0x00, 0x00, 0x80, 0x3F}, {0x00}, // tick 0, 0.25, tension 1, shape 0
    Int32(512), {0x00, 0x00, 0x40, 0x3F}, {0x00, 0x00, 0x80, 0x3F}, {0x00}, // tick 512, 0.75
    {0x00, 0x00},             // curve end
});
// clang-format on

// A plain phrase "Bass line" / "Factory", 1024 ticks, flag 0x2, two notes, comment "hand made" and the
// volume curve.
inline const Bytes kPlainGolden = Concat({
    kPDefHeaderV2,
    Text("Bass line"),
    Text("Factory"),
    Int32(1024),
    Int32(0x2),
    StoredNotes(1024, {MiddleC(0), MiddleC(512)}),
    {0x03, 0x00}, // comment and curves follow
    Text("hand made"),
    kVolumeCurves,
});

// A controller stored with the three parameters of controller_test::MakeTestVariation.
inline Bytes StoredController(std::string_view name)
{
    using namespace controller_test;
    return Concat({
        ControllerHead(name),
        Int32(3),
        Text("amount"),
        kAmountParameter,
        Text("mode"),
        kModeParameter,
        Text("pattern"),
        kPatternParameter,
        kControllerTail,
    });
}

// A generated phrase of "Test Generator" (flags 0x140: notes and rhythm generated) with a rhythm generator
// "Simple Divisions", one generated note, the all-zero groove and only a comment.
inline Bytes GeneratedBody(int32_t version)
{
    return Concat({
        version == 1 ? kPDefHeaderV1 : kPDefHeaderV2,
        Text("Test Generator"),
        Text("Generators"),
        Int32(2048),
        Int32(0x140),
        StoredController("Test Generator"),
        {0x01}, // a rhythm generator follows
        StoredController("Simple Divisions"),
    });
}

inline Bytes GeneratedTail()
{
    return Concat({
        {0x03, 0x00}, // notes and groove follow
        StoredNotes(2048, {MiddleC(256)}),
        ZeroGroove(),
        {0x01, 0x00}, // only the comment
        Text(""),
    });
}

inline const Bytes kGeneratedGolden = Concat({GeneratedBody(2), GeneratedTail()});

// The generators the phrase library would register, for as long as the scope lives.
class TemplateScope
{
public:
    TemplateScope()
    {
        for (const char* name : {"Test Generator", "Motive Generator", "Line"})
            controller_templates::Register(TemplateKind::Generator, name,
                                           [name] { return controller_test::MakeTestVariation(name); });
        for (const char* name : {"Simple Divisions", "Manual Editing", "Retro Rhythm"})
            controller_templates::Register(TemplateKind::RhythmGenerator, name,
                                           [name] { return controller_test::MakeTestVariation(name); });
    }
    ~TemplateScope()
    {
        for (const char* name : {"Test Generator", "Motive Generator", "Line"})
            controller_templates::Unregister(TemplateKind::Generator, name);
        for (const char* name : {"Simple Divisions", "Manual Editing", "Retro Rhythm"})
            controller_templates::Unregister(TemplateKind::RhythmGenerator, name);
    }
    TemplateScope(const TemplateScope&) = delete;
    TemplateScope& operator=(const TemplateScope&) = delete;
};
} // namespace phrase_def_test
