// A phrase's generators read from stored bytes (a phrase chunk, a generator preset or a phrase of the
// library) bring each value to one its control can hold, whatever the bytes hold: a slider's into its range,
// a menu's or choice row's to one of its items, a check box's to 0 or 1, a toggle row's to its items' bits;
// the rows of a percussion generator alike. Values the controls can hold read back unchanged, so such a
// phrase writes back byte for byte, and hidden parameters, which the pattern panels edit in codings of their
// own, keep theirs where their panel can set them (PatternSettingsOnReadTest has the rest).
#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace generator_range_on_read_test
{
namespace
{
using Limits = std::numeric_limits<float>;
using Bytes = std::vector<uint8_t>;

// The controls a generator's value may belong to, as the tables below group them.
enum class Control
{
    // Parameters of this group are skipped by the range checks, either because they are hidden or
    // because their kind is not listed in ControlOf.
    kNone,
    kSlider,
    kCheckBox,
    kIndex,
    kArrangement,
    kBitSet,
};

// The hidden flag is tested before the kind, because a hidden parameter may hold codes outside
// what its kind allows. A kind not listed here falls to kNone and is then left out of the checks,
// so a new kind of control needs a case of its own to be covered.
Control ControlOf(const PhraseParameter& parameter)
{
    if ((parameter.flags & PhraseParameter::kHidden) != 0) return Control::kNone;
    switch (parameter.kind)
    {
    case parameter_kind::kSlider:
    case parameter_kind::kHighlightSlider:
    case parameter_kind::kLabelledSlider:
    case parameter_kind::kThreePartSlider:
        return Control::kSlider;
    case parameter_kind::kCheckBox:
        return Control::kCheckBox;
    case parameter_kind::kMenu:
    case parameter_kind::kChoices:
    case parameter_kind::kWideChoices:
    case parameter_kind::kPhraseCount:
        return Control::kIndex;
    case parameter_kind::kArrangement:
        return Control::kArrangement;
    case parameter_kind::kBitMenu:
    case parameter_kind::kToggles:
    case parameter_kind::kWideToggles:
        return Control::kBitSet;
    default:
        return Control::kNone;
    }
}

// A parameter may be declared with min above max, so Low and High order the two bounds instead of
// trusting their names.
float Low(const PhraseParameter& p)
{
    return std::min(p.min, p.max);
}

float High(const PhraseParameter& p)
{
    return std::max(p.min, p.max);
}

// The last item a menu or choice row offers; an arrangement's items go up to max.
float LastItem(const PhraseParameter& p)
{
    const float last = std::trunc(p.max);
    // An arrangement returns before the choices are counted, because its values may go past the
    // items its label names: the hostile cases expect a stored 5 to stay 5.
    if (ControlOf(p) == Control::kArrangement) return last;
    // The smaller bound wins. With a max of 9 and four choices the last item is 3, and with a max
    // of 2 and four choices it is 2.
    return std::min(last, static_cast<float>(p.GetChoices().CountItems() - 1));
}

// One bit per item: three items give (1 << 3) - 1 = 7. A float holds such a mask exactly up to 24
// items, and the shift needs fewer than 32.
float AllBits(const PhraseParameter& p)
{
    return static_cast<float>((1u << p.GetChoices().CountItems()) - 1u);
}

// Copies the flattened phrase out of the buffer, so the bytes outlive it and can be compared as a
// vector.
Bytes BytesOf(const PhraseDef& def)
{
    PBuffer out;
    def.Flatten(&out);
    return {out.Data(), out.Data() + out.Length()};
}

// Every generator of a phrase: its note generator, its rhythm generator and its percussion rows'.
std::vector<PhraseController*> GeneratorsOf(PhraseDef& def)
{
    // The pointers are borrowed from the phrase and valid only while it lives. The order is fixed,
    // with each generator followed by its percussion rows, so the same index names the same
    // generator in a phrase and in its copy read back. The tests pair the two lists this way after
    // checking that their sizes agree.
    std::vector<PhraseController*> all;
    for (PhraseController* controller : {def.note_generator.get(), def.rhythm_generator.get()})
    {
        // A phrase may lack either generator, and a phrase built from a pitch generator need not
        // have one for rhythm.
        if (controller == nullptr) continue;
        all.push_back(controller);
        if (controller->percussion_tracks)
            for (PhraseController::PercussionTrackInfo* row : *controller->percussion_tracks)
                all.push_back(row->controller.get());
    }
    return all;
}

class GeneratorRangeOnRead : public ::testing::Test
{
protected:
    // Registration happens once for the whole suite, while the generator list is cleared after
    // each test, so one test's list does not reach the next.
    static void SetUpTestSuite() { RegisterPhraseBuiltIns(); }
    void TearDown() override { ClearGeneratorList(); }

    // Every built-in generator as a phrase holds it: a pitch generator as the library gives it (the
    // percussion generator with its default rows), a rhythm generator as the rhythm of an arpeggio.
    std::vector<std::unique_ptr<PhraseDef>> BuiltInPhrases()
    {
        std::vector<std::unique_ptr<PhraseDef>> phrases;
        for (const BuiltInGenerator& generator : BuiltInGenerators())
        {
            auto def = std::make_unique<PhraseDef>();
            // A rhythm generator cannot stand alone in a phrase, so the arpeggiator serves as its
            // pitch generator and the rhythm generator is attached afterwards.
            const char* pitch = generator.rhythm ? "Arpeggiator" : generator.name;
            EXPECT_EQ(fLibrary.FindGenerator(pitch, def.get()), 0) << generator.name;
            if (generator.rhythm) def->rhythm_generator = CreateRhythmController(generator.name);
            // The phrase takes the name of the generator under test, also where the arpeggiator
            // carries it. Failure messages and the two exceptions in the byte comparison go by
            // this name.
            def->name = PString(generator.name);
            phrases.push_back(std::move(def));
        }
        return phrases;
    }

    // The phrase as the phrase chunk's reader gives it back.
    static std::unique_ptr<PhraseDef> Read(const PhraseDef& def)
    {
        const Bytes bytes = BytesOf(def);
        // The local vector lives until the function returns, longer than the buffer made over its
        // data.
        PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
        auto back = std::make_unique<PhraseDef>();
        EXPECT_EQ(back->Unflatten(&in), 0) << def.name.String();
        return back;
    }

    PhraseDB fLibrary;
};

TEST_F(GeneratorRangeOnRead, EveryBuiltInGeneratorsDefaultsAreValuesItsControlsHold)
{
    int checked = 0;
    for (const std::unique_ptr<PhraseDef>& def : BuiltInPhrases())
        for (PhraseController* generator : GeneratorsOf(*def))
            for (const PhraseParameter& parameter : generator->parameters)
            {
                if (ControlOf(parameter) == Control::kNone) continue;
                // Constrain must leave a default alone. Exact equality is meant here: a default
                // that moved on reading would change a phrase nobody edited. A NaN would fail too,
                // since it is not equal to itself.
                EXPECT_EQ(parameter.Constrain(parameter.value), parameter.value)
                    << def->name.String() << " " << generator->name.String() << " " << parameter.key.String();
                ++checked;
            }
    // A floor on the count, so the test cannot pass because the loops found next to nothing to
    // check.
    EXPECT_GT(checked, 200);
}

TEST_F(GeneratorRangeOnRead, APhraseInRangeWritesBackByteForByte)
{
    // Every built-in generator as it comes, and with every control moved to another value it holds.
    for (const bool moved : {false, true})
        for (const std::unique_ptr<PhraseDef>& def : BuiltInPhrases())
        {
            if (moved)
                for (PhraseController* generator : GeneratorsOf(*def))
                    for (PhraseParameter& parameter : generator->parameters)
                        switch (ControlOf(parameter))
                        {
                        case Control::kSlider:
                            // A point three eighths of the way up, for example 3 on a slider from
                            // 0 to 8. On narrower ranges this gives a fraction, which has to
                            // survive reading without being rounded.
                            parameter.value = Low(parameter) + (High(parameter) - Low(parameter)) * 0.375f;
                            break;
                        case Control::kCheckBox:
                            // Turns 0 into 1 and 1 into 0, so the moved value always differs from
                            // the default.
                            parameter.value = 1.0f - parameter.value;
                            break;
                        case Control::kIndex:
                        case Control::kArrangement:
                            // The last item is the edge of the allowed range, where a limit that
                            // is one too low would show.
                            parameter.value = LastItem(parameter);
                            break;
                        case Control::kBitSet:
                            parameter.value = AllBits(parameter);
                            break;
                        case Control::kNone:
                            break;
                        }
            const std::string what = std::string(def->name.String()) + (moved ? " moved" : " as built");
            // The container's and the motive's attached phrases settle their note lists' lengths on a first
            // read, whatever the values: their bytes are compared from the second read on.
            std::unique_ptr<PhraseDef> once = Read(*def);
            // Both lists borrow from phrases that stay alive to the end of this pass: def is held
            // by the loop's vector and once by its own pointer.
            const std::vector<PhraseController*> before = GeneratorsOf(*def);
            const std::vector<PhraseController*> after = GeneratorsOf(*once);
            ASSERT_EQ(after.size(), before.size()) << what;
            for (size_t g = 0; g < before.size(); ++g)
                for (size_t index = 0; index < before[g]->parameters.size(); ++index)
                {
                    const PhraseParameter& stored = before[g]->parameters[index];
                    const PhraseParameter& got = after[g]->parameters[index];
                    // Values are compared one by one before the bytes, so a failure names the
                    // parameter and not merely a difference somewhere in the phrase.
                    EXPECT_EQ(got.value, stored.value) << what << " " << stored.key.String();
                    ASSERT_EQ(got.curve.CountPoints(), stored.curve.CountPoints()) << what;
                    for (int point = 0; point < stored.curve.CountPoints(); ++point)
                        EXPECT_EQ(got.curve.PointAt(point).value, stored.curve.PointAt(point).value) << what;
                }
            // Flattening what was read and reading it again must give the same bytes, so one read
            // is enough to settle a phrase. Except for the two named below, the bytes must also
            // match those of the phrase before the first read.
            const Bytes settled = BytesOf(*once);
            EXPECT_EQ(BytesOf(*Read(*once)), settled) << what;
            if (def->name.View() != "Phrase Container" && def->name.View() != "Motive Generator")
            {
                EXPECT_EQ(settled, BytesOf(*def)) << what;
            }
        }
}

TEST_F(GeneratorRangeOnRead, HostileValuesReadAsAValueTheirControlHolds)
{
    using Value = float (*)(const PhraseParameter&);
    struct Case
    {
        Control control;
        const char* what;
        // Both columns are functions of the parameter, because the bounds and item counts differ
        // between generators. Low, High, LastItem and AllBits fit the type directly, and the
        // lambdas convert to it because they capture nothing.
        Value stored;
        Value expected;
    };
    const auto nan = [](const PhraseParameter&) { return Limits::quiet_NaN(); };
    const auto inf = [](const PhraseParameter&) { return Limits::infinity(); };
    const auto minusInf = [](const PhraseParameter&) { return -Limits::infinity(); };
    const auto most = [](const PhraseParameter&) { return Limits::max(); };
    const auto zero = [](const PhraseParameter&) { return 0.0f; };
    const auto one = [](const PhraseParameter&) { return 1.0f; };
    const auto minusOne = [](const PhraseParameter&) { return -1.0f; };
    // Out-of-range values are not treated alike. Sliders and indices go to the nearer end, and NaN
    // goes to the low end or to item 0. A check box takes anything nonzero, even -1, as on. A bit
    // set turns NaN, infinity and negative values into no bits, and otherwise drops bits past its
    // items: with three items the stored 7 + 2 = 9 has bits 0 and 3, and only bit 0 stays, giving
    // 1.
    const Case cases[] = {
        {Control::kSlider, "NaN", nan, Low},
        {Control::kSlider, "+inf", inf, High},
        {Control::kSlider, "-inf", minusInf, Low},
        {Control::kSlider, "just above", [](const PhraseParameter& p) { return High(p) + 1; }, High},
        {Control::kSlider, "just below", [](const PhraseParameter& p) { return Low(p) - 1; }, Low},
        {Control::kSlider, "the top", High, High},

        {Control::kCheckBox, "NaN", nan, zero},
        {Control::kCheckBox, "two", [](const PhraseParameter&) { return 2.0f; }, one},
        {Control::kCheckBox, "minus one", minusOne, one},
        {Control::kCheckBox, "off", zero, zero},

        {Control::kIndex, "NaN", nan, zero},
        {Control::kIndex, "+inf", inf, LastItem},
        {Control::kIndex, "float max", most, LastItem},
        {Control::kIndex, "one past the last item", [](const PhraseParameter& p) { return LastItem(p) + 1; },
         LastItem},
        {Control::kIndex, "minus one", minusOne, zero},
        {Control::kIndex, "a fraction", [](const PhraseParameter&) { return 0.75f; }, zero},
        {Control::kIndex, "the last item", LastItem, LastItem},

        {Control::kArrangement, "NaN", nan, zero},
        {Control::kArrangement, "past the last", [](const PhraseParameter& p) { return p.max + 5; },
         LastItem},
        {Control::kArrangement, "minus one", minusOne, zero},
        {Control::kArrangement, "an item past the label's", [](const PhraseParameter&) { return 5.0f; },
         [](const PhraseParameter&) { return 5.0f; }},

        {Control::kBitSet, "NaN", nan, zero},
        {Control::kBitSet, "+inf", inf, zero},
        {Control::kBitSet, "minus one", minusOne, zero},
        {Control::kBitSet, "the first item and a bit past the items",
         [](const PhraseParameter& p) { return AllBits(p) + 2; }, one},
        {Control::kBitSet, "every item", AllBits, AllBits},
    };
    // Collects the groups met on the way, so the end of the test can tell whether the rows of each
    // group were used at all.
    std::vector<Control> met;
    const std::vector<std::unique_ptr<PhraseDef>> phrases = BuiltInPhrases();
    for (const std::unique_ptr<PhraseDef>& def : phrases)
    {
        const std::vector<PhraseController*> generators = GeneratorsOf(*def);
        for (size_t g = 0; g < generators.size(); ++g)
            for (size_t index = 0; index < generators[g]->parameters.size(); ++index)
            {
                PhraseParameter& parameter = generators[g]->parameters[index];
                const Control control = ControlOf(parameter);
                if (control == Control::kNone) continue;
                met.push_back(control);
                // The value and curve are put back after the cases, so a single parameter is out
                // of range at a time and the next one starts from the phrase as built.
                const float kept = parameter.value;
                const MIDICCCurve keptCurve = parameter.curve;
                for (const Case& c : cases)
                {
                    if (c.control != control) continue;
                    const std::string what = std::string(def->name.String()) + " " +
                                             generators[g]->name.String() + " " + parameter.key.String() +
                                             " " + c.what;
                    parameter.value = c.stored(parameter);
                    // A slider's envelope holds the same value, then one inside that stays.
                    const float inside = Low(parameter) + (High(parameter) - Low(parameter)) / 2;
                    parameter.curve.RemoveAllPoints();
                    parameter.curve.AddPoint(0, parameter.value);
                    parameter.curve.AddPoint(4096, inside);
                    const float expected = c.expected(parameter);
                    std::unique_ptr<PhraseDef> back = Read(*def);
                    const std::vector<PhraseController*> read = GeneratorsOf(*back);
                    ASSERT_EQ(read.size(), generators.size()) << what;
                    // A generator that is not recognised keeps its stored values as they are, so
                    // the comparisons below would say nothing about ranges. The test stops here in
                    // that case.
                    ASSERT_FALSE(read[g]->IsMissing()) << what;
                    const PhraseParameter& got = read[g]->parameters[index];
                    EXPECT_EQ(got.value, expected) << what;
                    ASSERT_EQ(got.curve.CountPoints(), 2) << what;
                    // Only a slider's envelope point has to match the corrected value exactly. For
                    // the other groups the point must merely lie between the bounds, which the
                    // next two checks ask for; a NaN would fail them, as its comparisons are
                    // false.
                    if (control == Control::kSlider)
                    {
                        EXPECT_EQ(got.curve.PointAt(0).value, expected) << what;
                    }
                    EXPECT_GE(got.curve.PointAt(0).value, Low(parameter)) << what;
                    EXPECT_LE(got.curve.PointAt(0).value, High(parameter)) << what;
                    EXPECT_EQ(got.curve.PointAt(1).value, inside) << what;
                }
                parameter.value = kept;
                parameter.curve = keptCurve;
            }
    }
    // Without this loop, a group that no built-in generator uses would leave its rows in the table
    // untested while the test still passed.
    for (const Control control :
         {Control::kSlider, Control::kCheckBox, Control::kIndex, Control::kArrangement, Control::kBitSet})
        EXPECT_NE(std::find(met.begin(), met.end(), control), met.end()) << "no built-in generator of a kind";
}

TEST_F(GeneratorRangeOnRead, HiddenPatternSettingsAndUnknownGeneratorsKeepTheirValues)
{
    // The piano panel codes a 7th placed with the 3rd as -2, outside the choice row its kind names.
    PhraseDef piano;
    ASSERT_EQ(fLibrary.FindGenerator("Piano Chord Pattern Generator", &piano), 0);
    const int32_t seventh = piano.note_generator->FindParameter("7th");
    ASSERT_GE(seventh, 0);
    // This value must survive because the parameter is hidden: reading leaves such codes to the
    // panel that edits them and does not apply the range of the parameter's kind.
    piano.note_generator->SetParamValue(seventh, -3.0f);
    EXPECT_EQ(Read(piano)->note_generator->GetParamValue(seventh), -3.0f);

    // A generator nobody registered is kept as data: its bytes, out-of-range values and all.
    PhraseDef arpeggio;
    ASSERT_EQ(fLibrary.FindGenerator("Arpeggiator", &arpeggio), 0);
    // Only the name changes, and that is enough for the lookup on reading to find no such
    // generator. The parameters and the rest of the phrase stay those of the arpeggiator.
    arpeggio.note_generator->name = PString("No Such Generator");
    for (PhraseParameter& parameter : arpeggio.note_generator->parameters)
        parameter.value = Limits::infinity();
    const std::unique_ptr<PhraseDef> unknown = Read(arpeggio);
    ASSERT_TRUE(unknown->note_generator);
    EXPECT_TRUE(unknown->note_generator->IsMissing());
    // Comparing bytes covers the infinite values as well. They have to come back untouched, since
    // no registered generator says what range they belong to.
    EXPECT_EQ(BytesOf(*unknown), BytesOf(arpeggio));
}

TEST_F(GeneratorRangeOnRead, AGeneratorPresetInTheLibraryReadsWithinItsControls)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    auto preset = std::make_unique<PhraseDef>();
    ASSERT_EQ(fLibrary.FindGenerator("Percussion Generator", preset.get()), 0);
    preset->name = PString("Hostile Drums");
    // Positions are kept instead of pointers, so the same parameters can be looked up in the
    // phrase that comes back from disk.
    std::vector<std::pair<size_t, size_t>> touched; // generator, parameter
    // These pointers lead into the preset, which is handed to the database further down. After
    // that only the number of generators is used, never the pointers.
    const std::vector<PhraseController*> generators = GeneratorsOf(*preset);
    // The percussion generator itself counts as one, so more than one means that it has rows,
    // whose values are to be checked too.
    ASSERT_GT(generators.size(), 1u) << "the default rows";
    for (size_t g = 0; g < generators.size(); ++g)
        for (size_t index = 0; index < generators[g]->parameters.size(); ++index)
            if (ControlOf(generators[g]->parameters[index]) != Control::kNone)
            {
                generators[g]->parameters[index].value = Limits::infinity();
                touched.emplace_back(g, index);
            }
    ASSERT_FALSE(touched.empty());
    {
        // The saving database lives only inside this block and is gone before the folder is
        // loaded, so what is checked below comes from the saved files.
        PhraseDB saving(folder.Path().c_str());
        ASSERT_NE(
            saving.AddPhraseDef(false, std::move(preset), "Generator Presets\\Percussion Generator", false),
            nullptr);
        EXPECT_GE(saving.Save(), 1);
    }
    // Clearing the list and loading through a new database keeps the phrase held in memory from
    // answering in place of the stored one.
    ClearGeneratorList();
    PhraseDB library;
    library.LoadCustomFolder(folder.Path().c_str());
    DatabaseRecord* record = library.FindRecord("Hostile Drums", "Generator Presets\\Percussion Generator");
    ASSERT_NE(record, nullptr);
    PhraseDef* read = library.GetPhraseDef(record);
    const std::vector<PhraseController*> back = GeneratorsOf(*read);
    // The rows must all come back, otherwise the stored positions would name other generators or
    // run past the end.
    ASSERT_EQ(back.size(), generators.size());
    for (const auto& [g, index] : touched)
    {
        const PhraseParameter& parameter = back[g]->parameters[index];
        EXPECT_EQ(parameter.Constrain(parameter.value), parameter.value)
            << back[g]->name.String() << " " << parameter.key.String();
        // Checked separately, because an infinity that Constrain let through would equal itself
        // and pass the comparison above.
        EXPECT_TRUE(std::isfinite(parameter.value))
            << back[g]->name.String() << " " << parameter.key.String();
    }
}
} // namespace
} // namespace generator_range_on_read_test
