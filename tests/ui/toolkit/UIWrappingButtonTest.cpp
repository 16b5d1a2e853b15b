// Buttons that wrap their labels where they are narrow: a text button with a shortcut beside its label, a
// plain text button and a check box in a column. With room for the label each is the one-line button, as wide
// and high as the same button that does not wrap; in a column narrower than the label it breaks the label
// between its words, shows it whole on more lines and grows taller, a check box keeping its box beside the
// first line; widened again it is one line once more. A drop-down field with a caption puts the caption above
// its choice instead.
#include "framework/PFormattedText.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{

constexpr const char* kLongLabel = "Fill with master track chords with voice leading (+Join)";

struct WrappingButtonTest : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
};

struct button_kind
{
    const char* name;
    std::function<UIButton*()> make;
};

const button_kind kKinds[] = {
    {"text button with a shortcut",
     []
     {
         auto* button = new UIButton(kLongLabel, std::function<void(UIButton*)>{});
         button->SetStyle(button_style::kSmallText);
         button->SetSecondText("Ctrl-F");
         return button;
     }},
    {"text button", [] { return new UIButton(kLongLabel, std::function<void(UIButton*)>{}); }},
    {"check box", [] { return new UICheckBox(kLongLabel, uint32_t(0), nullptr, false); }},
};

// The button alone in a column of that width, laid out as a panel lays out its view.
void LayOut(UIElement* column, float width)
{
    column->RecalculateLayout(width, 0);
    column->RecalculateLayout(width, column->GetFrame().Height());
}

TEST_F(WrappingButtonTest, BreaksItsLabelIntoLinesOnlyWhereTheColumnIsNarrowerThanIt)
{
    for (const button_kind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        UIElement plainColumn(VERTICAL, "plain", 0, 0);
        UIButton* plain = kind.make();
        plainColumn.AddChild(plain);
        UIElement column(VERTICAL, "column", 0, 0);
        UIButton* button = kind.make()->WrapLabelWhenNarrow();
        column.AddChild(button);
        LayOut(&plainColumn, 3000);
        const PRect one = plain->GetFrame();
        const bool check = button->Style() == button_style::kCheckBox;
        struct width_case
        {
            float width;
            bool wraps;
        };
        for (const width_case& c : {width_case{3000, false}, width_case{one.Width() / 2, true},
                                    width_case{one.Width() / 3, true}, width_case{one.Width(), false}})
        {
            SCOPED_TRACE(std::to_string(int(c.width)) + " wide");
            LayOut(&column, c.width);
            const PRect frame = button->GetFrame();
            const button_placement place = button->Placement();
            EXPECT_EQ(button->IsLabelWrapped(), c.wraps);
            EXPECT_FALSE(place.shortened) << "the label was shortened with \"...\"";
            EXPECT_LE(frame.left + place.label.x + place.labelWidth, frame.right + 1)
                << "the label passes the button's right edge";
            EXPECT_LE(place.label.y + place.labelHeight, frame.Height() + 1) << "a line is cut off";
            if (c.wraps)
            {
                EXPECT_LE(frame.Width(), c.width);
                EXPECT_GE(frame.Height(), one.Height() + place.labelHeight / 3) << "no further line";
                EXPECT_EQ(button->ShownLabel(), plain->ShownLabel()) << "the whole label shows";
            }
            else
            {
                EXPECT_EQ(frame.Width(), one.Width());
                EXPECT_EQ(frame.Height(), one.Height());
                EXPECT_EQ(button->MaxWidth(), plain->MaxWidth());
                EXPECT_EQ(button->PreferredWidth(), plain->PreferredWidth());
            }
            if (check)
            {
                // The box stays where it is beside the first line.
                const PRect box = place.content;
                EXPECT_EQ(box.top - frame.top, plain->Placement().content.top - one.top);
                EXPECT_EQ(box.left - frame.left, plain->Placement().content.left - one.left);
            }
        }
    }
}

TEST_F(WrappingButtonTest, ADropDownFieldsCaptionGoesAboveItsChoiceWhereTheColumnIsNarrow)
{
    const auto make = []
    {
        auto* popUp = new UIPopUp();
        popUp->AddItem(new UIMenuItem("Universal Notation (I, IIm, IIIm...)", nullptr, 0, 0))
            ->SetMarked(true);
        return new UIMenuField("Chord naming:", "Select", 0, popUp, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                               nullptr);
    };
    UIElement plainColumn(VERTICAL, "plain", 0, 0);
    UIMenuField* plain = make();
    plainColumn.AddChild(plain);
    UIElement column(VERTICAL, "column", 0, 0);
    UIMenuField* field = make();
    field->WrapLabelWhenNarrow();
    column.AddChild(field);
    LayOut(&plainColumn, 3000);
    const PRect one = plain->GetFrame();
    const float captionWidth = plain->ContentInsets()[0];
    ASSERT_GT(captionWidth, 0);
    // The least width of the one-line field: its caption's inset, its choice and its arrow.
    const float oneLine = plain->MinWidth();
    struct width_case
    {
        float width;
        bool above;
    };
    for (const width_case& c :
         {width_case{3000, false}, width_case{oneLine - captionWidth / 2, true}, width_case{oneLine, false}})
    {
        const float width = c.width;
        const bool above = c.above;
        SCOPED_TRACE(std::to_string(int(width)) + " wide");
        LayOut(&column, width);
        EXPECT_EQ(field->IsCaptionAbove(), above);
        const PRect frame = field->GetFrame();
        const button_placement place = field->Placement();
        EXPECT_FALSE(place.shortened) << "the choice was shortened with \"...\"";
        EXPECT_LE(frame.Width(), width);
        if (above)
        {
            EXPECT_EQ(place.content.left, frame.left) << "the choice starts under the caption";
            EXPECT_GE(place.label.y, place.second.y + 1) << "the caption is not above the choice";
            EXPECT_GE(place.label.y, place.content.top) << "the choice is not on the field";
            EXPECT_LE(place.label.y + place.labelHeight, std::min(frame.bottom, place.content.bottom) + 1)
                << "the choice is drawn below the field";
            EXPECT_LT(place.second.y, place.content.top) << "the caption is drawn on the field";
            EXPECT_GE(frame.Height(), 2 * one.Height());
        }
        else
        {
            EXPECT_EQ(frame.Height(), one.Height());
            EXPECT_EQ(place.second.y, plain->Placement().second.y);
            EXPECT_EQ(place.label.y, plain->Placement().label.y);
            EXPECT_EQ(place.content.left - frame.left, plain->Placement().content.left - one.left);
        }
    }
}

} // namespace
