/*
 * Reads controller chunks from hand-made bytes into a PhraseController, checks the fields and
 * mostly writes the controller back to compare the bytes. A controller that already has its
 * template's shape takes stored values into its own descriptors by key, while one with an unknown
 * name is built from the chunk and keeps its stored form. Other tests cut chunks short, inflate
 * their counts or nest them too deeply, and expect a refusal or a bounded read. Percussion rows
 * need registered templates and companions need factories; both are shared by the program, so
 * scoped objects add and remove them.
 */
#include "ControllerGoldenChunks.h"

#include "model/controller/ControllerTemplates.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace phrase_controller_chunk_test
{

using namespace controller_test;

namespace
{
// Runs Unflatten on a view of the bytes. The view's length afterwards is the number of bytes
// taken, and it is reported for a refused chunk too, so tests can check where the reader stopped.
// The controller must have its name and descriptors before the call.
int32_t ReadInto(PhraseController& controller, const Bytes& bytes, int32_t* consumed = nullptr)
{
    PBuffer in = View(bytes);
    const int32_t result = controller.Unflatten(&in);
    if (consumed != nullptr) *consumed = in.Length();
    return result;
}

// A minimal version 3 controller: no parameters and nothing after them.
Bytes BareController(std::string_view name)
{
    return Concat({ControllerHead(name), {0x00, 0x00, 0x00, 0x00}, kControllerTail});
}

// Registers templates of the test for the life of a test.
class ScopedTemplate
{
public:
    ScopedTemplate(TemplateKind kind, const char* name, TemplateFactory factory) : fKind(kind), fName(name)
    {
        controller_templates::Register(kind, name, std::move(factory));
    }
    ~ScopedTemplate() { controller_templates::Unregister(fKind, fName); }
    // A copy would unregister the template when it is destroyed, while the first object still
    // needs it.
    ScopedTemplate(const ScopedTemplate&) = delete;
    ScopedTemplate& operator=(const ScopedTemplate&) = delete;

private:
    TemplateKind fKind;
    // Held as a string of its own, so the destructor does not depend on the caller's text still
    // being there.
    std::string fName;
};
} // namespace

TEST(PhraseControllerChunk, GoldenReadsIntoItsTemplateAndWritesBack)
{
    auto controller = MakeTestVariation();
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(*controller, kTestVariation, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(kTestVariation.size()));

    EXPECT_FALSE(controller->IsMissing());
    EXPECT_EQ(controller->name, "Test Variation");
    EXPECT_EQ(controller->help, "Help text.");
    EXPECT_EQ(controller->category, VariationCategory::RhythmAndTiming);
    // The template sets only kRandom, so the bits 0xC00 come from the read and are joined to it,
    // not put in its place.
    EXPECT_EQ(controller->flags, PhraseControllerFlags::kRandom | 0xC00u);
    EXPECT_EQ(controller->rhythm_length, 1024);
    EXPECT_EQ(controller->rhythm_length_fixed, 512);
    EXPECT_EQ(controller->stretch_to_length, 1);
    // The four bytes all differ, so a wrong byte order would show; the random state below is
    // chosen in the same way.
    EXPECT_EQ(controller->repeat_variations, 0x01020304);
    EXPECT_EQ(controller->repeat_variation_amount, 33u);
    EXPECT_EQ(controller->random_state, (RandomState{0xA1A2A3A4A5A6A7A8ull, 0xB1B2B3B4B5B6B7B8ull}));
    EXPECT_EQ(controller->note_list, nullptr);
    ASSERT_EQ(controller->CountParameters(), 3);
    EXPECT_EQ(controller->GetParamValue(0), 42.5f);
    EXPECT_EQ(controller->GetParamValue(1), 2.0f);
    EXPECT_EQ(controller->parameters[1].flags, 3u);
    EXPECT_EQ(controller->parameters[1].curve.CountPoints(), 1);
    EXPECT_EQ(controller->parameters[2].text_min, "x.x.");
    // No block has been read here, so the four values are still the -1 a new controller starts
    // with.
    EXPECT_EQ(controller->block_values, (std::array<int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(controller->percussion_tracks, nullptr);
    EXPECT_EQ(controller->phrase_def, nullptr);

    // Comparing the whole chunk also covers stored fields that have no check of their own above.
    EXPECT_EQ(FlattenOf(*controller), kTestVariation);
}

TEST(PhraseControllerChunk, OlderTagReadsTheSame)
{
    Bytes older = kTestVariation;
    // The tag's low byte comes first, so changing 0x6C to 0x70 turns "ctrl" into "ctrp". The older
    // tag is accepted for reading, but the controller is written back with "ctrl".
    older[0] = 0x70; // "ctrp"
    auto controller = MakeTestVariation();
    ASSERT_EQ(ReadInto(*controller, older), 0);
    EXPECT_EQ(controller->GetParamValue(0), 42.5f);
    EXPECT_EQ(FlattenOf(*controller), kTestVariation);
}

TEST(PhraseControllerChunk, RefusesOtherTagsAndVersions)
{
    struct Case
    {
        const char* label;
        Bytes bytes;
        // The bytes taken before the refusal: 0 when there are too few for a tag, 4 once the tag
        // was read, and 5 once the version was read as well.
        int32_t consumed;
    };
    // Versions 0 and 4 lie just outside the accepted range of 1 to 3. Their chunks are complete
    // otherwise, so only the version byte can be the reason for the refusal.
    const Case kCases[] = {
        {"empty", {}, 0},
        {"three bytes", {0x6C, 0x72, 0x74}, 0},
        {"tag only", {0x6C, 0x72, 0x74, 0x63}, 4},
        {"other tag",
         Concat({{0x6C, 0x72, 0x74, 0x64}, Bytes(kTestVariation.begin() + 4, kTestVariation.end())}), 4},
        {"version 0", Concat({ControllerHead("Test Variation", 0), {0, 0, 0, 0}, kControllerTail}), 5},
        {"version 4", Concat({ControllerHead("Test Variation", 4), {0, 0, 0, 0}, kControllerTail}), 5},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        auto controller = MakeTestVariation();
        // Starts at -1 so that an expected 0 must come from the read.
        int32_t consumed = -1;
        EXPECT_EQ(ReadInto(*controller, c.bytes, &consumed), -1);
        EXPECT_EQ(consumed, c.consumed);
        // The template's 50 is still there: a refused header leaves the parameters untouched.
        EXPECT_EQ(controller->GetParamValue(0), 50.0f);
    }
}

TEST(PhraseControllerChunk, VersionOneCountsQuarterNotesAndGetsTheFixedSeed)
{
    // Version 1 has no fields for the fixed rhythm length, the stretch setting, the repeat amount
    // or the random state, so the reader must supply them. The checks below show with what.
    const Bytes version1 = Concat({
        {0x6C, 0x72, 0x74, 0x63, 0x01}, // "ctrl", version 1
        Text("Test Variation"),
        {0x00, 0x04, 0x00, 0x00}, // flags 0x400
        {0x04, 0x00, 0x00, 0x00}, // rhythm length: 4 quarter notes
        {0x00},                   // no note list
        {0x00},                   // reserved
        {0x01, 0x00, 0x00, 0x00}, // one parameter
        Text("amount"),
        kAmountParameter,
        {0x00},                         // no block: the byte is consumed
        {0x00, 0x00, 0x00, 0x00, 0x00}, // rows, phrase, melody, companions
    });
    auto controller = MakeTestVariation();
    // This value and the next are set to something other than 0, so the zeros expected below prove
    // that the reader resets fields the old version lacks.
    controller->rhythm_length_fixed = 77;
    controller->stretch_to_length = 1;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(*controller, version1, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(version1.size()));
    // A quarter note is 256 ticks, so the stored 4 becomes 4 * 256 = 1024.
    EXPECT_EQ(controller->rhythm_length, 1024);
    EXPECT_EQ(controller->rhythm_length_fixed, 0);
    EXPECT_EQ(controller->stretch_to_length, 0);
    EXPECT_EQ(controller->repeat_variation_amount, 33u);
    // Version 1 stores no random state. A constant seed makes the same old chunk behave the same
    // way each time it is loaded.
    EXPECT_EQ(controller->random_state, (RandomState{0x1234567812345678ull, 0xA123456781234567ull}));
    EXPECT_EQ(controller->flags & PhraseControllerFlags::kDisabled, PhraseControllerFlags::kDisabled);
    EXPECT_EQ(controller->GetParamValue(0), 42.5f);
}

// Version 1 has no separate byte to announce the block. The reader looks at the next byte: a
// positive one is already the low byte of the first random word and must be read again as part of
// it, while a zero means no block and is used up. Here 0x05 is both the sign and the value 5.
TEST(PhraseControllerChunk, VersionOneBlockOpensWithAPositiveByte)
{
    const Bytes version1 = Concat({
        {0x6C, 0x72, 0x74, 0x63, 0x01},
        Text("Test Variation"),
        {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x00}, // no parameters
        // The block: its first byte (0x05) also tells that it is there.
        {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},             // random_state2 first word 5
        {0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},             // second word 6
        {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0, 0x04, 0, 0, 0}, // block values
        {0xFE, 0xFF, 0xFF, 0xFF},                                     // track_transpose -2
        {0x00, 0x00, 0x00, 0x00},                                     // no definitions
        {0x00, 0x00, 0x00, 0x00, 0x00},
    });
    auto controller = MakeTestVariation();
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(*controller, version1, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(version1.size()));
    EXPECT_EQ(controller->random_state2, (RandomState{5, 6}));
    EXPECT_EQ(controller->block_values, (std::array<int32_t, 4>{1, 2, 3, 4}));
    // 0xFFFFFFFE, stored low byte first, is -2 as a signed integer.
    EXPECT_EQ(controller->track_transpose, -2);
}

// Old chunks store the parameter "division" under the key "interval". For "Probabilistic Rhythm"
// the menu order was the reverse, so the value becomes 2 minus the stored one: 0 gives 2, 1 stays
// 1 and 2 gives 0. For "Simple Divisions" only the key changes.
TEST(PhraseControllerChunk, LegacyIntervalKey)
{
    struct Case
    {
        const char* name;
        float stored;
        float expected;
    };
    constexpr Case kCases[] = {
        {"Probabilistic Rhythm", 0, 2}, {"Probabilistic Rhythm", 2, 0}, {"Probabilistic Rhythm", 1, 1},
        {"Simple Divisions", 0, 0},     {"Simple Divisions", 2, 2},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.stored);
        auto controller = std::make_unique<PhraseController>();
        controller->name = c.name;
        PhraseParameter& division = controller->AddParameter();
        division.key = "division";
        // 9 is not among the expected values, so a key that was not matched can't pass unnoticed.
        division.value = 9;
        Bytes parameter = kAmountParameter;
        // The value is a float at offset 48 of the parameter body. Its bits are written low byte
        // first whatever the host's order: 2.0 is 0x40000000 and becomes 00 00 00 40.
        const auto bits = std::bit_cast<uint32_t>(c.stored);
        for (int i = 0; i < 4; ++i)
            parameter[48 + i] = uint8_t(bits >> (8 * i));
        const Bytes chunk = Concat(
            {ControllerHead(c.name), {0x01, 0x00, 0x00, 0x00}, Text("interval"), parameter, kControllerTail});
        ASSERT_EQ(ReadInto(*controller, chunk), 0);
        EXPECT_EQ(controller->GetParamValue(0), c.expected);
    }
}

TEST(PhraseControllerChunk, UnknownStoredKeysAreSkipped)
{
    // The body behind the unknown key must still be read in full. If it were left in place, the
    // next key would be taken from the middle of it and "amount" would not be found.
    const Bytes chunk = Concat({
        ControllerHead("Test Variation"),
        {0x03, 0x00, 0x00, 0x00},
        Text("gone"),
        kModeParameter,
        Text("amount"),
        kAmountParameter,
        Text("amount"), // a second value for a key only updates the same descriptor again
        kAmountParameter,
        kControllerTail,
    });
    auto controller = MakeTestVariation();
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(*controller, chunk, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(chunk.size()));
    EXPECT_EQ(controller->GetParamValue(0), 42.5f);
    // "mode" was not stored: the template's value stays.
    EXPECT_EQ(controller->GetParamValue(1), 0.0f);
    // MakeTestVariation does not set this field, so 100 is the descriptor's own starting value and
    // shows that the body stored under "gone" did not land here.
    EXPECT_EQ(controller->parameters[1].int_value, 100);
}

// A chunk may stop right after its parameters. The fields behind them then count as absent, and
// the read still succeeds.
TEST(PhraseControllerChunk, ChunkEndingAfterTheParametersLoads)
{
    const Bytes chunk = Concat(
        {ControllerHead("Test Variation"), {0x01, 0x00, 0x00, 0x00}, Text("amount"), kAmountParameter});
    auto controller = MakeTestVariation();
    // Put in by hand, with no factory installed. If the reader cleared the markov companion,
    // PayloadOf would give -1 below instead of 4.
    controller->markov = std::make_unique<TestCompanion>(4);
    ASSERT_EQ(ReadInto(*controller, chunk), 0);
    EXPECT_EQ(controller->GetParamValue(0), 42.5f);
    EXPECT_EQ(controller->percussion_tracks, nullptr);
    EXPECT_EQ(controller->phrase_def, nullptr);
    EXPECT_TRUE(controller->phrase_defs.empty());
    EXPECT_EQ(PayloadOf(controller->markov), 4); // no companions word: what the template has stays
}

// Tries each proper prefix, from no bytes up to one byte less than the whole, with a new
// controller each time so that no values carry over from the cut before.
TEST(PhraseControllerChunk, EveryCutOfTheGoldenChunkIsReadSafely)
{
    for (size_t size = 0; size < kTestVariation.size(); ++size)
    {
        SCOPED_TRACE(size);
        // The copy ends exactly at the cut, so no later bytes of the chunk lie behind it for the
        // reader to pick up.
        const Bytes cut(kTestVariation.begin(), kTestVariation.begin() + static_cast<std::ptrdiff_t>(size));
        auto controller = MakeTestVariation();
        int32_t consumed = 0;
        const int32_t result = ReadInto(*controller, cut, &consumed);
        // Past the header a cut reads as zeros, unless the cut leaves a refused nested chunk whose bytes
        // then read as the fields behind it.
        if (size < 5)
            EXPECT_EQ(result, -1);
        else
            EXPECT_TRUE(result == 0 || result == -1);
        EXPECT_LE(consumed, static_cast<int32_t>(size));
    }
}

TEST(PhraseControllerChunk, HugeCountsAreCapped)
{
    struct Case
    {
        const char* label;
        Bytes bytes;
        int32_t expected;
    };
    // Counts too large or negative are refused before anything is made for them. 0x2710 is 10000,
    // which is allowed, so that loop must stop at the end of the data after its single parameter.
    // In the definition cases, the 36 zero bytes are the rest of the block: 16 for the random
    // state, 16 for the block values and 4 for the transpose.
    const Case kCases[] = {
        {"parameter count",
         Concat(
             {ControllerHead("Test Variation"), {0xFF, 0xFF, 0xFF, 0x7F}, Text("amount"), kAmountParameter}),
         -1},
        {"negative parameter count",
         Concat({ControllerHead("Test Variation"), {0xFF, 0xFF, 0xFF, 0xFF}, kControllerTail}), -1},
        // Within the cap, the parameter loop still ends with the data whatever the count says.
        {"parameter count beyond the data",
         Concat(
             {ControllerHead("Test Variation"), {0x10, 0x27, 0x00, 0x00}, Text("amount"), kAmountParameter}),
         0},
        {"definition count",
         Concat({ControllerHead("Test Variation"),
                 {0, 0, 0, 0},
                 {0x01},
                 Bytes(36, 0x00),
                 {0x00, 0x00, 0x00, 0x40},
                 Bytes(16, 0x00)}),
         -1},
        {"negative definition count",
         Concat({ControllerHead("Test Variation"),
                 {0, 0, 0, 0},
                 {0x01},
                 Bytes(36, 0x00),
                 {0xFF, 0xFF, 0xFF, 0xFF},
                 Bytes(16, 0x00)}),
         -1},
        {"percussion row count",
         Concat({ControllerHead("Test Variation"),
                 {0, 0, 0, 0},
                 {0x00, 0x01},
                 {0x47, 0x63, 0x72, 0x50, 0x01, 0, 0, 0},
                 {0xFF, 0xFF, 0xFF, 0x0F},
                 Bytes(64, 0x00)}),
         -1},
    };
    // With the factories in place, the definition counts can't be refused merely because no
    // companion could be made.
    TestCompanionFactories factories;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        auto controller = MakeTestVariation();
        int32_t consumed = 0;
        EXPECT_EQ(ReadInto(*controller, c.bytes, &consumed), c.expected);
        EXPECT_LE(consumed, static_cast<int32_t>(c.bytes.size()));
    }
}

TEST(PhraseControllerChunk, UnknownNameIsKeptAndWrittenBackUnchanged)
{
    const Bytes stored = Concat({
        ControllerHead("Vanished Variation"),
        {0x02, 0x00, 0x00, 0x00},
        Text("amount"),
        kAmountParameter,
        Text("mode"),
        kModeParameter,
        kControllerTail,
    });
    // The test only means something while no other test has left a variation registered under this
    // name.
    ASSERT_TRUE(controller_templates::Find(TemplateKind::Variation, "Vanished Variation").empty());
    PBuffer in = View(stored);
    int32_t result = -1;
    std::unique_ptr<PhraseController> controller =
        controller_templates::Read(TemplateKind::Variation, &in, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(controller, nullptr);
    // The chunk is read to its exact end although nothing is known about the name; a container can
    // go on reading behind it.
    EXPECT_EQ(in.Length(), static_cast<int32_t>(stored.size()));
    EXPECT_TRUE(controller->IsMissing());
    EXPECT_EQ(controller->GetName(), "Vanished Variation");
    // With no template to match against, the descriptors are made from the stored keys, in stored
    // order.
    ASSERT_EQ(controller->CountParameters(), 2);
    EXPECT_EQ(controller->parameters[0].key, "amount");
    EXPECT_EQ(controller->GetParamValue(0), 42.5f);
    EXPECT_EQ(controller->parameters[1].flags, 3u);
    EXPECT_EQ(controller->rhythm_length, 1024);

    EXPECT_EQ(FlattenOf(*controller), stored);
    // A copy must carry the stored form along, or a missing controller would change its bytes once
    // duplicated.
    PhraseController copy(*controller);
    EXPECT_TRUE(copy.IsMissing());
    EXPECT_EQ(FlattenOf(copy), stored);

    // An older form of an unknown controller stays in its older form (version 2 has no block byte).
    const Bytes older = Concat({
        ControllerHead("Vanished Variation", 2),
        {0x01, 0x00, 0x00, 0x00},
        Text("amount"),
        kAmountParameter,
        Bytes(kControllerTail.begin() + 1, kControllerTail.end()),
    });
    PBuffer olderIn = View(older);
    auto olderController = controller_templates::Read(TemplateKind::Variation, &olderIn, &result);
    ASSERT_NE(olderController, nullptr);
    EXPECT_EQ(olderIn.Length(), static_cast<int32_t>(older.size()));
    EXPECT_TRUE(olderController->IsMissing());
    // The result is still version 2. Only controllers with a known template are brought up to the
    // current version when written.
    EXPECT_EQ(FlattenOf(*olderController), older);
}

TEST(PhraseControllerChunk, UnknownNameCutShortIsWrittenWhole)
{
    // Without its closing fields the chunk would swallow whatever a container writes after it, so it is
    // written from what was read, as a whole chunk that then stays as it is.
    const Bytes cut = Concat(
        {ControllerHead("Vanished Variation"), {0x01, 0x00, 0x00, 0x00}, Text("amount"), kAmountParameter});
    PBuffer in = View(cut);
    auto controller = controller_templates::Read(TemplateKind::Variation, &in);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsMissing());
    const Bytes written = FlattenOf(*controller);
    // The bytes that were there are kept as they are, and the closing fields are added in their
    // empty form.
    EXPECT_EQ(written, Concat({cut, kControllerTail}));

    PBuffer again = View(written);
    auto back = controller_templates::Read(TemplateKind::Variation, &again);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsMissing());
    EXPECT_EQ(back->GetParamValue(0), 42.5f);
    EXPECT_EQ(FlattenOf(*back), written);
}

