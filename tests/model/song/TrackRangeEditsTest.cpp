#include "platform/os/OsThread.h"
#include "tests/model/song/SongEditFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;
using Ticks = std::vector<int32_t>;

class TrackRangeEditsTest : public SongEditTest
{
};
} // namespace

TEST_F(TrackRangeEditsTest, InsertTimeMovesPhrasesFromTheTickAndPointsAfterIt)
{
    melody->InsertTime(2048, 1024);
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "B@1024>A", "C@3072", "D@5120", "E@7168", "F@9472"}));
    EXPECT_EQ(Modulation(), (Ticks{0, 1024, 2048, 5120, 7168, 10024})); // the point at 2048 stays
    EXPECT_EQ(PhraseEnvelope(), (Ticks{512, 5632}));
    EXPECT_TRUE(melody->dirty);
    EXPECT_TRUE(melody->dirtyForce);
    EXPECT_EQ(Phrases(guitar), (Strings{"G@0"})); // one track only
}

TEST_F(TrackRangeEditsTest, RemoveTimeDropsPhrasesStartingInsideAndPointsInTheHalfOpenRange)
{
    melody->ccCurves->CurveAt(0)->AddPoint(2049, 0.5f);
    Put(melody, "X", 1023, 256);
    melody->phrasesChanged = 1;
    melody->ValidatePhrases();
    melody->RemoveTime(1024, 1024);
    // B (at 1024) goes, X (at 1023) stays although it reaches into the span, C moves from 2048 to 1024.
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "X@1023", "C@1024", "D@3072", "E@5120", "F@7424"}));
    EXPECT_EQ(Modulation(), (Ticks{0, 1024, 1025, 3072, 5120, 7976}));
}

TEST_F(TrackRangeEditsTest, DuplicateRangeCopiesLinksAmongTheCopies)
{
    melody->DuplicateRange(0, 2048);
    EXPECT_EQ(Phrases(melody),
              (Strings{"A@0", "B@1024>A", "A@2048", "B@3072>A", "C@4096", "D@6144", "E@8192", "F@10496"}));
    PhraseInstance* a2 = melody->phrases.ItemAt(2);
    PhraseInstance* b2 = melody->phrases.ItemAt(3);
    EXPECT_EQ(b2->source, a2);
    EXPECT_NE(a2->id, melody->phrases.ItemAt(0)->id);
    EXPECT_EQ(Modulation(), (Ticks{0, 1024, 3072, 4096, 6144, 8192, 11048}));
}

TEST_F(TrackRangeEditsTest, CopyRangeCopiesPhrasesAndPointsToTheDestinationOnly)
{
    melody->CopyRange(0, 2048, 6144);
    // A' and E share a start: their order is the sort's.
    Strings phrases = Phrases(melody);
    std::sort(phrases.begin(), phrases.end());
    EXPECT_EQ(phrases,
              (Strings{"A@0", "A@6144", "B@1024>A", "B@7168>A", "C@2048", "D@4096", "E@6144", "F@8448"}));
    const PhraseInstance* a2 = nullptr;
    const PhraseInstance* b2 = nullptr;
    for (const PhraseInstance* p : melody->phrases)
    {
        if (p->start == 6144 && p->definition.name == "A") a2 = p;
        if (p->start == 7168) b2 = p;
    }
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->source, a2);
    // The source range keeps its points where they were; its two points arrive at 6144 and 7168.
    EXPECT_EQ(Modulation(), (Ticks{0, 1024, 2048, 4096, 6144, 6144, 7168, 9000}));
}

