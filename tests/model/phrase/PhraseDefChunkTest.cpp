#include "PhraseDefTestSupport.h"

#include "framework/PBuffer.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDefCompanion.h"

#include <gtest/gtest.h>

namespace phrase_def_chunk_test
{

using namespace phrase_def_test;

namespace
{
void ExpectMiddleC(const PhraseNoteEvent& note, int start)
{
    EXPECT_EQ(note.start, start);
    EXPECT_EQ(note.length, 256);
    EXPECT_EQ(note.flags, PhraseNoteEvent::kAbsoluteNote);
    EXPECT_EQ(note.note_index, 60);
    EXPECT_EQ(note.note_rendered, 60);
    EXPECT_EQ(note.level, -1);
}

int32_t ReadHeaderOf(PhraseDef& def, const Bytes& bytes, int32_t* consumed)
{
    PBuffer in = View(bytes);
    const int32_t result = def.ReadHeader(&in);
    *consumed = in.Length();
    return result;
}
} // namespace

TEST(PhraseDefChunk, GoldenPlainPhraseReadsAndWritesBackByteForByte)
{
    PhraseDef def;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(def, kPlainGolden, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(kPlainGolden.size()));

    EXPECT_EQ(def.name, "Bass line");
    EXPECT_EQ(def.category, "Factory");
    EXPECT_EQ(def.length, 1024);
    EXPECT_EQ(def.flags, PhraseDef::kAutoScale);
    EXPECT_EQ(def.comment, "hand made");
    EXPECT_EQ(def.note_generator, nullptr);
    EXPECT_EQ(def.notes.length, 1024);
    ASSERT_EQ(def.notes.CountEvents(), 2);
    ExpectMiddleC(def.notes.EventAt(0), 0);
    ExpectMiddleC(def.notes.EventAt(1), 512);
    ASSERT_NE(def.curves, nullptr);
    ASSERT_EQ(def.curves->CountCurves(), 1);
    const MIDICCCurve* volume = def.curves->CurveAt(0);
    EXPECT_EQ(volume->Controller(), 7);
    EXPECT_EQ(volume->Channel(), 3);
    ASSERT_EQ(volume->CountPoints(), 2);
    EXPECT_EQ(volume->PointAt(1).tick, 512);
    EXPECT_FLOAT_EQ(volume->PointAt(1).value, 0.75f);

    EXPECT_EQ(FlattenOf(def), kPlainGolden);
}

TEST(PhraseDefChunk, GoldenGeneratedPhraseReadsIntoItsTemplatesAndWritesBack)
{
    TemplateScope templates;
    PhraseDef def;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(def, kGeneratedGolden, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(kGeneratedGolden.size()));

    EXPECT_EQ(def.name, "Test Generator");
    EXPECT_EQ(def.category, "Generators");
    EXPECT_EQ(def.length, 2048);
    EXPECT_EQ(def.flags, PhraseDef::kGenerated | PhraseDef::kRhythmGenerated);
    ASSERT_NE(def.note_generator, nullptr);
    EXPECT_FALSE(def.note_generator->IsMissing());
    EXPECT_EQ(def.note_generator->name, "Test Generator");
    EXPECT_FLOAT_EQ(def.note_generator->GetParamValue(0), 42.5f);
    ASSERT_NE(def.rhythm_generator, nullptr);
    EXPECT_EQ(def.rhythm_generator->name, "Simple Divisions");
    EXPECT_FALSE(def.rhythm_generator->IsMissing());
    EXPECT_EQ(def.rhythm.CountEvents(), 0);
    EXPECT_EQ(def.notes.length, 2048);
    ASSERT_EQ(def.notes.CountEvents(), 1);
    ExpectMiddleC(def.notes.EventAt(0), 256);
    EXPECT_FLOAT_EQ(def.groove.Get().humanize_position, 0.0f);
    EXPECT_EQ(def.comment, "");
    EXPECT_EQ(def.curves, nullptr);

    EXPECT_EQ(FlattenOf(def), kGeneratedGolden);
}

TEST(PhraseDefChunk, VersionOneSkipsItsSpareWords)
{
    TemplateScope templates;
    for (int spare : {20, 3})
    {
        // Twenty spare words in the file, or fewer when the data end first (here: a cut-off tail).
        Bytes bytes = GeneratedBody(1);
        for (int i = 0; i < spare; ++i)
        {
            const Bytes word = Int32(0x11111111 * (i % 7 + 1));
            bytes.insert(bytes.end(), word.begin(), word.end());
        }
        if (spare == 20)
        {
            const Bytes tail = GeneratedTail();
            bytes.insert(bytes.end(), tail.begin(), tail.end());
        }
        PhraseDef def;
        int32_t consumed = 0;
        ASSERT_EQ(ReadInto(def, bytes, &consumed), 0) << spare;
        EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size())) << spare;
        if (spare == 20)
        {
            ASSERT_EQ(def.notes.CountEvents(), 1);
            ExpectMiddleC(def.notes.EventAt(0), 256);
            EXPECT_EQ(def.flags & PhraseDef::kRegenerate, 0u);
            // Written again, it is the version 2 form.
            EXPECT_EQ(FlattenOf(def), kGeneratedGolden);
        }
        else
        {
            // Nothing left for the presence word: the notes are to be generated again.
            EXPECT_EQ(def.notes.CountEvents(), 0);
            EXPECT_NE(def.flags & PhraseDef::kRegenerate, 0u);
        }
    }
}