TEST(PhraseControllerChunk, PercussionRowsFindTheirGeneratorsIgnoringCase)
{
    ScopedTemplate beat(TemplateKind::RhythmGenerator, "Row Beat",
                        []
                        {
                            auto generator = std::make_unique<PhraseController>();
                            generator->name = "Row Beat";
                            PhraseParameter& amount = generator->AddParameter();
                            amount.key = "amount";
                            return generator;
                        });
    // A row is three integer flags, the note, the offset, two zero bytes and then a whole
    // controller chunk. The number of rows appears twice: in the single byte in front of the tag
    // and as an integer after the version.
    const Bytes rows = Concat({
        {0x02},                                        // two rows follow
        {0x47, 0x63, 0x72, 0x50},                      // "PrcG"
        {0x01, 0x00, 0x00, 0x00},                      // version 1
        {0x02, 0x00, 0x00, 0x00},                      // two rows
        {0x01, 0, 0, 0, 0x00, 0, 0, 0, 0x01, 0, 0, 0}, // muted, not locked, aux flag
        {0x24, 0x00, 0x00, 0x00},                      // note 36
        {0x80, 0x00, 0x00, 0x00},                      // offset 128
        {0x00, 0x00},                                  // row end
        Concat(
            {ControllerHead("Row Beat"), {0x01, 0, 0, 0}, Text("amount"), kAmountParameter, kControllerTail}),
        {0x00, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0, 0, 0}, // locked
        {0x26, 0x00, 0x00, 0x00},                      // note 38
        {0x00, 0x00, 0x00, 0x00},                      // offset 0
        {0x00, 0x00},
        BareController("Lost Beat"), // nobody knows this generator
        {0x00, 0x00},                // end of the rows
    });
    // After the head come a zero parameter count, the zero byte for no block, the rows, and four
    // zero bytes for the phrase, the melody and the companions.
    const Bytes drums =
        Concat({ControllerHead("Test Drums"), {0, 0, 0, 0}, {0x00}, rows, {0x00, 0x00, 0x00, 0x00}});

    auto controller = std::make_unique<PhraseController>(*MakeTestVariation("Test Drums"));
    // The chunk stores no parameters. Descriptors left here would be written out and the bytes
    // compared below would differ.
    controller->parameters.clear();
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(*controller, drums, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(drums.size()));
    ASSERT_NE(controller->percussion_tracks, nullptr);
    ASSERT_EQ(controller->percussion_tracks->CountItems(), 2);
    const auto* first = controller->percussion_tracks->ItemAt(0);
    EXPECT_TRUE(first->muted);
    EXPECT_FALSE(first->locked);
    EXPECT_TRUE(first->aux_flag);
    EXPECT_EQ(first->note, 36);
    EXPECT_EQ(first->offset, 128);
    EXPECT_FALSE(first->controller->IsMissing());
    EXPECT_EQ(first->controller->GetParamValue(0), 42.5f);
    const auto* second = controller->percussion_tracks->ItemAt(1);
    EXPECT_TRUE(second->locked);
    EXPECT_EQ(second->note, 38);
    // A row whose generator is unknown is kept as a missing controller instead of being dropped or
    // failing the read, so the whole drum chunk can be written back the same.
    EXPECT_TRUE(second->controller->IsMissing());
    EXPECT_EQ(second->controller->GetName(), "Lost Beat");

    EXPECT_EQ(FlattenOf(*controller), drums);

    // The stored name matches the generator without regard to case.
    Bytes shouted = drums;
    const std::string_view name = "Row Beat";
    auto at = std::search(shouted.begin(), shouted.end(), name.begin(), name.end());
    ASSERT_NE(at, shouted.end());
    // Both names have 8 characters, so overwriting in place moves nothing behind them, and the
    // terminating zero is left alone.
    std::copy_n("ROW BEAT", name.size(), at);
    auto again = std::make_unique<PhraseController>();
    again->name = "Test Drums";
    ASSERT_EQ(ReadInto(*again, shouted), 0);
    EXPECT_FALSE(again->percussion_tracks->ItemAt(0)->controller->IsMissing());
    // The controller takes the template's spelling, not the upper case one that was stored.
    EXPECT_EQ(again->percussion_tracks->ItemAt(0)->controller->GetName(), "Row Beat");
}

