/*
 * Drives the guitar setup panel through wheel and mouse events and reads the results back from the
 * guitar_setup it edits. SetupRig builds the panel on its own setup, puts it in a test window and
 * lays it out; rows are then found by caption. The panel's callback passes a bool that is true for
 * a tuning or capo change and false for a search limit, and the rig records those values in order.
 */
#include "editor/chords/UIGuitarChordView.h"

#include "framework/PFormattedText.h"
#include "framework/PValue.h"
#include "framework/TArray.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/GuitarTuning.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIWidgetClock.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string SetupText(const PString& text)
{
    return std::string(text.View());
}

// The setup panel in a headless window, laid out, with its callback counted.
struct SetupRig
{
    explicit SetupRig(bool forChords)
    {
        // The clock is fixed at 1000 so that results do not depend on real time. It is replaced
        // before the panel exists and restored after the panel is deleted.
        widget_clock::Replace([] { return int64_t{1000}; }, [](int) {});
        // The panel gets the address of setup and a lambda holding this, so the rig must stay
        // where it was built.
        panel = UIGuitarChordView::PrepareGuitarSetupEditor(
            &setup, forChords, [this](bool tuning) { changes.push_back(tuning); });
        window.Adopt(panel);
        panel->CalculateGroupLimits();
        const float width = panel->PreferredWidth(), height = panel->PreferredHeight();
        panel->SetFrame(PRect(0, 0, width, height));
        panel->RecalculateLayout(width, height);
    }
    ~SetupRig()
    {
        window.Adopt(nullptr);
        delete panel;
        widget_clock::Replace(nullptr, nullptr);
    }
    // The control in the row captioned so.
    UIElement* Row(const char* caption) const { return Find(panel, caption); }
    // Searches depth first and returns the first child of the first label group with this caption,
    // which is the row's control. Null means there is no such row, as the track setup case expects
    // for the interval.
    static UIElement* Find(UIElement* element, const char* caption)
    {
        if (auto* group = dynamic_cast<UILabelGroup*>(element))
            if (group->Caption() != nullptr && SetupText(group->Caption()->Text()) == caption)
                return group->ChildAt(0);
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = Find(element->ChildAt(i), caption)) return found;
        return nullptr;
    }
    // The value type has to match exactly: a missing row or a control of another type gives null,
    // so the result needs a check before use.
    UIValueSelector<signed char>* Selector(const char* caption) const
    {
        return dynamic_cast<UIValueSelector<signed char>*>(Row(caption));
    }
    UIMenuField* Tunings() const { return dynamic_cast<UIMenuField*>(Row("Tuning:")); }
    void ChooseTuning(const char* name)
    {
        UIMenuField* field = Tunings();
        UIMenuItem* wanted = nullptr;
        // Matches from the start of the label, so "Standard Tuning" would not pick "7-string
        // Standard Tuning". With several matches the last one wins.
        for (UIMenuItem* item : field->GetPopUp()->Items())
            if (SetupText(item->Label()).rfind(name, 0) == 0) wanted = item;
        ASSERT_NE(wanted, nullptr) << name;
        // The answer is set before the press, because the press opens the pop-up and the window
        // returns this item as the choice.
        window.popUpAnswer = [wanted](PPoint, UIPopUp*) { return wanted; };
        const PRect frame = field->GetFrame();
        field->MouseDown(PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), 1, 1, 0);
    }
    static PPoint Centre(UIElement* e)
    {
        const PRect f = e->GetFrame();
        return PPoint((f.left + f.right) / 2, (f.top + f.bottom) / 2);
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    guitar_setup setup;
    std::vector<bool> changes;
    UIElement* panel = nullptr;
};