TEST(PhraseDefChunk, FullDefinitionRoundTrips)
{
    TemplateScope templates;
    PhraseDef def;
    def.name = "Test Generator";
    def.category = "Mine";
    def.comment = "with everything";
    def.length = 4096;
    def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated | PhraseDef::kAutoScale | 0x1000000;
    def.note_generator = controller_templates::Create(TemplateKind::Generator, "Test Generator");
    def.note_generator->SetParamValue(0, 77.0f);
    def.note_generator->ParameterAt(1)->random_state = {0x1234, 0x5678};
    def.rhythm_generator = controller_templates::Create(TemplateKind::RhythmGenerator, "Manual Editing");
    def.notes.length = 4096;
    def.notes.AddEvent(PhraseNoteEvent(0, 128, 64, 90));
    def.notes.AddEvent(PhraseNoteEvent(1024, 512, 67, -3));
    def.groove->humanize_position = 0.25f;
    def.curves = std::make_unique<MIDICCCurveList>();
    def.curves->AddCurve(10, 2)->AddPoint(128, 0.5f);

    const Bytes first = FlattenOf(def);
    PhraseDef back;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(back, first, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(first.size()));
    EXPECT_EQ(back.flags, def.flags);
    EXPECT_EQ(back.comment, "with everything");
    ASSERT_NE(back.note_generator, nullptr);
    EXPECT_FLOAT_EQ(back.note_generator->GetParamValue(0), 77.0f);
    EXPECT_EQ(back.note_generator->ParameterAt(1)->random_state.s0, 0x1234u);
    ASSERT_NE(back.rhythm_generator, nullptr);
    EXPECT_EQ(back.rhythm_generator->name, "Manual Editing");
    ASSERT_EQ(back.notes.CountEvents(), 2);
    EXPECT_EQ(back.notes.EventAt(1).level, -3);
    EXPECT_FLOAT_EQ(back.groove.Get().humanize_position, 0.25f);
    EXPECT_TRUE(back.groove.IsHeld());
    ASSERT_NE(back.curves, nullptr);
    ASSERT_NE(back.curves->FindCurve(10, -1), nullptr);
    EXPECT_EQ(FlattenOf(back), first);

    // The fixed rhythm takes the generator's place when there is none.
    def.rhythm_generator.reset();
    def.rhythm.length = 1024;
    def.rhythm.AddEvent(PhraseNoteEvent(0, 256, 60, -1));
    const Bytes withRhythm = FlattenOf(def);
    PhraseDef again;
    ASSERT_EQ(ReadInto(again, withRhythm), 0);
    EXPECT_EQ(again.rhythm_generator, nullptr);
    EXPECT_EQ(again.rhythm.length, 1024);
    EXPECT_EQ(again.rhythm.CountEvents(), 1);
    EXPECT_EQ(FlattenOf(again), withRhythm);
}

