// A variation read from stored bytes (a preset file, a phrase's or a track's chain) brings each value to one
// its control can hold, whatever the bytes hold: a slider's into its range, a menu's or choice row's to one
// of its items, a check box's to 0 or 1, a toggle row's to its items' bits, a note selector's to one of its
// codes; values the control can hold read back unchanged, so such a file writes back byte for byte.
#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/VariationDB.h"
#include "generate/variations/VariationPreset.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace variation_range_on_read_test
{
namespace
{
using Limits = std::numeric_limits<float>;
using Bytes = std::vector<uint8_t>;

// Slider kinds hold a free value between min and max, so their tests compare against the range
// itself. The check takes a whole parameter, not a bare kind, so that std::find_if can use it
// directly on a parameter list, as the track chain test does.
bool IsSlider(const PhraseParameter& parameter)
{
    return parameter.kind == parameter_kind::kSlider || parameter.kind == parameter_kind::kHighlightSlider ||
           parameter.kind == parameter_kind::kLabelledSlider ||
           parameter.kind == parameter_kind::kThreePartSlider;
}

// For these kinds the value is an item number counted from 0, up to what LastItem returns.
// Fractions are cut off on reading, so 0.75 reads as item 0.
bool IsIndexKind(int32_t kind)
{
    return kind == parameter_kind::kMenu || kind == parameter_kind::kChoices ||
           kind == parameter_kind::kWideChoices || kind == parameter_kind::kPhraseCount ||
           kind == parameter_kind::kArrangement;
}

// Here the value is a sum of item bits: items 0 and 2 switched on give 1 + 4 = 5. A stored value
// is therefore masked and not clamped, because the nearest number in range could switch on quite
// different items.
bool IsBitSetKind(int32_t kind)
{
    return kind == parameter_kind::kBitMenu || kind == parameter_kind::kToggles ||
           kind == parameter_kind::kWideToggles;
}

// The kinds whose value picks from a list, as the tables below group them.
enum class ListKind
{
    // Sliders land here too, along with kinds that none of the list tables cover. Callers skip the
    // parameter or ask IsSlider separately.
    kNone,
    kCheckBox,
    kIndex,
    kBitSet,
    kNoteSelector
};

// Picks the group of table rows that applies to a parameter. A kind added to parameter_kind comes
// out as kNone until it is named in one of the helpers above, and the list tests then pass over it
// without failing.
ListKind ListKindOf(const PhraseParameter& parameter)
{
    if (parameter.kind == parameter_kind::kCheckBox) return ListKind::kCheckBox;
    if (IsIndexKind(parameter.kind)) return ListKind::kIndex;
    if (IsBitSetKind(parameter.kind)) return ListKind::kBitSet;
    if (parameter.kind == parameter_kind::kNoteSelector) return ListKind::kNoteSelector;
    return ListKind::kNone;
}

// The last item a menu or choice row offers.
float LastItem(const PhraseParameter& parameter)
{
    // Two limits apply and the smaller wins: the declared max, cut to a whole number, and the
    // number of items less one. With a max of 5 and six items both give 5; with a max of 5 and
    // five items the result is 4.
    return std::min(std::trunc(parameter.max), static_cast<float>(parameter.GetChoices().CountItems() - 1));
}

// Every item's bit of a toggle row or bit menu.
float AllBits(const PhraseParameter& parameter)
{
    // Five items give (1 << 5) - 1 = 31. The item count has to stay below 32 for the shift, and at
    // 24 or less for a float to hold the sum exactly.
    return static_cast<float>((1u << parameter.GetChoices().CountItems()) - 1u);
}

// Copies the bytes out, so the result outlives the buffer and two results compare with ==. The two
// pointers select the vector's range constructor, as pointers cannot form a list of bytes.
Bytes BytesOf(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

// Writes a preset that holds just this one variation, which is why Read expects exactly one back.
Bytes PresetOf(const PhraseController& variation)
{
    PBuffer out;
    // The writer wants a list of pointers to non-const controllers, hence the cast. The tests go
    // on using the variation after this call, so they rely on writing to leave it as it was.
    WriteVariationPreset(&out, std::vector<PhraseController*>{const_cast<PhraseController*>(&variation)});
    return BytesOf(out);
}

// Puts the variation into an otherwise default phrase instance and flattens the whole instance.
// What surrounds the variation is set up the same way on each call, so comparing two results
// compares the variations.
Bytes InstanceOf(const PhraseController& variation)
{
    PhraseInstance instance;
    instance.AddVariation(variation, 0);
    PBuffer out;
    instance.Flatten(&out);
    return BytesOf(out);
}

// The variation as each reader gives it back: a preset over the library, and a phrase's chain.
struct ReadBack
{
    // Stays null when the reader did not give back exactly one variation, and so does the chain
    // pointer below. Tests assert both non-null before they look inside.
    std::unique_ptr<PhraseController> preset;
    std::unique_ptr<PhraseController> chain;
};

// Sends a variation through both stored forms, so that a test states one expectation and checks it
// against both readers. GoogleTest creates a new fixture object for each test, so nothing read in
// one test reaches the next through the members.
class VariationRangeOnRead : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. Registration has to come first: a variation
    // whose name is not registered is kept as raw data, as the last test shows, and its values
    // would not be brought into range.
    static void SetUpTestSuite() { RegisterPhraseBuiltIns(); }

    // Failures are recorded with EXPECT because the ASSERT macros return without a value and so
    // cannot be used in a function that returns something. A failed read thus carries on to the
    // end and shows up as a null pointer for the caller to assert on.
    ReadBack Read(const PhraseController& variation)
    {
        ReadBack back;
        const Bytes preset = PresetOf(variation);
        // The buffer is built from the vector's own pointer and length. The vector is a named
        // local so that its storage lasts until reading is done; passing the result of PresetOf
        // directly would leave the pointer dangling.
        PBuffer presetIn = PBuffer::Borrow(preset.data(), static_cast<int32_t>(preset.size()));
        std::vector<std::unique_ptr<PhraseController>> loaded;
        EXPECT_EQ(ReadVariationPreset(&presetIn, fLibrary, &loaded), 0) << variation.name.String();
        // Any other count leaves the pointer null, so a preset that reads back as none or as two
        // variations fails in the caller.
        if (loaded.size() == 1) back.preset = std::move(loaded[0]);

        const Bytes chain = InstanceOf(variation);
        PBuffer chainIn = PBuffer::Borrow(chain.data(), static_cast<int32_t>(chain.size()));
        // This instance goes away on return, so the variation it read is copied into the result
        // and not merely pointed to.
        PhraseInstance instance;
        EXPECT_EQ(instance.Unflatten(&chainIn), 0) << variation.name.String();
        if (instance.GetVariationCount() == 1)
            back.chain = std::make_unique<PhraseController>(*instance.variations[0]);
        return back;
    }

    // Handed to the preset reader. All reads within one test share it, however many variations
    // that test goes through.
    VariationDB fLibrary;
};

// Tries each case below on each slider of the built-in variations, both as the plain value and as
// an envelope point. NaN needs a rule of its own, since comparisons with it are false and a plain
// clamp may let it through; it has to land at the low end.
TEST_F(VariationRangeOnRead, HostileSliderValuesReadAsTheNearestValueInRange)
{
    // value as stored, and where it lands: at the low end, at the high end, or kept.
    enum Lands
    {
        kLow,
        kHigh,
        // The expected result is the stored value itself, compared exactly, so the ends of the
        // range must come back without rounding.
        kKept
    };
    struct Case
    {
        const char* what;
        // A function and not a number, because the value depends on the range of the slider under
        // test. The lambdas capture nothing and so convert to plain function pointers.
        float (*stored)(const PhraseParameter&);
        Lands lands;
    };
    // For a slider from -36 to 36, "just above" stores 37 and must read as 36, while "just below"
    // stores -37 and must read as -36. Taking the smaller and the larger of min and max keeps the
    // cases right for a slider whose ends are declared the other way round.
    const Case cases[] = {
        {"NaN", [](const PhraseParameter&) { return Limits::quiet_NaN(); }, kLow},
        {"+inf", [](const PhraseParameter&) { return Limits::infinity(); }, kHigh},
        {"-inf", [](const PhraseParameter&) { return -Limits::infinity(); }, kLow},
        {"float max", [](const PhraseParameter&) { return Limits::max(); }, kHigh},
        {"float lowest", [](const PhraseParameter&) { return Limits::lowest(); }, kLow},
        {"just above", [](const PhraseParameter& p) { return std::max(p.min, p.max) + 1.0f; }, kHigh},
        {"just below", [](const PhraseParameter& p) { return std::min(p.min, p.max) - 1.0f; }, kLow},
        {"the top", [](const PhraseParameter& p) { return std::max(p.min, p.max); }, kKept},
        {"the bottom", [](const PhraseParameter& p) { return std::min(p.min, p.max); }, kKept},
    };
    // Guards against a run that tests nothing: with no specs or no sliders the loops would finish
    // without a single check.
    int checked = 0;
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        for (size_t index = 0; index < spec.parameters.size(); ++index)
        {
            // Built anew for each parameter, so that a bad value left in one slider cannot disturb
            // the check of the next.
            std::unique_ptr<PhraseController> variation = BuildVariation(spec);
            ASSERT_NE(variation, nullptr) << spec.name;
            PhraseParameter& parameter = variation->parameters[index];
            if (!IsSlider(parameter)) continue;
            for (const Case& c : cases)
            {
                const std::string what = std::string(spec.name) + " " + parameter.key.String() + " " + c.what;
                // Has to be set before the expected value is worked out, since the kept cases take
                // it from the parameter.
                parameter.value = c.stored(parameter);
                const float lo = std::min(parameter.min, parameter.max);
                const float hi = std::max(parameter.min, parameter.max);
                const float expected = c.lands == kLow ? lo : c.lands == kHigh ? hi : parameter.value;
                // The envelope holds the same value, then one in the middle that stays.
                const float middle = lo + (hi - lo) / 2;
                // The same parameter serves all the cases, so the points of the case before must
                // go or the count of two would not hold.
                parameter.curve.RemoveAllPoints();
                parameter.curve.AddPoint(0, parameter.value);
                // For a range of 0 to 100 this point is 50. It shows that points are bounded one
                // by one: a bad first point must not shift or drop its neighbour.
                parameter.curve.AddPoint(4096, middle);
                ReadBack back = Read(*variation);
                ASSERT_NE(back.preset, nullptr) << what;
                ASSERT_NE(back.chain, nullptr) << what;
                for (const PhraseController* read : {back.preset.get(), back.chain.get()})
                {
                    const PhraseParameter& got = read->parameters[index];
                    const char* from = read == back.preset.get() ? " (preset)" : " (phrase chain)";
                    // Exact comparison works for the NaN case as well, because the expected value
                    // there is the low end. Had NaN been expected, the check would fail even on a
                    // match, since NaN is unequal to itself.
                    EXPECT_EQ(got.value, expected) << what << from;
                    ASSERT_EQ(got.curve.CountPoints(), 2) << what << from;
                    EXPECT_EQ(got.curve.PointAt(0).value, expected) << what << from;
                    EXPECT_EQ(got.curve.PointAt(1).value, middle) << what << from;
                }
                ++checked;
            }
        }
    EXPECT_GT(checked, 0);
}

// Unlike sliders, list controls do not simply take the nearest value: what a bad number turns into
// depends on the group, so each row of the table names its group, the stored value and the result.
TEST_F(VariationRangeOnRead, HostileListValuesReadAsAValueTheirControlHolds)
{
    using Value = float (*)(const PhraseParameter&);
    struct Case
    {
        ListKind kind;
        const char* what;
        Value stored;
        // Worked out after the bad value is already in the parameter. That does no harm, since
        // these functions return a constant or go by the parameter's max and choices, not by its
        // value.
        Value expected;
    };
    // The named lambdas serve both as stored values and as expected results.
    const auto nan = [](const PhraseParameter&) { return Limits::quiet_NaN(); };
    const auto inf = [](const PhraseParameter&) { return Limits::infinity(); };
    const auto minusInf = [](const PhraseParameter&) { return -Limits::infinity(); };
    const auto most = [](const PhraseParameter&) { return Limits::max(); };
    const auto lowest = [](const PhraseParameter&) { return Limits::lowest(); };
    const auto zero = [](const PhraseParameter&) { return 0.0f; };
    const auto one = [](const PhraseParameter&) { return 1.0f; };
    // For a note selector -1 is a proper code, the one for no note. For a menu or a bit set it is
    // out of range.
    const auto none = [](const PhraseParameter&) { return -1.0f; };
    // Check boxes turn non-zero values into 1, even minus infinity, but NaN into 0. Menus cut
    // fractions and clamp. Bit sets drop bits past the items: with five items, 31 + 2 = 33 is bit
    // 5 plus bit 0, which leaves 1. Numbers a bit set cannot take, such as minus one or infinity,
    // leave no items on. Note selectors fall back to -1 and not to a neighbour, so 129 becomes -1,
    // while 64.5 loses only its fraction.
    const Case cases[] = {
        {ListKind::kCheckBox, "NaN", nan, zero},
        {ListKind::kCheckBox, "+inf", inf, one},
        {ListKind::kCheckBox, "-inf", minusInf, one},
        {ListKind::kCheckBox, "half", [](const PhraseParameter&) { return 0.5f; }, one},
        {ListKind::kCheckBox, "two", [](const PhraseParameter&) { return 2.0f; }, one},
        {ListKind::kCheckBox, "minus one", none, one},
        {ListKind::kCheckBox, "off", zero, zero},
        {ListKind::kCheckBox, "on", one, one},

        {ListKind::kIndex, "NaN", nan, zero},
        {ListKind::kIndex, "+inf", inf, LastItem},
        {ListKind::kIndex, "-inf", minusInf, zero},
        {ListKind::kIndex, "float max", most, LastItem},
        {ListKind::kIndex, "float lowest", lowest, zero},
        {ListKind::kIndex, "one past the last item", [](const PhraseParameter& p) { return LastItem(p) + 1; },
         LastItem},
        {ListKind::kIndex, "past max", [](const PhraseParameter& p) { return p.max + 1; }, LastItem},
        {ListKind::kIndex, "minus one", none, zero},
        {ListKind::kIndex, "a fraction of the first item", [](const PhraseParameter&) { return 0.75f; },
         zero},
        {ListKind::kIndex, "the last item", LastItem, LastItem},

        {ListKind::kBitSet, "NaN", nan, zero},
        {ListKind::kBitSet, "+inf", inf, zero},
        {ListKind::kBitSet, "-inf", minusInf, zero},
        {ListKind::kBitSet, "float max", most, zero},
        {ListKind::kBitSet, "minus one", none, zero},
        {ListKind::kBitSet, "the first item and a bit past the items",
         [](const PhraseParameter& p) { return AllBits(p) + 2; }, one},
        {ListKind::kBitSet, "bit 30", [](const PhraseParameter&) { return 1073741824.0f; }, zero},
        {ListKind::kBitSet, "a fraction", [](const PhraseParameter&) { return 1.5f; }, one},
        {ListKind::kBitSet, "every item", AllBits, AllBits},

        {ListKind::kNoteSelector, "NaN", nan, none},
        {ListKind::kNoteSelector, "+inf", inf, none},
        {ListKind::kNoteSelector, "-inf", minusInf, none},
        {ListKind::kNoteSelector, "between bass and degrees", [](const PhraseParameter&) { return 129.0f; },
         none},
        {ListKind::kNoteSelector, "past the chord notes", [](const PhraseParameter&) { return 160.0f; },
         none},
        {ListKind::kNoteSelector, "below none", [](const PhraseParameter&) { return -2.0f; }, none},
        {ListKind::kNoteSelector, "a note's fraction", [](const PhraseParameter&) { return 64.5f; },
         [](const PhraseParameter&) { return 64.0f; }},
        {ListKind::kNoteSelector, "the last chord note", [](const PhraseParameter&) { return 159.0f; },
         [](const PhraseParameter&) { return 159.0f; }},
        {ListKind::kNoteSelector, "none", none, none},
    };
    // Collects the groups that the built-in variations really contain. Rows for a group that no
    // parameter belongs to would otherwise be skipped unnoticed.
    std::vector<ListKind> met;
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        for (size_t index = 0; index < spec.parameters.size(); ++index)
        {
            std::unique_ptr<PhraseController> variation = BuildVariation(spec);
            ASSERT_NE(variation, nullptr) << spec.name;
            PhraseParameter& parameter = variation->parameters[index];
            const ListKind kind = ListKindOf(parameter);
            if (kind == ListKind::kNone) continue;
            met.push_back(kind);
            for (const Case& c : cases)
            {
                // The table mixes the groups, so a parameter runs just the rows of its own.
                if (c.kind != kind) continue;
                const std::string what = std::string(spec.name) + " " + parameter.key.String() + " " + c.what;
                parameter.value = c.stored(parameter);
                const float expected = c.expected(parameter);
                ReadBack back = Read(*variation);
                ASSERT_NE(back.preset, nullptr) << what;
                ASSERT_NE(back.chain, nullptr) << what;
                EXPECT_EQ(back.preset->parameters[index].value, expected) << what << " (preset)";
                EXPECT_EQ(back.chain->parameters[index].value, expected) << what << " (phrase chain)";
            }
        }
    for (const ListKind kind :
         {ListKind::kCheckBox, ListKind::kIndex, ListKind::kBitSet, ListKind::kNoteSelector})
        EXPECT_NE(std::find(met.begin(), met.end(), kind), met.end()) << "no built-in variation of a kind";

    // The menu whose max lies past its items: the index it would take names no item.
    std::unique_ptr<PhraseController> connecting = BuildVariation("Insert Connecting Notes");
    ASSERT_NE(connecting, nullptr);
    const int32_t length = connecting->FindParameter("length");
    ASSERT_GE(length, 0);
    PhraseParameter& lengths = connecting->parameters[static_cast<size_t>(length)];
    ASSERT_EQ(lengths.GetChoices().CountItems(), 5);
    // Five items are numbered 0 to 4, so this value is one too far. The expected 4 is written out
    // below and not taken from LastItem, so the result does not depend on that helper.
    lengths.value = lengths.max;
    ReadBack back = Read(*connecting);
    ASSERT_NE(back.chain, nullptr);
    EXPECT_EQ(back.chain->parameters[static_cast<size_t>(length)].value, 4.0f);
}

// Envelope points follow a looser rule than plain values: they are clamped to the lane but not cut
// to whole items or masked to bits.
TEST_F(VariationRangeOnRead, ListEnvelopesReadWithinTheirLanes)
{
    // A menu's, a check box's and a toggle row's envelope points stay within the lane's [min, max]; points
    // inside it stay exactly as stored, fractions included, since the lane sets any value between.
    int checked = 0;
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        for (size_t index = 0; index < spec.parameters.size(); ++index)
        {
            std::unique_ptr<PhraseController> variation = BuildVariation(spec);
            ASSERT_NE(variation, nullptr) << spec.name;
            PhraseParameter& parameter = variation->parameters[index];
            const ListKind kind = ListKindOf(parameter);
            // Note selectors are left out, so this test says nothing about how their envelope
            // points are read.
            if (kind == ListKind::kNone || kind == ListKind::kNoteSelector) continue;
            const std::string what = std::string(spec.name) + " " + parameter.key.String();
            const float lo = std::min(parameter.min, parameter.max);
            const float hi = std::max(parameter.min, parameter.max);
            // Three eighths of the way up: in a lane from 0 to 5 this is 1.875, between two items.
            // As a plain menu value it would be cut to 1; as an envelope point it must stay. A
            // check box point likewise stays at 0.375 and does not become 1.
            const float inside = lo + (hi - lo) * 0.375f;
            parameter.curve.RemoveAllPoints();
            // NaN goes to the low end, as it does for sliders. The good point sits between bad
            // ones, so a reader that changed the points after a bad one would be caught.
            parameter.curve.AddPoint(0, Limits::quiet_NaN());
            parameter.curve.AddPoint(1024, Limits::infinity());
            parameter.curve.AddPoint(2048, inside);
            parameter.curve.AddPoint(3072, -1e9f);
            ReadBack back = Read(*variation);
            ASSERT_NE(back.preset, nullptr) << what;
            ASSERT_NE(back.chain, nullptr) << what;
            for (const PhraseController* read : {back.preset.get(), back.chain.get()})
            {
                const MIDICCCurve& curve = read->parameters[index].curve;
                ASSERT_EQ(curve.CountPoints(), 4) << what;
                EXPECT_EQ(curve.PointAt(0).value, lo) << what;
                EXPECT_EQ(curve.PointAt(1).value, hi) << what;
                EXPECT_EQ(curve.PointAt(2).value, inside) << what;
                EXPECT_EQ(curve.PointAt(3).value, lo) << what;
            }
            ++checked;
        }
    EXPECT_GT(checked, 0);
}

// The counterpart to the hostile tests: bounding must not touch good values. It compares whole
// byte strings, so a change in any stored field counts, not just in the values.
TEST_F(VariationRangeOnRead, AChainInRangeWritesBackByteForByte)
{
    // Every built-in variation as it comes, and with every slider moved to a value inside its range.
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        for (const bool moved : {false, true})
        {
            std::unique_ptr<PhraseController> variation = BuildVariation(spec);
            ASSERT_NE(variation, nullptr) << spec.name;
            for (PhraseParameter& parameter : variation->parameters)
            {
                const ListKind kind = ListKindOf(parameter);
                if (!IsSlider(parameter) && kind == ListKind::kNone) continue;
                // Checks the default before any move. If Constrain altered a default, reading
                // would alter it too and the bytes written back would differ; this message then
                // names the parameter at fault.
                EXPECT_EQ(parameter.Constrain(parameter.value), parameter.value)
                    << spec.name << " " << parameter.key.String() << ": a default its control cannot hold";
                if (!moved) continue;
                // Moves each control to another value it can hold. A slider from -36 to 36 goes to
                // -36 + 72 * 0.375 = -9, a check box flips, a menu takes its last item and a bit
                // set switches all its items on.
                if (IsSlider(parameter))
                    parameter.value = parameter.min + (parameter.max - parameter.min) * 0.375f;
                else if (kind == ListKind::kCheckBox)
                    parameter.value = 1.0f - parameter.value;
                else if (kind == ListKind::kIndex)
                    parameter.value = LastItem(parameter);
                else if (kind == ListKind::kBitSet)
                    parameter.value = AllBits(parameter);
                else
                    parameter.value = 130.0f; // the scale's first degree
            }
            const std::string what = std::string(spec.name) + (moved ? " moved" : " as built");
            ReadBack back = Read(*variation);
            ASSERT_NE(back.preset, nullptr) << what;
            ASSERT_NE(back.chain, nullptr) << what;
            // Each form is compared with its own kind, preset with preset and chain with chain,
            // since the two are written by different functions.
            EXPECT_EQ(PresetOf(*back.preset), PresetOf(*variation)) << what;
            EXPECT_EQ(InstanceOf(*back.chain), InstanceOf(*variation)) << what;
        }
}

TEST_F(VariationRangeOnRead, ATrackChainAndAVariationKeptAsDataAreReadAlike)
{
    // A track's processors are read through the same template reader as a phrase's chain.
    std::unique_ptr<PhraseController> swing = BuildVariation("Swing");
    ASSERT_NE(swing, nullptr);
    // Finds the first slider by its kind and not by a fixed position, so reordering the parameters
    // of Swing does not break the test.
    const auto slider = std::find_if(swing->parameters.begin(), swing->parameters.end(), IsSlider);
    ASSERT_NE(slider, swing->parameters.end());
    // The iterator belongs to this variation's list. The variation read back has its own list, so
    // the position is kept as a number.
    const size_t index = static_cast<size_t>(slider - swing->parameters.begin());
    slider->value = Limits::infinity();
    PBuffer out;
    swing->Flatten(&out);
    PBuffer in = out.ReadingView();
    // Starts at a failure value, so a reader that never sets the result cannot pass for a success.
    int32_t result = -1;
    std::unique_ptr<PhraseController> read =
        controller_templates::Read(TemplateKind::Variation, &in, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(read, nullptr);
    // With Swing's range of -100 to 100, the stored infinity has to read as 100.
    EXPECT_EQ(read->parameters[index].value, std::max(slider->min, slider->max));

    // A variation nobody registered keeps its bytes, out-of-range values and all.
    swing->name = "No Such Variation";
    PBuffer unknownOut;
    swing->Flatten(&unknownOut);
    PBuffer unknownIn = unknownOut.ReadingView();
    std::unique_ptr<PhraseController> unknown =
        controller_templates::Read(TemplateKind::Variation, &unknownIn, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(unknown, nullptr);
    // Without a registered template there is no range to bound by. The variation is marked
    // missing, and the infinity still in its slider has to survive the round trip unchanged.
    EXPECT_TRUE(unknown->IsMissing());
    PBuffer again;
    unknown->Flatten(&again);
    EXPECT_EQ(BytesOf(again), BytesOf(unknownOut));
}
} // namespace
} // namespace variation_range_on_read_test
