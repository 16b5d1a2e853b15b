#include "ControllerGoldenChunks.h"

#include "model/controller/PhraseParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace phrase_parameter_test
{

using namespace controller_test;

namespace
{
PhraseParameter MenuTemplate()
{
    PhraseParameter mode;
    mode.key = "mode";
    mode.label = "Mode|Up|Down|-|Random";
    mode.kind = parameter_kind::kMenu;
    mode.max = 3.0f;
    mode.envelope_flags = PhraseParameter::kOffersEnvelope;
    return mode;
}
} // namespace

TEST(PhraseParameter, DefaultDescriptor)
{
    PhraseParameter parameter;
    EXPECT_EQ(parameter.kind, 0);
    EXPECT_EQ(parameter.min, 0.0f);
    EXPECT_EQ(parameter.max, 1.0f);
    EXPECT_EQ(parameter.range_hi, 1.0f);
    EXPECT_EQ(parameter.range2_hi, 1.0f);
    EXPECT_EQ(parameter.int_value, 100);
    EXPECT_EQ(parameter.random_state, RandomState{});
    EXPECT_EQ(parameter.curve.Controller(), 253);
    EXPECT_EQ(parameter.curve.Density(), 18);
    EXPECT_EQ(parameter.curve.Channel(), 1);
    EXPECT_TRUE(parameter.curve.IsEmpty());
}

TEST(PhraseParameter, GoldenChunkReadsAndWritesBack)
{
    PhraseParameter mode = MenuTemplate();
    PBuffer in = View(kModeParameter);
    ASSERT_EQ(mode.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(kModeParameter.size()));
    EXPECT_EQ(mode.flags, 3u);
    EXPECT_EQ(mode.random_state, (RandomState{0x0102030405060708ull, 0x1112131415161718ull}));
    EXPECT_EQ(mode.range_lo, 0.0f);
    EXPECT_EQ(mode.range_hi, 1.0f);
    EXPECT_EQ(mode.range2_lo, 0.25f);
    EXPECT_EQ(mode.range2_hi, 0.75f);
    EXPECT_EQ(mode.int_value, 48);
    EXPECT_EQ(mode.value, 2.0f);
    EXPECT_EQ(mode.value2, 1.0f);
    EXPECT_EQ(mode.value3, 0.0f);
    ASSERT_EQ(mode.curve.CountPoints(), 1);
    EXPECT_EQ(mode.curve.PointAt(0).tick, 256);
    EXPECT_EQ(mode.curve.PointAt(0).value, 0.5f);
    // Template fields are not stored.
    EXPECT_EQ(mode.label, "Mode|Up|Down|-|Random");
    EXPECT_EQ(mode.max, 3.0f);

    PBuffer out;
    mode.Flatten(&out);
    EXPECT_EQ(WrittenBytes(out), kModeParameter);
}

TEST(PhraseParameter, StoredTextsFollowTheKind)
{
    PhraseParameter pattern;
    pattern.key = "pattern";
    pattern.kind = parameter_kind::kRhythmDrop;
    PBuffer in = View(kPatternParameter);
    ASSERT_EQ(pattern.Unflatten(&in), 0);
    EXPECT_EQ(pattern.text_min, "x.x.");
    PBuffer out;
    pattern.Flatten(&out);
    EXPECT_EQ(WrittenBytes(out), kPatternParameter);

    PhraseParameter selection;
    selection.kind = parameter_kind::kNoteSelectionWide;
    selection.format = "#1,#3,#5";
    PBuffer written;
    selection.Flatten(&written);
    PhraseParameter back;
    back.format = "%.0f";
    PBuffer again = written.ReadingView();
    ASSERT_EQ(back.Unflatten(&again), 0);
    EXPECT_EQ(back.format, "#1,#3,#5");
}

TEST(PhraseParameter, EnvelopeBitNeedsTheTemplatesEnvelopeFlags)
{
    struct Case
    {
        const char* label;
        uint32_t stored;
        uint32_t envelopeFlags;
        uint32_t templateFlags;
        uint32_t expected;
    };
    constexpr Case kCases[] = {
        {"bit 1 without envelope flags is dropped", 3, 0, 0, 1},
        {"envelope flag bit 0 keeps it", 3, 1, 0, 3},
        {"envelope flag bit 1 keeps it", 3, 2, 0, 3},
        {"stored 0 clears both", 0, 3, 3, 0},
        {"higher template bits stay", 1, 0, 0x1000, 0x1001},
        {"higher stored bits are ignored", 0xFFFFFFF0u, 3, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        Bytes chunk = kAmountParameter;
        chunk[8] = uint8_t(c.stored);
        chunk[9] = uint8_t(c.stored >> 8);
        chunk[10] = uint8_t(c.stored >> 16);
        chunk[11] = uint8_t(c.stored >> 24);
        PhraseParameter parameter;
        parameter.envelope_flags = c.envelopeFlags;
        parameter.flags = c.templateFlags;
        PBuffer in = View(chunk);
        ASSERT_EQ(parameter.Unflatten(&in), 0);
        EXPECT_EQ(parameter.flags, c.expected);
    }
}

TEST(PhraseParameter, LastNoteOfOlderFilesIsConverted)
{
    Bytes chunk = kAmountParameter;
    // value 1.0, value3 0
    chunk[48] = 0x00, chunk[49] = 0x00, chunk[50] = 0x80, chunk[51] = 0x3F;
    PhraseParameter lastnote;
    lastnote.key = "lastnote";
    PBuffer in = View(chunk);
    ASSERT_EQ(lastnote.Unflatten(&in), 0);
    EXPECT_EQ(lastnote.value3, 2.0f);
    EXPECT_EQ(lastnote.value, 4.0f);

    PhraseParameter other;
    other.key = "amount";
    PBuffer again = View(chunk);
    ASSERT_EQ(other.Unflatten(&again), 0);
    EXPECT_EQ(other.value3, 0.0f);
    EXPECT_EQ(other.value, 1.0f);
}

TEST(PhraseParameter, OlderVersionsKeepBarePoints)
{
    // Version 2: stored kind and presence bytes, then a point count and {tick, value, unused} per point.
    const Bytes version2 = Concat({
        {0x74, 0x63, 0x5F, 0x70, 0x02, 0x00, 0x00, 0x00}, // "p_ct", version 2
        {0x00, 0x00, 0x00, 0x00},                         // flags 0: follows the envelope
        Bytes(16, 0x00),                                  // random state
        Bytes(16, 0x00),                                  // ranges
        {0x64, 0x00, 0x00, 0x00},                         // int_value
        Bytes(12, 0x00),                                  // values
        {0x13, 0x00, 0x00, 0x00},                         // stored kind 19
        {0x01, 'x', 0x00},                                // rhythm text
        {0x00},                                           // no selection text
        {0x02, 0x00, 0x00, 0x00},                         // two points
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE}, // tick 0, 0.0
        {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0xEE, 0xEE, 0xEE, 0xEE}, // tick 256, 1.0
        {0x00, 0x00},                                                             // end
    });
    PhraseParameter parameter;
    parameter.kind = parameter_kind::kRhythmDrop;
    parameter.curve.AddPoint(999, 0.3f);
    PBuffer in = View(version2);
    ASSERT_EQ(parameter.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(version2.size()));
    EXPECT_EQ(parameter.text_min, "x");
    ASSERT_EQ(parameter.curve.CountPoints(), 2);
    EXPECT_EQ(parameter.curve.PointAt(1).tick, 256);
    EXPECT_EQ(parameter.curve.PointAt(1).tension, 1.0f);
    EXPECT_FLOAT_EQ(parameter.ReadAt(128), 0.5f);

    // Version 1: no stored kind, no presence bytes; the template's kind says a rhythm text follows.
    const Bytes version1 = Concat({
        {0x74, 0x63, 0x5F, 0x70, 0x01, 0x00, 0x00, 0x00},
        {0x01, 0x00, 0x00, 0x00},
        Bytes(16, 0x00),
        Bytes(16, 0x00),
        {0x64, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x40, 0x40}, // value 3.0
        Bytes(8, 0x00),
        {'x', '-', 0x00},
        {0x00, 0x00, 0x00, 0x00}, // no points
        {0x00, 0x00},
    });
    PhraseParameter old;
    old.kind = parameter_kind::kRhythmDrop;
    PBuffer in1 = View(version1);
    ASSERT_EQ(old.Unflatten(&in1), 0);
    EXPECT_EQ(in1.Length(), static_cast<int32_t>(version1.size()));
    EXPECT_EQ(old.text_min, "x-");
    EXPECT_EQ(old.value, 3.0f);
}

TEST(PhraseParameter, RefusedChunks)
{
    struct Case
    {
        const char* label;
        Bytes bytes;
    };
    const Case kCases[] = {
        {"empty", {}},
        {"wrong tag", {0x6C, 0x72, 0x74, 0x63, 0x03, 0x00, 0x00, 0x00}},
        {"tag without version", {0x74, 0x63, 0x5F, 0x70}},
        {"version 0", {0x74, 0x63, 0x5F, 0x70, 0x00, 0x00, 0x00, 0x00}},
        {"version 4", {0x74, 0x63, 0x5F, 0x70, 0x04, 0x00, 0x00, 0x00}},
        {"legacy point count beyond the data",
         Concat(
             {{0x74, 0x63, 0x5F, 0x70, 0x02, 0x00, 0x00, 0x00}, Bytes(58, 0x00), {0xFF, 0xFF, 0xFF, 0x7F}})},
        {"negative legacy point count",
         Concat(
             {{0x74, 0x63, 0x5F, 0x70, 0x02, 0x00, 0x00, 0x00}, Bytes(58, 0x00), {0xFF, 0xFF, 0xFF, 0xFF}})},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        PhraseParameter parameter;
        PBuffer in = View(c.bytes);
        EXPECT_EQ(parameter.Unflatten(&in), -1);
        EXPECT_LE(in.Length(), static_cast<int32_t>(c.bytes.size()));
    }
}

TEST(PhraseParameter, CutShortChunksReadTheirTailAsZeros)
{
    for (size_t size = 8; size < kModeParameter.size(); ++size)
    {
        SCOPED_TRACE(size);
        const Bytes cut(kModeParameter.begin(), kModeParameter.begin() + static_cast<std::ptrdiff_t>(size));
        PhraseParameter mode = MenuTemplate();
        PBuffer in = View(cut);
        const int32_t result = mode.Unflatten(&in);
        EXPECT_TRUE(result == 0 || result == -1);
        EXPECT_LE(in.Length(), static_cast<int32_t>(size));
    }
}

TEST(PhraseParameter, ReadAtFollowsTheSingleValueFlag)
{
    PhraseParameter parameter;
    parameter.value = 0.9f;
    parameter.curve.AddPoint(0, 0.0f);
    parameter.curve.AddPoint(1024, 1.0f);
    EXPECT_FLOAT_EQ(parameter.ReadAt(256), 0.25f);
    EXPECT_FLOAT_EQ(parameter.ReadAt(768), 0.75f);
    parameter.flags = PhraseParameter::kSingleValue;
    EXPECT_EQ(parameter.ReadAt(256), 0.9f);
}

TEST(PhraseParameter, ConstrainKeepsValuesToTheKind)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* label;
        int32_t kind;
        float min;
        float max;
        float in;
        float expected;
        const char* choices = ""; // the parameter's label
    };
    const Case kCases[] = {
        {"slider inside", parameter_kind::kSlider, 0, 100, 42.5f, 42.5f},
        {"slider below", parameter_kind::kSlider, 0, 100, -3, 0},
        {"slider above", parameter_kind::kSlider, 0, 100, 250, 100},
        {"slider NaN", parameter_kind::kSlider, 10, 100, kNaN, 10},
        {"slider reversed range", parameter_kind::kSlider, 5, -5, 9, 5},
        {"highlight slider", parameter_kind::kHighlightSlider, -12, 12, -20, -12},
        {"labelled slider", parameter_kind::kLabelledSlider, 0, 1, 1.5f, 1},
        {"three-part slider", parameter_kind::kThreePartSlider, 0, 1, -1, 0},
        {"check box on", parameter_kind::kCheckBox, 0, 1, 0.3f, 1},
        {"check box off", parameter_kind::kCheckBox, 0, 1, 0, 0},
        {"check box NaN", parameter_kind::kCheckBox, 0, 1, kNaN, 0},
        {"menu whole index", parameter_kind::kMenu, 0, 3, 2.7f, 2},
        {"menu past the last item", parameter_kind::kMenu, 0, 3, 9, 3},
        {"menu negative", parameter_kind::kMenu, 0, 3, -1, 0},
        {"choice row", parameter_kind::kChoices, 0, 4, 4, 4},
        {"wide choice row", parameter_kind::kWideChoices, 0, 4, 5, 4},
        {"bit set", parameter_kind::kBitMenu, 0, 1, 5.5f, 5},
        {"bit set negative", parameter_kind::kToggles, 0, 1, -4, 0},
        {"menu past its items below max", parameter_kind::kMenu, 0, 5, 5, 4, "Length|1|2|3|4|5"},
        {"menu max below its items", parameter_kind::kMenu, 0, 2, 4, 2, "Mode|A|B|C|D|E"},
        {"menu on a separator", parameter_kind::kMenu, 0, 3, 2, 2, "Mode|Up|Down|-|Random"},
        {"choice row past its items", parameter_kind::kChoices, 0, 9, 7, 1, "Mapping|Direct|Shape"},
        {"arrangement past its label's items", parameter_kind::kArrangement, 0, 11, 9, 9, "Arrangement|A|AB"},
        {"arrangement past max", parameter_kind::kArrangement, 0, 11, 12, 11, "Arrangement|A|AB"},
        {"toggles drop bits of no item", parameter_kind::kToggles, 0, 31, 13 + 64, 5, "Options|A|B|C"},
        {"toggles keep their items' bits", parameter_kind::kWideToggles, 0, 31, 7, 7, "Options|A|B|C"},
        {"bit menu counts '#' items", parameter_kind::kBitMenu, 0, 1, 6, 6, "Scale|A|#B|C"},
        {"toggles beyond every bit set", parameter_kind::kToggles, 0, 31, 1e20f, 0, "Options|A|B|C"},
        {"note selector chord note", parameter_kind::kNoteSelector, 0, 255, 150, 150},
        {"note selector last chord note", parameter_kind::kNoteSelector, 0, 255, 159, 159},
        {"note selector note", parameter_kind::kNoteSelector, 0, 255, 60.7f, 60},
        {"note selector bass", parameter_kind::kNoteSelector, 0, 255, 128, 128},
        {"note selector last degree", parameter_kind::kNoteSelector, 0, 255, 141, 141},
        {"note selector none", parameter_kind::kNoteSelector, 0, 255, -1, -1},
        {"note selector between bass and degrees", parameter_kind::kNoteSelector, 0, 255, 129, -1},
        {"note selector between degrees and chord notes", parameter_kind::kNoteSelector, 0, 255, 145, -1},
        {"note selector past the chord notes", parameter_kind::kNoteSelector, 0, 255, 160, -1},
        {"note selector below none", parameter_kind::kNoteSelector, 0, 255, -2, -1},
        {"note selector NaN", parameter_kind::kNoteSelector, 0, 255, kNaN, -1},
        {"track menu untouched", parameter_kind::kTrackMenu, 0, 1, 1e9f, 1e9f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        PhraseParameter parameter;
        parameter.kind = c.kind;
        parameter.min = c.min;
        parameter.max = c.max;
        parameter.label = c.choices;
        EXPECT_EQ(parameter.Constrain(c.in), c.expected);
    }
}

TEST(PhraseParameter, ChoicesCountSeparatorsAndHashItems)
{
    PhraseParameter menu;
    menu.kind = parameter_kind::kMenu;
    menu.label = "Title|First|-|Second";
    EXPECT_EQ(menu.GetChoices().CountItems(), 3);
    menu.label = "Notes|Root|#Heading|Third|Fifth";
    EXPECT_EQ(menu.GetChoices().CountItems(), 4);
}
} // namespace phrase_parameter_test
