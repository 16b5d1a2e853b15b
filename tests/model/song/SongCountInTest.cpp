#include "model/song/Track.h"
#include "platform/os/OsThread.h"
#include "tests/model/song/SongStructureFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace song_count_in_test
{

namespace
{
class CountInTest : public StructureTest
{
protected:
    void SetUp() override
    {
        Build({{{1024, 1024}}});
        track = new Track(Track::kTypeMIDI, 1, nullptr, &song, false);
        song.tracks.AddItem(track);
        AddPhraseAt(0);
        AddPhraseAt(1024);
        song.globalEnvelope.ParameterAt(0)->curve.AddPoint(2048, 10.0f);
    }

    PhraseInstance* AddPhraseAt(int32_t start)
    {
        auto* phrase = new PhraseInstance();
        phrase->start = start;
        phrase->length = 512;
        phrase->track = track;
        track->phrases.AddItem(phrase);
        track->phrasesChanged = 1;
        track->ValidatePhrases();
        return phrase;
    }

    std::vector<int32_t> PhraseStarts() const
    {
        std::vector<int32_t> starts;
        for (const PhraseInstance* p : track->phrases)
            starts.push_back(p->start);
        return starts;
    }

    std::vector<int32_t> EnvelopeTicks() const
    {
        std::vector<int32_t> ticks;
        for (const MIDICCPoint& point : song.globalEnvelope.ParameterAt(0)->curve.Points())
            ticks.push_back(point.tick);
        return ticks;
    }

    Track* track = nullptr;
};
} // namespace

TEST_F(CountInTest, GrowingShrinkingAndRemovingTheCountInMovesStructureAndContent)
{
    song.SetCountIn(1024, true);
    EXPECT_EQ(song.countIn, 1024);
    ASSERT_EQ(Line(0, 0)->CountChildren(), 3);
    EXPECT_EQ(Slot(0, 0, 0)->name, PString("Count In"));
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{1024, 1024, 1024}));
    EXPECT_EQ(Slot(0, 0, 1)->start, 1024);
    EXPECT_EQ(PhraseStarts(), (std::vector<int32_t>{1024, 2048}));
    EXPECT_EQ(EnvelopeTicks(), (std::vector<int32_t>{0, 3072})); // the point at tick 0 stays
    EXPECT_TRUE(track->dirty);
    EXPECT_TRUE(track->dirtyForce);

    song.SetCountIn(512, true);
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{512, 1024, 1024}));
    EXPECT_EQ(PhraseStarts(), (std::vector<int32_t>{512, 1536}));
    EXPECT_EQ(EnvelopeTicks(), (std::vector<int32_t>{0, 2560}));

    song.SetCountIn(512, true); // the same value changes nothing
    EXPECT_EQ(PhraseStarts(), (std::vector<int32_t>{512, 1536}));

    AddPhraseAt(100); // inside the count-in: goes with it
    song.SetCountIn(0, true);
    EXPECT_EQ(song.countIn, 0);
    song.UpdateStructure();
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{1024, 1024}));
    EXPECT_NE(Slot(0, 0, 0)->name, PString("Count In"));
    EXPECT_EQ(PhraseStarts(), (std::vector<int32_t>{0, 1024}));
    EXPECT_EQ(EnvelopeTicks(), (std::vector<int32_t>{0, 2048}));
}

TEST_F(CountInTest, WithoutRestructureOnlyTheValueChanges)
{
    song.SetCountIn(256, false);
    EXPECT_EQ(song.countIn, 256);
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{1024, 1024}));
    EXPECT_EQ(PhraseStarts(), (std::vector<int32_t>{0, 1024}));
}

TEST_F(CountInTest, RefusedLockChangesNothing)
{
    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    song.SetCountIn(1024, true);
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(song.countIn, 0);
    EXPECT_EQ(Line(0, 0)->CountChildren(), 2);
    EXPECT_EQ(PhraseStarts(), (std::vector<int32_t>{0, 1024}));
}

TEST_F(CountInTest, ChordChangeMarksOnlyOverlappingChordFollowingGenerators)
{
    track->dirty = 0;
    PhraseInstance* follows = track->phrases.ItemAt(1); // 1024 .. 1536, inside the second slot
    follows->definition.note_generator = std::make_unique<PhraseController>();
    follows->definition.note_generator->flags = 0x80;
    PhraseInstance* ignores = track->phrases.ItemAt(0); // in the first slot
    ignores->definition.note_generator = std::make_unique<PhraseController>();
    ignores->definition.note_generator->flags = 0x80;
    PhraseInstance* plain = AddPhraseAt(1536); // in the second slot, no generator that follows chords
    plain->definition.note_generator = std::make_unique<PhraseController>();
    track->dirty = 0;
    song.status.Set("old", 1);

    EXPECT_FALSE(song.InvalidatePhrasesInFragment(nullptr));
    // The marked track is brought up to date at once, in a forced regeneration of the whole track.
    static std::vector<std::pair<int32_t, Track*>> forced;
    forced.clear();
    Track::SetUpdateHook([](int32_t start, int32_t, Track* t, void*) { forced.emplace_back(start, t); },
                         nullptr);
    EXPECT_TRUE(song.InvalidatePhrasesInFragment(Slot(0, 0, 1)));
    Track::SetUpdateHook(nullptr, nullptr);
    EXPECT_EQ(forced, (std::vector<std::pair<int32_t, Track*>>{{0, track}}));
    EXPECT_FALSE(track->dirty);
    EXPECT_EQ(ignores->definition.flags & PhraseDef::kRegenerate, 0u);
    EXPECT_EQ(plain->definition.flags & PhraseDef::kRegenerate, 0u);
    EXPECT_TRUE(song.status.text.IsEmpty());

    // A phrase that merely touches the slot's end is outside it.
    follows->definition.flags = 0;
    follows->start = 2048;
    track->dirty = 0;
    EXPECT_FALSE(song.InvalidatePhrasesInFragment(Slot(0, 0, 1)));
    EXPECT_FALSE(track->dirty);
}

} // namespace song_count_in_test
