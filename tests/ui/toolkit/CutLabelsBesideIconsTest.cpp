// The cut-label check sees a label where its control draws it beside an icon: a button's label that fits the
// button on its own may still pass its edge with the icon or the check marks beside it, a field's text may
// reach under the arrow of its recent entries, and a list row's text may end past its list after its check
// box. An icon button without a label is cut where its groups or the window leave any of it unseen.
#include "tests/support/CutLabels.h"

#include "framework/Context.h"
#include "framework/PDrawSurface.h"
#include "framework/PFormattedText.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UITextListItems.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cut_labels_beside_icons_test
{

namespace
{

constexpr float kIconSide = 24;

class CutLabelsBesideIcons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new UIElement(HORIZONTAL, nullptr, 0, 0);
        root->SetFrame(PRect(0, 0, 400, 100));
        window.Adopt(root);
        icon.InitFromRect(PRect{0, 0, kIconSide, kIconSide});
        icon.FillRect(icon.Bounds(), pixel_mode::Copy, 0xFFFF0000);
    }
    void TearDown() override { delete root; }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = nullptr;
    PDrawSurface icon;
};

TEST_F(CutLabelsBesideIcons, AnIconOrMarksBesideTheLabelCountWithIt)
{
    const struct
    {
        const char* name;
        std::function<UIButton*(PDrawSurface*)> make;
        // The button's width and the room its group leaves, both beyond the label's width; without a width
        // the button has its preferred width, without a room the group is 400 pixels wide.
        std::optional<float> width;
        std::optional<float> room;
        bool cut;
    } rows[] = {
        {"a text button at its preferred width",
         [](PDrawSurface*) { return new UIButton("Options", 0u, nullptr); }, std::nullopt, std::nullopt,
         false},
        {"a text button narrower than its label is shortened",
         [](PDrawSurface*) { return new UIButton("Options", 0u, nullptr); }, -20, std::nullopt, true},
        {"icon left, centred, at its preferred width",
         [](PDrawSurface* icon)
         {
             auto* b = new UIButton("Options", 0u, nullptr);
             b->SetStyle(button_style::kIconLeft);
             b->SetIcons(icon, icon, nullptr);
             return b;
         },
         std::nullopt, std::nullopt, false},
        {"icon left, centred, with the icon's width and the padding only: icon and label pass the edge, the "
         "label alone fits",
         [](PDrawSurface* icon)
         {
             auto* b = new UIButton("Options", 0u, nullptr);
             b->SetStyle(button_style::kIconLeft);
             b->SetIcons(icon, icon, nullptr);
             return b;
         },
         kIconSide + 17, std::nullopt, true},
        {"icon left, from the left edge, at its preferred width",
         [](PDrawSurface* icon)
         {
             auto* b = new UIButton("Options", 0u, nullptr);
             b->SetStyle(button_style::kIconLeft | UIBS_ALIGN_LEFT);
             b->SetIcons(icon, icon, nullptr);
             return b;
         },
         std::nullopt, std::nullopt, false},
        {"icon right, centred, at its preferred width: the label starts before the button",
         [](PDrawSurface* icon)
         {
             auto* b = new UIButton("Options", 0u, nullptr);
             b->SetStyle(button_style::kIconRight);
             b->SetIcons(icon, icon, nullptr);
             return b;
         },
         std::nullopt, std::nullopt, true},
        {"icon right, centred, with room for the icon and the gap",
         [](PDrawSurface* icon)
         {
             auto* b = new UIButton("Options", 0u, nullptr);
             b->SetStyle(button_style::kIconRight);
             b->SetIcons(icon, icon, nullptr);
             return b;
         },
         kIconSide + 17, std::nullopt, false},
        {"icon left, to the right edge: the label fits, the icon passes the button's left edge",
         [](PDrawSurface* icon)
         {
             auto* b = new UIButton("Options", 0u, nullptr);
             b->SetStyle(button_style::kIconLeft | UIBS_ALIGN_RIGHT);
             b->SetIcons(icon, icon, nullptr);
             return b;
         },
         10, std::nullopt, true},
        {"a check box at its preferred width",
         [](PDrawSurface*) { return new UICheckBox("Options", 0u, nullptr, false); }, std::nullopt,
         std::nullopt, false},
        {"a check box whose group leaves its label alone room, not the marks before it",
         [](PDrawSurface*) { return new UICheckBox("Options", 0u, nullptr, false); }, std::nullopt, 2, true},
    };
    for (const auto& r : rows)
    {
        UIButton* button = r.make(&icon);
        // A group at the left of the root: the part of the button it leaves seen is the button's room.
        auto* group = new UIElement(HORIZONTAL, nullptr, 0, 0);
        root->AddChild(group, -1);
        group->AddChild(button, -1);
        button->CalculateLimits();
        const float width = r.width ? button->LabelWidth() + *r.width : button->PreferredWidth();
        button->SetFrame(PRect(0, 0, width, 24));
        group->SetFrame(PRect(0, 0, r.room ? button->LabelWidth() + *r.room : 400, 24));
        std::vector<cut_label> cuts;
        FindCutLabels(root, &cuts);
        EXPECT_EQ(cuts.size(), r.cut ? 1u : 0u)
            << r.name << " (" << width << " px for a label of " << button->LabelWidth() << ")";
        if (r.cut && !cuts.empty())
        {
            EXPECT_EQ(cuts[0].text, "button Options") << r.name;
        }
        root->RemoveChild(group);
    }
}

