#include "TrackTestSupport.h"

#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/MorphSources.h"
#include "platform/os/OsThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace track_phrase_list_test
{

using ::testing::ElementsAre;

// ---- adding

TEST_F(TrackTest, AddedPhraseWithoutLengthGetsOneBarOfTheCompositionAndTheNextId)
{
    BuildSong(4, TimeSignature(3, 4));
    Track* track = AddTrack();
    song.nextPhraseId = 40;

    auto p = MakePhrase("Plain", 0);
    PhraseInstance* raw = p.get();
    ASSERT_TRUE(track->AddPhrase(p.release(), 768));
    EXPECT_EQ(raw->GetLength(), 768);
    EXPECT_EQ(raw->start, 768);
    EXPECT_EQ(raw->id, 40);
    EXPECT_EQ(song.nextPhraseId, 41);
    EXPECT_EQ(raw->track, track);
    EXPECT_TRUE(track->dirty);
    EXPECT_TRUE(track->dirtyForce);
    EXPECT_EQ(track->dirtyStart, 0);
    EXPECT_EQ(track->dirtyEnd, Track::kWholeTrackEnd);
}

TEST_F(TrackTest, AddingToAnEmptyCompositionFailsAndLeavesThePhraseWithTheCaller)
{
    Track* track = AddTrack();
    auto p = MakePhrase("Plain", 512);
    for (int32_t tick : {0, 100, -50})
    {
        EXPECT_FALSE(track->AddPhrase(p.get(), tick)) << tick;
        EXPECT_EQ(track->GetPhraseCount(), 0);
    }
    EXPECT_EQ(song.nextPhraseId, 1);

    // A track outside any song cannot place phrases either.
    Track loose(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    EXPECT_FALSE(loose.AddPhrase(p.get(), 0));
}

TEST_F(TrackTest, PhrasesKeepStartOrderWithSourcesAheadOfTheirCopies)
{
    BuildSong(8);
    Track* track = AddTrack();
    PhraseInstance* later = Put(track, "Later", 2048, 512);
    PhraseInstance* source = Put(track, "Source", 1024, 512);
    PhraseInstance* copy = Put(track, "Copy", 1024, 512);
    copy->source = source;
    // The copy stands ahead of its source at the same start.
    track->phrases.RemoveAt(track->phrases.IndexOf(copy));
    track->phrases.AddItem(copy, 0);

    track->AddPhrase(MakePhrase("First", 256).release(), 0);
    EXPECT_THAT(Names(track), ElementsAre("First", "Source", "Copy", "Later"));
    EXPECT_EQ(later->start, 2048);
}

TEST_F(TrackTest, MorpherWithoutLengthBridgesTheGapAfterThePreviousPhrase)
{
    BuildSong(8);
    Track* track = AddTrack();
    Put(track, "A", 0, 1024);
    Put(track, "B", 2048, 1024);

    auto morpher = MakePhrase("Vidude Zazavev", 0, PhraseDef::kGenerated | kMorpher);
    PhraseInstance* raw = morpher.get();
    ASSERT_TRUE(track->AddPhrase(morpher.release(), 1500));
    EXPECT_EQ(raw->start, 1024);
    EXPECT_EQ(raw->GetLength(), 1024);
    EXPECT_EQ(raw->definition.length, 1024);
    EXPECT_EQ(raw->definition.notes.length, 1024);
    EXPECT_THAT(Names(track), ElementsAre("A", "Vidude Zazavev", "B"));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(TrackTest, MorpherIsRefusedWithoutAPhraseBeforeTheTick)
{
    BuildSong(8);
    Track* track = AddTrack();
    auto morpher = MakePhrase("Vidude Zazavev", 0, PhraseDef::kGenerated | kMorpher);
    EXPECT_FALSE(track->AddPhrase(morpher.get(), 1024)); // no phrases at all

    Put(track, "A", 512, 1024); // ends after the tick
    EXPECT_FALSE(track->AddPhrase(morpher.get(), 1024));
    EXPECT_EQ(track->GetPhraseCount(), 1);
}

TEST_F(TrackTest, GeneratedPhrasesOnPercussionTracksBecomeRhythms)
{
    BuildSong(4);
    Track* drums = AddTrack(Track::kTypePercussion);

    auto generated = MakePhrase("Arpeggio", 1024, PhraseDef::kGenerated);
    PhraseInstance* converted = generated.get();
    ASSERT_TRUE(drums->AddPhrase(generated.release(), 0));
    EXPECT_STREQ(converted->definition.name.String(), "Rhythm Generator");
    EXPECT_STREQ(converted->definition.note_generator->name.String(), "Dummy");
    EXPECT_EQ(converted->definition.note_generator->CountParameters(), 0);
    EXPECT_TRUE(converted->definition.flags & PhraseDef::kRegenerate);

    auto percussion = MakePhrase("Percussion Generator", 1024, PhraseDef::kGenerated);
    PhraseInstance* kept = percussion.get();
    ASSERT_TRUE(drums->AddPhrase(percussion.release(), 1024));
    EXPECT_STREQ(kept->definition.name.String(), "Percussion Generator");
    EXPECT_STREQ(kept->definition.note_generator->name.String(), "Test Generator");

    // A generator that says it runs on percussion keeps its notes too.
    auto aware = MakePhrase("Bass Line", 1024, PhraseDef::kGenerated);
    aware->definition.note_generator->flags |= 0x1000000;
    PhraseInstance* awareRaw = aware.get();
    ASSERT_TRUE(drums->AddPhrase(aware.release(), 2048));
    EXPECT_STREQ(awareRaw->definition.name.String(), "Bass Line");
}

// ---- validation

TEST_F(TrackTest, ValidationRemovesMorphersWithoutAValidSourceAndReportsWhy)
{
    BuildSong(8);
    Track* track = AddTrack();
    Put(track, "A", 0, 1024);
    Put(track, "Morph 1", 1024, 512, PhraseDef::kGenerated | kMorpher);
    Put(track, "Morph 2", 1536, 512, PhraseDef::kGenerated | kMorpher); // after a morpher
    Put(track, "B", 2048, 1024);
    Put(track, "Morph 3", 4000, 512, PhraseDef::kGenerated | kMorpher); // nothing ends at 4000
    track->phrasesChanged = 1;
    track->ValidatePhrases();

    EXPECT_THAT(Names(track), ElementsAre("A", "Morph 1", "B"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "2 phrases were removed for the following reason(s):\n"
                         "- no source phrase found for Vidude Zazavev\n"
                         "- two Vidude Zazavevs one after the other is not allowed\n");
}

TEST_F(TrackTest, ValidationReportForASingleMorpherAndTheSourcesItIsGiven)
{
    BuildSong(8);
    Track* track = AddTrack();
    PhraseInstance* a = Put(track, "A", 0, 1024);
    PhraseInstance* morph = Put(track, "Morph 1", 1024, 512, PhraseDef::kGenerated | kMorpher);
    Put(track, "Morph 2", 1536, 512, PhraseDef::kGenerated | kMorpher);
    PhraseInstance* b = Put(track, "B", 2048, 1024);
    track->ValidatePhrases();

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "1 phrase was removed for the following reason(s):\n"
                         "- two Vidude Zazavevs one after the other is not allowed\n");
    // The survivor's envelope gets its two points, standing for the phrase before it and the next one that
    // is not a morpher.
    const MIDICCCurve& envelope = morph->definition.note_generator->ParameterAt(0)->curve;
    ASSERT_EQ(envelope.CountPoints(), 2);
    EXPECT_EQ(envelope.PointAt(0).phrase, a);
    EXPECT_EQ(envelope.PointAt(1).phrase, b);

    // Without a phrase after it the target is empty; validating again keeps the two points.
    track->RemovePhrase(b, true, true);
    EXPECT_EQ(GetMorphSources(*morph).source, a);
    EXPECT_EQ(GetMorphSources(*morph).target, nullptr);
    EXPECT_EQ(envelope.CountPoints(), 2);
}

TEST_F(TrackTest, PhrasesPastTheCompositionEndDisappearWithoutReport)
{
    BuildSong(2); // 2048 ticks
    Track* track = AddTrack();
    Put(track, "Inside", 0, 512);
    Put(track, "At the end", 2048, 512);
    Put(track, "Past", 2049, 512);
    track->ValidatePhrases();
    EXPECT_THAT(Names(track), ElementsAre("Inside", "At the end"));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(TrackTest, ValidationPointsCopiesAtTheirRootAndPutsTheRootFirst)
{
    BuildSong(8);
    Track* track = AddTrack();
    PhraseInstance* first = Put(track, "First", 0, 1024);
    PhraseInstance* root = Put(track, "Root", 2048, 1024);
    PhraseInstance* middle = Put(track, "Middle", 3072, 1024);
    first->source = middle; // a chain: first -> middle -> root, the root standing behind first
    middle->source = root;
    root->definition.notes.length = 777;
    track->ValidatePhrases();

    // first takes the root's role: it holds the notes now and the old root repeats it.
    EXPECT_EQ(first->source, nullptr);
    EXPECT_STREQ(first->definition.name.String(), "Root");
    EXPECT_EQ(first->definition.notes.length, 777);
    EXPECT_EQ(root->source, first);
    EXPECT_EQ(middle->source, first);
    EXPECT_TRUE(track->phrasesChanged);
}

TEST_F(TrackTest, ValidationBreaksLinkLoops)
{
    BuildSong(8);
    Track* track = AddTrack();
    PhraseInstance* a = Put(track, "A", 0, 1024);
    PhraseInstance* b = Put(track, "B", 1024, 1024);
    a->source = b;
    b->source = a;
    track->ValidatePhrases();
    EXPECT_TRUE(a->source == nullptr || b->source == nullptr);
    EXPECT_EQ(a->GetLength(), 1024);
    EXPECT_EQ(b->GetLength(), 1024);
}

// ---- removing

TEST_F(TrackTest, RemovingASourceHandsItsDefinitionToItsCopies)
{
    BuildSong(8);
    Track* track = AddTrack();
    Track* other = AddTrack();
    PhraseInstance* source = Put(track, "Source", 0, 1024);
    PhraseInstance* copy1 = Put(track, "Copy", 1024, 0);
    PhraseInstance* copy2 = Put(track, "Copy", 2048, 0);
    PhraseInstance* elsewhere = Put(other, "Copy", 0, 0);
    for (PhraseInstance* copy : {copy1, copy2, elsewhere})
        copy->source = source;

    EXPECT_EQ(track->RemovePhrase(source, false, true), source);
    EXPECT_EQ(source->track, track); // ours to delete now
    EXPECT_FALSE(track->ContainsPhrase(source));

    EXPECT_EQ(copy1->source, nullptr);
    EXPECT_STREQ(copy1->definition.name.String(), "Source");
    EXPECT_EQ(copy1->GetLength(), 1024);
    EXPECT_EQ(copy2->source, copy1);
    EXPECT_EQ(elsewhere->source, nullptr);
    EXPECT_STREQ(elsewhere->definition.name.String(), "Source");
    delete source;

    // Not in the list: nothing happens.
    PhraseInstance stray;
    EXPECT_EQ(track->RemovePhrase(&stray, true, true), nullptr);
    EXPECT_EQ(track->GetPhraseCount(), 2);
    // Deleted on request.
    EXPECT_EQ(track->RemovePhrase(copy2, true, true), nullptr);
    EXPECT_EQ(track->GetPhraseCount(), 1);
}

TEST_F(TrackTest, RangeDeletionTakesLinkedCopiesOfPhrasesInTheRange)
{
    BuildSong(16);
    Track* track = AddTrack();
    Track* other = AddTrack();
    Put(track, "Before", 0, 1024);
    PhraseInstance* inRange = Put(track, "In range", 2048, 1024);
    Put(track, "Reaching in", 3584, 1024); // ends inside (from, to]
    Put(track, "After", 8192, 1024);
    PhraseInstance* copy = Put(track, "Copy", 12288, 0);
    copy->source = inRange;
    PhraseInstance* elsewhere = Put(other, "Copy elsewhere", 0, 0);
    elsewhere->source = inRange;

    track->DeletePhrasesInRange(2048, 4096, true);
    EXPECT_THAT(Names(track), ElementsAre("Before", "After"));
    // The other track's copy survives on its own, never pointing at the deleted phrase.
    EXPECT_EQ(elsewhere->source, nullptr);
    EXPECT_EQ(elsewhere->GetLength(), 1024);
    EXPECT_TRUE(track->dirtyForce);
}

// The phrase that replaces all the others stays, wherever it stands; the copies elsewhere of the deleted
// ones survive on their own.
TEST_F(TrackTest, DeletingAllButOnePhraseKeepsItAndHandsTheLinksOver)
{
    BuildSong(16);
    Track* track = AddTrack();
    Track* other = AddTrack();
    PhraseInstance* root = Put(track, "Root", 0, 1024);
    PhraseInstance* kept = Put(track, "Kept", 512, 2048); // over the root and the copy
    Put(track, "Copy", 2048, 0)->source = root;
    PhraseInstance* elsewhere = Put(other, "Copy elsewhere", 0, 0);
    elsewhere->source = root;

    track->DeletePhrasesExcept(kept);
    EXPECT_THAT(Names(track), ElementsAre("Kept"));
    EXPECT_EQ(kept->start, 512);
    EXPECT_EQ(kept->track, track);
    EXPECT_EQ(elsewhere->source, nullptr);
    EXPECT_EQ(elsewhere->GetLength(), 1024);
    EXPECT_TRUE(track->dirtyForce);
}

// Phrases taken out for a while come back as they were: the same objects, ids, links and order; beside a
// phrase placed meanwhile the list is in order again.
TEST_F(TrackTest, PhrasesTakenOutComeBackUnchanged)
{
    BuildSong(16);
    Track* track = AddTrack();
    PhraseInstance* root = Put(track, "Root", 0, 1024);
    PhraseInstance* copy = Put(track, "Copy", 2048, 0);
    copy->source = root;
    PhraseInstance* late = Put(track, "Late", 8192, 1024);
    const int32_t ids[] = {root->id, copy->id, late->id};
    PhraseInstance* placed = Put(track, "Placed", 4096, 1024);

    std::vector<PhraseInstance*> taken = track->TakeOutPhrasesExcept(placed);
    EXPECT_THAT(Names(track), ElementsAre("Placed"));
    EXPECT_EQ(taken, (std::vector<PhraseInstance*>{root, copy, late}));
    EXPECT_EQ(copy->source, root);
    track->PutBackPhrases(taken);
    EXPECT_THAT(Names(track), ElementsAre("Root", "Copy", "Placed", "Late"));

    taken = track->TakeOutPhrasesExcept(placed);
    track->RemovePhrase(placed, true, true);
    track->PutBackPhrases(taken);
    EXPECT_THAT(Names(track), ElementsAre("Root", "Copy", "Late"));
    EXPECT_EQ(root->id, ids[0]);
    EXPECT_EQ(copy->id, ids[1]);
    EXPECT_EQ(late->id, ids[2]);
    EXPECT_EQ(copy->source, root);
}

TEST_F(TrackTest, RangeEditsAreSkippedWhileAnotherThreadHoldsTheSong)
{
    BuildSong(4);
    Track* track = AddTrack();
    PhraseInstance* p = Put(track, "Kept", 0, 1024);
    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);

    track->DeletePhrasesInRange(0, 4096, true);
    EXPECT_EQ(track->GetPhraseCount(), 1);
    EXPECT_TRUE(track->dirty); // marked all the same
    EXPECT_EQ(track->RemovePhrase(p, true, true), nullptr);
    EXPECT_EQ(track->GetPhraseCount(), 1);

    song.trackLock.SetBlockingThread(0);
}

// ---- filling and repeating

TEST_F(TrackTest, FillRangeReplacesTheRangeWithCopiesLinkedToTheFirst)
{
    BuildSong(8);
    Track* track = AddTrack();
    Put(track, "Riff", 2048, 1024); // replaced: the range is emptied first
    PhraseDef def;
    def.name = "Riff";
    def.length = 1024;
    track->FillRangeWithPhrase(&def, 0, 4096, true, true, true);

    ASSERT_EQ(track->GetPhraseCount(), 4);
    EXPECT_THAT(Starts(track), ElementsAre(0, 1024, 2048, 3072));
    PhraseInstance* head = track->GetPhrase(0);
    EXPECT_EQ(head->source, nullptr);
    EXPECT_EQ(head->magnet_mode, PhraseInstance::kMagnetOff);
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ(track->GetPhrase(i)->source, head) << i;
        EXPECT_EQ(track->GetPhrase(i)->magnet_mode, PhraseInstance::kMagnetAverage) << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(track->GetPhrase(i)->selected);
}

TEST_F(TrackTest, FillRangeStartsAPhraseAtEveryStepBeforeTheEnd)
{
    BuildSong(8);
    Track* track = AddTrack();
    PhraseDef def;
    def.name = "Pad";
    def.length = 2048;
    // The last step starts before the range's end and runs past it.
    track->FillRangeWithPhrase(&def, 0, 3000, false, false, false);
    EXPECT_THAT(Starts(track), ElementsAre(0, 2048));
    EXPECT_EQ(track->GetPhrase(1)->source, nullptr);
    EXPECT_FALSE(track->GetPhrase(1)->selected);
}

TEST_F(TrackTest, RepeatPhraseUntilAddsSelectedCopiesBehindIt)
{
    BuildSong(8);
    Track* track = AddTrack();
    PhraseInstance* p = Put(track, "Motif", 0, 768);
    p->selected = 1;
    track->RepeatPhraseUntil(p, 2500, true);
    EXPECT_THAT(Starts(track), ElementsAre(0, 768, 1536, 2304));
    EXPECT_FALSE(p->selected);
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_TRUE(track->GetPhrase(i)->selected);
        EXPECT_EQ(track->GetPhrase(i)->source, p);
    }

    // A phrase without length would never get anywhere.
    PhraseInstance* empty = Put(track, "Empty", 4096, 0);
    track->RepeatPhraseUntil(empty, 8192, false);
    EXPECT_EQ(track->GetPhraseCount(), 5);
}

// ---- lookups and selection

TEST_F(TrackTest, LookupsByTick)
{
    Track* track = AddTrack();
    PhraseInstance* a = Put(track, "A", 0, 1024);    // ends 1024
    PhraseInstance* b = Put(track, "B", 1024, 512);  // ends 1536
    Put(track, "C", 1200, 336);                      // ends 1536 too
    PhraseInstance* d = Put(track, "D", 4096, 1024); // ends 5120

    struct Case
    {
        int32_t tick;
        PhraseInstance* at;
    };
    const Case cases[] = {
        {-1, nullptr}, {0, a},          {1023, a},       {1024, b},
        {1300, b},     {1536, nullptr}, {3000, nullptr}, {9000, nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(track->GetPhraseAt(c.tick), c.at) << c.tick;
    }
    EXPECT_EQ(track->GetPhrase(3), d);
    EXPECT_EQ(track->GetPhrase(4), nullptr);
    EXPECT_EQ(track->GetPhrase(-1), nullptr);
}

TEST_F(TrackTest, SelectionCountsOnlyChangedFlags)
{
    Track* track = AddTrack();
    Put(track, "A", 0, 256)->selected = 1;
    PhraseInstance* b = Put(track, "B", 256, 256);
    Put(track, "C", 512, 256);
    EXPECT_EQ(track->ListOfSelectedPhrases().CountItems(), 1);
    EXPECT_EQ(track->SelectAllPhrases(), 2);
    EXPECT_EQ(track->SelectAllPhrases(), 0);
    b->selected = 0;
    TList<PhraseInstance*> selected;
    selected.AddItem(b); // emptied first
    track->GetListOfSelectedPhrases(selected);
    EXPECT_EQ(selected.CountItems(), 2);
    EXPECT_FALSE(selected.HasItem(b));
    EXPECT_EQ(track->DeselectAllPhrases(), 2);
}

TEST_F(TrackTest, ScaleAndChordFallBackToCMajor)
{
    Track loose(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    EXPECT_EQ(loose.GetScaleAt(0), &SongFragment::DefaultScale());
    EXPECT_STREQ(loose.GetScaleAt(0)->name.String(), "Major");
    EXPECT_EQ(loose.GetChordAt(0), &SongFragment::DefaultChord());

    Track* track = AddTrack(); // an empty composition has no fragment either
    EXPECT_EQ(track->GetScaleAt(500), &SongFragment::DefaultScale());
}

TEST_F(TrackTest, SortingWithPropagationHandsTheChangeToGhostsAndClearsTheFlag)
{
    BuildSong(4);
    Track* source = AddTrack();
    Track* ghost = AddTrack();
    ghost->ghostOf = source;
    Put(source, "Late", 2048, 512);
    Put(source, "Early", 0, 512);

    source->SortPhrases(false);
    EXPECT_THAT(Names(source), ElementsAre("Late", "Early")); // nothing marked as changed

    source->phrasesChanged = 1;
    ghost->status.Set("old message", 1);
    source->SortPhrases(false);
    EXPECT_THAT(Names(source), ElementsAre("Early", "Late"));
    EXPECT_TRUE(source->phrasesChanged);
    EXPECT_FALSE(ghost->status.text.IsEmpty());

    source->SortPhrases(true);
    EXPECT_FALSE(source->phrasesChanged);
    EXPECT_TRUE(ghost->phrasesChanged);
    EXPECT_TRUE(ghost->status.text.IsEmpty());
}

TEST_F(TrackTest, ExpandingAContainerPlacesItsInnerPhrasesInstead)
{
    BuildSong(8);
    Track* track = AddTrack();
    PhraseInstance* container = Put(track, "Phrase Container", 0, 4096, PhraseDef::kGenerated);
    PhraseController* generator = container->definition.note_generator.get();
    for (auto [name, start] : {std::pair{"Verse", 0}, std::pair{"Fill", 3072}})
    {
        auto inner = MakePhrase(name, 1024);
        inner->start = start;
        generator->phrase_instances.push_back(std::make_unique<PhraseInstanceCompanion>(*inner));
    }

    // Not a container yet: nothing happens.
    track->ExpandPhraseContainer(container);
    EXPECT_THAT(Names(track), ElementsAre("Phrase Container"));

    generator->flags |= 0x10000;
    track->ExpandPhraseContainer(container);
    EXPECT_THAT(Names(track), ElementsAre("Verse", "Fill"));
    EXPECT_THAT(Starts(track), ElementsAre(0, 3072));
    for (const PhraseInstance* p : track->phrases)
        EXPECT_EQ(p->track, track);
}
} // namespace track_phrase_list_test
