/*
 * Builds single editor widgets with fixed values, draws them into small surfaces and compares the
 * surfaces with stored pictures. Each test hangs its widgets under the fixture's shared root,
 * which sits in a test window under one theme, so a widget has a parent and a window before it is
 * measured. The order is the same throughout: set the value, attach, compute limits or lay out,
 * then draw, because the frame sizes come from the measured limits or follow a fixed width. Simple
 * widgets go through DrawElement, while those with children are laid out in repeated passes and
 * drawn by DrawDetached.
 */
#include "library/TagList.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/toolkit/WidgetCanvas.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/widgets/UIAccentController.h"
#include "ui/widgets/UIAllowedNotesController.h"
#include "ui/widgets/UIGenericValueController.h"
#include "ui/widgets/UITagList.h"
#include "ui/widgets/UITonnetz.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>

// Small pictures of the typed value widgets and the editor widgets in "Dark V5". Regenerate with
// VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=<repo> build/tests/ui_widgets_tests --gtest_filter='EditorWidgetGoldens*'.
namespace
{

// The theme scope is a member, so it is in force before SetUp builds anything and ends only after
// TearDown has deleted the widgets. The root is made with the fixture but gets its window in
// SetUp, after the base class has done its own set-up.
class EditorWidgetGoldens : public DarkV5Widgets
{
protected:
    void SetUp() override
    {
        DarkV5Widgets::SetUp();
        root->SetFrame(PRect(0, 0, 400, 300));
        window.Adopt(root);
    }
    void TearDown() override
    {
        // Deleting the root takes the widgets still attached to it along, so the tests need not
        // free them. It comes before the base TearDown, the reverse of SetUp, so the widgets go
        // while the base fixture is still set up.
        delete root;
        DarkV5Widgets::TearDown();
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
};

TEST_F(EditorWidgetGoldens, ValueSelectorLooks)
{
    // The preferred size is read only after CalculateLimits, since the frame and the canvas are
    // both derived from it. The frame starts at (4, 4) and the canvas is 8 larger each way, which
    // leaves a margin of 4 around the widget: a preferred size of 60 by 20 gives a frame from (4,
    // 4) to (64, 24) on a 68 by 28 canvas.
    auto* spin = new UIValueSelector<int>(VALUESEL_PLURAL_UNIT);
    spin->Setup(-12, 12, 1, 1, "%d", "semitone");
    spin->SetValue(3);
    root->AddChild(spin);
    spin->CalculateLimits();
    spin->SetFrame(PRect(4, 4, 4 + spin->PreferredWidth(), 4 + spin->PreferredHeight()));
    PDrawSurface s =
        Canvas(static_cast<int>(spin->PreferredWidth()) + 8, static_cast<int>(spin->PreferredHeight()) + 8);
    DrawElement(&s, spin);
    EXPECT_TRUE(MatchesGolden(s, "value_selector_spin"));

    // This selector shares the root and the position with the first one but gets its own surface.
    // A null unit is passed because this style, unlike the plural one above, is set up without a
    // unit word.
    auto* text = new UIValueSelector<int>(VALUESEL_TEXT_LOOK | VALUESEL_SYSTEM_FONT);
    text->Setup(0, 127, 1, 1, "%d", nullptr);
    text->SetValue(64);
    root->AddChild(text);
    text->CalculateLimits();
    text->SetFrame(PRect(4, 4, 4 + text->PreferredWidth(), 4 + text->PreferredHeight()));
    PDrawSurface t =
        Canvas(static_cast<int>(text->PreferredWidth()) + 8, static_cast<int>(text->PreferredHeight()) + 8);
    DrawElement(&t, text);
    EXPECT_TRUE(MatchesGolden(t, "value_selector_text"));
}

TEST_F(EditorWidgetGoldens, CompactFieldHoveredAndGenericField)
{
    auto* field = new UIUniversalController2T<int>();
    field->AddValue("Display Triads", 0)->AddValue("Display 7ths", 1);
    // Picks the entry by the value it was added with, here "Display 7ths", so the picture does not
    // show the first entry.
    field->SetValue(1);
    root->AddChild(field);
    field->CalculateLimits();
    field->SetFrame(PRect(4, 4, 4 + field->PreferredWidth(), 4 + field->PreferredHeight()));
    // The enter event is what makes this the hovered picture. It must come after SetFrame, so that
    // the point (6, 6) lies within the field's frame, and no exit event follows before the
    // drawing.
    field->MouseMoved(PPoint(6, 6), UI_TRANSIT_ENTERED, nullptr);
    PDrawSurface s =
        Canvas(static_cast<int>(field->PreferredWidth()) + 8, static_cast<int>(field->PreferredHeight()) + 8);
    DrawElement(&s, field);
    EXPECT_TRUE(MatchesGolden(s, "compact_field_hovered"));

    auto* bars = new UIGenericValueController(1, 32, "%d Bar");
    bars->SetValue(5);
    root->AddChild(bars);
    bars->CalculateLimits();
    bars->SetFrame(PRect(4, 4, 4 + bars->PreferredWidth(), 4 + bars->PreferredHeight()));
    PDrawSurface g =
        Canvas(static_cast<int>(bars->PreferredWidth()) + 8, static_cast<int>(bars->PreferredHeight()) + 8);
    DrawElement(&g, bars);
    EXPECT_TRUE(MatchesGolden(g, "generic_value_field"));
}

TEST_F(EditorWidgetGoldens, ControllerVariants)
{
    // The first two variants have the same style and differ only in width, 300 against 120, so
    // their pictures record what the narrower space alone changes. The third has another style.
    const struct
    {
        const char* name;
        int style;
        float width;
    } variants[] = {{"controller_buttons", UNICTRL_BUTTONGROUP | UNICTRL_MENU, 300},
                    {"controller_menu", UNICTRL_BUTTONGROUP | UNICTRL_MENU, 120},
                    {"controller_check_box", UNICTRL_LABEL_IN_CHECKBOX, 200}};
    for (const auto& v : variants)
    {
        auto* controller = new UIUniversalControllerT<int>(1, v.style);
        controller->AddValue("No", 0)->AddValue("Yes", 1)->SetLabel("Sync");
        controller->SetValue(1);
        root->AddChild(controller);
        controller->SetFrame(PRect(0, 0, v.width, 24));
        // LayoutChildren returns true while it wants another pass, and the limits are computed
        // anew before each one. The cap of 6 keeps a layout that never settles from hanging the
        // test; the controller is then drawn as the last pass left it.
        for (int pass = 0; pass < 6; ++pass)
        {
            controller->CalculateGroupLimits();
            if (!controller->LayoutChildren(v.width, 24)) break;
        }
        PDrawSurface s = Canvas(static_cast<int>(v.width), 24);
        UIWindowBase::DrawDetached(controller, PRect(0, 0, v.width, 24), &s);
        EXPECT_TRUE(MatchesGolden(s, v.name)) << v.name;
        // Taken out so that the next variant is again the root's only child.
        root->RemoveChild(controller);
    }
}

TEST_F(EditorWidgetGoldens, TonnetzInCAtTwoZooms)
{
    for (int zoom : {2, 6})
    {
        auto* tonnetz = new UITonnetz(nullptr);
        tonnetz->SetScale(Scale("Major", 0, nullptr));
        BasicChord chord;
        chord.SetTriad(0, false);
        tonnetz->SetChord(chord);
        // The zoom is written straight into the field, before the widget gets its frame and is
        // drawn.
        tonnetz->fZoom = zoom;
        root->AddChild(tonnetz);
        tonnetz->SetFrame(PRect(0, 0, 240, 160));
        PDrawSurface s = Canvas(240, 160);
        DrawElement(&s, tonnetz);
        // Any zoom other than 2 is compared with the zoom 6 picture, so a further zoom in the list
        // above needs a name of its own here.
        EXPECT_TRUE(MatchesGolden(s, zoom == 2 ? "tonnetz_c_zoom2" : "tonnetz_c_zoom6"));
        root->RemoveChild(tonnetz);
    }
}

// A group laid out at its preferred size (within the width) and drawn with its children.
PDrawSurface DrawGroup(UIElement* group, float width, uint32_t ground)
{
    // The group must already hang under the window's root, as the callers see to. The height comes
    // from this first measurement and stays fixed: the passes below may move children, but they do
    // not enlarge the surface.
    group->CalculateGroupLimits();
    // An empty group may prefer no height at all; at least 1 keeps the surface from being empty.
    const float height = std::max(1.0f, group->PreferredHeight());
    group->SetFrame(PRect(0, 0, width, height));
    for (int pass = 0; pass < 6 && group->LayoutChildren(width, height); ++pass)
        group->CalculateGroupLimits();
    PDrawSurface s;
    s.InitFromRect(PRect(0, 0, width, height));
    s.FillRect(s.Bounds(), pixel_mode::Copy, ground);
    UIWindowBase::DrawDetached(group, PRect(0, 0, width, height), &s);
    return s;
}

TEST_F(EditorWidgetGoldens, TagListsAndAllowedNotes)
{
    window.pending = true;
    // Has a name but no entry with '@', so the widget is drawn without tags.
    TagList none("name=Intro;");
    auto* empty = new UITagList(&none, nullptr);
    root->AddChild(empty);
    EXPECT_TRUE(MatchesGolden(DrawGroup(empty, 260, Colour(0xF00000)), "tag_list_none"));

    TagList tags("name=Intro; @rock; @tempo=fast; @mood=dark;");
    auto* list = new UITagList(&tags, nullptr);
    root->AddChild(list);
    EXPECT_TRUE(MatchesGolden(DrawGroup(list, 260, Colour(0xF00000)), "tag_list_tags"));

    auto* notes = new UIAllowedNotesController(PString("#1,#3+II,(#4),V,B+1oct"), nullptr);
    root->AddChild(notes);
    EXPECT_TRUE(MatchesGolden(DrawGroup(notes, 260, Colour(0xF00000)), "allowed_notes_editor"));

    // Built for the second of the controller's events (index 1), so the controller must have read
    // its text by now. The pop-up is a separate tree that is attached and drawn by itself, at 300
    // wide.
    UIElement* popUp = notes->CreateNoteEditorUI(notes->fEvents.ItemAt(1));
    root->AddChild(popUp);
    EXPECT_TRUE(MatchesGolden(DrawGroup(popUp, 300, Colour(0xF00000)), "allowed_note_popup"));
}

TEST_F(EditorWidgetGoldens, AccentSelector)
{
    // No click is made: the picture depends only on the value -2 handed to the constructor, and
    // there is no callback to hear a change.
    auto* accent = new UIAccentController(-2, nullptr);
    root->AddChild(accent);
    EXPECT_TRUE(MatchesGolden(DrawGroup(accent, 340, Colour(0xF00000)), "accent_selector"));
}

} // namespace