TEST_F(CutLabelsBesideIcons, AFieldsTextMustEndBeforeTheArrowOfItsRecentEntries)
{
    Context panel{nullptr, "panel"};
    for (const bool recent : {false, true})
    {
        auto* field = new UITextControl(200, text_control_option::kSingleLine | text_control_option::kFramed);
        root->AddChild(field, -1);
        field->SetText("Verse and chorus");
        if (recent) field->SetupRecentItems("cut_label_groups", &panel, nullptr);
        // The text ends a few pixels before the box does: under the arrow, when there is one.
        const float text = float(field->ValueBlock()->GetWidth());
        field->SetFrame(PRect(0, 0, 1, 24));
        field->ResizeTo(text + field->textInsetX + 6, 24, false);
        const PRect arrow = field->RecentItemsArrow();
        EXPECT_EQ(arrow.Width() > 6, recent) << "the arrow is wider than what the text leaves of the box";
        std::vector<cut_label> cuts;
        FindCutLabels(root, &cuts);
        EXPECT_EQ(cuts.size(), recent ? 1u : 0u) << (recent ? "with" : "without") << " recent entries";
        root->RemoveChild(field);
    }
}

TEST_F(CutLabelsBesideIcons, ACheckBoxRowsTextMustEndInItsListAfterTheBox)
{
    // A list as wide as the text alone: the check element's slot before the text pushes its end out.
    PFormattedText measured("Forward to channel 2", nullptr, 0);
    const float text = float(measured.GetWidth());
    for (const float width : {text + 4, text + 100})
    {
        auto* list = new UIList(UIL_FLAT, nullptr);
        root->AddChild(list, -1);
        list->SetFrame(PRect(0, 0, width, 100));
        auto* row = new UIStringCheckBoxItem(
            "Forward to channel 2", new UIElement(PRect(0, 0, 12, 12), nullptr, 0, 12, 12, 12, 12, 0, 0));
        list->AddItem(row, nullptr);
        row->CalculateLimits();
        row->SetFrame(PRect(0, 0, width, 22));
        std::vector<cut_label> cuts;
        FindCutLabels(root, &cuts);
        EXPECT_EQ(cuts.size(), width < text + 10 ? 1u : 0u) << "a list " << width << " wide";
        root->RemoveChild(list);
    }
}

// An icon button without a label must lie whole where it shows: inside the groups that hold it and inside the
// window, unless a scroll group that scrolls that way can bring it into view.
TEST_F(CutLabelsBesideIcons, AnIconButtonMustLieWholeWhereItShows)
{
    window.bounds = PRect(0, 0, 400, 100);
    const struct
    {
        const char* name;
        // The scroll group's bar below its view (2) or none (0); without one, a plain group holds the button.
        std::optional<int32_t> sidewaysBar;
        PRect button;
        const char* cut;
    } rows[] = {
        {"inside its group", std::nullopt, {10, 5, 40, 35}, nullptr},
        {"half past its group's right edge", std::nullopt, {185, 5, 215, 35}, "icon button Play"},
        {"wholly past its group's right edge, out of view",
         std::nullopt,
         {220, 5, 250, 35},
         "icon button Play"},
        {"past the window's bottom edge", std::nullopt, {10, 80, 40, 110}, "icon button Play (upright)"},
        {"past the view of a group that scrolls sideways", 2, {250, 5, 280, 35}, nullptr},
        {"past the view of a group that does not scroll", 0, {250, 5, 280, 35}, "icon button Play"},
    };
    for (const auto& r : rows)
    {
        auto* button = new UIButton("play", 0u, nullptr);
        button->SetupAsIconButton(0x706C6179 /* 'play' */, 0x706C6179, true, "Play\nStarts it", 24, 1.0f, 0,
                                  0);
        UIElement* holder = nullptr;
        if (r.sidewaysBar)
        {
            auto* content = new UIElement(HORIZONTAL, "content", 0, 0);
            auto* scroller = new UIScrollGroup(0, "scroller", *r.sidewaysBar, 0, content);
            root->AddChild(scroller, -1);
            scroller->SetFrame(PRect(0, 0, 200, 60));
            scroller->PlaceChildren(scroller->GetFrame());
            content->SetFrame(PRect(0, 0, 600, scroller->GetContentRect().bottom));
            content->AddChild(button, -1);
            holder = scroller;
        }
        else
        {
            holder = new UIElement(HORIZONTAL, nullptr, 0, 0);
            root->AddChild(holder, -1);
            holder->SetFrame(PRect(0, 0, 200, 200));
            holder->AddChild(button, -1);
        }
        button->SetFrame(r.button);
        std::vector<cut_label> cuts;
        FindCutIconButtons(root, &cuts);
        ASSERT_EQ(cuts.size(), r.cut != nullptr ? 1u : 0u) << r.name;
        if (r.cut != nullptr)
        {
            EXPECT_EQ(cuts[0].text, r.cut) << r.name;
        }
        // The labels' own check leaves icon buttons to this one.
        cuts.clear();
        FindCutLabels(root, &cuts);
        EXPECT_TRUE(cuts.empty()) << r.name;
        root->RemoveChild(holder);
    }
}

} // namespace

} // namespace cut_labels_beside_icons_test