TEST(PhraseControllerChunk, ManyPercussionRowsStayPresent)
{
    // The row count in front of the rows is one byte that reads as "no rows" above 127; the rows chunk
    // carries the real count.
    auto drums = std::make_unique<PhraseController>();
    drums->name = "Test Drums";
    drums->percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
    // 130 rows is past the limit of the single byte: as a signed byte 130 would be -126 and read
    // as no rows.
    for (int i = 0; i < 130; ++i)
    {
        // Nothing here deletes the rows; from AddItem on, the list holds them.
        auto* row = new PhraseController::PercussionTrackInfo;
        row->note = static_cast<int16_t>(i);
        drums->percussion_tracks->AddItem(row);
    }
    const Bytes stored = FlattenOf(*drums);
    // The byte in front of "PrcG" is held at 127, the largest value that still reads as rows being
    // present.
    const Bytes countThenTag = {0x7F, 0x47, 0x63, 0x72, 0x50};
    EXPECT_NE(std::search(stored.begin(), stored.end(), countThenTag.begin(), countThenTag.end()),
              stored.end());
    auto back = std::make_unique<PhraseController>();
    back->name = "Test Drums";
    ASSERT_EQ(ReadInto(*back, stored), 0);
    ASSERT_NE(back->percussion_tracks, nullptr);
    ASSERT_EQ(back->percussion_tracks->CountItems(), 130);
    // The notes were numbered by row, so the last one shows that the rows came back complete and
    // in order, not cut off at 127.
    EXPECT_EQ(back->percussion_tracks->ItemAt(129)->note, 129);
    EXPECT_EQ(FlattenOf(*back), stored);
}

