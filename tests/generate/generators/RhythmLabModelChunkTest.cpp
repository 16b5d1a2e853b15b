#include "generate/generators/RhythmLab.h"
#include "generate/generators/RhythmLabModel.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"

#include "RhythmLabTestSupport.h"

#include <gtest/gtest.h>

namespace rhythm_lab_model_chunk_test
{

using namespace rhythm_lab_test;

namespace
{
// One stored hit: a "PhNo" chunk with start, start offset, length, level and expr set, articulations -1 and
// every other field 0, no curves.
Bytes Hit(int32_t start, int32_t offset, int32_t length, int32_t level, Bytes expr)
{
    return Concat({
        {0x6F, 0x4E, 0x68, 0x50}, // "PhNo"
        I32(1),                   // version
        I32(start),
        I32(offset),
        I32(length),
        I32(0),       // note_index
        I32(0),       // flags
        I32(level),   // level
        expr,         // expr
        I32(0),       // oct
        I32(0),       // steps
        I32(0),       // semi
        I32(0),       // note_fixed
        I32(0),       // note_rendered
        I32(0),       // controller_set
        I32(0),       // articulation_set
        I32(0),       // articulation_hash
        I32(-1),      // articulation
        I32(0),       // articulation2_hash
        I32(-1),      // articulation2
        {0x00, 0x00}, // no curves
    });
}

Bytes List(int32_t length, int32_t count, Bytes events)
{
    return Concat({{0x74, 0x73, 0x6C, 0x6E, 0x01}, I32(length), I32(count), events, {0x00, 0x00}});
}

const Bytes kOne = {0x00, 0x00, 0x80, 0x3F};     // 1.0f
const Bytes kHalf = {0x00, 0x00, 0x00, 0x3F};    // 0.5f
const Bytes kQuarter = {0x00, 0x00, 0x80, 0x3E}; // 0.25f

// Length 512, two notes, expectedness 0.75, a fixed random state; layer 2 added (maximum), layer 3
// subtracted (average); layer 1 holds two hits and comes from "1/4", layer 2 from its custom pattern of one
// hit over 256 ticks, layer 3 from "4 in 3/4".
const Bytes kGolden = Concat({
    {0x52, 0x70, 0x75, 0x53},                         // "SupR"
    {0x01},                                           // version
    I32(512),                                         // length
    I32(2),                                           // note count
    {0x00, 0x00, 0x40, 0x3F},                         // expectedness 0.75
    {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}, // random state 0x0102030405060708
    {0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}, // 0x1112131415161718
    {0x03},                                           // layer count
    {0x01, 0x00, 0x02, 0x01},                         // operator 2, level mode 2, operator 3, level mode 3
    List(512, 2, Concat({Hit(0, 0, 512, 120, kOne), Hit(256, 16, 512, 100, kHalf)})), // layer 1
    List(512, 0, {}),                                                                 // layer 2
    List(512, 0, {}),                                                                 // layer 3
    {0x31, 0x2F, 0x34, 0x00},                                                         // "1/4"
    {0x00},                                                                           // no preset
    {0x34, 0x20, 0x69, 0x6E, 0x20, 0x33, 0x2F, 0x34, 0x00},                           // "4 in 3/4"
    List(0, 0, {}),                                                                   // custom pattern 1
    List(256, 1, Hit(0, 0, 128, 90, kQuarter)),                                       // custom pattern 2
    List(0, 0, {}),                                                                   // custom pattern 3
});

// Where the event count of layer 1 lies: behind the header (5), the numbers (4 + 4 + 4 + 16), the layer
// count and the join bytes (5), and the list's tag, version and length (9).
constexpr size_t kLayer1CountAt = 5 + 28 + 5 + 9;
constexpr size_t kLayerCountAt = 5 + 28;

Bytes FlattenOf(const SuperRhythm& model)
{
    PBuffer out;
    model.Flatten(&out);
    return WrittenBytes(out);
}
} // namespace

TEST(RhythmLabModelChunk, GoldenReadsItsFields)
{
    SuperRhythm model;
    PBuffer in = PBuffer::Borrow(kGolden.data(), static_cast<int32_t>(kGolden.size()));
    ASSERT_EQ(model.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(kGolden.size()));

    EXPECT_EQ(model.length, 512);
    EXPECT_EQ(model.note_count, 2);
    EXPECT_EQ(model.expectedness, 0.75f);
    EXPECT_EQ(model.random_state, (RandomState{0x0102030405060708ull, 0x1112131415161718ull}));
    EXPECT_EQ(model.operators[0], 1);
    EXPECT_EQ(model.level_modes[0], 0);
    EXPECT_EQ(model.operators[1], 2);
    EXPECT_EQ(model.level_modes[1], 1);

    // Layers come back as stored, not re-made from their presets.
    const PhraseNoteList& layer1 = model.layers[0];
    EXPECT_EQ(layer1.length, 512);
    ASSERT_EQ(layer1.CountEvents(), 2);
    EXPECT_EQ(layer1.EventAt(1).start, 256);
    EXPECT_EQ(layer1.EventAt(1).start_offset, 16);
    EXPECT_EQ(layer1.EventAt(1).length, 512);
    EXPECT_EQ(layer1.EventAt(1).level, 100);
    EXPECT_EQ(layer1.EventAt(1).expr, 0.5f);
    EXPECT_EQ(model.layers[1].CountEvents(), 0);
    EXPECT_EQ(model.layers[2].length, 512);

    ASSERT_NE(model.presets[0], nullptr);
    EXPECT_EQ(model.presets[0]->name, "1/4");
    EXPECT_EQ(model.presets[1], nullptr);
    ASSERT_NE(model.presets[2], nullptr);
    EXPECT_EQ(model.presets[2]->name, "4 in 3/4");

    const PhraseNoteList& custom2 = model.custom_patterns[1];
    EXPECT_EQ(custom2.length, 256);
    ASSERT_EQ(custom2.CountEvents(), 1);
    EXPECT_EQ(custom2.EventAt(0).length, 128);
    EXPECT_EQ(custom2.EventAt(0).level, 90);
    EXPECT_EQ(custom2.EventAt(0).expr, 0.25f);
}

TEST(RhythmLabModelChunk, GoldenWritesBackByteForByte)
{
    SuperRhythm model;
    PBuffer in = PBuffer::Borrow(kGolden.data(), static_cast<int32_t>(kGolden.size()));
    ASSERT_EQ(model.Unflatten(&in), 0);
    EXPECT_EQ(FlattenOf(model), kGolden);
}

TEST(RhythmLabModelChunk, FittedModelRoundTrips)
{
    SuperRhythm model;
    model.SetLength(1536);
    model.note_count = 5;
    model.expectedness = 0.3f;
    model.operators = {4, 3};
    model.level_modes = {2, 1};
    model.random_state = {42, 43};
    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    pattern.length = 384;
    pattern.AddEvent(PhraseNoteEvent(96, 64, 60, 70));
    model.SetCustomPattern(1, pattern, 0);

    const Bytes first = FlattenOf(model);
    SuperRhythm read;
    PBuffer in = PBuffer::Borrow(first.data(), static_cast<int32_t>(first.size()));
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_EQ(FlattenOf(read), first);
    EXPECT_EQ(read.presets[1], nullptr);
    EXPECT_EQ(read.presets[2], model.presets[2]);
}

TEST(RhythmLabModelChunk, UnknownPresetNameSelectsTheFirstEntry)
{
    Bytes bytes = kGolden;
    const Bytes name = {0x31, 0x2F, 0x34, 0x00}; // "1/4" becomes "1/5"
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    at[2] = '5';
    SuperRhythm model;
    model.presets[0] = nullptr;
    PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(model.Unflatten(&in), 0);
    ASSERT_NE(model.presets[0], nullptr);
    EXPECT_EQ(model.presets[0]->name, "1/4");
}

// Damaged data is refused and leaves the model as it was.
TEST(RhythmLabModelChunk, RefusedChunksLeaveTheModelUnchanged)
{
    struct Case
    {
        const char* label;
        size_t at;
        Bytes replacement;
    };
    const Case cases[] = {
        {"other tag", 0, {0x52, 0x70, 0x75, 0x54}},
        {"version 2", 4, {0x02}},
        {"version 0", 4, {0x00}},
        {"four layers", kLayerCountAt, {0x04}},
        {"255 layers", kLayerCountAt, {0xFF}},
        {"count 0x7FFFFFFF", kLayer1CountAt, I32(0x7FFFFFFF)},
        {"count above the cap", kLayer1CountAt, I32(PhraseNoteList::kMaxStoredEvents + 1)},
        {"layer 1 not a list", kLayer1CountAt - 9, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        Bytes bytes = kGolden;
        std::copy(c.replacement.begin(), c.replacement.end(), bytes.begin() + static_cast<ptrdiff_t>(c.at));
        SuperRhythm model;
        model.SetLength(1024);
        const Bytes before = FlattenOf(model);
        const ExactCopy data(bytes, bytes.size());
        PBuffer in = data.View();
        EXPECT_EQ(model.Unflatten(&in), -1) << c.label;
        EXPECT_EQ(FlattenOf(model), before) << c.label;
    }
}

// Every prefix reads without a read past its end: up to the last list's header it is refused, from there on
// the missing tail reads as zeros.
TEST(RhythmLabModelChunk, TruncatedDataIsRefusedWithoutOverRead)
{
    constexpr size_t kLastListHeader = 5; // tag and version of the empty last custom pattern
    const size_t lastListAt = kGolden.size() - 15;
    for (size_t size = 0; size < kGolden.size(); ++size)
    {
        const ExactCopy data(kGolden, size);
        PBuffer in = data.View();
        SuperRhythm model;
        model.SetLength(1024);
        const Bytes before = FlattenOf(model);
        const int32_t result = model.Unflatten(&in);
        if (size < lastListAt + kLastListHeader)
        {
            EXPECT_EQ(result, -1) << "prefix " << size;
            EXPECT_EQ(FlattenOf(model), before) << "prefix " << size;
        }
        else
        {
            EXPECT_EQ(result, 0) << "prefix " << size;
            EXPECT_EQ(model.length, 512) << "prefix " << size;
        }
        EXPECT_LE(in.Length(), static_cast<int32_t>(size));
    }
}

// The model travels at the end of its controller's "ctrl" chunk.
TEST(RhythmLabModelChunk, TravelsInsideItsController)
{
    PhraseController controller;
    SetupRhythmLab(&controller);
    auto* model = dynamic_cast<SuperRhythm*>(controller.accent_model.get());
    ASSERT_NE(model, nullptr);
    model->note_count = 3;
    model->random_state = {7, 8};
    model->SetLength(768);

    PBuffer out;
    controller.Flatten(&out);
    const Bytes stored = WrittenBytes(out);
    // The model's chunk closes the controller's.
    const Bytes modelBytes = FlattenOf(*model);
    ASSERT_GE(stored.size(), modelBytes.size());
    EXPECT_TRUE(std::equal(modelBytes.begin(), modelBytes.end(),
                           stored.end() - static_cast<ptrdiff_t>(modelBytes.size())));

    PhraseController read;
    SetupRhythmLab(&read);
    PBuffer in = PBuffer::Borrow(stored.data(), static_cast<int32_t>(stored.size()));
    ASSERT_EQ(read.Unflatten(&in), 0);
    auto* readModel = dynamic_cast<SuperRhythm*>(read.accent_model.get());
    ASSERT_NE(readModel, nullptr);
    EXPECT_EQ(FlattenOf(*readModel), modelBytes);

    // A copy of the controller owns a copy of the model.
    PhraseController copy(controller);
    ASSERT_NE(copy.accent_model.get(), controller.accent_model.get());
    EXPECT_EQ(FlattenOf(*dynamic_cast<SuperRhythm*>(copy.accent_model.get())), modelBytes);
}
} // namespace rhythm_lab_model_chunk_test
