#include "ui/toolkit/UIButton.h"

#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIIcons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui_button_drawing_test
{

namespace
{

// Records which icons the buttons ask for while handing out the real ones.
class IconRecorder
{
public:
    struct request
    {
        uint32_t code;
        uint32_t colour;
        int32_t size;
    };
    IconRecorder()
    {
        UIToolkitMarkupServices::Get().SetIconProvider(
            [this](uint32_t code, uint32_t colour, int32_t size, int32_t second)
            {
                requests.push_back({code, colour, size});
                return GetIconBitmap(code, colour, size, second);
            });
    }
    ~IconRecorder() { UIToolkitMarkupServices::Get().SetIconProvider(nullptr); }
    IconRecorder(const IconRecorder&) = delete;
    IconRecorder& operator=(const IconRecorder&) = delete;

    std::vector<request> requests;
};

uint32_t Blended(uint32_t base, uint32_t colour)
{
    BlendPixel(&base, colour);
    return base;
}

PDrawSurface* SolidIcon(uint32_t colour)
{
    auto* icon = new PDrawSurface;
    icon->InitFromRect(PRect{0, 0, 12, 12});
    icon->FillRect(icon->Bounds(), pixel_mode::Copy, colour);
    return icon;
}

// How close the closest pixel of the area comes to the colour: the largest channel difference. Glyphs are
// anti-aliased, so a label shows as the pixels nearest its colour rather than as exact copies of it.
int NearestDistance(const PDrawSurface& s, const PRect& area, uint32_t colour)
{
    int best = 256;
    for (int y = int(area.top); y < int(area.bottom); ++y)
        for (int x = int(area.left); x < int(area.right); ++x)
        {
            const uint32_t p = s.PixelAt(x, y);
            int worst = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)));
            best = std::min(best, worst);
        }
    return best;
}

class UIButtonDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new UIElement(HORIZONTAL, nullptr, 0, 0);
        root->SetFrame(PRect(0, 0, 400, 100));
        window.Adopt(root);
    }
    void TearDown() override { delete root; }

    template <typename T> T* Place(T* button, PRect frame)
    {
        root->AddChild(button, -1);
        button->CalculateLimits();
        button->SetFrame(frame);
        return button;
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = nullptr;
};

TEST_F(UIButtonDrawing, CheckMarksTakeTheirThemeColours)
{
    struct row
    {
        const char* name;
        int kind; // 0 check box, 1 radio button
        int state;
        uint32_t code;
        uint32_t token;
    };
    const row rows[] = {
        {"check box on: selected button background", 0, 1, FourCC("ch1F"), 0xC00000},
        {"check box off: label colour", 0, 0, FourCC("ch0O"), 0xFF0000},
        {"radio on", 1, 1, FourCC("radi"), 0xC00000},
        {"radio off", 1, 0, FourCC("radO"), 0xFF0000},
    };
    for (const row& r : rows)
    {
        auto* box = new UICheckBox("Snap", 0u, nullptr, r.kind == 1);
        Place(box, PRect(0, 0, 120, 30));
        box->SetState(r.state);
        PDrawSurface canvas = WindowCanvas(120, 30);
        IconRecorder icons;
        box->Draw(&canvas);
        ASSERT_EQ(icons.requests.size(), 1u) << r.name;
        EXPECT_EQ(icons.requests[0].code, r.code) << r.name;
        EXPECT_EQ(icons.requests[0].colour, ThemeColor(r.token) | 0xFF000000) << r.name;
        EXPECT_EQ(float(icons.requests[0].size), box->ContentInsets()[3]) << r.name;
        root->RemoveChild(box); // deletes it
    }
}

