#include "model/phrase/PhraseRegeneration.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "tests/support/NoteListFields.h"
#include "theory/BasicChord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace phrase_regeneration_test
{

namespace
{
struct Note
{
    int start;
    int length;
    int pitch;
};

PhraseNoteList MakeList(int length, std::initializer_list<Note> notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.Clear(length);
    for (const Note& note : notes)
        list.AddEvent(PhraseNoteEvent(note.start, note.length, note.pitch, 100));
    return list;
}

// What the test generators saw; reset by the fixture.
int g_rhythmRuns = 0;
int g_noteRuns = 0;
int g_variationRuns = 0;
const RenderContext* g_lastContext = nullptr;

// A rhythm of two quarters in half a bar.
void RunHalfBarRhythm(PhraseController&, const RunTarget& target, RenderContext& context)
{
    ++g_rhythmRuns;
    g_lastContext = &context;
    target.instance->definition.rhythm = MakeList(512, {{0, 256, 60}, {256, 256, 60}});
}

// Plays the rhythm as first chord tones.
void RunChordTones(PhraseController&, const RunTarget& target, RenderContext& context)
{
    ++g_noteRuns;
    g_lastContext = &context;
    PhraseDef& def = target.instance->definition;
    def.notes = def.rhythm;
    def.notes.length = 0;
    for (PhraseNoteEvent& note : def.notes.events)
    {
        note.flags = PhraseNoteEvent::kChordTone;
        note.note_index = 0;
    }
}

// Raises every rendered note by one semitone.
void RunRaise(PhraseController&, const RunTarget& target, RenderContext&)
{
    ++g_variationRuns;
    for (PhraseNoteEvent& note : target.instance->rendered_notes.events)
        ++note.semi;
}

std::unique_ptr<PhraseController> MakeController(PhraseCallback callback)
{
    auto controller = std::make_unique<PhraseController>();
    controller->callback = callback;
    return controller;
}

// A generated bar whose rhythm generator makes half a bar.
PhraseDef MakeGeneratedDef(bool withNoteGenerator)
{
    PhraseDef def;
    def.length = 1024;
    def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
    def.rhythm_generator = MakeController(&RunHalfBarRhythm);
    if (withNoteGenerator) def.note_generator = MakeController(&RunChordTones);
    def.notes = MakeList(1024, {{0, 1024, 48}});
    return def;
}

class PhraseRegenerationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_rhythmRuns = 0;
        g_noteRuns = 0;
        g_variationRuns = 0;
        g_lastContext = nullptr;
    }
};

TEST_F(PhraseRegenerationTest, GhostCopiesItsSource)
{
    struct Case
    {
        int inhibit;
        std::vector<int> definitionStarts;
        std::vector<int> renderedStarts;
    };
    // The source's definition holds one note; its varied notes add one and a voicing duplicate.
    const Case cases[] = {
        {0, {0, 256, 512}, {0, 256}},
        {1, {0}, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inhibit);
        PhraseInstance source;
        source.start = 0;
        source.definition.notes = MakeList(1024, {{0, 256, 60}});
        source.definition.curves = std::make_unique<MIDICCCurveList>();
        source.definition.curves->AddCurve(7, 1);
        source.rendered_notes = MakeList(1024, {{0, 256, 60}, {256, 256, 62}, {512, 256, 72}});
        source.rendered_notes.EventAt(2).flags |= PhraseNoteEvent::kOctaveDuplicate;
        for (PhraseNoteEvent& note : source.rendered_notes.events)
            note.expr = 0.5f;

        PhraseInstance ghost;
        ghost.start = 2048;
        ghost.source = &source;
        ghost.inhibit_copying_variations = c.inhibit;
        ghost.Regenerate(nullptr);

        EXPECT_EQ(Starts(ghost.definition.notes), c.definitionStarts);
        EXPECT_EQ(Starts(ghost.rendered_notes), c.renderedStarts);
        for (const PhraseNoteEvent& note : ghost.rendered_notes.events)
            EXPECT_EQ(note.expr, 1.0f);
        for (const PhraseNoteEvent& note : ghost.definition.notes.events)
            EXPECT_EQ(note.expr, 1.0f);
        ASSERT_NE(ghost.definition.curves, nullptr);
        EXPECT_NE(ghost.definition.curves.get(), source.definition.curves.get());
        EXPECT_EQ(ghost.definition.curves->CountCurves(), 1);
        EXPECT_EQ(ghost.rendered_highest, PhraseInstance::kEmptyRangeHighest);
        EXPECT_EQ(ghost.rendered_lowest, PhraseInstance::kEmptyRangeLowest);
        // The source is not touched when the ghost comes after it.
        EXPECT_EQ(source.rendered_notes.CountEvents(), 3);
    }
}

