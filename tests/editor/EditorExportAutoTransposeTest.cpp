// Phrase auto-transpose on the fixture composition's chords.
#include "tests/editor/EditorExportFixture.h"

#include "editor/PhraseAutoTranspose.h"

TEST_F(EditorExportTest, AutoTransposeDrawsTheTopLineBetweenTheOuterPhrases)
{
    std::vector<PhraseInstance*> run;
    std::vector<int> before;
    OnWindow(
        [&]
        {
            Song& song = *Current();
            Track* track = AddTrack(song, Track::kTypeMIDI, "Run", 10);
            // Given out of order: the sort puts the bar-1 phrase first and the bar-3 phrase last.
            PhraseInstance* last = AddPhrase(song, track, "Last", 2048, 768, {{0, 256, 72, 100}});
            PhraseInstance* middle =
                AddPhrase(song, track, "Middle", 1024, 1024, {{0, 256, 60, 100}, {256, 256, 55, 100}});
            PhraseInstance* first = AddPhrase(song, track, "First", 0, 1024, {{0, 256, 60, 100}});
            run = {last, middle, first};
            for (PhraseInstance* p : run)
                before.push_back(p->GetTransposeAmount());
            EXPECT_TRUE(AutoTransposeSelectedPhrases(run, 2));
        });
    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(run[0]->definition.name, "First");
    EXPECT_EQ(run[2]->definition.name, "Last");
    // The outer phrases stay; the middle one goes up towards 66, halfway from 60 to 72.
    EXPECT_EQ(run[0]->GetTransposeAmount(), before[2]);
    EXPECT_EQ(run[2]->GetTransposeAmount(), before[0]);
    PhraseInstance* middle = run[1];
    EXPECT_EQ(middle->GetTransposeMode(), 2);
    // The search for the target finds the same amount again.
    int amount = 0;
    int rendered = 0;
    OnWindow(
        [&]
        {
            amount = middle->GetTransposeAmount();
            rendered = middle->AutoTransposeForMagnet_HighestNoteFollowsEnvelope(66.0f, 2);
        });
    EXPECT_EQ(rendered, amount);
    // The middle phrase's notes are absolute: six semitones up put its top note on 66.
    EXPECT_EQ(amount, 6);
    EXPECT_EQ(middle->rendered_notes.GetHighestPitch(), 66);
}

TEST_F(EditorExportTest, AutoTransposeNeedsThreePhrasesAndOrdersEqualStartsByLength)
{
    Song& song = *Current();
    Track* track = AddTrack(song, Track::kTypeMIDI, "Pairs", 11);
    PhraseInstance* longer = AddPhrase(song, track, "Long", 0, 1024, {{0, 256, 60, 100}});
    PhraseInstance* shorter = AddPhrase(song, track, "Short", 0, 512, {{0, 256, 64, 100}});
    EXPECT_EQ(ComparePhraseInstancesByStart(shorter, longer), -1);
    EXPECT_EQ(ComparePhraseInstancesByStart(longer, shorter), 1);
    EXPECT_EQ(ComparePhraseInstancesByStart(longer, longer), 0);

    std::vector<PhraseInstance*> two{longer, shorter};
    EXPECT_FALSE(AutoTransposeSelectedPhrases(two, 2));
    EXPECT_EQ(two.front(), shorter);
    EXPECT_EQ(longer->GetTransposeAmount(), 0);

    // A first and last phrase that start together have no line between them: nothing moves.
    PhraseInstance* third = AddPhrase(song, track, "Third", 0, 768, {{0, 256, 50, 100}});
    std::vector<PhraseInstance*> together{longer, third, shorter};
    EXPECT_FALSE(AutoTransposeSelectedPhrases(together, 2));
    EXPECT_EQ(third->GetTransposeAmount(), 0);
    EXPECT_EQ(together, (std::vector<PhraseInstance*>{shorter, third, longer}));
}