// A long song reads thousands of generated phrases: only settings other than the defaults are held.
TEST(PhraseDefChunk, OnlyGrooveSettingsOfItsOwnAreHeldOnceRead)
{
    TemplateScope templates;
    PhraseDef def;
    def.length = 2048;
    def.flags = PhraseDef::kGenerated;
    def.note_generator = controller_templates::Create(TemplateKind::Generator, "Test Generator");
    const Bytes plain = FlattenOf(def);
    PhraseDef back;
    ASSERT_EQ(ReadInto(back, plain), 0);
    EXPECT_FALSE(back.groove.IsHeld());
    EXPECT_TRUE(back.groove.Get() == GrooveSettings());

    // The zeros of the golden are settings of its own.
    PhraseDef zeros;
    ASSERT_EQ(ReadInto(zeros, kGeneratedGolden), 0);
    EXPECT_TRUE(zeros.groove.IsHeld());
    EXPECT_FLOAT_EQ(zeros.groove.Get().swing, 0.0f);
}

TEST(PhraseDefChunk, AudioPhraseKeepsItsFileAsData)
{
    PhraseDef def;
    def.name = "Loop";
    def.flags = PhraseDef::kAudio;
    def.length = 3000;
    def.audio_tempo = 96.5f;
    def.audio_path = "/samples/loop.wav";
    const Bytes bytes = FlattenOf(def);
    const Bytes expected = Concat({kPDefHeaderV2,
                                   Text("Loop"),
                                   Text(""),
                                   Int32(3000),
                                   Int32(0x20000),
                                   {0x00, 0x00, 0xC1, 0x42}, // 96.5
                                   Text("/samples/loop.wav"),
                                   {0x01, 0x00},
                                   Text("")});
    EXPECT_EQ(bytes, expected);
    PhraseDef back;
    ASSERT_EQ(ReadInto(back, bytes), 0);
    EXPECT_FLOAT_EQ(back.audio_tempo, 96.5f);
    EXPECT_EQ(back.audio_path, "/samples/loop.wav");
    EXPECT_EQ(back.audio_sample, 0);
}

TEST(PhraseDefChunk, UnknownGeneratorsAreKeptAsDataAndWrittenBack)
{
    // No templates registered: neither generator is known to this build.
    PhraseDef def;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(def, kGeneratedGolden, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(kGeneratedGolden.size()));
    ASSERT_NE(def.note_generator, nullptr);
    EXPECT_TRUE(def.note_generator->IsMissing());
    EXPECT_EQ(def.note_generator->name, "Test Generator");
    ASSERT_NE(def.rhythm_generator, nullptr);
    EXPECT_TRUE(def.rhythm_generator->IsMissing());
    ASSERT_EQ(def.notes.CountEvents(), 1);
    EXPECT_EQ(FlattenOf(def), kGeneratedGolden);
}

TEST(PhraseDefChunk, GeneratorNamesOfOlderFiles)
{
    TemplateScope templates;
    struct Case
    {
        const char* stored;
        const char* readAs;
    };
    const Case cases[] = {
        {"Melody Editor", "Motive Generator"},
        {"LineGen", "Line"},
        {"Test Generator", "Test Generator"},
    };
    for (const Case& c : cases)
    {
        const Bytes bytes = Concat({kPDefHeaderV2,
                                    Text("My phrase"),
                                    Text(""),
                                    Int32(1024),
                                    Int32(0x100),
                                    StoredController(c.stored),
                                    {0x01, 0x00},
                                    StoredNotes(1024, {})});
        PhraseDef def;
        ASSERT_EQ(ReadInto(def, bytes), 0) << c.stored;
        ASSERT_NE(def.note_generator, nullptr) << c.stored;
        EXPECT_FALSE(def.note_generator->IsMissing()) << c.stored;
        EXPECT_EQ(def.note_generator->name, c.readAs) << c.stored;
        EXPECT_EQ(def.name, "My phrase") << c.stored;
        EXPECT_FLOAT_EQ(def.note_generator->GetParamValue(0), 42.5f) << c.stored;
    }
}

