#include "generate/generators/RhythmMapper.h"

#include "generate/generators/GeneratorSetups.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <vector>

namespace rhythm_mapper_test
{

namespace
{
using Ticks = std::vector<int>;

struct Note
{
    int start;
    int length;
    int pitch = 60;
};

PhraseNoteList List(int32_t length, std::initializer_list<Note> notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const Note& n : notes)
    {
        PhraseNoteEvent event(n.start, n.length, n.pitch, 100);
        event.flags = PhraseNoteEvent::kAbsoluteNote;
        list.AddEvent(event);
    }
    return list;
}

// A phrase whose source notes and rhythm are given, run through the registered callback.
struct Mapped
{
    Mapped(const PhraseNoteList& source, const PhraseNoteList& rhythm, int mapping, int options,
           int32_t length = 1024)
    {
        InitializeRhythmMapper(controller);
        controller.SetParamValueByKey("mapping", float(mapping));
        controller.SetParamValueByKey("opt", float(options));
        instance.length = length;
        instance.rhythm_map = source;
        instance.definition.rhythm = rhythm;
        Run();
    }
    void Run()
    {
        RenderContext context;
        controller.Run(&instance, context);
    }
    const PhraseNoteList& Notes() const { return instance.definition.notes; }
    PhraseController controller;
    PhraseInstance instance;
};

Ticks Pitches(const PhraseNoteList& list)
{
    return EventField(list, &PhraseNoteEvent::note_index);
}

PhraseNoteList Triads(int count, int step, int length)
{
    PhraseNoteList list = List(count * step, {});
    for (int i = 0; i < count; ++i)
        for (int pitch : {60, 64, 67})
        {
            PhraseNoteEvent event(i * step, length, pitch, 100);
            event.flags = PhraseNoteEvent::kAbsoluteNote;
            list.AddEvent(event);
        }
    return list;
}
} // namespace

TEST(RhythmMapper, DirectMappingMovesEachChordOntoItsHit)
{
    const PhraseNoteList source = Triads(4, 256, 256);
    const PhraseNoteList eighths =
        List(1024, {{0, 64}, {128, 64}, {256, 64}, {384, 64}, {512, 64}, {640, 64}, {768, 64}, {896, 64}});
    // Bit 0 takes the hit's length; without it a note ends at the next hit.
    for (const auto& [options, length] : {std::pair{1, 64}, std::pair{0, 128}})
    {
        Mapped m(source, eighths, 0, options);
        EXPECT_EQ(Starts(m.Notes()), (Ticks{0, 0, 0, 128, 128, 128, 256, 256, 256, 384, 384, 384}))
            << options;
        EXPECT_EQ(Pitches(m.Notes()), (Ticks{60, 64, 67, 60, 64, 67, 60, 64, 67, 60, 64, 67})) << options;
        for (const PhraseNoteEvent& note : m.Notes().events)
            EXPECT_EQ(note.length, length) << options;
        EXPECT_EQ(m.instance.length, 512) << options;
        EXPECT_EQ(m.instance.definition.length, 512) << options;
        EXPECT_EQ(m.Notes().length, 512) << options;
        // The source survives every run.
        EXPECT_EQ(Starts(m.instance.rhythm_map), Starts(source));
        m.Run();
        EXPECT_EQ(Starts(m.Notes()), (Ticks{0, 0, 0, 128, 128, 128, 256, 256, 256, 384, 384, 384}))
            << options;
    }
}