TEST_F(UIButtonDrawing, PressedButtonsUseTheSelectedEntries)
{
    // Distinct flat colours, square corners and a one-unit edge, so that each entry shows in one place.
    UIColorManager* manager = UIColorManager::Get();
    const struct
    {
        uint32_t id, value;
    } entries[] = {{0xB00000, 0xFF203040}, {0xB20000, 0xFFE0E000}, {0xB40000, 0xFF00C0C0},
                   {0xB5FFFF, 1},          {0xB3FFFF, 0},          {0xB6FFFF, 0},
                   {0xC00000, 0xFF602020}, {0xC20000, 0xFF00FF40}, {0xC40000, 0xFFC000C0},
                   {0xC5FFFF, 1},          {0xC3FFFF, 0},          {0xC6FFFF, 0}};
    for (const auto& e : entries)
        ASSERT_TRUE(manager->SetValue(e.id, e.value)) << std::hex << e.id;

    auto* button = Place(new UIButton("Go", 0u, nullptr), PRect(0, 0, 60, 24));
    const uint32_t background = ThemeColor(0xF00000);
    for (int state : {0, 1})
    {
        button->SetState(state);
        PDrawSurface canvas = WindowCanvas(60, 24);
        button->Draw(&canvas);
        const bool on = state != 0;
        EXPECT_EQ(canvas.PixelAt(0, 0), Blended(background, on ? 0xFFC000C0u : 0xFF00C0C0u))
            << "edge, state " << state;
        EXPECT_EQ(canvas.PixelAt(3, 3), Blended(background, on ? 0xFF602020u : 0xFF203040u))
            << "body, state " << state;
        const PRect label{20, 4, 40, 20};
        EXPECT_LT(NearestDistance(canvas, label, on ? 0xFF00FF40u : 0xFFE0E000u),
                  NearestDistance(canvas, label, on ? 0xFFE0E000u : 0xFF00FF40u))
            << "label, state " << state;
    }
}

TEST_F(UIButtonDrawing, RoundedButtonFillFollowsTheMouseAndTheHoverAlpha)
{
    auto* button = Place(new UIButton("Go", 0u, nullptr), PRect(10, 10, 70, 34));
    button->SetRounded(0xA30000, 0, false);
    button->SetFillTokens(0xFF3060A0, 0, 0);
    button->SetHoverAlpha(0x80, 0xFF);
    const uint32_t background = ThemeColor(0xF00000);

    // Not hovered: the idle alpha (255) keeps the fill.
    PDrawSurface canvas = WindowCanvas(100, 50);
    button->Draw(&canvas);
    EXPECT_EQ(canvas.PixelAt(12, 12), Blended(background, 0xFF3060A0));

    // Hovered but the mouse already left: the normal fill at the hover alpha.
    button->MouseMoved(PPoint(20, 20), UI_TRANSIT_ENTERED, nullptr);
    window.mouse = PPoint(90, 45);
    canvas = WindowCanvas(100, 50);
    button->Draw(&canvas);
    EXPECT_EQ(canvas.PixelAt(12, 12), Blended(background, 0x803060A0));

    // The mouse inside: the hover fill, also at the hover alpha.
    window.mouse = PPoint(20, 20);
    canvas = WindowCanvas(100, 50);
    button->Draw(&canvas);
    EXPECT_EQ(canvas.PixelAt(12, 12), Blended(background, (ThemeColor(0xA30000) & 0xFFFFFF) | 0x80000000));
}

TEST_F(UIButtonDrawing, SegmentsSquareTheirInnerCornersAndSeparateTheirNeighbours)
{
    auto* group = new UIButtonGroup(0, true, false, 0, 0, 300, false, false);
    for (const char* label : {"Bar", "Beat", "Tick"})
        group->AddChild(new UIButton(label, 0u, nullptr), -1);
    root->AddChild(group, -1);
    group->CalculateGroupLimits();
    group->LayoutChildren(group->PreferredWidth(), group->PreferredHeight());
    PDrawSurface canvas = WindowCanvas(300, 40);
    DrawElementTree(&canvas, group, canvas.Bounds());

    const uint32_t background = ThemeColor(0xF00000);
    const PRect first = group->ChildAt(0)->GetFrame();
    const PRect middle = group->ChildAt(1)->GetFrame();
    const PRect last = group->ChildAt(2)->GetFrame();
    ASSERT_GT(int(ThemeColor(0xB3FFFF)), 1) << "the theme rounds button corners";
    EXPECT_EQ(canvas.PixelAt(int(first.left), int(first.top)), background) << "outer corner round";
    EXPECT_NE(canvas.PixelAt(int(first.right) - 1, int(first.top)), background) << "inner corner square";
    EXPECT_NE(canvas.PixelAt(int(middle.left), int(middle.top)), background);
    EXPECT_NE(canvas.PixelAt(int(middle.right) - 1, int(middle.bottom) - 1), background);
    EXPECT_EQ(canvas.PixelAt(int(last.right) - 1, int(last.top)), background) << "outer corner round";

    // The separator lies over the right edge column of every segment but the last.
    const int y = int(middle.top + middle.bottom) / 2;
    const uint32_t edge = canvas.PixelAt(int(last.right) - 1, y);
    EXPECT_EQ(canvas.PixelAt(int(middle.right) - 1, y), Blended(edge, 0x30FFFFFF));
    EXPECT_EQ(canvas.PixelAt(int(first.right) - 1, y), Blended(edge, 0x30FFFFFF));
}

