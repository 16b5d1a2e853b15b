// A track's Idea Tool "Options" menu, driven through its items as a click drives them.
#include "SongViewFixture.h"

#include "editor/songview/SongViewIdeasMenu.h"
#include "model/song/TrackIdeaFile.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/PopUpPicture.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{
class SongViewIdeasMenuTest : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        track_idea::ClearClipboard();
        MakeView();
    }
    void TearDown() override
    {
        track_idea::ClearClipboard();
        SongViewTest::TearDown();
    }

    UIMenuItem* Item(UIPopUp& menu, const char* label)
    {
        for (UIMenuItem* item : menu.Items())
            if (std::string(item->Label().String()) == label) return item;
        ADD_FAILURE() << "no item " << label;
        return nullptr;
    }
    void Choose(UIPopUp& menu, const char* label)
    {
        if (UIMenuItem* item = Item(menu, label)) item->Callback()(item);
    }
};

TEST_F(SongViewIdeasMenuTest, ItemsInOrderMarkedFromTheTracksFields)
{
    instrument->ideaRemoveUsed = 1;
    instrument->ideaRandomPhrases = 0;
    instrument->ideaRhythmUse = 2;
    UIPopUp menu;
    menu.AddItems("stale");
    InitializeIdeasPopup(menu, *instrument, *view);
    std::vector<std::string> labels;
    std::vector<bool> marks;
    for (UIMenuItem* item : menu.Items())
    {
        labels.emplace_back(item->Label().String());
        marks.push_back(item->IsMarked());
    }
    const std::vector<std::string> expected = {
        "Bind phrases and variations",     "Select phrases from list in random order",
        "Remove used phrases from list",   "Select variations from list in random order",
        "Apply variations in order",       "Use rhythms for 'Apply Rhythm'",
        "Use rhythms for 'Rhythm Mapper'", "-",
        "Clear track idea settings",       "Save track idea settings...",
        "Load track idea settings...",     "-",
        "Copy track idea settings",        "Paste track idea settings"};
    ASSERT_EQ(labels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (expected[i] == "-") continue;
        EXPECT_EQ(labels[i], expected[i]) << i;
    }
    EXPECT_EQ(std::vector<bool>(marks.begin(), marks.begin() + 7),
              (std::vector<bool>{true, false, true, false, true, false, true}));
    ThemeScope theme("Dark V5");
    EXPECT_TRUE(MatchesGolden(PopUpPicture(menu), "songview_ideas_menu"));
}

TEST_F(SongViewIdeasMenuTest, CheckItemsNegateAndTheRhythmItemsShareOneField)
{
    UIPopUp menu;
    InitializeIdeasPopup(menu, *instrument, *view);
    Choose(menu, "Bind phrases and variations");
    EXPECT_EQ(instrument->ideaBindVariations, 0);
    EXPECT_FALSE(Item(menu, "Bind phrases and variations")->IsMarked());
    Choose(menu, "Select variations from list in random order");
    EXPECT_EQ(instrument->ideaRandomVariations, 1);

    const char* apply = "Use rhythms for 'Apply Rhythm'";
    const char* mapper = "Use rhythms for 'Rhythm Mapper'";
    const struct
    {
        const char* chosen;
        int32_t use;
    } steps[] = {{apply, 1}, {mapper, 2}, {mapper, 0}, {apply, 1}, {apply, 0}};
    for (const auto& step : steps)
    {
        Choose(menu, step.chosen);
        EXPECT_EQ(instrument->ideaRhythmUse, step.use) << step.chosen;
        EXPECT_EQ(Item(menu, apply)->IsMarked(), step.use == 1);
        EXPECT_EQ(Item(menu, mapper)->IsMarked(), step.use == 2);
    }
}

TEST_F(SongViewIdeasMenuTest, CopyPasteClearAndLoadThroughTheMenu)
{
    UIPopUp menu;
    InitializeIdeasPopup(menu, *childMuted, *view);
    Choose(menu, "Paste track idea settings");
    EXPECT_STREQ(view->last_feedback.String(), "Nothing to paste");

    instrument->ideaPhraseCount = 4;
    instrument->ideaCustomOrder = "A B A C";
    instrument->ideaPhrases.AddItem(new PhraseInstance());
    UIPopUp source;
    InitializeIdeasPopup(source, *instrument, *view);
    Choose(source, "Copy track idea settings");
    Choose(menu, "Paste track idea settings");
    EXPECT_EQ(childMuted->ideaPhraseCount, 4);
    ASSERT_EQ(childMuted->ideaPhrases.CountItems(), 1);
    EXPECT_NE(childMuted->ideaPhrases.ItemAt(0), instrument->ideaPhrases.ItemAt(0));

    Choose(menu, "Clear track idea settings");
    EXPECT_EQ(childMuted->ideaPhraseCount, 2);
    EXPECT_EQ(childMuted->ideaPhrases.CountItems(), 0);
    EXPECT_STREQ(childMuted->ideaCustomOrder.String(), "A B A C");

    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(ideas_menu::Save(*view, instrument->id, (folder / "Mine").c_str()), "");
    EXPECT_EQ(ideas_menu::Load(*view, childSoloed->id, (folder / "Mine.vqIDEA").c_str()), "");
    EXPECT_EQ(childSoloed->ideaPhraseCount, 4);
    {
        std::ofstream junk(folder / "Junk.vqIDEA", std::ios::binary);
        junk << "no idea in here";
    }
    EXPECT_EQ(ideas_menu::Load(*view, childSoloed->id, (folder / "Junk.vqIDEA").c_str()),
              "Not a track idea file");
    EXPECT_STREQ(view->last_feedback.String(), "Not a track idea file");
    EXPECT_EQ(childSoloed->ideaPhraseCount, 4);
}
} // namespace
