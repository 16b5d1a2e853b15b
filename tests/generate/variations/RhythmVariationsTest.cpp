#include "generate/variations/RhythmVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "tests/generate/variations/VariationCaseNotes.h"
#include "tests/model/song/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace rhythm_variations_test
{
using Notes = std::vector<CaseNote>;

// A rhythm of absolute hits; the default is one 4/4 bar of eight strong eighths.
struct Rhythm
{
    Notes hits;
    int32_t length = 1024;
};

Rhythm Eighths()
{
    Rhythm rhythm;
    for (int32_t t = 0; t < 1024; t += 128)
        rhythm.hits.push_back(Abs(t, 128, 60, -1));
    return rhythm;
}

Rhythm Quarters(int32_t length)
{
    return {{Abs(0, length, 60, -1), Abs(256, length, 60, -1), Abs(512, length, 60, -1),
             Abs(768, length, 60, -1)},
            1024};
}

void Attach(PhraseController& controller, const Rhythm& rhythm)
{
    controller.note_list = std::make_unique<PhraseNoteList>(CaseList(rhythm.hits, rhythm.length));
    controller.rhythm_length = rhythm.length;
}

// The phrase at song tick 1024 of the two-bar context, so that its notes fall under the second chord.
struct RunResult
{
    Notes notes;
    int32_t length = 0;
};

RunResult RunOn(PhraseController& controller, const Notes& notes, int32_t length, int32_t position = 0)
{
    PhraseInstance instance;
    instance.start = position;
    instance.length = length;
    instance.rendered_notes = CaseList(notes, length);
    RenderContext context;
    ResetTwoBarContext(context);
    controller.Run(&instance, context);
    return {CaseNotes(instance.rendered_notes), instance.rendered_notes.length};
}

Notes Sliced(const std::vector<int>& indices, int32_t step, int32_t count, int32_t length, int level)
{
    Notes notes;
    for (int32_t k = 0; k < count; ++k)
        for (const int index : indices)
            notes.push_back(Chord(k * step, length, index, level));
    return notes;
}

struct ApplyRhythmCase
{
    const char* what;
    Notes notes;
    int32_t phraseLength;
    std::optional<Rhythm> rhythm; // none: the fresh variation's own
    bool join, remove, sustain, keepAccents;
    Notes expected;
};

TEST(ApplyRhythmTest, SlicesJoinsAndSustainsAsTheSwitchesSay)
{
    const Notes wholeChord{Chord(0, 1024, 0, 90), Chord(0, 1024, 1, 90), Chord(0, 1024, 2, 90)};
    const Rhythm oneHit{{Abs(0, 1024, 60, -1)}, 1024};
    const Notes touching{Abs(0, 512, 60, 100), Abs(512, 512, 60, 100)};
    const ApplyRhythmCase cases[] = {
        // Every chord note is struck again at each of the eight hits and takes the hit's strong accent.
        {"whole-note chord on eighths", wholeChord, 1024, std::nullopt, true, true, false, false,
         Sliced({0, 1, 2}, 128, 8, 128, -1)},
        {"accents kept",
         {Abs(0, 512, 64, 90)},
         1024,
         std::nullopt,
         true,
         true,
         false,
         true,
         {Abs(0, 128, 64, 90), Abs(128, 128, 64, 90), Abs(256, 128, 64, 90), Abs(384, 128, 64, 90)}},
        // Joined first, the two halves are one note that the one hit covers.
        {"joined before slicing", touching, 1024, oneHit, true, true, false, false, {Abs(0, 1024, 60, -1)}},
        // Not joined, the second half starts after the hit: it is unmatched and goes ...
        {"not joined, unmatched removed",
         touching,
         1024,
         oneHit,
         false,
         true,
         false,
         false,
         {Abs(0, 512, 60, -1)}},
        // ... or stays as it was.
        {"not joined, unmatched kept",
         touching,
         1024,
         oneHit,
         false,
         false,
         false,
         true,
         {Abs(0, 512, 60, 100), Abs(512, 512, 60, 100)}},
        // Staccato hits sustained: each note lasts to the next one that starts at or after its end.
        {"sustained",
         {Abs(0, 1024, 60, 90)},
         1024,
         Quarters(64),
         true,
         true,
         true,
         false,
         {Abs(0, 256, 60, -1), Abs(256, 256, 60, -1), Abs(512, 256, 60, -1), Abs(768, 256, 60, -1)}},
        {"sustained chord",
         {Chord(0, 1024, 0, 90), Chord(0, 1024, 1, 90)},
         1024,
         Quarters(64),
         true,
         true,
         true,
         false,
         Sliced({0, 1}, 256, 4, 256, -1)},
        // The last notes sustain to the phrase's end.
        {"last note sustained to the end",
         {Abs(0, 1024, 60, 90)},
         2048,
         Quarters(64),
         true,
         true,
         true,
         false,
         {Abs(0, 256, 60, -1), Abs(256, 256, 60, -1), Abs(512, 256, 60, -1), Abs(768, 1280, 60, -1)}},
        {"no notes", {}, 1024, std::nullopt, true, true, true, false, {}},
    };
    for (const ApplyRhythmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PhraseController> variation = BuildVariation("Apply Rhythm");
        ASSERT_NE(variation, nullptr);
        if (c.rhythm) Attach(*variation, *c.rhythm);
        variation->SetParamValueByKey("joinnotes", c.join ? 1.0f : 0.0f);
        variation->SetParamValueByKey("removebadnotes", c.remove ? 1.0f : 0.0f);
        variation->SetParamValueByKey("sustainnotes", c.sustain ? 1.0f : 0.0f);
        variation->SetParamValueByKey("preserverh", c.keepAccents ? 1.0f : 0.0f);
        const RunResult result = RunOn(*variation, c.notes, c.phraseLength, 1024);
        EXPECT_EQ(result.notes, c.expected);
        EXPECT_EQ(result.length, c.phraseLength) << "the phrase keeps its length";
    }
}

TEST(ApplyRhythmTest, FreshVariationsStartWithEighthNotes)
{
    for (const char* name : {"Apply Rhythm", "Rhythm Mapper"})
    {
        SCOPED_TRACE(name);
        std::unique_ptr<PhraseController> variation = BuildVariation(name);
        ASSERT_NE(variation->note_list, nullptr);
        EXPECT_EQ(CaseNotes(*variation->note_list), Eighths().hits);
        PhraseNoteList rhythm(PhraseNoteList::kEmpty);
        variation->GetRhythm(rhythm);
        EXPECT_EQ(rhythm.CountEvents(), 8);
        EXPECT_EQ(rhythm.length, 1024);
        EXPECT_EQ(variation->rhythm_length, 1024);
        EXPECT_EQ(variation->repeat_variation_amount, 0u);
        EXPECT_NE(variation->random_state, RandomState{});
        EXPECT_STREQ(variation->ParameterAt(0)->text_min.String(), "EighthNotes");
    }
}

struct MappingCase
{
    const char* what;
    Notes notes;
    Rhythm rhythm;
    int mapping;
    uint32_t options;
    Notes expected;
    int32_t expectedLength;
};

Notes Groups(int count, int32_t spacing)
{
    Notes notes;
    for (int i = 0; i < count; ++i)
        notes.push_back(Abs(i * spacing, spacing, 60 + i, 100));
    return notes;
}

TEST(RhythmMapperTest, MapsGroupsOntoHits)
{
    // Ten groups on a pattern of four: the pattern is doubled twice (copies at 1024, then 2048), so every
    // group gets a hit, each a quarter apart.
    Notes onQuarters;
    for (int i = 0; i < 10; ++i)
        onQuarters.push_back(Abs(i * 256, 128, 60 + i, 100));
    const Notes chordAndNote{Chord(0, 512, 0), Chord(0, 512, 1), Chord(10, 502, 2), Abs(512, 512, 67)};
    const MappingCase cases[] = {
        {"pattern doubled until every group has a hit", Groups(10, 100), Quarters(128), 0, 0x1, onQuarters,
         2560},
        // Two groups on eight hits: the chord stays a chord, the note 10 ticks late keeps its offset scaled
        // to the slot (10 / 512 × 128 = 2.5), and the phrase ends after the second hit, a beat long.
        {"more hits than groups, hit lengths",
         chordAndNote,
         Eighths(),
         0,
         0x1,
         {Chord(0, 128, 0), Chord(0, 128, 1), Chord(2, 128, 2), Abs(128, 128, 67)},
         256},
        {"more hits than groups, cut at the slot",
         chordAndNote,
         Eighths(),
         0,
         0x0,
         {Chord(0, 128, 0), Chord(0, 128, 1), Chord(2, 126, 2), Abs(128, 128, 67)},
         256},
        // Notes 10 ticks apart are one group, 20 ticks apart two.
        {"10 ticks apart",
         {Abs(0, 100, 60), Abs(10, 100, 62)},
         Eighths(),
         0,
         0x1,
         {Abs(0, 128, 60), Abs(1, 128, 62)},
         256},
        {"20 ticks apart",
         {Abs(0, 100, 60), Abs(20, 100, 62)},
         Eighths(),
         0,
         0x1,
         {Abs(0, 128, 60), Abs(128, 128, 62)},
         256},
        // Preserving the shape slices like "Apply Rhythm" and keeps the length.
        {"shape preserved",
         {Chord(0, 1024, 0, 90), Chord(0, 1024, 1, 90)},
         Eighths(),
         1,
         0x2 | 0x4,
         Sliced({0, 1}, 128, 8, 128, -1),
         1024},
        {"shape preserved, accents kept",
         {Abs(0, 256, 64, 90)},
         Eighths(),
         1,
         0x2 | 0x4 | 0x8,
         {Abs(0, 128, 64, 90), Abs(128, 128, 64, 90)},
         1024},
        // Nothing to map: the phrase stays.
        {"empty rhythm", Groups(3, 100), Rhythm{{}, 1024}, 0, 0x1, Groups(3, 100), 1024},
        {"no notes", {}, Eighths(), 0, 0x1, {}, 1024},
    };
    for (const MappingCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PhraseController> variation = BuildVariation("Rhythm Mapper");
        Attach(*variation, c.rhythm);
        variation->SetParamValueByKey("mapping", static_cast<float>(c.mapping));
        variation->SetParamValueByKey("opt", static_cast<float>(c.options));
        const RunResult result = RunOn(*variation, c.notes, 1024, 1024);
        EXPECT_EQ(result.notes, c.expected);
        EXPECT_EQ(result.length, c.expectedLength);
    }
}

// Thirty-two groups lengthen a pattern of four quarters to 32 hits over eight bars; preserving the shape, a
// note held over the eight bars is struck once a quarter, with the shorter notes struck where they start.
TEST(RhythmMapperTest, ShapePreservedOnAPatternLengthenedForManyGroups)
{
    Notes notes = Groups(32, 256);
    for (CaseNote& note : notes)
        note.length = 100;
    notes.push_back(Abs(0, 8192, 48, 90));
    Notes expected;
    for (int i = 0; i < 32; ++i)
    {
        expected.push_back(Abs(i * 256, 64, 60 + i, -1));
        expected.push_back(Abs(i * 256, 64, 48, -1));
    }
    std::unique_ptr<PhraseController> variation = BuildVariation("Rhythm Mapper");
    Attach(*variation, Quarters(64));
    variation->SetParamValueByKey("mapping", 1.0f);
    variation->SetParamValueByKey("opt", 0.0f);
    const RunResult result = RunOn(*variation, notes, 8192);
    EXPECT_EQ(result.notes, expected);
    EXPECT_EQ(result.length, 8192);
}

TEST(RhythmMapperTest, SeedsItsStateOnceAndDrawsNothing)
{
    std::unique_ptr<PhraseController> variation = BuildVariation("Rhythm Mapper");
    variation->ParameterAt(0)->random_state = {};
    const RunResult first = RunOn(*variation, Groups(4, 256), 1024);
    const RandomState seeded = variation->ParameterAt(0)->random_state;
    EXPECT_NE(seeded, RandomState{});
    EXPECT_EQ(RunOn(*variation, Groups(4, 256), 1024).notes, first.notes);
    EXPECT_EQ(variation->ParameterAt(0)->random_state, seeded);
}

struct ExtractCase
{
    int choice;
    uint32_t flags;
    int index;
};

TEST(ExtractRhythmTest, GivesEveryChordPositionTheChosenNote)
{
    // A chord whose first note reaches into the next one, a single note, and a chord spread over 8 ticks.
    const Notes notes{Chord(0, 300, 0, 90),  Chord(0, 200, 1, 100),  Degree(0, 250, 4, 110),
                      Abs(256, 128, 64, 80), Chord(512, 512, 0, 70), Chord(520, 600, 1, 60)};
    const ExtractCase cases[] = {
        {0, PhraseNoteEvent::kBass, 0},
        {1, PhraseNoteEvent::kChordTone, 0},
        {2, PhraseNoteEvent::kChordTone, 1},
        {3, PhraseNoteEvent::kChordTone, 2},
        {4, PhraseNoteEvent::kChordTone | PhraseNoteEvent::kFromTop, -1},
        {5, PhraseNoteEvent::kAbsolute, 48},
        // Outside the menu: the hits keep the absolute middle C of the reduction.
        {9, PhraseNoteEvent::kAbsoluteNote, 60},
    };
    for (const ExtractCase& c : cases)
    {
        SCOPED_TRACE(c.choice);
        std::unique_ptr<PhraseController> variation = BuildVariation("Extract Rhythm");
        variation->SetParamValueByKey("setnote", static_cast<float>(c.choice));
        variation->SetParamValueByKey("notenum", 48.4f);
        PhraseInstance instance;
        instance.length = 1024;
        instance.rendered_notes = CaseList(notes, 1024);
        instance.rendered_notes.EventAt(1).semi = 3;
        instance.rendered_notes.EventAt(2).steps = 2;
        instance.rendered_notes.EventAt(2).oct = 1;
        RenderContext context;
        ResetTwoBarContext(context);
        variation->Run(&instance, context);
        const uint32_t kind = c.flags & PhraseNoteEvent::kKindMask;
        // One hit per chord position: the longest length, cut where the next one starts, and the
        // strongest level.
        EXPECT_EQ(CaseNotes(instance.rendered_notes), (Notes{{0, 256, kind, c.index, 110},
                                                             {256, 128, kind, c.index, 80},
                                                             {512, 600, kind, c.index, 70}}));
        for (const PhraseNoteEvent& hit : instance.rendered_notes.events)
        {
            EXPECT_EQ(hit.flags, c.flags);
            EXPECT_EQ(hit.steps, 0);
            EXPECT_EQ(hit.semi, 0);
            EXPECT_EQ(hit.oct, 0);
        }
        EXPECT_EQ(instance.rendered_notes.length, 1024);
    }
}

TEST(ExtractRhythmTest, HighestChordNoteFollowsEachChord)
{
    std::unique_ptr<PhraseController> variation = BuildVariation("Extract Rhythm");
    variation->SetParamValueByKey("setnote", 4);
    PhraseInstance instance;
    instance.length = 2048;
    instance.rendered_notes = CaseList({Chord(0, 512, 0), Chord(0, 512, 1), Chord(1024, 512, 0)}, 2048);
    RenderContext context;
    ResetTwoBarContext(context);
    variation->Run(&instance, context);
    ASSERT_EQ(instance.rendered_notes.CountEvents(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const int32_t tick = i * 1024;
        int highest = -1;
        for (int tone = 0; tone < 3; ++tone)
            highest = std::max(highest, SoundingPitch(CaseEvent(Chord(0, 1, tone)), context, tick));
        EXPECT_EQ(SoundingPitch(instance.rendered_notes.EventAt(i), context, tick), highest) << "bar " << i;
    }
    EXPECT_NE(SoundingPitch(instance.rendered_notes.EventAt(0), context, 0),
              SoundingPitch(instance.rendered_notes.EventAt(1), context, 1024));
}

// A song of four bars: a played track whose notes are the rhythm, and a track whose phrase follows it.
class FollowTrackRhythmTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(4);
        played = AddTrack();
        follower = AddTrack();
        PhraseInstance* rhythm = Put(played, "Played", 0, 4096);
        for (const int32_t t : {1024, 1280, 1536, 1792, 3000})
            rhythm->rendered_notes.AddEvent(PhraseNoteEvent(t, 100, 72, 100));
        rhythm->definition.notes = rhythm->rendered_notes;
        rhythm->UpdateDisplayRange();
        variation = BuildVariation("Follow Track Rhythm");
        variation->ParameterAt(0)->int_value = played->id;
    }

    RunResult Follow(PhraseInstance& instance, const Notes& notes)
    {
        instance.rendered_notes = CaseList(notes, 1024);
        RenderContext context;
        ResetTwoBarContext(context);
        variation->Run(&instance, context);
        return {CaseNotes(instance.rendered_notes), instance.rendered_notes.length};
    }

    Track* played = nullptr;
    Track* follower = nullptr;
    std::unique_ptr<PhraseController> variation;
};