TEST(RhythmMapper, AShortRhythmIsRepeatedUntilEverySectionHasAHit)
{
    PhraseNoteList source = List(1024, {});
    for (int i = 0; i < 8; ++i)
        source.AddEvent(PhraseNoteEvent(i * 128, 128, 60 + i, 100));
    const PhraseNoteList three = List(1024, {{0, 128}, {256, 128}, {512, 128}});
    Mapped m(source, three, 0, 0);
    // Doubled with a shift of 1024, then again with 2048: the eighth section lands on the eighth hit.
    EXPECT_EQ(Starts(m.Notes()), (Ticks{0, 256, 512, 1024, 1280, 1536, 2048, 2304}));
    EXPECT_EQ(Lengths(m.Notes()), (Ticks{128, 128, 128, 128, 128, 128, 128, 128}));
    EXPECT_EQ(m.instance.length, 2560);

    // A denser rhythm leaves its last hits unused and the phrase shorter.
    const PhraseNoteList two = List(512, {{0, 256}, {256, 256}});
    Mapped shorter(two, List(1024, {{0, 64}, {64, 64}, {128, 64}, {192, 64}, {256, 64}}), 0, 1);
    EXPECT_EQ(Starts(shorter.Notes()), (Ticks{0, 64}));
    EXPECT_EQ(shorter.instance.length, 256);
}

TEST(RhythmMapper, HitsWithinSixteenTicksAreOneAndSectionsScale)
{
    // Three hits of a chord count once; the second section's notes 10 ticks apart spread with their slot.
    const PhraseNoteList source = List(512, {{0, 256}, {256, 256}, {266, 246}});
    const PhraseNoteList rhythm = List(1024, {{0, 128}, {8, 128}, {16, 128}, {512, 128}});
    Mapped m(source, rhythm, 0, 0);
    // The second section is 256 long and its slot runs from 512 to the phrase length 1024: 10 ticks
    // become 20.
    EXPECT_EQ(Starts(m.Notes()), (Ticks{0, 512, 532}));
    EXPECT_EQ(Lengths(m.Notes()), (Ticks{256, 256, 246}));
    EXPECT_EQ(m.instance.length, 1024);

    // Notes at and past the source's end have a section of no length: they keep their offsets unscaled.
    const PhraseNoteList past = List(512, {{0, 128}, {512, 64}, {520, 64}});
    Mapped unscaled(past, List(1024, {{0, 128}, {256, 128}}), 0, 0);
    EXPECT_EQ(Starts(unscaled.Notes()), (Ticks{0, 256, 264}));
}

TEST(RhythmMapper, PreservePhraseShape)
{
    // One long note struck again on every quarter of the rhythm; the phrase keeps its length.
    const PhraseNoteList source = List(1024, {{0, 1024, 62}});
    const PhraseNoteList quarters = List(1024, {{0, 256}, {256, 256}, {512, 256}, {768, 256}});
    for (int options : {3, 2})
    {
        Mapped m(source, quarters, 1, options);
        EXPECT_EQ(Starts(m.Notes()), (Ticks{0, 256, 512, 768})) << options;
        EXPECT_EQ(Lengths(m.Notes()), (Ticks{256, 256, 256, 256})) << options;
        EXPECT_EQ(Pitches(m.Notes()), (Ticks{62, 62, 62, 62})) << options;
        EXPECT_EQ(m.Notes().length, 1024) << options;
        EXPECT_EQ(m.instance.length, 1024) << options;
    }
}

TEST(RhythmMapper, EmptyInputs)
{
    const PhraseNoteList source = Triads(2, 256, 256);
    // No rhythm: no notes, the source kept for a later run.
    Mapped noRhythm(source, List(1024, {}), 0, 1);
    EXPECT_EQ(noRhythm.Notes().CountEvents(), 0);
    EXPECT_EQ(noRhythm.instance.rhythm_map.CountEvents(), 6);
    EXPECT_EQ(noRhythm.instance.length, 1024);

    // No source notes: an empty phrase of the instance's length in either mode.
    for (int mapping : {0, 1})
    {
        Mapped noSource(List(1024, {}), List(1024, {{0, 128}}), mapping, 1, 768);
        EXPECT_EQ(noSource.Notes().CountEvents(), 0) << mapping;
        EXPECT_EQ(noSource.instance.length, 768) << mapping;
    }
    // The state of parameter 0 is seeded though nothing is drawn.
    EXPECT_NE(noRhythm.controller.ParameterAt(0)->random_state.s0, 0u);
}
} // namespace rhythm_mapper_test