TEST(GuitarSetupEditor, TheRowsEditTheSetupAndReportWhetherTheTuningChanged)
{
    SetupRig rig(true);
    struct Case
    {
        const char* caption;
        int8_t guitar_setup::*field;
        bool tuning;
    };
    ASSERT_NE(rig.Selector("Capo:"), nullptr);
    rig.Selector("Capo:")->MouseWheel(SetupRig::Centre(rig.Selector("Capo:")), 1, 0);
    EXPECT_EQ(rig.setup.tuning.capo, 1);
    // Pointers to members let one loop read the field behind each row and expect one step up from
    // whatever the default is.
    const Case limits[] = {{"From fret:", &guitar_setup::fromFret, false},
                           {"Max. spread:", &guitar_setup::maxSpread, false},
                           {"Max. fingers:", &guitar_setup::maxFingers, false},
                           {"Min. notes:", &guitar_setup::minNotes, false},
                           {"Min. interval:", &guitar_setup::minInterval, false}};
    for (const Case& c : limits)
    {
        auto* selector = rig.Selector(c.caption);
        ASSERT_NE(selector, nullptr) << c.caption;
        const int before = rig.setup.*c.field;
        selector->MouseWheel(SetupRig::Centre(selector), 1, 0);
        EXPECT_EQ(rig.setup.*c.field, before + 1) << c.caption;
    }
    auto* to = rig.Selector("To fret:");
    ASSERT_NE(to, nullptr);
    to->MouseWheel(SetupRig::Centre(to), -1, 0);
    EXPECT_EQ(rig.setup.toFret, 23);
    // One true for the capo, five false for the limits in the loop and one false for the upper
    // fret.
    EXPECT_EQ(rig.changes, (std::vector<bool>{true, false, false, false, false, false, false}));
    EXPECT_EQ(rig.setup.sorting, guitar_sort_by_position) << "never written";
}

TEST(GuitarSetupEditor, TuningsFromTheListWithHeadingsAndTheWideTuningRule)
{
    SetupRig rig(true);
    UIMenuField* field = rig.Tunings();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(SetupText(field->Label()).rfind("Standard Tuning", 0), 0u) << "the marked item is shown";
    int headings = 0;
    for (UIMenuItem* item : field->GetPopUp()->Items())
        if (!item->IsSeparator() && !item->IsEnabled())
        {
            ++headings;
            EXPECT_NE(SetupText(item->Label())[0], '-') << "shown without the dash";
        }
    EXPECT_EQ(headings, 2);

    // Set before the tuning is chosen, so the test can see the interval stay at 3 while the capo
    // goes from 5 to 0.
    rig.setup.minInterval = 3;
    rig.setup.tuning.capo = 5;
    rig.ChooseTuning("Drop D Tuning");
    EXPECT_EQ(rig.setup.tuning.notes[0], 38);
    EXPECT_EQ(rig.setup.tuning.capo, 0) << "the tuning's own capo";
    EXPECT_EQ(rig.setup.minInterval, 3) << "six strings leave the interval";
    rig.ChooseTuning("7-string Standard Tuning");
    EXPECT_EQ(rig.setup.tuning.stringCount, 7);
    EXPECT_EQ(rig.setup.minInterval, 0);
    EXPECT_EQ(rig.Selector("Min. interval:")->GetValue(), 0);
    EXPECT_EQ(rig.changes, (std::vector<bool>{true, true}));

    // A tuning of the track setup (no limit rows) resets the interval all the same.
    SetupRig track(false);
    EXPECT_EQ(track.Row("Min. interval:"), nullptr);
    track.setup.minInterval = 2;
    track.ChooseTuning("8-string Standard Tuning");
    EXPECT_EQ(track.setup.minInterval, 0);

    // A tuning that matches no entry marks nothing.
    guitar_setup odd;
    // 41 is one semitone above the standard low string of 40.
    odd.tuning.notes[0] = 41;
    // Built without a window, so the test deletes it by hand below. The callback is null because
    // nothing is edited here.
    UIElement* panel = UIGuitarChordView::PrepareGuitarSetupEditor(&odd, true, nullptr);
    auto* oddField = dynamic_cast<UIMenuField*>(SetupRig::Find(panel, "Tuning:"));
    ASSERT_NE(oddField, nullptr);
    for (UIMenuItem* item : oddField->GetPopUp()->Items())
        EXPECT_FALSE(item->IsMarked());
    delete panel;
}

TEST(GuitarSetupEditor, GoldenChordSetupPanel)
{
    SetupRig rig(true);
    const PRect frame = rig.panel->GetFrame();
    PDrawSurface canvas = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&canvas, rig.panel, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "guitar_setup_editor"));
}

} // namespace