const Notes kThreeGroups{Chord(0, 256, 0), Chord(0, 256, 1), Abs(256, 256, 64), Abs(512, 512, 67)};

TEST_F(FollowTrackRhythmTest, LaysThePhraseOntoTheOtherTracksRhythm)
{
    struct Case
    {
        const char* what;
        int mapping;
        uint32_t options;
        Notes notes;
        Notes expected;
        int32_t length;
    };
    // The window is the phrase's bar: hits at 0, 256, 512 and 768 of it, 100 ticks long.
    const Case cases[] = {
        {"direct, hit lengths",
         0,
         0x1,
         kThreeGroups,
         {Chord(0, 100, 0), Chord(0, 100, 1), Abs(256, 100, 64), Abs(512, 100, 67)},
         768},
        {"direct, cut at the slot",
         0,
         0x0,
         kThreeGroups,
         {Chord(0, 256, 0), Chord(0, 256, 1), Abs(256, 256, 64), Abs(512, 256, 67)},
         768},
        // The surplus section goes.
        {"more sections than hits",
         0,
         0x1,
         Groups(6, 160),
         {Abs(0, 100, 60), Abs(256, 100, 61), Abs(512, 100, 62), Abs(768, 100, 63)},
         1024},
        {"shape preserved",
         1,
         0x2 | 0x4,
         {Abs(0, 1024, 60, 90)},
         {Abs(0, 100, 60, 127), Abs(256, 100, 60, 127), Abs(512, 100, 60, 127), Abs(768, 100, 60, 127)},
         1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        variation->SetParamValueByKey("mapping", static_cast<float>(c.mapping));
        variation->SetParamValueByKey("opt", static_cast<float>(c.options));
        PhraseInstance* phrase = Put(follower, "Follows", 1024, 1024);
        const RunResult result = Follow(*phrase, c.notes);
        EXPECT_EQ(result.notes, c.expected);
        EXPECT_EQ(result.length, c.length);
    }
}

TEST_F(FollowTrackRhythmTest, NothingToFollowLeavesThePhrase)
{
    variation->SetParamValueByKey("mapping", 0);
    const Notes expected = CaseNotes(CaseList(kThreeGroups, 1024));
    {
        SCOPED_TRACE("its own track");
        variation->ParameterAt(0)->int_value = follower->id;
        EXPECT_EQ(Follow(*Put(follower, "Own", 1024, 1024), kThreeGroups).notes, expected);
    }
    {
        SCOPED_TRACE("no hit in the window");
        variation->ParameterAt(0)->int_value = played->id;
        EXPECT_EQ(Follow(*Put(follower, "Silent", 2048, 512), kThreeGroups).notes, expected);
    }
    {
        SCOPED_TRACE("a phrase on no track");
        PhraseInstance loose;
        loose.start = 1024;
        loose.length = 1024;
        EXPECT_EQ(Follow(loose, kThreeGroups).notes, expected);
    }
    {
        SCOPED_TRACE("the rhythm track removed");
        PhraseInstance* phrase = Put(follower, "Orphan", 1024, 1024);
        song.DeleteTrack(played->id);
        played = nullptr;
        EXPECT_EQ(Follow(*phrase, kThreeGroups).notes, expected);
    }
}

TEST_F(FollowTrackRhythmTest, TracksFollowingEachOtherStopAtTheLoop)
{
    // a follows b and b follows a, each through a variation of its phrase: rendering a reads b, whose
    // variation would read a again; that inner read leaves b's phrase as it is.
    Track* a = AddTrack();
    Track* b = AddTrack();
    PhraseInstance* onA = Put(a, "A", 0, 1024);
    PhraseInstance* onB = Put(b, "B", 0, 1024);
    onA->definition.notes = CaseList(kThreeGroups, 1024);
    onB->definition.notes = CaseList({Abs(0, 128, 60), Abs(128, 128, 62), Abs(384, 128, 64)}, 1024);
    variation->SetParamValueByKey("mapping", 0);
    variation->SetParamValueByKey("opt", 1);
    // Added to a phrase, the variation first points at the song's reference track.
    onA->AddVariation(*variation, 0)->ParameterAt(0)->int_value = b->id;
    onB->AddVariation(*variation, 0)->ParameterAt(0)->int_value = a->id;
    a->MarkAllDirty(true);
    b->MarkAllDirty(true);
    a->Update();
    b->Update();
    EXPECT_EQ(CaseNotes(onB->rendered_notes), (Notes{Abs(0, 128, 60), Abs(128, 128, 62), Abs(384, 128, 64)}));
    EXPECT_EQ(CaseNotes(onA->rendered_notes),
              (Notes{Chord(0, 128, 0), Chord(0, 128, 1), Abs(128, 128, 64), Abs(384, 128, 67)}));
}
} // namespace rhythm_variations_test
