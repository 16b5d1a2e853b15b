// Filling a track with the chords of all lines: one "Chord Generator" phrase over the whole span, and the
// track's "Join Notes" step that the fill shares with the per-slot fill of the chord export.
#include "model/song/ChordTrackFill.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "tests/model/controller/ControllerTestSupport.h"
#include "tests/model/song/SongEditFixture.h"

#include <gtest/gtest.h>

namespace
{
// Provides a "Join Notes" variation for the fill to find by name, and helpers that separate what
// the fill changes from what was there before.
class ChordTrackFillTest : public SongEditTest
{
protected:
    void SetUp() override
    {
        SongEditTest::SetUp();
        // The registry is reached through free functions and is not part of the fixture, so
        // TearDown has to take the entry out again or it would reach later tests.
        controller_templates::Register(TemplateKind::Variation, "Join Notes",
                                       [] { return controller_test::MakeTestVariation("Join Notes"); });
    }
    void TearDown() override
    {
        controller_templates::Unregister(TemplateKind::Variation, "Join Notes");
        SongEditTest::TearDown();
    }
    // Counts by name, so a step that was stacked twice shows as 2 and not just as present.
    int JoinCount(const Track& track) const
    {
        int count = 0;
        for (PhraseController* each : track.processors)
            count += each->name == "Join Notes" ? 1 : 0;
        return count;
    }
    // Clears the change marks, so that marks found afterwards come from the fill alone.
    void Settled(Track& track)
    {
        track.dirty = 0;
        track.dirtyStart = track.dirtyEnd = 0;
        track.processorsChanged = 0;
    }
};

TEST_F(ChordTrackFillTest, JoinNotesIsAddedOnceAndTakenOutAgainEachTimeMarkingTheWholeTrack)
{
    // The four combinations of step present and step wanted. The last field tells whether the
    // processor list changes, which happens only when the two differ.
    struct
    {
        bool before, join;
        int after;
        bool changed;
    } const cases[] = {
        {false, false, 0, false}, {false, true, 1, true}, {true, true, 1, false}, {true, false, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "present " << c.before << ", join " << c.join);
        Track* track = AddTrack(Track::kTypeMIDI, "Chords");
        if (c.before) SetJoinNotes(*track, true);
        // Must follow SetJoinNotes, whose own marks would otherwise count as the fill's.
        Settled(*track);
        track->status.Set("stale", 1);
        FillTrackWithChords(song, *track, c.join, false);
        EXPECT_EQ(JoinCount(*track), c.after);
        if (c.join && !c.before)
        {
            // The track had no processors before, so the new step is the first one. Both of its
            // parameters are expected to be switched to 1.
            const PhraseController* join = track->processors.ItemAt(0);
            EXPECT_EQ(join->ParameterAt(0)->value, 1.0f);
            EXPECT_EQ(join->ParameterAt(1)->value, 1.0f);
        }
        // The processors are marked only when the step came or went, but the track itself is dirty
        // in all four cases, since its phrases are replaced.
        EXPECT_EQ(track->processorsChanged != 0, c.changed);
        EXPECT_TRUE(track->dirty);
        EXPECT_EQ(track->dirtyStart, 0);
        EXPECT_GE(track->dirtyEnd, Song::kWholeSongEnd);
        EXPECT_TRUE(track->status.text.IsEmpty());
    }
}

TEST_F(ChordTrackFillTest, OnePhraseSpansEveryLineAndLockKeepsItOnTheScale)
{
    FillTrackWithChords(song, *melody, false, true);
    ASSERT_EQ(melody->phrases.CountItems(), 1) << "the melody's own phrases go";
    const PhraseInstance* chords = melody->phrases.ItemAt(0);
    EXPECT_EQ(chords->start, 0);
    // The length is the whole span of the fixture's lines, 10 * 1024 + 256, and the instance, its
    // definition and the note list must agree on it.
    EXPECT_EQ(chords->length, 10496);
    EXPECT_EQ(chords->definition.length, 10496);
    EXPECT_EQ(chords->definition.notes.length, 10496);
    EXPECT_STREQ(chords->definition.name.String(), "Chord Generator");
    EXPECT_NE(chords->lock_to_scale, PhraseInstance::kLockOff);

    // The same fill with the lock off, on another track, shows that the lock follows the last
    // argument.
    FillTrackWithChords(song, *guitar, false, false);
    ASSERT_EQ(guitar->phrases.CountItems(), 1);
    EXPECT_EQ(guitar->phrases.ItemAt(0)->lock_to_scale, PhraseInstance::kLockOff);
}

TEST_F(ChordTrackFillTest, WithoutTheVariationInTheLibraryTheTrackIsStillFilled)
{
    // TearDown unregisters the same name again, so removing an absent entry has to be harmless.
    controller_templates::Unregister(TemplateKind::Variation, "Join Notes");
    FillTrackWithChords(song, *melody, true, false);
    // The step is asked for but cannot be made; the fill leaves it out and still writes its
    // phrase.
    EXPECT_EQ(JoinCount(*melody), 0);
    EXPECT_EQ(melody->phrases.CountItems(), 1);
}

TEST_F(ChordTrackFillTest, TheExportsPerSlotFillNoLongerStacksJoinNotes)
{
    Track* track = AddTrack(Track::kTypeMIDI, "Export");
    // Two fills with the same arguments: the second must find the step the first one added.
    FillTrackWithMasterChords(song, *track, true, false, 0);
    FillTrackWithMasterChords(song, *track, true, false, 0);
    EXPECT_EQ(JoinCount(*track), 1);
}
} // namespace