TEST(PhraseDefChunk, DummyGenerator)
{
    struct Case
    {
        const char* name;
        const char* controller;
    };
    // An empty or "Dummy" phrase name, or a stored "Dummy" controller, each give a dummy generator.
    const Case cases[] = {{"", "Whatever"}, {"Dummy", "Whatever"}, {"Keeps its name", "Dummy"}};
    for (const Case& c : cases)
    {
        const Bytes bytes = Concat({kPDefHeaderV2,
                                    Text(c.name),
                                    Text(""),
                                    Int32(512),
                                    Int32(0x100),
                                    StoredController(c.controller),
                                    {0x01, 0x00},
                                    StoredNotes(512, {})});
        PhraseDef def;
        int32_t consumed = 0;
        ASSERT_EQ(ReadInto(def, bytes, &consumed), 0) << c.name;
        EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size())) << c.name;
        ASSERT_NE(def.note_generator, nullptr) << c.name;
        EXPECT_EQ(def.note_generator->name, "Dummy") << c.name;
        EXPECT_FALSE(def.note_generator->IsMissing()) << c.name;
        EXPECT_EQ(def.note_generator->CountParameters(), 0) << c.name;
        EXPECT_EQ(def.name, std::string_view(c.name).empty() ? "Dummy" : c.name) << c.name;
        EXPECT_EQ(def.flags, PhraseDef::kGenerated) << c.name;
    }
}

TEST(PhraseDefChunk, RhythmGeneratorNamesAndTheOldDivisionMenu)
{
    TemplateScope templates;
    struct Case
    {
        const char* stored;
        float storedValue;
        const char* readAs;
        float value;
    };
    const Case cases[] = {
        {"Simple Intervals", 3.0f, "Simple Divisions", 6.0f},
        {"Simple Intervals", 20.0f, "Simple Divisions", 14.0f},
        {"Simple Intervals", 0.9f, "Simple Divisions", 19.0f},
        {"Simple Intervals", -4.0f, "Simple Divisions", 19.0f},
        {"Simple Intervals", 8.5f, "Simple Divisions", 8.0f},
        {"Simple Divisions", 3.0f, "Simple Divisions", 3.0f},
        {"Bass Rhythm", 3.0f, "Retro Rhythm", 3.0f},
        {"manual editing", 3.0f, "Manual Editing", 3.0f},
    };
    for (const Case& c : cases)
    {
        auto stored = controller_test::MakeTestVariation(c.stored);
        stored->SetParamValue(0, c.storedValue);
        PBuffer rhythm;
        stored->Flatten(&rhythm);
        const Bytes bytes = Concat({kPDefHeaderV2,
                                    Text("Test Generator"),
                                    Text(""),
                                    Int32(1024),
                                    Int32(0x140),
                                    StoredController("Test Generator"),
                                    {0x01},
                                    WrittenBytes(rhythm),
                                    {0x01, 0x00},
                                    StoredNotes(1024, {})});
        PhraseDef def;
        ASSERT_EQ(ReadInto(def, bytes), 0) << c.stored << " " << c.storedValue;
        ASSERT_NE(def.rhythm_generator, nullptr);
        EXPECT_EQ(def.rhythm_generator->name, c.readAs) << c.stored;
        EXPECT_FLOAT_EQ(def.rhythm_generator->GetParamValue(0), c.value) << c.stored << " " << c.storedValue;
    }
}