TEST_F(UIButtonDrawing, DisabledIconButtonsFadeTheirIcon)
{
    std::unique_ptr<PDrawSurface> off(SolidIcon(0xFF0000FF)), on(SolidIcon(0xFFFF0000)),
        greyed(SolidIcon(0xFF808080));
    auto* button = Place(new UIButton("", 0u, nullptr), PRect(0, 0, 12, 12));
    button->SetStyle(button_style::kPlainIcon);
    button->SetEnabled(false);
    const struct
    {
        const char* name;
        int state;
        bool withDisabledIcon;
        const PDrawSurface* icon;
        int alpha;
    } rows[] = {
        {"on, no disabled icon: the on icon at half alpha", 1, false, on.get(), 128},
        {"off, no disabled icon: the icon at half alpha", 0, false, off.get(), 128},
        {"a disabled icon is drawn as it is", 1, true, greyed.get(), 255},
    };
    for (const auto& r : rows)
    {
        button->SetIcons(off.get(), on.get(), r.withDisabledIcon ? greyed.get() : nullptr);
        button->SetState(r.state);
        PDrawSurface drawn = WindowCanvas(12, 12), expected = WindowCanvas(12, 12);
        button->Draw(&drawn);
        if (r.alpha == 255)
            expected.DrawBitmap(r.icon, PRect{0, 0, 12, 12}, pixel_mode::Blend);
        else
            expected.DrawBitmapAlpha(r.icon, PRect{0, 0, 12, 12}, uint8_t(r.alpha));
        EXPECT_EQ(drawn.PixelAt(6, 6), expected.PixelAt(6, 6)) << r.name;
    }
    button->SetIcons(nullptr, nullptr, nullptr);
}

TEST_F(UIButtonDrawing, DrawingStaysInsideTheSurface)
{
    // Frames partly or wholly outside the surface, and empty ones, drawn as the window draws them (clipped to
    // the frame): the button's own clip changes (rounded corners, marks, texts) never reach past its frame,
    // and nothing is written outside the surface (the sanitizer pass runs this file).
    const PRect frames[] = {{-30, -10, 20, 10}, {380, 80, 460, 130}, {5, 5, 5, 5}, {50, 50, 40, 40}};
    const uint32_t styles[] = {33, 39, 40, 51, 57, 58, 53, 54, 23, 20};
    for (uint32_t style : styles)
        for (const PRect& frame : frames)
        {
            auto* button = new UIButton("Label", 0u, nullptr);
            button->SetStyle(style);
            button->SetBehaviour(button->Behaviour() | UIB_HOVER_CORNER_MARK | UIB_SUBMENU_ARROW);
            button->SetSecondLabel("Second");
            button->SetBottomLineColour(0xFFFFFFFF);
            Place(button, frame);
            button->MouseMoved(PPoint(0, 0), UI_TRANSIT_ENTERED, nullptr);
            PDrawSurface canvas = WindowCanvas(400, 100);
            const uint32_t ground = canvas.PixelAt(0, 99);
            DrawElementTree(&canvas, button, canvas.Bounds());
            button->SetState(1);
            DrawElementTree(&canvas, button, canvas.Bounds());
            button->SetEnabled(false);
            DrawElementTree(&canvas, button, canvas.Bounds());
            const PRect inside = button->GetFrame() & canvas.Bounds();
            root->RemoveChild(button);
            int outside = 0;
            for (int y = 0; y < canvas.Height(); ++y)
                for (int x = 0; x < canvas.Width(); ++x)
                    if (!inside.Contains(PPoint(float(x) + 0.5f, float(y) + 0.5f)) &&
                        canvas.PixelAt(x, y) != ground)
                        ++outside;
            EXPECT_EQ(outside, 0) << "style " << style << " frame " << frame.left << "," << frame.top;
            EXPECT_EQ(canvas.Clip(), canvas.Bounds()) << "the clip is given back";
        }
}

