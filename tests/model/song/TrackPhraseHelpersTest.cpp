#include "TrackTestSupport.h"

#include "model/song/TrackExportMute.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace track_phrase_helpers_test
{

using ::testing::ElementsAre;

namespace
{
PhraseNoteList NotesAt(std::initializer_list<int> pitches)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 1024;
    int start = 0;
    for (int pitch : pitches)
    {
        list.AddEvent(PhraseNoteEvent(start, 128, pitch, 100));
        start += 128;
    }
    return list;
}

std::vector<int> Pitches(const PhraseNoteList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.CountEvents(); ++i)
        out.push_back(list.EventAt(i).note_index);
    return out;
}
} // namespace

// ---- mirroring a ghost source

TEST_F(TrackTest, MirrorTakesTheSourcePhrasesPositionByPosition)
{
    BuildSong(16);
    Track* source = AddTrack();
    Track* ghost = AddTrack();
    PhraseInstance* first =
        Put(source, "Intro", 0, 1024, PhraseDef::kGenerated | PhraseDef::kRhythmGenerated);
    PhraseInstance* second = Put(source, "Verse", 2048, 512);
    first->snapshot_notes = NotesAt({60, 62});
    first->snapshot_notes_alt = NotesAt({72});
    first->transpose_amount = 3;
    first->lock_to_scale = PhraseInstance::kLockUpward;
    second->snapshot_notes = NotesAt({50});
    second->muted = 1;
    for (int i = 0; i < 5; ++i)
        Put(ghost, "Old", i * 1024, 256);

    ghost->MirrorPhrasesFrom(source);
    ASSERT_EQ(ghost->GetPhraseCount(), 2);
    EXPECT_THAT(Names(ghost), ElementsAre("Intro", "Verse"));
    EXPECT_THAT(Starts(ghost), ElementsAre(0, 2048));
    PhraseInstance* a = ghost->GetPhrase(0);
    PhraseInstance* b = ghost->GetPhrase(1);
    EXPECT_EQ(a->id, first->id);
    EXPECT_EQ(a->GetLength(), 1024);
    EXPECT_EQ(b->GetLength(), 512);
    EXPECT_EQ(a->transpose_amount, 3);
    EXPECT_EQ(a->lock_to_scale, PhraseInstance::kLockUpward);
    // Fixed notes: the generator bits go, and the notes are what the source played.
    EXPECT_EQ(a->definition.flags & (PhraseDef::kGenerated | PhraseDef::kRhythmGenerated), 0u);
    EXPECT_THAT(Pitches(a->definition.notes), ElementsAre(60, 62));
    // A muted source phrase gives a phrase without notes.
    EXPECT_EQ(b->definition.notes.CountEvents(), 0);
    EXPECT_EQ(a->track, ghost);

    // With the variations applied the mirror takes the other list.
    ghost->ghostApplyVariations = 1;
    ghost->MirrorPhrasesFrom(source);
    EXPECT_THAT(Pitches(ghost->GetPhrase(0)->definition.notes), ElementsAre(72));
}

TEST_F(TrackTest, MirrorGrowsWithNewPhrasesOwnedByItself)
{
    BuildSong(16);
    Track* source = AddTrack();
    Track* ghost = AddTrack();
    for (int i = 0; i < 3; ++i)
        Put(source, "Src", i * 1024, 512)->snapshot_notes = NotesAt({60 + i});
    PhraseInstance* kept = Put(ghost, "Old", 0, 256);
    PhraseInstance* linked = Put(ghost, "Copy", 512, 256);
    linked->source = kept;

    ghost->MirrorPhrasesFrom(source);
    ASSERT_EQ(ghost->GetPhraseCount(), 3);
    EXPECT_EQ(ghost->GetPhrase(0), kept);
    for (int i = 0; i < 3; ++i)
    {
        PhraseInstance* p = ghost->GetPhrase(i);
        EXPECT_EQ(p->track, ghost);
        EXPECT_EQ(p->source, nullptr) << i;
        EXPECT_THAT(Pitches(p->definition.notes), ElementsAre(60 + i));
    }
    // The source is left as it was.
    EXPECT_EQ(source->GetPhraseCount(), 3);
}

TEST_F(TrackTest, SongWideExportPreparationReadsEverySoloBeforeClearingAny)
{
    Track* soloed = AddTrack();
    Track* plain = AddTrack();
    soloed->solo = 1;

    SaveMuteSoloForExport(song);
    EXPECT_EQ(soloed->exportMuted, 0);
    EXPECT_EQ(plain->exportMuted, 1);
    EXPECT_EQ(soloed->savedSolo, 1);
    EXPECT_EQ(soloed->solo, 0);
    EXPECT_EQ(plain->muted, 1);
}

// ---- phrase under a tick

TEST_F(TrackTest, FindPhraseIndexAtIsStrictlyInsideAPhrase)
{
    BuildSong(16);
    Track* track = AddTrack();
    Put(track, "A", 0, 1024);
    Put(track, "B", 1024, 1024);
    PhraseInstance* c = Put(track, "C", 4096, 0); // its length comes from its link source
    PhraseInstance* root = Put(track, "Root", 8192, 2048);
    c->source = root;

    const std::pair<int32_t, int32_t> cases[] = {
        {0, -1},                           // a phrase starting at the tick is not found
        {1, 0},    {1023, 0},  {1024, -1}, // one ends and the next begins
        {1025, 1}, {3000, -1}, {5000, 2},  {6143, 2}, {6144, -1}, {9000, 3},
    };
    for (const auto& [tick, index] : cases)
        EXPECT_EQ(track->FindPhraseIndexAt(tick), index) << "tick " << tick;
}

} // namespace track_phrase_helpers_test
