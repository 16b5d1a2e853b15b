/*
 * Tests that chord choices made in the song view's suggestion popup land in the composition
 * history as single undo steps. The fixture puts a view on the current composition inside its own
 * headless window, and its helpers read three things side by side: the slots' chord names, the
 * history's length and the buttons the popup shows. The test opens the popup over two slots,
 * presses suggestions, randomizes and then undoes. What touches the view or the popup runs through
 * OnWindow(), and Drain() comes before the history is read again. Slots and buttons are looked up
 * afresh for each check, so no pointer is kept across a change.
 */
#include "tests/editor/EditorFilesFixture.h"

#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordButton.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongView.h"
#include "model/song/CompositionHistory.h"
#include "platform/kit/HeadlessPlatform.h"
#include "theory/ChordDB.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The editor's default composition (C F G C on "Default Major Scale Rules") with a history that records every
// step, and a song view on it in a window of its own where the popup opens.
class SuggestionPopupHistory : public EditorFilesTest
{
public:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        const char* source = std::getenv("VQ_SOURCE_DIR");
        // Without VQ_SOURCE_DIR, or with it empty, the root comes from this file's own path: four
        // parent steps drop the file name, songview, editor and tests.
        const std::filesystem::path root =
            source != nullptr && *source != 0
                ? std::filesystem::path(source)
                : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
        ASSERT_EQ(chords.LoadListFile(nullptr, (root / "data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        popupWindow = new UIKitWindow(&popupPlatform, PRect(0, 0, 1280, 720), "popupwindow", "Popup");
        auto* top = new UIElement(VERTICAL, "root", 0, 0);
        view = new SongView(editor.get(), nullptr);
        view->SetSong(Current());
        view->SetFrame(PRect(0, 0, 1280, 720));
        top->AddChild(view);
        popupWindow->SetRootElement(top, nullptr, true, false);
        view->UpdateLayout(false);
    }
    void TearDown() override
    {
        // The view lets go of the song while the window still runs, before the base fixture tears
        // down.
        OnWindow([&] { view->SetSong(nullptr); });
        popupWindow->Quit();
        EditorFilesTest::TearDown();
    }

    std::vector<SongFragment*> PopupSlots()
    {
        std::vector<SongFragment*> slots;
        ForEachChordSlot(Current()->rootFragment, [&](SongFragment* slot) { slots.push_back(slot); });
        return slots;
    }
    std::vector<std::string> PopupNames()
    {
        std::vector<std::string> names;
        for (SongFragment* slot : PopupSlots())
            names.push_back(RuleChordName(slot->chord, slot->GetScale()).String());
        return names;
    }
    // The first entry is not counted. The cast comes before the subtraction, so an empty history
    // gives -1 instead of wrapping around.
    static int PopupStates() { return static_cast<int>(CompositionHistory::Get().Entries().size()) - 1; }
    // The chords a column offers, in its order.
    std::vector<std::string> PopupOffers(int column)
    {
        std::vector<std::string> names;
        for (UIChordButton* button : PopupColumnButtons(column))
            names.push_back(RuleChordName(button->chord, Current()->rootFragment->GetScale()).String());
        return names;
    }
    std::vector<UIChordButton*> PopupColumnButtons(int column)
    {
        // Stays empty when the popup is closed or has no such column, so callers need no null
        // check.
        std::vector<UIChordButton*> buttons;
        UIElement* popup =
            popupWindow->GetLayerElement(view->fChordTools.Layers().suggestionLayer, nullptr, nullptr);
        UIElement* all = popup != nullptr ? popup->FindChild("allchords") : nullptr;
        // Counts only the children named "chdgroup#", so other children in between don't shift the
        // column number. The first group raises it from -1 to 0.
        int seen = -1;
        for (int i = 0; all != nullptr && i < all->CountChildren(); ++i)
        {
            UIElement* child = all->ChildAt(i);
            if (child->GetName() == nullptr || std::strcmp(child->GetName(), "chdgroup#") != 0) continue;
            if (++seen != column) continue;
            for (int b = 0; b < child->CountChildren(); ++b)
                if (auto* button = dynamic_cast<UIChordButton*>(child->ChildAt(b))) buttons.push_back(button);
        }
        return buttons;
    }
    // The suggestion button of that chord in the popup's column, or null.
    UIChordButton* PopupButton(int column, const char* name)
    {
        for (UIChordButton* button : PopupColumnButtons(column))
            if (RuleChordName(button->chord, Current()->rootFragment->GetScale()) == name) return button;
        return nullptr;
    }
    // The rules' chords after that one, in the order the columns show them.
    std::vector<std::string> PopupRuleFollowers(const char* chord)
    {
        // The rules are looked up for the first slot, whichever chord is asked about. The names
        // are copied into strings, so the result outlives this local set.
        ChordProgressionRule set;
        EXPECT_TRUE(MasterTrackChordTools::FindRulesForSlot(PopupSlots()[0], set, nullptr));
        TList<cprule*> next;
        set.CollectNextRules(chord, next);
        std::vector<std::string> names;
        // Capped at 15, because the test compares this list with a column's buttons for exact
        // equality.
        for (int i = 0; i < next.CountItems() && i < 15; ++i)
            names.push_back(next.ItemAt(i)->next);
        return names;
    }

    ChordDB chords;
    ChordProgressionRuleDB rules{nullptr};
    HeadlessPlatform popupPlatform;
    // Created in SetUp() and ended with Quit() in TearDown(), not deleted here.
    UIKitWindow* popupWindow = nullptr;
    SongView* view = nullptr;
};

TEST_F(SuggestionPopupHistory, EachPressedSuggestionIsOneUndoStepAndRandomIsOne)
{
    Edit("Opened", 120);
    const std::vector<std::string> opened = PopupNames();
    ASSERT_EQ(opened, (std::vector<std::string>{"I", "IV", "V", "I"}));
    // Taken after the edit above, so the counts below measure only what the popup adds.
    const int states = PopupStates();

    // Opened on the second slot with the third selected: two columns.
    OnWindow(
        [&]
        {
            PopupSlots()[2]->selected = true;
            view->fChordTools.OpenChordSuggestionPopup(PPoint(10, 10), PopupSlots()[1]);
        });
    ASSERT_NE(view->fChordTools.Layers().suggestionLayer, 0u);
    EXPECT_EQ(PopupStates(), states) << "opening records nothing";

    // A press writes its column's slot; the next column then offers what follows the new chord.
    const struct
    {
        // Column 0 stands for slot 1, where the popup was opened, and column 1 for slot 2. The
        // last press returns to column 0 and replaces VIm with IIm, which must still count as a
        // step of its own.
        int column;
        const char* chord;
        int slot;
    } presses[] = {{0, "VIm", 1}, {1, "IV", 2}, {0, "IIm", 1}};
    int expectedStates = states;
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.chord);
        OnWindow(
            [&]
            {
                // Rebuilt columns are laid out when the window next draws; here at once.
                UIElement* popup = popupWindow->GetLayerElement(view->fChordTools.Layers().suggestionLayer,
                                                                nullptr, nullptr);
                popup->CalculateGroupLimits();
                popup->RecalculateLayout(popup->PreferredWidth(), popup->PreferredHeight());
                UIChordButton* button = PopupButton(press.column, press.chord);
                // A failed assertion leaves only this lambda; the checks after Drain() still run
                // and fail as well.
                ASSERT_NE(button, nullptr);
                const PRect frame = button->GetFrame();
                // Two pixels inside the frame, so that press and release both fall on the button.
                const PPoint corner(frame.left + 2, frame.top + 2);
                button->MouseDown(corner, 1, 1, 0);
                button->MouseUp(corner);
            });
        Drain();
        EXPECT_EQ(PopupStates(), ++expectedStates);
        EXPECT_EQ(PopupNames()[static_cast<size_t>(press.slot)], press.chord);
        const std::string label = CompositionHistory::Get().Entries().back().label;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(label.rfind("Chord changed to '", 0), 0u) << label;
        if (press.column == 0)
        {
            // Checked for column 0 only, as no column follows column 1.
            EXPECT_EQ(PopupOffers(1), PopupRuleFollowers(press.chord));
        }
    }

    // "Random!" fills both opened slots in one step.
    OnWindow(
        [&]
        {
            // A fixed random state makes the draw the same on every run.
            view->fChordTools.Layers().suggestionRandom =
                RandomState{0x1111222233334444ull, 0x5555666677778888ull};
            view->fChordTools.RandomizeChordSuggestions();
        });
    Drain();
    // Two slots are filled, yet the count rises by one.
    EXPECT_EQ(PopupStates(), ++expectedStates);
    EXPECT_EQ(PopupNames()[0], "I");
    EXPECT_EQ(PopupNames()[3], "I") << "the slot after the opened ones is kept";

    OnWindow([&] { view->SetSong(nullptr); });
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    // The steps were VIm, IV, IIm and the random fill. The undos take back the fill and then IIm,
    // so slot 1 reads VIm again.
    EXPECT_EQ(PopupNames()[1], "VIm") << "two undos go back to the first press";
}

} // namespace