TEST(PhraseDefChunk, GeneratedPhraseWithoutStoredNotesIsRegenerated)
{
    TemplateScope templates;
    const Bytes bytes = Concat({kPDefHeaderV2,
                                Text("Test Generator"),
                                Text(""),
                                Int32(1024),
                                Int32(0x100),
                                StoredController("Test Generator"),
                                {0x02, 0x00},
                                ZeroGroove(),
                                {0x01, 0x00},
                                Text("")});
    PhraseDef def;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(def, bytes, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(def.flags, PhraseDef::kGenerated | PhraseDef::kRegenerate);
    EXPECT_EQ(def.notes.CountEvents(), 0);

    // Stored notes of length 0 take the phrase's length.
    const Bytes withNotes = Concat({kPDefHeaderV2,
                                    Text("Test Generator"),
                                    Text(""),
                                    Int32(1024),
                                    Int32(0x100),
                                    StoredController("Test Generator"),
                                    {0x01, 0x00},
                                    StoredNotes(0, {MiddleC(0)})});
    PhraseDef other;
    ASSERT_EQ(ReadInto(other, withNotes), 0);
    EXPECT_EQ(other.flags, PhraseDef::kGenerated);
    EXPECT_EQ(other.notes.length, 1024);
    EXPECT_EQ(other.notes.CountEvents(), 1);
}

TEST(PhraseDefChunk, GeneratedFlagWithoutAGeneratorRoundTrips)
{
    PhraseDef def;
    def.name = "Orphan";
    def.flags = PhraseDef::kGenerated;
    def.length = 256;
    def.notes.length = 256;
    def.notes.AddEvent(PhraseNoteEvent(0, 64, 62, -1));
    const Bytes bytes = FlattenOf(def);
    PhraseDef back;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(back, bytes, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(back.note_generator, nullptr);
    EXPECT_EQ(back.notes.CountEvents(), 1);
    EXPECT_EQ(FlattenOf(back), bytes);
}

TEST(PhraseDefChunk, OlderPlainLayoutCountsItsEvents)
{
    const Bytes bytes = Concat({kPDefHeaderV2,
                                Text("Old"),
                                Text(""),
                                Int32(768),
                                Int32(0),
                                Int32(2),
                                MiddleC(0),
                                MiddleC(256),
                                {0x01, 0x00},
                                Text("old comment")});
    PhraseDef def;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(def, bytes, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(def.notes.length, 768);
    ASSERT_EQ(def.notes.CountEvents(), 2);
    ExpectMiddleC(def.notes.EventAt(1), 256);
    EXPECT_EQ(def.comment, "old comment");

    // A plain phrase whose data end after the flags: no notes, the phrase's length, no trailer.
    PhraseDef bare;
    ASSERT_EQ(ReadInto(bare, Concat({kPDefHeaderV2, Text("Bare"), Text(""), Int32(512), Int32(0)})), 0);
    EXPECT_EQ(bare.notes.CountEvents(), 0);
    EXPECT_EQ(bare.notes.length, 512);
}

TEST(PhraseDefChunk, ReadingResetsWhatWasThere)
{
    TemplateScope templates;
    PhraseDef def;
    ASSERT_EQ(ReadInto(def, kGeneratedGolden), 0);
    def.curves = std::make_unique<MIDICCCurveList>();
    ASSERT_EQ(ReadInto(def, kPlainGolden), 0);
    EXPECT_EQ(def.note_generator, nullptr);
    EXPECT_EQ(def.rhythm_generator, nullptr);
    EXPECT_EQ(def.notes.CountEvents(), 2);
    EXPECT_EQ(FlattenOf(def), kPlainGolden);
}

TEST(PhraseDefChunk, ReadHeaderReadsOnlyTheListingFields)
{
    for (const Bytes* golden : {&kPlainGolden, &kGeneratedGolden})
    {
        PhraseDef def;
        int32_t consumed = 0;
        ASSERT_EQ(ReadHeaderOf(def, *golden, &consumed), 0);
        EXPECT_EQ(def.notes.CountEvents(), 0);
        EXPECT_EQ(def.note_generator, nullptr);
        if (golden == &kPlainGolden)
        {
            EXPECT_EQ(def.name, "Bass line");
            EXPECT_EQ(def.category, "Factory");
            EXPECT_EQ(def.length, 1024);
            EXPECT_EQ(def.flags, 0x2u);
            EXPECT_EQ(consumed, 5 + 10 + 8 + 8);
        }
        else
        {
            EXPECT_EQ(def.name, "Test Generator");
            EXPECT_EQ(def.flags, 0x140u);
        }
    }
    Bytes version1 = kPlainGolden;
    version1[4] = 1;
    Bytes version3 = kPlainGolden;
    version3[4] = 3;
    PhraseDef def;
    int32_t consumed = 0;
    EXPECT_EQ(ReadHeaderOf(def, version1, &consumed), 0);
    EXPECT_EQ(ReadHeaderOf(def, version3, &consumed), -1);
    EXPECT_EQ(ReadHeaderOf(def, Bytes(kPlainGolden.begin(), kPlainGolden.begin() + 4), &consumed), -1);
}

TEST(PhraseDefChunk, RefusesOtherTagsVersionsAndDamagedParts)
{
    TemplateScope templates;
    Bytes badNotes = Concat({kPDefHeaderV2, Text("x"), Text(""), Int32(0), Int32(0)});
    badNotes.insert(badNotes.end(), {0x74, 0x73, 0x6C, 0x6E, 0x02}); // "nlst" of version 2
    Bytes badGenerator = Concat({kPDefHeaderV2,
                                 Text("Test Generator"),
                                 Text(""),
                                 Int32(0),
                                 Int32(0x100),
                                 {0x6C, 0x72, 0x74, 0x63, 0x07}}); // "ctrl" of version 7
    Bytes badRhythm = Concat({kPDefHeaderV2,
                              Text("Test Generator"),
                              Text(""),
                              Int32(0),
                              Int32(0x140),
                              StoredController("Test Generator"),
                              {0x01, 0x6C, 0x72, 0x74, 0x63, 0x00}});
    struct Case
    {
        const char* label;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"short tag", {0x66, 0x65, 0x44}},
        {"tag only", {0x66, 0x65, 0x44, 0x50}},
        {"other tag",
         Concat({{0x66, 0x65, 0x44, 0x51, 0x02}, Bytes(kPlainGolden.begin() + 5, kPlainGolden.end())})},
        {"version 0",
         Concat({{0x66, 0x65, 0x44, 0x50, 0x00}, Bytes(kPlainGolden.begin() + 5, kPlainGolden.end())})},
        {"version 3",
         Concat({{0x66, 0x65, 0x44, 0x50, 0x03}, Bytes(kPlainGolden.begin() + 5, kPlainGolden.end())})},
        {"refused notes", badNotes},
        {"refused generator", badGenerator},
        {"refused rhythm generator", badRhythm},
        {"older layout count beyond the data",
         Concat({kPDefHeaderV2, Text("x"), Text(""), Int32(0), Int32(0), Int32(0x7FFFFFFF), MiddleC(0)})},
        {"older layout negative count",
         Concat({kPDefHeaderV2, Text("x"), Text(""), Int32(0), Int32(0), Int32(-1)})},
        {"older layout event of another kind",
         Concat({kPDefHeaderV2, Text("x"), Text(""), Int32(0), Int32(0), Int32(1), Int32(0x11111111),
                 Int32(1), Int32(0), Int32(0)})},
    };
    for (const Case& c : cases)
    {
        PhraseDef def;
        EXPECT_EQ(ReadInto(def, c.bytes), -1) << c.label;
    }
}

TEST(PhraseDefChunk, EveryCutOfTheGoldensReadsWithoutOverreading)
{
    TemplateScope templates;
    for (const Bytes* golden : {&kPlainGolden, &kGeneratedGolden})
    {
        for (size_t size = 0; size < golden->size(); ++size)
        {
            // A heap copy of exactly the cut, so that the sanitizer sees any read past it.
            const Bytes cut(golden->begin(), golden->begin() + static_cast<std::ptrdiff_t>(size));
            PhraseDef def;
            int32_t consumed = 0;
            const int32_t result = ReadInto(def, cut, &consumed);
            EXPECT_LE(consumed, static_cast<int32_t>(size));
            if (size <= 5)
            {
                EXPECT_EQ(result, size == 5 ? 0 : -1) << size;
            }
            if (result == 0)
            {
                // Whatever was read can be written and read back.
                const Bytes again = FlattenOf(def);
                PhraseDef back;
                EXPECT_EQ(ReadInto(back, again), 0) << size;
            }
        }
    }
}

TEST(PhraseDefChunk, NestedDefinitionsAreCapped)
{
    InstallPhraseDefCompanion();
    // A controller that owns a phrase whose generator owns a phrase, and so on.
    auto nested = [](int depth)
    {
        PhraseDef def;
        def.name = "level";
        for (int i = 0; i < depth; ++i)
        {
            PhraseDef outer;
            outer.name = "level";
            outer.flags = PhraseDef::kGenerated;
            outer.note_generator = std::make_unique<PhraseController>();
            outer.note_generator->name = "Holder";
            outer.note_generator->phrase_def = std::make_unique<PhraseDefCompanion>(def);
            def = outer;
        }
        return FlattenOf(def);
    };
    const Bytes shallow = nested(4);
    PhraseDef def;
    int32_t consumed = 0;
    ASSERT_EQ(ReadInto(def, shallow, &consumed), 0);
    EXPECT_EQ(consumed, static_cast<int32_t>(shallow.size()));
    ASSERT_NE(def.note_generator, nullptr);
    const PhraseDef* inner = PhraseDefOf(def.note_generator->phrase_def.get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->flags, PhraseDef::kGenerated);
    EXPECT_EQ(FlattenOf(def), shallow);

    // Each level opens one controller: chunk::kMaxNesting of them read, one more is refused.
    PhraseDef deepest;
    EXPECT_EQ(ReadInto(deepest, nested(chunk::kMaxNesting)), 0);
    PhraseDef tooDeep;
    EXPECT_EQ(ReadInto(tooDeep, nested(chunk::kMaxNesting + 1)), -1);
    controller_companions::SetFactory(CompanionKind::PhraseDef, nullptr);
}

namespace
{
// Stands in for the phrase database: the built-in "Test Generator" record brings a rhythm generator, a
// comment and a groove of its own.
int32_t FindTestGenerator(const char* name, PhraseDef* into)
{
    if (std::string_view(name) != "Test Generator") return -1;
    PhraseDef builtIn;
    builtIn.name = "Test Generator";
    builtIn.category = "Generators";
    builtIn.length = 1024;
    builtIn.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
    builtIn.note_generator = controller_test::MakeTestVariation("Test Generator");
    builtIn.rhythm_generator = controller_test::MakeTestVariation("Built-in rhythm");
    builtIn.groove->humanize_velocity = 0.75f;
    into->CopyFrom(builtIn, true);
    return 0;
}
} // namespace

TEST(PhraseDefChunk, GeneratorLookupCopiesTheBuiltInDefinition)
{
    PhraseDef::SetGeneratorLookup(FindTestGenerator);
    // A stored phrase with only a note generator and neither notes nor groove.
    const Bytes bytes = Concat({kPDefHeaderV2,
                                Text("Renamed"),
                                Text("Mine"),
                                Int32(4096),
                                Int32(0x100),
                                StoredController("Test Generator"),
                                {0x00, 0x00}});
    PhraseDef def;
    const int32_t result = ReadInto(def, bytes);
    PhraseDef::SetGeneratorLookup(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(def.name, "Renamed");
    EXPECT_EQ(def.category, "Mine");
    EXPECT_EQ(def.length, 4096);
    EXPECT_EQ(def.flags, PhraseDef::kGenerated | PhraseDef::kRegenerate);
    ASSERT_NE(def.note_generator, nullptr);
    EXPECT_FALSE(def.note_generator->IsMissing());
    EXPECT_FLOAT_EQ(def.note_generator->GetParamValue(0), 42.5f);
    ASSERT_NE(def.rhythm_generator, nullptr);
    EXPECT_EQ(def.rhythm_generator->name, "Built-in rhythm");
    EXPECT_FLOAT_EQ(def.groove.Get().humanize_velocity, 0.75f);

    // A name the lookup does not know falls back to the registered templates, and then to data.
    PhraseDef::SetGeneratorLookup(FindTestGenerator);
    PhraseDef other;
    const int32_t otherResult = ReadInto(other, Concat({kPDefHeaderV2,
                                                        Text("x"),
                                                        Text(""),
                                                        Int32(0),
                                                        Int32(0x100),
                                                        StoredController("Elsewhere"),
                                                        {0x00, 0x00}}));
    PhraseDef::SetGeneratorLookup(nullptr);
    ASSERT_EQ(otherResult, 0);
    ASSERT_NE(other.note_generator, nullptr);
    EXPECT_TRUE(other.note_generator->IsMissing());
    EXPECT_EQ(other.rhythm_generator, nullptr);
}
} // namespace phrase_def_chunk_test