TEST(PhraseControllerChunk, CompanionsAndTheBlockRoundTrip)
{
    // Reading creates companions through the factories, so this object must stay alive until the
    // last read is done.
    TestCompanionFactories factories;
    auto controller = MakeTestVariation();
    // The block is written only with this flag. The definitions, the instances, the second random
    // state, the block values and the transpose travel inside it.
    controller->flags |= PhraseControllerFlags::kStoresBlock;
    // Each payload is different, so a companion that ends up in another one's place would be
    // noticed.
    controller->phrase_defs.push_back(std::make_unique<TestCompanion>(11));
    controller->phrase_defs.push_back(std::make_unique<TestCompanion>(12));
    controller->phrase_instances.push_back(std::make_unique<TestCompanion>(21));
    controller->random_state2 = {7, 8};
    controller->block_values = {1, 2, 3, 4};
    controller->track_transpose = 5;
    controller->phrase_def = std::make_unique<TestCompanion>(31);
    controller->melody_settings = std::make_unique<TestCompanion>(41);
    controller->markov = std::make_unique<TestCompanion>(51);
    controller->accent_model = std::make_unique<TestCompanion>(61);
    // An empty list is still stored as present, so it must come back as a list without events and
    // not as null.
    controller->note_list = std::make_unique<PhraseNoteList>();
    const Bytes stored = FlattenOf(*controller);

    auto back = MakeTestVariation();
    back->flags |= PhraseControllerFlags::kStoresBlock;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(*back, stored, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(stored.size()));
    ASSERT_EQ(back->phrase_defs.size(), 2u);
    EXPECT_EQ(PayloadOf(back->phrase_defs[1]), 12);
    ASSERT_EQ(back->phrase_instances.size(), 1u);
    EXPECT_EQ(PayloadOf(back->phrase_instances[0]), 21);
    EXPECT_EQ(back->random_state2, (RandomState{7, 8}));
    EXPECT_EQ(back->block_values, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(back->track_transpose, 5);
    EXPECT_EQ(PayloadOf(back->phrase_def), 31);
    EXPECT_EQ(PayloadOf(back->melody_settings), 41);
    EXPECT_EQ(PayloadOf(back->markov), 51);
    EXPECT_EQ(PayloadOf(back->accent_model), 61);
    ASSERT_NE(back->note_list, nullptr);
    EXPECT_EQ(back->note_list->CountEvents(), controller->note_list->CountEvents());
    EXPECT_EQ(FlattenOf(*back), stored);
}

TEST(PhraseControllerChunk, BlockWithoutDefinitionsIsOneZeroCount)
{
    auto controller = MakeTestVariation();
    controller->flags |= PhraseControllerFlags::kStoresBlock;
    controller->random_state2 = {1, 2};
    const Bytes stored = FlattenOf(*controller);
    // The first 0x01 says that a block follows; the second is the low byte of the first random
    // word. The block takes 41 bytes: 1 for the sign, 16 for the random state, 16 for the values,
    // 4 for the transpose and 4 for the count. The tail's own first byte is left out because it is
    // the sign for no block.
    const Bytes expectedBlock = Concat({
        {0x01},
        {0x01, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0},
        Bytes(16, 0xFF), // block values -1
        {0, 0, 0, 0},    // track_transpose
        {0, 0, 0, 0},    // no definitions, and no instance count after it
        Bytes(kControllerTail.begin() + 1, kControllerTail.end()),
    });
    // Must come before the subtraction below, which would otherwise step in front of the start of
    // a shorter chunk.
    ASSERT_GE(stored.size(), expectedBlock.size());
    EXPECT_EQ(Bytes(stored.end() - static_cast<std::ptrdiff_t>(expectedBlock.size()), stored.end()),
              expectedBlock);
}

TEST(PhraseControllerChunk, CompanionWithoutFactoryCannotBeRead)
{
    const Bytes stored = Concat({
        ControllerHead("Test Variation"),
        {0x00, 0x00, 0x00, 0x00},                         // no parameters
        {0x00, 0x00},                                     // no block, no rows
        {0x01},                                           // a phrase follows
        {0x70, 0x6D, 0x43, 0x54, 0x01, 0x00, 0x00, 0x00}, // "TCmp", payload 1
        {0x00, 0x00, 0x00},
    });
    auto controller = MakeTestVariation();
    // The reader can't tell how long an unknown companion is, so it can't skip it and refuses the
    // whole controller. This relies on no factory being installed at this point.
    EXPECT_EQ(ReadInto(*controller, stored), -1);

    // Declared only after the first read, which needs the factories to be absent. The same bytes
    // then load, so the missing factory was the only reason for the refusal.
    TestCompanionFactories factories;
    auto withFactory = MakeTestVariation();
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(*withFactory, stored, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(stored.size()));
    EXPECT_EQ(PayloadOf(withFactory->phrase_def), 1);
}

namespace
{
// A controller whose percussion row holds a controller whose row holds ... levels deep.
Bytes NestedControllers(int levels)
{
    auto top = std::make_unique<PhraseController>();
    top->name = "Nest";
    PhraseController* level = top.get();
    for (int i = 0; i < levels; ++i)
    {
        level->percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
        auto* row = new PhraseController::PercussionTrackInfo;
        row->controller->name = "Nest";
        level->percussion_tracks->AddItem(row);
        // Steps down into the controller of the new row. The pointer stays good because the row
        // remains in the list held by the level above.
        level = row->controller.get();
    }
    return FlattenOf(*top);
}
} // namespace

TEST(PhraseControllerChunk, NestingIsCapped)
{
    // Rows look up their generators by name; without this template the inner controllers would
    // come back as missing ones.
    ScopedTemplate nest(TemplateKind::RhythmGenerator, "Nest",
                        []
                        {
                            auto generator = std::make_unique<PhraseController>();
                            generator->name = "Nest";
                            return generator;
                        });
    // chunk::kMaxNesting controllers in all read; one more is refused, and with it every level around it.
    const Bytes deepest = NestedControllers(chunk::kMaxNesting - 1);
    auto back = std::make_unique<PhraseController>();
    back->name = "Nest";
    ASSERT_EQ(ReadInto(*back, deepest), 0);
    int depth = 0;
    for (const PhraseController* at = back.get(); at->percussion_tracks && !at->percussion_tracks->IsEmpty();
         at = at->percussion_tracks->ItemAt(0)->controller.get())
        ++depth;
    // The walk counts the steps between controllers, so a chain of kMaxNesting controllers gives
    // one less.
    EXPECT_EQ(depth, chunk::kMaxNesting - 1);
    EXPECT_EQ(FlattenOf(*back), deepest);

    auto tooDeep = std::make_unique<PhraseController>();
    tooDeep->name = "Nest";
    // kMaxNesting levels below the top make one controller too many. The refusal of the innermost
    // passes up through each level, so the outermost read fails as well.
    EXPECT_EQ(ReadInto(*tooDeep, NestedControllers(chunk::kMaxNesting)), -1);
}
} // namespace phrase_controller_chunk_test
