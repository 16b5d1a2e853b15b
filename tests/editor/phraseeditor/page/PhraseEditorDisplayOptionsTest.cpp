// The phrase editor page's display options: each choice reaches the piano roll, the background shading's
// flags, the quarter note inserted and removed at the start, and how the panel looks.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/phraseeditor/EditingFlags2.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "tests/support/GoldenImage.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace phrase_editor_page_test;
using namespace editing_flags;

namespace
{
class PhrasePageDisplayOptions : public PhraseEditorPageFixture
{
protected:
    void SetUp() override
    {
        PhraseEditorPageFixture::SetUp();
        panel.reset(page->PreparePhraseEditorOptionsMenu());
        // Visits every element in order; never matches.
        panel->FindIf(
            [this](UIElement* element)
            {
                if (auto* choice = dynamic_cast<UIUniversalControllerT<int>*>(element))
                    choices.push_back(choice);
                if (auto* button = dynamic_cast<UIButton*>(element))
                    if (button->Label().String() != nullptr) buttons[button->Label().String()] = button;
                return false;
            });
    }
    void TearDown() override
    {
        panel.reset();
        PhraseEditorPageFixture::TearDown();
    }

    // The row's choice as a click makes it.
    void Choose(size_t row, int value)
    {
        ASSERT_LT(row, choices.size());
        choices[row]->SetValue(value);
        choices[row]->fOnAction(choices[row], ui_action{});
    }

    std::unique_ptr<UIElement> panel;
    std::vector<UIUniversalControllerT<int>*> choices;
    std::map<std::string, UIButton*> buttons;
};
} // namespace

// Every row writes the editor's option and the piano roll's own value; the shading sets one of its three
// flags and the mode.
TEST_F(PhrasePageDisplayOptions, EachChoiceReachesThePianoRoll)
{
    ASSERT_EQ(choices.size(), 6u);
    EditorOptionValues& options = editor.Options();
    PhraseEditorElement2& roll = *page->PianoRoll();
    Choose(0, 12);
    EXPECT_EQ(options.phraseEditorColorNotes, 12);
    EXPECT_EQ(roll.noteColouring, 12);
    Choose(1, 1);
    EXPECT_EQ(roll.showNoteNames, 1);
    Choose(3, 0);
    EXPECT_EQ(roll.chordShading, 0);
    Choose(4, 3);
    EXPECT_EQ(roll.noteLabelKind, 3);
    Choose(5, 0);
    EXPECT_EQ(options.phraseEditorAutoExtend, 0);
    EXPECT_EQ(roll.extendPhrases, 0);

    struct Case
    {
        int value;
        EditingFlags2 set;
        int32_t mode;
    };
    const std::vector<Case> cases = {
        {1, EF_HARMONY_ROWS_A, 0},
        {4, EF_SHADE_WHITE_KEYS, 0},
        {2, EF_HARMONY_ROWS_B, 1},
        {3, EF_HARMONY_ROWS_B, 2},
        {0, 0, 0},
    };
    constexpr EditingFlags2 kShading = EF_HARMONY_ROWS_A | EF_HARMONY_ROWS_B | EF_SHADE_WHITE_KEYS;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Choose(2, c.value);
        EXPECT_EQ(options.phraseEditorShadeScaleNotes, c.value);
        EXPECT_EQ(roll.flags & kShading, c.set);
        EXPECT_EQ(roll.scaleShading, c.mode);
    }
}

// In 4/4 Insert then Remove leaves the phrase as it was; in 6/8 Insert moves a beat of 128 and Remove a
// quarter of 256; a phrase of one quarter loses nothing. Each is one undo step.
TEST_F(PhrasePageDisplayOptions, AQuarterNoteInsertedAndRemovedAtTheStart)
{
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(512, 256, 64)});
    buttons.at("Insert 1/4")->Invoke(1);
    EXPECT_EQ(Starts(), (std::vector<int32_t>{256, 768}));
    EXPECT_EQ(Edited().length, 1280);
    EXPECT_STREQ(page->LengthField()->Label().String(), "5/4");
    buttons.at("Remove 1/4")->Invoke(1);
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 512}));
    EXPECT_EQ(Edited().length, 1024);
    page->PhraseEditorUndo();
    EXPECT_EQ(Starts(), (std::vector<int32_t>{256, 768}));

    page->signature = TimeSignature(6, 8);
    PutNotes({PhrasePageNote(384, 128, 60)});
    buttons.at("Insert 1/4")->Invoke(1);
    EXPECT_EQ(Starts(), std::vector<int32_t>{512});
    const int32_t inserted = Edited().length;
    buttons.at("Remove 1/4")->Invoke(1);
    EXPECT_EQ(Starts(), std::vector<int32_t>{256});
    EXPECT_EQ(Edited().length, inserted - 256);

    page->signature = TimeSignature::FourFour();
    page->SetPhraseLengthInBeats(1);
    PutNotes({PhrasePageNote(0, 128, 60)});
    ASSERT_EQ(Edited().length, 256);
    buttons.at("Remove 1/4")->Invoke(1);
    EXPECT_EQ(Starts(), std::vector<int32_t>{0});
    EXPECT_EQ(Edited().length, 256);
}

TEST_F(PhrasePageDisplayOptions, ThePanelLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    UIElement* shown = panel.release();
    auto* layer = new UIKitWindow(&platform, PRect(0, 0, 720, 300), "displayoptions", "Display Options");
    layer->SetRootElement(shown, nullptr, true, false);
    layer->RecalculateLayout2(true);
    PDrawSurface surface = WindowCanvas(720, 300);
    DrawElementTree(&surface, shown, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "phrase_editor_display_options"));
    layer->Quit();
}