TEST_F(PhraseRegenerationTest, GhostBeforeItsSourceResetsTheSourceFirst)
{
    PhraseInstance source;
    source.start = 1024;
    source.definition.notes = MakeList(1024, {{0, 256, 60}});
    source.rendered_notes = MakeList(1024, {{0, 256, 60}, {256, 256, 62}});
    PhraseInstance ghost;
    ghost.start = 0;
    ghost.source = &source;
    ghost.definition.curves = std::make_unique<MIDICCCurveList>();
    ghost.Regenerate(nullptr);

    EXPECT_EQ(Starts(source.rendered_notes), std::vector<int>{0});
    EXPECT_EQ(Starts(ghost.rendered_notes), std::vector<int>{0});
    EXPECT_EQ(ghost.definition.curves, nullptr); // the source has none
}

TEST_F(PhraseRegenerationTest, PlainDefinitionIsCopiedAndTrimmedAtItsLength)
{
    PhraseInstance instance;
    instance.definition.notes =
        MakeList(1024, {{0, 256, 60}, {768, 512, 62}, {1024, 256, 64}, {1100, 10, 65}});
    instance.rendered_notes = MakeList(512, {{0, 1, 1}});
    instance.Regenerate(nullptr);

    EXPECT_EQ(instance.rendered_notes.length, 1024);
    EXPECT_EQ(Starts(instance.rendered_notes), (std::vector<int>{0, 768}));
    EXPECT_EQ(Lengths(instance.rendered_notes), (std::vector<int>{256, 512})); // trimming removes, never cuts
    EXPECT_EQ(instance.definition.notes.CountEvents(), 4);
}

TEST_F(PhraseRegenerationTest, GeneratedPhraseRunsItsGeneratorsAndFitsTheRhythm)
{
    struct Case
    {
        uint8_t stretch;
        std::vector<int> starts;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {1, {0, 512}, {512, 512}},                     // stretched to the bar
        {0, {0, 256, 512, 768}, {256, 256, 256, 256}}, // repeated once
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.stretch));
        SetUp();
        PhraseDef def = MakeGeneratedDef(true);
        PhraseInstance instance(&def);
        instance.definition.flags |= PhraseDef::kRegenerate | PhraseDef::kRegenerateState;
        instance.definition.rhythm_generator->stretch_to_length = c.stretch;
        instance.definition.rhythm_generator->flags |= PhraseControllerFlags::kNeedsRun;
        RenderContext context;
        context.Reset();
        instance.Regenerate(&context);

        EXPECT_EQ(g_rhythmRuns, 1);
        EXPECT_EQ(g_noteRuns, 1);
        EXPECT_EQ(g_lastContext, &context);
        EXPECT_EQ(instance.definition.rhythm.length, 1024);
        // The rhythm's own length is recorded as the resolved length; the length setting stays "the phrase".
        EXPECT_EQ(instance.definition.rhythm_generator->rhythm_length_fixed, 512);
        EXPECT_EQ(instance.definition.rhythm_generator->rhythm_length, 0);
        EXPECT_EQ(Starts(instance.rendered_notes), c.starts);
        EXPECT_EQ(Lengths(instance.rendered_notes), c.lengths);
        // The generator left the notes without a length: they take the definition's.
        EXPECT_EQ(instance.rendered_notes.length, 1024);
        EXPECT_EQ(instance.definition.flags & (PhraseDef::kRegenerate | PhraseDef::kRegenerateState), 0u);
        EXPECT_EQ(instance.definition.rhythm_generator->flags & PhraseControllerFlags::kNeedsRun, 0u);
        EXPECT_EQ(instance.rendered_notes.EventAt(0).flags, PhraseNoteEvent::kChordTone);
    }
}

