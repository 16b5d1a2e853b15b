// The curve edit history: snapshots with labels, undo and redo, '*' merging, the depth bound, the buttons'
// states and help texts, and the refusal when the edited object has gone.
#include "editor/timeline/SimpleHistory.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
struct HistoryFixture : ::testing::Test
{
    SimpleHistory<int> history{32};
    std::vector<int> applied;
    int current = 0;

    void SetUp() override
    {
        history.apply = [this](int* state)
        {
            applied.push_back(*state);
            current = *state;
        };
        Record("Editing started");
    }
    // An edit: the object changes, then its snapshot is recorded.
    void Edit(int value, const char* label)
    {
        current = value;
        Record(label);
    }
    void Record(const char* label) { history.Add(new int(current), label); }
};
} // namespace

TEST_F(HistoryFixture, UndoAndRedoWalkTheSnapshotsAndEndAtTheEnds)
{
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.Undo());
    Edit(1, "one");
    Edit(2, "two");
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(current, 1);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(history.Undo());
    ASSERT_TRUE(history.Redo());
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(current, 2);
    EXPECT_FALSE(history.Redo());
    EXPECT_EQ(applied, (std::vector<int>{1, 0, 1, 2}));
}

TEST_F(HistoryFixture, FortyEditsKeepTheLatestThirtyTwoSnapshots)
{
    for (int i = 1; i <= 40; ++i)
        Edit(i, "step");
    EXPECT_EQ(history.Count(), 32);
    int undos = 0;
    while (history.Undo())
        ++undos;
    EXPECT_EQ(undos, 31);
    // The oldest kept snapshot is the state before the latest 31 edits.
    EXPECT_EQ(current, 9);
}

TEST_F(HistoryFixture, StarredLabelsMergeARunIntoOneStep)
{
    for (int i = 1; i <= 3; ++i)
        Edit(i, "*Values changed by mouse wheel");
    EXPECT_EQ(history.Count(), 2);
    EXPECT_STREQ(history.LabelAt(1), "Values changed by mouse wheel");
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(current, 0);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(current, 3);
}

TEST_F(HistoryFixture, ANewEditDropsTheRedoTailButAMergedOneKeepsIt)
{
    Edit(1, "a");
    Edit(2, "b");
    Edit(3, "c");
    history.Undo();
    history.Undo();
    Edit(10, "d");
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Count(), 3);

    // After an undo, a starred edit equal to the current entry's label replaces its snapshot and keeps what
    // can be redone behind it.
    Edit(11, "*w");
    Edit(12, "e");
    history.Undo();
    ASSERT_EQ(current, 11);
    Edit(13, "*w");
    EXPECT_TRUE(history.CanRedo());
    EXPECT_EQ(*history.StateAt(history.position), 13);
    history.Redo();
    EXPECT_EQ(current, 12);
}

TEST_F(HistoryFixture, ButtonsFollowThePositionWithTheLabelsOfTheirSteps)
{
    std::unique_ptr<UIButton> undo(history.CreateUndoButton(16));
    std::unique_ptr<UIButton> redo(history.CreateRedoButton(16));
    EXPECT_FALSE(undo->IsEnabled());
    EXPECT_FALSE(redo->IsEnabled());
    EXPECT_STREQ(undo->HelpText().String(), "[m]Undo[/m]");
    EXPECT_STREQ(redo->HelpText().String(), "[m]Redo[/m]");

    Edit(1, "*Values changed by mouse wheel");
    EXPECT_TRUE(undo->IsEnabled());
    EXPECT_STREQ(undo->HelpText().String(), "[m]Undo[/m] 'Values changed by mouse wheel'");
    history.Undo();
    EXPECT_FALSE(undo->IsEnabled());
    EXPECT_TRUE(redo->IsEnabled());
    EXPECT_STREQ(redo->HelpText().String(), "[m]Redo[/m] 'Values changed by mouse wheel'");

    // A click on the button undoes or redoes as the history does.
    redo->Invoke(1);
    EXPECT_EQ(current, 1);

    // The tree that showed the buttons deletes them: the history must not touch them any more.
    history.ForgetButtons();
    undo.reset();
    redo.reset();
    Edit(2, "later");
    EXPECT_TRUE(history.Undo());
}

TEST_F(HistoryFixture, UndoOfAnObjectDeletedElsewhereDoesNothingAndSaysSo)
{
    Edit(1, "one");
    bool alive = false;
    std::string said;
    history.available = [&] { return alive; };
    history.unavailable = [&](const char* text) { said = text; };
    EXPECT_FALSE(history.Undo());
    EXPECT_EQ(history.position, 1);
    EXPECT_TRUE(applied.empty());
    EXPECT_NE(said.find("removed"), std::string::npos);
    alive = true;
    EXPECT_TRUE(history.Undo());
}

TEST_F(HistoryFixture, ClearEmptiesTheHistory)
{
    Edit(1, "one");
    history.Clear();
    EXPECT_EQ(history.position, -1);
    EXPECT_EQ(history.Count(), 0);
    EXPECT_FALSE(history.Undo());
    EXPECT_FALSE(history.Redo());
}

// Enabled buttons show their icons in the icon colour; at an end of the history they show them in the
// darkened disabled colour, of the size asked for.
TEST_F(HistoryFixture, ButtonsDrawEnabledAndDisabledAsTheGoldenImage)
{
    ThemeScope theme{"Dark V5"};
    auto* row = new UIElement(1, nullptr, 0, 0);
    row->SetSpacing(4);
    SimpleHistory<int> other{32};
    UIButton* buttons[4] = {history.CreateUndoButton(20), history.CreateRedoButton(20),
                            other.CreateUndoButton(20), other.CreateRedoButton(20)};
    Edit(2, "Points moved");
    Edit(3, "Points moved again");
    history.Undo();
    other.Add(new int(1), "Editing started");
    for (UIButton* button : buttons)
    {
        row->AddChild(button, -1);
        ASSERT_NE(button->Icon(), nullptr);
        ASSERT_NE(button->DisabledIcon(), nullptr);
        EXPECT_EQ(button->Icon()->Height(), 20);
    }
    EXPECT_TRUE(buttons[0]->IsEnabled() && buttons[1]->IsEnabled());
    EXPECT_FALSE(buttons[2]->IsEnabled() || buttons[3]->IsEnabled());
    row->CalculateLimits();
    row->SetFrame(PRect(0, 0, 100, 24));
    row->RecalculateLayout(100, 24);
    PDrawSurface surface = WindowCanvas(100, 24);
    UIWindowBase::DrawDetached(row, PRect(0, 0, 100, 24), &surface);
    EXPECT_TRUE(MatchesGolden(surface, "history_buttons_enabled_disabled"));
    history.ForgetButtons();
    other.ForgetButtons();
    delete row;
}