TEST_F(UIButtonDrawing, PlacementIsWhereTheIconAndTheLabelAreDrawn)
{
    // Without a body, what differs from the ground is the icon (red) and the label's ink (grey on the dark
    // ground).
    std::unique_ptr<PDrawSurface> icon(SolidIcon(0xFFFF0000));
    const struct
    {
        const char* name;
        uint32_t style;
        float width;
        bool shortened;
    } rows[] = {
        {"icon left, centred", button_style::kIconLeft, 120, false},
        {"icon left, from the left", button_style::kIconLeft | UIBS_ALIGN_LEFT, 120, false},
        {"icon left, to the right", button_style::kIconLeft | UIBS_ALIGN_RIGHT, 120, false},
        {"icon left, narrow", button_style::kIconLeft, 40, true},
        {"icon right, centred", button_style::kIconRight, 120, false},
        {"icon right, from the left", button_style::kIconRight | UIBS_ALIGN_LEFT, 120, false},
        {"icon right, to the right", button_style::kIconRight | UIBS_ALIGN_RIGHT, 120, false},
        {"icon right, narrow", button_style::kIconRight, 40, false},
    };
    for (const auto& r : rows)
    {
        auto* button = new UIButton("Wide", 0u, nullptr);
        button->SetIcons(icon.get(), icon.get(), nullptr);
        button->SetStyle(r.style | UIBS_PLAIN);
        Place(button, PRect(10, 10, 10 + r.width, 40));
        const button_placement place = button->Placement();
        PDrawSurface canvas = WindowCanvas(200, 50);
        const uint32_t ground = canvas.PixelAt(0, 0);
        DrawElementTree(&canvas, button, canvas.Bounds());
        root->RemoveChild(button);
        int iconLeft = 1000, iconRight = -1, inkLeft = 1000, inkRight = -1;
        for (int y = 0; y < canvas.Height(); ++y)
            for (int x = 0; x < canvas.Width(); ++x)
            {
                const uint32_t pixel = canvas.PixelAt(x, y);
                if (pixel == ground) continue;
                const int red = int((pixel >> 16) & 0xFF),
                          others = int(std::max(pixel & 0xFF, (pixel >> 8) & 0xFF));
                const bool ofIcon = red - others > 100;
                int& left = ofIcon ? iconLeft : inkLeft;
                int& right = ofIcon ? iconRight : inkRight;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        SCOPED_TRACE(r.name);
        // What the clip to the frame leaves of the icon, and the ink inside the label's whole width.
        const PRect icon = place.icon & PRect(10, 10, 10 + r.width, 40);
        ASSERT_TRUE(icon.IsValid());
        EXPECT_EQ(iconLeft, int(icon.left));
        EXPECT_EQ(iconRight, int(icon.right) - 1);
        ASSERT_GE(inkRight, 0) << "the label is drawn";
        EXPECT_GE(inkLeft, int(std::max(place.label.x, 10.0f)));
        EXPECT_LT(inkRight, int(place.label.x + place.labelWidth));
        EXPECT_EQ(place.shortened, r.shortened);
    }
}

TEST_F(UIButtonDrawing, PlacementShortensTheLabelWhenDrawingDoes)
{
    const struct
    {
        const char* name;
        const char* label;
        const char* second; // shown while on
        uint32_t style;
        float width;
        bool shortened;
    } rows[] = {
        {"a label that fits", "Save", "", button_style::kText, 80, false},
        {"a label wider than its button", "Save all the changes", "", button_style::kText, 60, true},
        {"a second label that fits while on", "Save all the changes", "Saved", button_style::kText, 60,
         false},
        {"a second label wider than the button while on", "Save", "Saved all the changes",
         button_style::kText, 60, true},
        {"a drop-down keeps room for its arrow", "Dorian mode", "", button_style::kDropDown, 60, true},
    };
    for (const auto& r : rows)
    {
        auto* button = new UIButton(r.label, 0u, nullptr);
        button->SetStyle(r.style);
        button->SetSecondLabel(r.second);
        Place(button, PRect(0, 0, r.width, 24));
        button->SetState(r.second[0] != '\0' ? 1 : 0);
        const bool said = button->Placement().shortened;
        PDrawSurface canvas = WindowCanvas(200, 30);
        DrawElementTree(&canvas, button, canvas.Bounds());
        const PString& full = r.second[0] != '\0' ? button->SecondLabel() : button->Label();
        EXPECT_EQ(said, r.shortened) << r.name;
        EXPECT_EQ(!(button->ShownLabel() == full), r.shortened) << r.name;
        root->RemoveChild(button);
    }
}

// ---- Pictures -------------------------------------------------------------------------------------------

// Five copies of one widget side by side: normal, hovered, pressed, disabled and on.
class ButtonStatesGolden : public UIButtonDrawing
{
protected:
    void DrawStates(const std::function<UIButton*()>& make, const char* golden)
    {
        std::vector<UIButton*> buttons;
        float width = 0, height = 0;
        for (int i = 0; i < 5; ++i)
        {
            UIButton* button = make();
            root->AddChild(button, -1);
            button->CalculateLimits();
            width = std::max(width, button->PreferredWidth());
            height = std::max(height, button->PreferredHeight());
            buttons.push_back(button);
        }
        for (int i = 0; i < 5; ++i)
        {
            const float x = 4 + float(i) * (width + 4);
            buttons[size_t(i)]->SetFrame(PRect(x, 4, x + width, 4 + height));
        }
        auto centre = [](UIButton* b)
        {
            const PRect f = b->GetFrame();
            return PPoint((f.left + f.right) / 2, (f.top + f.bottom) / 2);
        };
        buttons[1]->MouseMoved(centre(buttons[1]), UI_TRANSIT_ENTERED, nullptr);
        buttons[2]->MouseMoved(centre(buttons[2]), UI_TRANSIT_ENTERED, nullptr);
        window.mouseButtons = 1;
        buttons[2]->MouseDown(centre(buttons[2]), 1, 1, 0);
        buttons[3]->SetEnabled(false);
        buttons[4]->SetState(1);

        PDrawSurface canvas = WindowCanvas(int(5 * (width + 4) + 4), int(height + 8));
        for (UIButton* button : buttons)
        {
            // A rounded button asks the window where the mouse is.
            window.mouse = button->IsHovered() ? centre(button) : PPoint(-100, -100);
            DrawElementTree(&canvas, button, canvas.Bounds());
        }
        window.mouseButtons = 0;
        EXPECT_TRUE(MatchesGolden(canvas, golden));
    }
};

UIButton* Styled(const char* label, uint32_t style, uint32_t iconCode = 0)
{
    auto* button = new UIButton(label, 0u, nullptr);
    button->SetStyle(style);
    if (iconCode != 0)
        button->SetIcons(GetIconBitmap(iconCode, ThemeColor(0xA00000), 14, 0),
                         GetIconBitmap(iconCode, ThemeColor(0xA10000), 14, 0), nullptr);
    return button;
}

TEST_F(ButtonStatesGolden, TextButtons)
{
    DrawStates([] { return new UIButton("Play", 0u, nullptr); }, "button_text");
    root->RemoveAllChildren(false, true);
    DrawStates([] { return Styled("Play", button_style::kFlatText); }, "button_flat_text");
    root->RemoveAllChildren(false, true);
    DrawStates(
        []
        {
            auto* b = new UIButton("Details", 0u, nullptr);
            b->SetupAsSmallTextButton(nullptr);
            return b;
        },
        "button_small_text");
    root->RemoveAllChildren(false, true);
    DrawStates(
        []
        {
            auto* b = new UIButton("Play", 0u, nullptr);
            b->SetRounded(0xA30000, -1, false);
            return b;
        },
        "button_rounded");
}

TEST_F(ButtonStatesGolden, IconButtons)
{
    DrawStates([] { return Styled("", button_style::kIcon, FourCC("PLAY")); }, "button_icon");
    root->RemoveAllChildren(false, true);
    DrawStates(
        []
        {
            auto* b = new UIButton("", 0u, nullptr);
            b->SetupAsIconButton(FourCC("PLAY"), FourCC("STOP"), false, nullptr, -1, 1.0f, 0, 0);
            return b;
        },
        "button_plain_icon");
    root->RemoveAllChildren(false, true);
    DrawStates([] { return new UIButton(); }, "button_warning");
    root->RemoveAllChildren(false, true);
    // These two kinds measure only their label: their users give them a width.
    DrawStates(
        []
        {
            UIButton* b = Styled("", button_style::kIconDropDown, FourCC("keyb"));
            b->SetFixedWidth(40);
            return b;
        },
        "button_icon_dropdown");
    root->RemoveAllChildren(false, true);
    DrawStates([] { return Styled("Undo", button_style::kIconLeft, FourCC("undo")); }, "button_icon_left");
    root->RemoveAllChildren(false, true);
    DrawStates(
        []
        {
            UIButton* b = Styled("Redo", button_style::kIconRight, FourCC("redo"));
            b->SetFixedWidth(64);
            return b;
        },
        "button_icon_right");
}

TEST_F(ButtonStatesGolden, FieldButtons)
{
    DrawStates([] { return Styled("Dorian", button_style::kDropDown); }, "button_dropdown");
    root->RemoveAllChildren(false, true);
    DrawStates(
        []
        {
            UIButton* b = Styled("120", button_style::kSpinner);
            b->SetSpinnerHighlight(1);
            return b;
        },
        "button_spinner");
}

TEST_F(ButtonStatesGolden, CheckBoxes)
{
    DrawStates([] { return new UICheckBox("Snap", 0u, nullptr, false); }, "check_box");
    root->RemoveAllChildren(false, true);
    DrawStates([] { return new UICheckBox("Snap", 0u, nullptr, true); }, "radio_button");
}

TEST_F(UIButtonDrawing, SecondTextsAndMarksGolden)
{
    // One button each: a second line, a second text at the right, corner texts, a submenu arrow over a
    // bottom line, and the corner mark of a hovered button.
    std::vector<UIButton*> buttons;
    auto add = [&](const char* label, uint64_t behaviour)
    {
        auto* button = new UIButton(label, 0u, nullptr);
        button->SetBehaviour(button->Behaviour() | behaviour);
        root->AddChild(button, -1);
        buttons.push_back(button);
        return button;
    };
    add("Verse", UIB_SECOND_BELOW)->SetSecondLabel("4 bars");
    add("Tempo", 0)->SetSecondText("120");
    add("Pad", UIB_CORNER_TEXTS)->SetSecondText("");
    buttons.back()->SetBehaviour(buttons.back()->Behaviour() & ~UIB_SECOND_TEXT);
    buttons.back()->SetCornerTexts("1", 0xFF0000, "ch 2", 0xF10000);
    add("More", UIB_SUBMENU_ARROW)->SetBottomLineColour(0xFFFF8000);
    add("Mark", UIB_HOVER_CORNER_MARK);
    float x = 4;
    for (UIButton* button : buttons)
    {
        button->CalculateLimits();
        const float width = std::max(56.0f, button->PreferredWidth());
        button->SetFrame(PRect(x, 4, x + width, 40));
        x += width + 4;
    }
    buttons.back()->MouseMoved(PPoint(x - 30, 20), UI_TRANSIT_ENTERED, nullptr);
    PDrawSurface canvas = WindowCanvas(int(x), 44);
    for (UIButton* button : buttons)
        DrawElementTree(&canvas, button, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "button_second_texts"));
}