// A short rhythm repeated with the generator's repeat variation: the original first, a variation after it,
// the same way every time and without touching the generator's stored state.
TEST_F(PhraseRegenerationTest, AShortRhythmIsRepeatedWithItsVariation)
{
    std::vector<std::vector<int>> runs;
    const RandomState seed{0x0123456789ABCDEFull, 0x0F1E2D3C4B5A6978ull};
    for (int run = 0; run < 2; ++run)
    {
        PhraseDef def = MakeGeneratedDef(true);
        PhraseInstance instance(&def);
        instance.definition.flags |= PhraseDef::kRegenerate;
        PhraseController& rhythm = *instance.definition.rhythm_generator;
        rhythm.stretch_to_length = 0;
        rhythm.repeat_variations = 0x45; // change and insert, shifted
        rhythm.repeat_variation_amount = 0x21;
        rhythm.random_state = seed;
        RenderContext context;
        context.Reset();
        instance.Regenerate(&context);
        EXPECT_EQ(instance.definition.rhythm.length, 1024);
        EXPECT_EQ(rhythm.random_state, seed);
        ASSERT_GE(instance.rendered_notes.CountEvents(), 2);
        EXPECT_EQ(instance.rendered_notes.EventAt(0).start, 0);
        EXPECT_EQ(instance.rendered_notes.EventAt(1).start, 256);
        for (const PhraseNoteEvent& note : instance.rendered_notes.events)
        {
            EXPECT_GE(note.start, 0);
            EXPECT_LT(note.start, 1024);
        }
        runs.push_back(Starts(instance.rendered_notes));
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(PhraseRegenerationTest, LongerRhythmIsCutToTheInstance)
{
    PhraseDef def = MakeGeneratedDef(true);
    PhraseInstance instance(&def);
    instance.length = 256;
    instance.definition.flags |= PhraseDef::kRunGenerators;
    instance.Regenerate(nullptr); // a local neutral context

    EXPECT_NE(g_lastContext, nullptr);
    EXPECT_EQ(instance.definition.rhythm.length, 256);
    EXPECT_EQ(Starts(instance.definition.rhythm), std::vector<int>{0});
    EXPECT_EQ(Lengths(instance.definition.rhythm), std::vector<int>{256});
}

TEST_F(PhraseRegenerationTest, WhatRegenerationRunsDependsOnTheRequest)
{
    struct Case
    {
        const char* what;
        uint32_t defFlags;
        uint32_t rhythmFlags;
        bool noteGenerator;
        int runs;
        std::vector<int> renderedStarts;
    };
    const Case cases[] = {
        {"not requested", 0, 0, true, 0, {0}},
        {"regeneration requested", PhraseDef::kRegenerate, 0, true, 1, {0, 256, 512, 768}},
        {"run requested", PhraseDef::kRunGenerators, 0, true, 1, {0, 256, 512, 768}},
        {"rhythm moved", 0, PhraseControllerFlags::kNeedsRun, true, 1, {0, 256, 512, 768}},
        {"no note generator", PhraseDef::kRegenerate, 0, false, 0, {5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        PhraseDef def = MakeGeneratedDef(c.noteGenerator);
        PhraseInstance instance(&def);
        instance.definition.flags |= c.defFlags;
        instance.definition.rhythm_generator->flags |= c.rhythmFlags;
        instance.rendered_notes = MakeList(1024, {{5, 1, 60}});
        instance.Regenerate(nullptr);

        EXPECT_EQ(g_noteRuns, c.runs);
        EXPECT_EQ(g_rhythmRuns, c.runs);
        EXPECT_EQ(Starts(instance.rendered_notes), c.renderedStarts);
        if (!c.noteGenerator)
        {
            EXPECT_NE(instance.definition.flags & PhraseDef::kRegenerate, 0u);
        }
    }
}

TEST_F(PhraseRegenerationTest, PercussionTracksPlayTheRhythmUnlessThePhraseKnowsDrums)
{
    struct Case
    {
        const char* name;
        bool percussion;
        uint32_t generatorFlags;
        bool consult;
        bool rhythmOnly;
    };
    const Case cases[] = {
        {"Line", false, 0, true, false},
        {"Line", true, 0, true, true},
        {"Percussion Generator", true, 0, true, false},
        {"Phrase Container", true, 0, true, false},
        {"Vidude Zazavev", true, 0, true, false},
        {"Line", true, regeneration::kRunsOnPercussion, true, false},
        {"Line", true, regeneration::kRunsOnPercussion, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseDef def = MakeGeneratedDef(true);
        def.name = PString(c.name);
        def.note_generator->flags = c.generatorFlags;
        EXPECT_EQ(regeneration::PlaysRhythmOnly(def, c.percussion, c.consult), c.rhythmOnly);
    }

    PhraseDef def;
    def.rhythm = MakeList(512, {{0, 128, 40}, {256, 64, 41}});
    def.rhythm.EventAt(1).semi = 3;
    def.rhythm.EventAt(1).flags = PhraseNoteEvent::kChordTone;
    regeneration::PlayRhythmAsNotes(def);
    ASSERT_EQ(def.notes.CountEvents(), 2);
    EXPECT_EQ(def.notes.length, 512);
    for (const PhraseNoteEvent& note : def.notes.events)
    {
        EXPECT_EQ(note.flags, PhraseNoteEvent::kAbsoluteNote);
        EXPECT_EQ(note.note_index, 60);
        EXPECT_EQ(note.semi, 0);
    }
    EXPECT_EQ(Lengths(def.notes), (std::vector<int>{128, 64}));
}

TEST_F(PhraseRegenerationTest, AnInstanceOnAPercussionTrackPlaysItsRhythmAsDrumNotes)
{
    Song song;
    for (const int type : {0, 1})
    {
        SCOPED_TRACE(type);
        Track track(type, 9, nullptr, &song, false);
        PhraseInstance instance(nullptr);
        instance.definition = MakeGeneratedDef(true);
        instance.definition.flags |= PhraseDef::kRegenerate;
        instance.length = 512;
        instance.track = &track;
        instance.Regenerate(nullptr);
        ASSERT_EQ(instance.rendered_notes.CountEvents(), 2);
        for (const PhraseNoteEvent& note : instance.rendered_notes.events)
            EXPECT_EQ(note.flags, type == 1 ? PhraseNoteEvent::kAbsoluteNote : PhraseNoteEvent::kChordTone);
        // On drums the rhythm itself is played; the note generator does not run.
        EXPECT_EQ(g_noteRuns, type == 1 ? 0 : 1);
        g_noteRuns = 0;
    }
}

TEST_F(PhraseRegenerationTest, PrepareEditNotesOfAPlainPhraseClosesOpenLengths)
{
    PhraseInstance instance;
    instance.definition.notes = MakeList(1024, {{0, 0, 60}, {256, 0, 62}, {1024, 10, 64}});
    instance.definition.notes.EventAt(0).length = -1;
    instance.definition.notes.EventAt(1).length = -1;
    instance.PrepareEditNotes(nullptr);

    EXPECT_EQ(Starts(instance.edit_notes), (std::vector<int>{0, 256}));
    EXPECT_EQ(Lengths(instance.edit_notes), (std::vector<int>{256, 768}));
    for (const PhraseNoteEvent& note : instance.edit_notes.events)
        EXPECT_EQ(note.note_rendered, PhraseNoteEvent::kSilentPitch);
    EXPECT_EQ(instance.edit_highest, PhraseInstance::kEmptyRangeHighest);
    EXPECT_EQ(instance.edit_lowest, PhraseInstance::kEmptyRangeLowest);
}

TEST_F(PhraseRegenerationTest, PrepareEditNotesOfAGeneratedPhrase)
{
    PhraseDef def = MakeGeneratedDef(true);
    PhraseInstance instance(&def);
    instance.definition.flags |= PhraseDef::kRegenerate | PhraseDef::kRegenerateState;
    instance.definition.rhythm_generator->flags |= PhraseControllerFlags::kNeedsRun;
    instance.PrepareEditNotes(nullptr);

    EXPECT_EQ(g_noteRuns, 1);
    EXPECT_EQ(Starts(instance.edit_notes), (std::vector<int>{0, 256, 512, 768}));
    // Only the regeneration mark goes; the rhythm's run mark stays for the rendering.
    EXPECT_EQ(instance.definition.flags & PhraseDef::kRegenerate, 0u);
    EXPECT_NE(instance.definition.flags & PhraseDef::kRegenerateState, 0u);
    EXPECT_NE(instance.definition.rhythm_generator->flags & PhraseControllerFlags::kNeedsRun, 0u);
    // The generator left the notes without a length; only the editors' copy takes the definition's.
    EXPECT_EQ(instance.definition.notes.length, 0);
    EXPECT_EQ(instance.edit_notes.length, 1024);

    // Without a note generator the notes are shown as they are.
    PhraseDef bare = MakeGeneratedDef(false);
    PhraseInstance withoutGenerator(&bare);
    withoutGenerator.definition.flags |= PhraseDef::kRegenerate;
    withoutGenerator.PrepareEditNotes(nullptr);
    EXPECT_EQ(Starts(withoutGenerator.edit_notes), std::vector<int>{0});
}

TEST_F(PhraseRegenerationTest, PrepareEditNotesOfAGhostPreparesALaterSourceFirst)
{
    PhraseInstance source;
    source.start = 1024;
    source.definition.notes = MakeList(1024, {{0, 256, 60}, {512, 256, 62}});
    PhraseInstance ghost;
    ghost.start = 0;
    ghost.source = &source;
    ghost.PrepareEditNotes(nullptr);
    EXPECT_EQ(Starts(source.edit_notes), (std::vector<int>{0, 512}));
    EXPECT_EQ(Starts(ghost.edit_notes), (std::vector<int>{0, 512}));
}

TEST_F(PhraseRegenerationTest, RegenerateRhythmMakesTheRhythmTheNotes)
{
    PhraseDef def = MakeGeneratedDef(true);
    PhraseInstance instance(&def);
    PhraseDef target;
    instance.RegenerateRhythm(&target, false);
    EXPECT_EQ(g_rhythmRuns, 1);
    EXPECT_EQ(g_noteRuns, 0);
    EXPECT_EQ(target.notes.length, 512);
    EXPECT_EQ(Starts(target.notes), (std::vector<int>{0, 256}));
    EXPECT_NE(target.note_generator, nullptr);                         // a copy with its generators
    EXPECT_EQ(instance.definition.rhythm_generator->rhythm_length, 0); // the length setting untouched
    EXPECT_EQ(Starts(instance.definition.notes), std::vector<int>{0}); // own notes untouched

    instance.RegenerateRhythm(nullptr, true);
    EXPECT_EQ(Starts(instance.definition.notes), (std::vector<int>{0, 256}));

    PhraseInstance plain;
    plain.definition.notes = MakeList(1024, {{0, 1, 60}});
    plain.RegenerateRhythm(nullptr, false);
    EXPECT_EQ(Starts(plain.definition.notes), std::vector<int>{0});
}

TEST_F(PhraseRegenerationTest, RunVariationsSkipsThoseTheInstanceTurnedOff)
{
    PhraseInstance instance;
    instance.rendered_notes = MakeList(1024, {{0, 256, 60}});
    PhraseController raise;
    raise.callback = &RunRaise;
    instance.AddVariation(raise, -1);
    instance.AddVariation(raise, -1)->flags |= PhraseControllerFlags::kSkippedByInstance;
    instance.AddVariation(raise, -1);
    instance.RunVariations(nullptr);
    EXPECT_EQ(g_variationRuns, 2);
    EXPECT_EQ(instance.rendered_notes.EventAt(0).semi, 2);
}

TEST_F(PhraseRegenerationTest, GhostChainsThatLoopAreBroken)
{
    PhraseInstance a;
    PhraseInstance b;
    PhraseInstance c;
    a.definition.notes = MakeList(1024, {{0, 256, 60}});
    b.definition.notes = MakeList(1024, {{0, 256, 62}});
    c.definition.notes = MakeList(1024, {{0, 256, 64}});

    // c -> a -> b -> a: the loop does not pass through c.
    a.source = &b;
    b.source = &a;
    c.source = &a;
    EXPECT_TRUE(regeneration::GhostChainLoops(a));
    EXPECT_TRUE(regeneration::GhostChainLoops(b));
    EXPECT_FALSE(regeneration::GhostChainLoops(c));

    // Preparing follows later sources; all start together, so without the break it would never end.
    c.PrepareEditNotes(nullptr);
    EXPECT_EQ(a.source, nullptr);
    EXPECT_EQ(b.source, &a);
    EXPECT_EQ(c.source, &a);
    EXPECT_EQ(c.edit_notes.EventAt(0).note_index, 60);

    PhraseInstance self;
    self.source = &self;
    self.definition.notes = MakeList(1024, {{0, 256, 67}});
    self.Regenerate(nullptr);
    EXPECT_EQ(self.source, nullptr);
    EXPECT_EQ(self.rendered_notes.EventAt(0).note_index, 67);
}
} // namespace

namespace
{
// A C major triad whose root sounds in its own octave and one above, the fifth two octaves apart.
// C major voiced plainly: the root also an octave up, the third alone, the fifth an octave up and down. The
// table keeps one octave per tone (0, 0, 1) and the extra placements the others.
BasicChord VoicedTriad()
{
    BasicChord chord("tmp");
    chord.SetVoicing("Spread@0,1;0;-1,1");
    chord.CalculateNotes(nullptr);
    return chord;
}

TEST(PhraseChordVoicingTest, TonesInSeveralOctavesAreDuplicated)
{
    const BasicChord chord = VoicedTriad();
    ASSERT_EQ(chord.notes.Count(), 3);
    EXPECT_EQ(regeneration::VoicingOctaves(chord, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(regeneration::VoicingOctaves(chord, 1), std::vector<int>{0});
    EXPECT_EQ(regeneration::VoicingOctaves(chord, 2), (std::vector<int>{1, -1}));
    // A pattern sounds its octaves through the chord's own notes: nothing to duplicate.
    BasicChord pattern("tmp");
    pattern.SetVoicingPattern("Spread@0,1;0;-1,1");
    EXPECT_EQ(regeneration::VoicingOctaves(pattern, 0), std::vector<int>{0});

    struct Case
    {
        int noteIndex;
        uint32_t flags;
        int16_t rendered;
        int duplicates;
        int octaveStep;
    };
    const Case cases[] = {
        {0, PhraseNoteEvent::kChordTone, 60, 1, 1},
        {3, PhraseNoteEvent::kChordTone, 60, 1, 1},  // wraps to the root
        {-3, PhraseNoteEvent::kChordTone, 60, 1, 1}, // from below as well
        {2, PhraseNoteEvent::kChordTone, 67, 1, -2},
        {-1, PhraseNoteEvent::kChordTone, 67, 1, -2},
        {1, PhraseNoteEvent::kChordTone, 64, 0, 0},
        {0, PhraseNoteEvent::kChordTone, PhraseNoteEvent::kSilentPitch, 0, 0},
        {0, PhraseNoteEvent::kScaleDegree, 60, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.noteIndex);
        PhraseInstance instance;
        instance.rendered_notes = MakeList(1024, {{0, 256, 60}, {512, 256, 60}});
        PhraseNoteEvent& note = instance.rendered_notes.EventAt(0);
        note.flags = c.flags;
        note.note_index = static_cast<int8_t>(c.noteIndex);
        note.note_rendered = c.rendered;
        note.oct = 1;
        instance.ApplyChordVoicing(chord);

        ASSERT_EQ(instance.rendered_notes.CountEvents(), 2 + c.duplicates);
        if (c.duplicates == 0) continue;
        // Re-sorted: the duplicate sits with its original, before the note at 512.
        EXPECT_EQ(Starts(instance.rendered_notes), (std::vector<int>{0, 0, 512}));
        int found = 0;
        for (const PhraseNoteEvent& event : instance.rendered_notes.events)
        {
            if ((event.flags & PhraseNoteEvent::kOctaveDuplicate) == 0) continue;
            ++found;
            EXPECT_EQ(event.oct, 1 + c.octaveStep);
            EXPECT_EQ(event.note_index, c.noteIndex);
        }
        EXPECT_EQ(found, 1);
    }

    // Without a voicing nothing is added.
    BasicChord plain("tmp");
    plain.CalculateNotes(nullptr);
    PhraseInstance instance;
    instance.rendered_notes = MakeList(1024, {{0, 256, 60}});
    instance.rendered_notes.EventAt(0).flags = PhraseNoteEvent::kChordTone;
    instance.ApplyChordVoicing(plain);
    EXPECT_EQ(instance.rendered_notes.CountEvents(), 1);
}
} // namespace
} // namespace phrase_regeneration_test