TEST_F(TrackRangeEditsTest, ClipboardKeepsTheMiddleOfASpanningPhraseAndPastesItWithItsTime)
{
    melody->CopyRangeToClipboard(2560, 1024); // inside C (2048 .. 4096)
    ASSERT_EQ(melody->clipboard.CountItems(), 1);
    EXPECT_EQ(melody->clipboardLength, 1024);
    EXPECT_EQ(melody->clipboard.ItemAt(0)->start, 0);
    EXPECT_EQ(melody->clipboard.ItemAt(0)->GetLength(), 1024);

    melody->PasteClipboard(8192);
    melody->PasteClipboard(8192); // the clipboard stays for further pastes
    EXPECT_EQ(Phrases(melody),
              (Strings{"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "C@8192", "C@9216", "F@10496"}));
    EXPECT_EQ(melody->clipboard.CountItems(), 1);
}

// The clipboard holds the points that removing the range drops: after its start, up to its end. A paste finds
// each curve again by what it is, although a curve was added in front of it since the copy; overwriting
// replaces the points under the pasted ones and moves nothing.
TEST_F(TrackRangeEditsTest, ClipboardCurvePointsLandInTheirOwnCurves)
{
    MIDICCCurve* modulation = melody->ccCurves->CurveAt(0);
    modulation->AddPoint(3000, 0.9f);
    melody->CopyRangeToClipboard(2048, 2560); // modulation 2048 | 3000, 4096 | ; envelope | 4608 |
    ASSERT_EQ(melody->curveClipboard.size(), 2u);

    MIDICCCurve* expression = melody->ccCurves->AddCurve(11, 0, 0);
    ASSERT_EQ(melody->ccCurves->CurveAt(1), modulation);
    melody->PasteClipboard(6144);
    EXPECT_EQ(PointTicks(*modulation), (Ticks{0, 1024, 2048, 3000, 4096, 6144, 7096, 8192, 11560}));
    EXPECT_FLOAT_EQ(modulation->PointAt(6).value, 0.9f);
    EXPECT_EQ(PhraseEnvelope(), (Ticks{512, 4608, 8704}));
    EXPECT_EQ(PointTicks(*expression), Ticks{});

    melody->PasteClipboardOver(0);
    // Modulation's points in (0, 2560] give way to the pasted ones; 3000 and later stay where they were.
    EXPECT_EQ(PointTicks(*modulation), (Ticks{0, 952, 2048, 3000, 4096, 6144, 7096, 8192, 11560}));
    EXPECT_EQ(PhraseEnvelope(), (Ticks{2560, 4608, 8704})) << "512 lay under the paste and went";
}

TEST_F(TrackRangeEditsTest, ClipboardCopiesOfLinkedPhrasesFollowTheirSourceOrPlayItsNotes)
{
    melody->CopyRangeToClipboard(0, 2048);
    ASSERT_EQ(melody->clipboard.CountItems(), 2);
    EXPECT_EQ(melody->clipboard.ItemAt(1)->source, melody->clipboard.ItemAt(0));

    melody->CopyRangeToClipboard(1024, 1024); // B without its source
    ASSERT_EQ(melody->clipboard.CountItems(), 1);
    PhraseInstance* b = melody->clipboard.ItemAt(0);
    EXPECT_EQ(b->source, nullptr);
    EXPECT_EQ(b->definition.name, PString("B"));
    EXPECT_EQ(b->definition.notes.CountEvents(), 4);
}

TEST_F(TrackRangeEditsTest, SplitPhrasesAtCutsOnlyPhrasesStrictlyAcrossTheTick)
{
    melody->dirty = 0;
    melody->SplitPhrasesAt(2048); // C's start and B's end
    EXPECT_EQ(Phrases(melody).size(), 6u);
    EXPECT_FALSE(melody->dirty);
    melody->SplitPhrasesAt(3072);
    EXPECT_EQ(Phrases(melody),
              (Strings{"A@0", "B@1024>A", "C@2048", "C@3072", "D@4096", "E@6144", "F@8448"}));
    EXPECT_TRUE(melody->dirty);
}

TEST_F(TrackRangeEditsTest, RefusedSongLockChangesNothing)
{
    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    melody->InsertTime(0, 1024);
    melody->RemoveTime(0, 1024);
    melody->DuplicateRange(0, 1024);
    melody->CopyRange(0, 1024, 4096);
    melody->PasteClipboard(0);
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(Phrases(melody), (Strings{"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@8448"}));
    EXPECT_EQ(Modulation(), (Ticks{0, 1024, 2048, 4096, 6144, 9000}));
}

TEST_F(TrackRangeEditsTest, FitPhraseLengthsFollowsTheNotes)
{
    PhraseInstance* d = melody->phrases.ItemAt(3); // 512 ticks, notes every 256
    d->edit_notes = d->definition.notes;
    d->edit_notes.length = 2048;
    d->length = 2048;
    melody->FitPhraseLengths(false);
    EXPECT_LT(d->GetLength(), 2048);
    EXPECT_EQ(d->definition.notes.CountEvents(), 2);
}