TEST_F(UIButtonDrawing, ButtonGroupsGolden)
{
    struct look
    {
        int options;
        bool radio;
        const char* golden;
    };
    for (const look& l : {look{0, true, "button_group_segmented"},
                          look{UIButtonGroup::kFlatLook, false, "button_group_flat"}})
    {
        auto* group = new UIButtonGroup(l.options, l.radio, false, 0, 0, 200, false, false);
        for (const char* label : {"Bar", "Beat", "Tick", "Off"})
            group->AddChild(new UIButton(label, 0u, nullptr), -1);
        root->AddChild(group, -1);
        group->CalculateGroupLimits();
        group->MoveTo(PPoint(4, 4), false);
        group->ResizeTo(group->PreferredWidth(), group->PreferredHeight(), false);
        group->LayoutChildren(group->PreferredWidth(), group->PreferredHeight());
        static_cast<UIButton*>(group->ChildAt(1))->SetState(1);
        group->ChildAt(3)->SetEnabled(false);
        PDrawSurface canvas =
            WindowCanvas(int(group->PreferredWidth()) + 8, int(group->PreferredHeight()) + 8);
        DrawElementTree(&canvas, group, canvas.Bounds());
        EXPECT_TRUE(MatchesGolden(canvas, l.golden));
        root->RemoveChild(group);
    }
}

} // namespace
} // namespace ui_button_drawing_test
