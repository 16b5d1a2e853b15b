#include "ui/toolkit/UIButton.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIToolkitMarkupServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWhat = 0x4255544E; // 'BUTN'

enum class Ev
{
    Press,       // left button, one click, inside
    DoubleClick, // left button, two clicks
    RightPress,  // secondary button
    CtrlPress,   // left button with Ctrl
    ReleaseIn,
    ReleaseOut,
    Leave,     // the pointer leaves with the button held
    Enter,     // the pointer comes back with the button held
    EnterFree, // the pointer enters with no button held
};

struct step
{
    Ev event;
    int state;     // the state afterwards
    int posted;    // messages posted so far
    int mouseDown; // "mousedown" of the last posted message: 1, 0, or -1 for "not checked"
};

struct behaviour_row
{
    const char* label;
    uint64_t behaviour;
    int startState;
    std::vector<step> steps;
};

class UIButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        root = new UIElement(HORIZONTAL, nullptr, 0, 0);
        root->SetFrame(PRect(0, 0, 300, 100));
        window.Adopt(root);
    }
    void TearDown() override { delete root; }

    UIButton* AddButton(uint64_t behaviour)
    {
        auto* button = new UIButton("OK", kWhat, nullptr);
        button->SetBehaviour(behaviour);
        root->AddChild(button, -1);
        button->SetFrame(PRect(10, 10, 60, 30));
        return button;
    }

    void Run(UIButton* button, Ev event)
    {
        const PPoint inside(20, 20);
        const PPoint outside(200, 80);
        switch (event)
        {
        case Ev::Press:
            window.mouseButtons = 1;
            button->MouseDown(inside, 1, 1, 0);
            break;
        case Ev::DoubleClick:
            window.mouseButtons = 1;
            button->MouseDown(inside, 1, 2, 0);
            break;
        case Ev::RightPress:
            window.mouseButtons = 2;
            button->MouseDown(inside, 2, 1, 0);
            break;
        case Ev::CtrlPress:
            window.mouseButtons = 1;
            button->MouseDown(inside, 1, 1, 0x2);
            break;
        case Ev::ReleaseIn:
            window.mouseButtons = 0;
            button->MouseUp(inside);
            break;
        case Ev::ReleaseOut:
            window.mouseButtons = 0;
            button->MouseUp(outside);
            break;
        case Ev::Leave:
            button->MouseMoved(outside, UI_TRANSIT_EXITED, nullptr);
            break;
        case Ev::Enter:
            window.mouseButtons = 1;
            button->MouseMoved(inside, UI_TRANSIT_ENTERED, nullptr);
            break;
        case Ev::EnterFree:
            window.mouseButtons = 0;
            button->MouseMoved(inside, UI_TRANSIT_ENTERED, nullptr);
            break;
        }
    }

    TestWindow window;
    UIElement* root = nullptr;
};

TEST_F(UIButtonTest, BehaviourTable)
{
    const behaviour_row rows[] = {
        {"push: fires on a release inside",
         UIB_INVOKE_ON_RELEASE,
         0,
         {{Ev::Press, 1, 0, -1}, {Ev::ReleaseIn, 0, 1, 0}}},
        {"push: a release outside fires nothing",
         UIB_INVOKE_ON_RELEASE,
         0,
         {{Ev::Press, 1, 0, -1}, {Ev::Leave, 0, 0, -1}, {Ev::Enter, 1, 0, -1}, {Ev::ReleaseOut, 0, 0, -1}}},
        {"push: leaving and coming back, then releasing inside",
         UIB_INVOKE_ON_RELEASE,
         0,
         {{Ev::Press, 1, 0, -1}, {Ev::Leave, 0, 0, -1}, {Ev::Enter, 1, 0, -1}, {Ev::ReleaseIn, 0, 1, 0}}},
        {"push: entering without a press does not press",
         UIB_INVOKE_ON_RELEASE,
         0,
         {{Ev::EnterFree, 0, 0, -1}}},
        {"toggle: fires on the press, the release does nothing",
         UIB_TOGGLE,
         0,
         {{Ev::Press, 1, 1, 1}, {Ev::ReleaseIn, 1, 1, -1}, {Ev::Press, 0, 2, 1}, {Ev::Leave, 0, 2, -1}}},
        {"toggle: a double click toggles once more",
         UIB_TOGGLE,
         0,
         {{Ev::Press, 1, 1, 1}, {Ev::DoubleClick, 0, 2, 1}}},
        {"three-state toggle cycles 1, 2, 0, 1",
         UIB_TOGGLE | UIB_THREE_STATE,
         0,
         {{Ev::Press, 1, 1, 1}, {Ev::Press, 2, 2, 1}, {Ev::Press, 0, 3, 1}, {Ev::Press, 1, 4, 1}}},
        {"radio-style toggle that stays on fires while on",
         UIB_TOGGLE | UIB_STAYS_ON,
         0,
         {{Ev::Press, 1, 1, 1}, {Ev::Press, 1, 2, 1}, {Ev::ReleaseIn, 1, 2, -1}}},
        {"stays-on push that is on fires on a double click only",
         UIB_INVOKE_ON_RELEASE | UIB_STAYS_ON,
         1,
         {{Ev::DoubleClick, 1, 1, 1},
          {Ev::Press, 1, 1, -1},
          {Ev::ReleaseIn, 1, 1, -1},
          {Ev::Leave, 1, 1, -1}}},
        {"stays-on with fire-when-on fires on a single press",
         UIB_INVOKE_ON_RELEASE | UIB_STAYS_ON | UIB_FIRE_WHEN_ON,
         1,
         {{Ev::Press, 1, 1, 1}}},
        {"press-and-release reports every change",
         UIB_INVOKE_ON_RELEASE | UIB_REPORT_PRESS_AND_RELEASE,
         0,
         {{Ev::Press, 1, 1, 1}, {Ev::Leave, 0, 2, 1}, {Ev::Enter, 1, 3, 1}, {Ev::ReleaseOut, 0, 4, 0}}},
        {"hover presses: entering turns it on, a release keeps it",
         UIB_INVOKE_ON_RELEASE | UIB_HOVER_PRESSES,
         0,
         {{Ev::EnterFree, 1, 0, -1}, {Ev::ReleaseIn, 1, 1, 0}, {Ev::Leave, 0, 1, -1}}},
        {"momentary state returns to 0 on release",
         UIB_TOGGLE | UIB_MOMENTARY_STATE,
         0,
         {{Ev::Press, 1, 1, 1}, {Ev::ReleaseIn, 0, 1, -1}}},
        {"ignore-mouse shows only",
         UIB_TOGGLE | UIB_IGNORE_MOUSE,
         0,
         {{Ev::Press, 0, 0, -1}, {Ev::ReleaseIn, 0, 0, -1}}},
        {"no state change still fires", UIB_TOGGLE | UIB_NO_STATE_CHANGE, 0, {{Ev::Press, 0, 1, 1}}},
        {"right button does not press, may still fire",
         UIB_TOGGLE | UIB_NO_PRESS_RIGHT_BUTTON,
         0,
         {{Ev::RightPress, 0, 1, 1}, {Ev::Press, 1, 2, 1}}},
        {"Ctrl does not press",
         UIB_INVOKE_ON_RELEASE | UIB_NO_PRESS_CTRL,
         0,
         {{Ev::CtrlPress, 0, 0, -1}, {Ev::ReleaseIn, 0, 1, 0}}},
        {"right button toggles a push button; its release fires nothing",
         UIB_INVOKE_ON_RELEASE | UIB_RIGHT_BUTTON_TOGGLES,
         0,
         {{Ev::RightPress, 1, 1, 1},
          {Ev::ReleaseIn, 0, 1, -1},
          {Ev::Press, 1, 1, -1},
          {Ev::ReleaseIn, 0, 2, 0}}},
    };
    for (const behaviour_row& row : rows)
    {
        SCOPED_TRACE(row.label);
        window.posted.clear();
        UIButton* button = AddButton(row.behaviour);
        button->SetState(row.startState);
        int index = 0;
        for (const step& s : row.steps)
        {
            SCOPED_TRACE(index++);
            Run(button, s.event);
            EXPECT_EQ(button->GetState(), s.state);
            ASSERT_EQ(static_cast<int>(window.posted.size()), s.posted);
            if (s.mouseDown >= 0)
            {
                ASSERT_FALSE(window.posted.empty());
                const PMessage& last = *window.posted.back();
                ASSERT_NE(last.FindEntry("mousedown", message_type::Bool), nullptr);
                EXPECT_EQ(last.GetBool("mousedown"), s.mouseDown == 1);
                int32_t state = -1;
                ASSERT_EQ(last.FindInt32("state", &state), 0);
                EXPECT_EQ(state, s.state);
                EXPECT_EQ(last.what, kWhat);
            }
        }
        root->RemoveChild(button, false);
    }
}

TEST_F(UIButtonTest, ClickHandlerComesBeforeTheMessage)
{
    int clicks = 0;
    UIButton* button = AddButton(UIB_INVOKE_ON_RELEASE);
    button->SetClickHandler(
        [&](UIButton* b)
        {
            ++clicks;
            EXPECT_EQ(b, button);
        });
    Run(button, Ev::Press);
    Run(button, Ev::ReleaseIn);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(window.posted.empty());
    button->Invoke(3);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button->LastButtons(), 3);
}

TEST_F(UIButtonTest, PostedMessagesGoToTheNearestContext)
{
    UIButton* button = AddButton(UIB_TOGGLE);
    auto* context = reinterpret_cast<Context*>(0x40);
    root->SetContext(context);
    Run(button, Ev::Press);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0]->target, context);
    int32_t buttons = 0;
    EXPECT_EQ(window.posted[0]->FindInt32("buttons", &buttons), 0);
    EXPECT_EQ(buttons, 1);
    button->Invoke(2);
    ASSERT_EQ(window.posted.size(), 2u);
    EXPECT_TRUE(window.posted[1]->GetBool("mousedown"));
}

TEST_F(UIButtonTest, HandlerThatDeletesItsButtonEndsThePress)
{
    auto* button = new UIButton("Close", [&](UIButton* b) { root->RemoveChild(b, false); });
    button->SetBehaviour(UIB_TOGGLE | UIB_DRAGGABLE);
    button->SetDragHandler([](UIButton*, PPoint) { FAIL() << "touched after deletion"; });
    window.dragStarts = true;
    root->AddChild(button, -1);
    button->MouseDown(PPoint(1, 1), 1, 1, 0); // the sanitizer build sees any later touch
    EXPECT_EQ(root->CountChildren(), 0);
}

TEST_F(UIButtonTest, DraggableButtonHandsOverToItsDragHandler)
{
    UIButton* button = AddButton(UIB_TOGGLE | UIB_DRAGGABLE);
    int drags = 0;
    button->SetDragHandler([&](UIButton*, PPoint) { ++drags; });
    Run(button, Ev::Press);
    EXPECT_EQ(drags, 0);
    window.dragStarts = true;
    Run(button, Ev::Press);
    EXPECT_EQ(drags, 1);
}

TEST_F(UIButtonTest, RadioButtonsInOneParentTurnEachOtherOff)
{
    char first = 0, second = 0, third = 0;
    std::vector<UIButton*> radios;
    for (char* bound : {&first, &second, &third})
    {
        UIButton* radio = AddButton(UIB_TOGGLE | UIB_STAYS_ON);
        radio->AddFlags(UI_RADIO_BUTTON);
        radio->BindState(bound);
        radios.push_back(radio);
    }
    Run(radios[0], Ev::Press);
    EXPECT_EQ(first, 1);
    Run(radios[1], Ev::Press);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    Run(radios[1], Ev::Press); // pressed again while on: stays on, never turns itself off
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 0);

    // Shift keeps the others when the button says so.
    radios[2]->SetBehaviour(UIB_TOGGLE | UIB_STAYS_ON | UIB_MODIFIERS_KEEP_RADIO);
    radios[2]->MouseDown(PPoint(20, 20), 1, 1, 0x1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 1);
}

TEST_F(UIButtonTest, RadioSegmentsWalkTheirGrandparent)
{
    auto* rowA = new UIElement(HORIZONTAL, nullptr, 0, 0);
    auto* rowB = new UIElement(HORIZONTAL, nullptr, 0, 0);
    root->AddChildren(rowA, rowB);
    auto* a = new UIButton("A", kWhat, nullptr);
    auto* b = new UIButton("B", kWhat, nullptr);
    for (UIButton* segment : {a, b})
    {
        segment->SetBehaviour(UIB_TOGGLE | UIB_STAYS_ON);
        segment->AddFlags(UI_RADIO_BUTTON | UI_RADIO_BUTTON_IN_PARENT);
    }
    rowA->AddChild(a, -1);
    rowB->AddChild(b, -1);
    a->MouseDown(PPoint(), 1, 1, 0);
    b->MouseDown(PPoint(), 1, 1, 0);
    EXPECT_EQ(a->GetState(), 0);
    EXPECT_EQ(b->GetState(), 1);

    // The set-up makes the same kind of segment.
    auto* c = new UIButton("C", kWhat, nullptr);
    c->SetupAsRadioSegment(0, "Third", true, false);
    rowA->AddChild(c, -1);
    EXPECT_EQ(c->Behaviour(), UIB_TOGGLE | UIB_STAYS_ON | UIB_SQUARE_RIGHT);
    EXPECT_EQ(c->OnFillToken(), 0xC00000u);
    EXPECT_STREQ(c->HelpText().String(), "Third");
    EXPECT_EQ(c->Weight(), NO_RESIZE);
    c->MouseDown(PPoint(), 1, 1, 0);
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_EQ(c->GetState(), 1);
}

TEST_F(UIButtonTest, BindingAndSetters)
{
    UIButton* button = AddButton(UIB_TOGGLE);
    char byte = 5;
    button->BindState(&byte);
    EXPECT_EQ(button->GetState(), 5);
    button->SetState(1);
    EXPECT_EQ(byte, 1);
    int32_t wide = 7;
    button->BindState(&wide);
    EXPECT_EQ(button->GetState(), 7);
    button->SetState(300);
    EXPECT_EQ(wide, 300);
    EXPECT_EQ(byte, 1);

    window.invalidated.clear();
    button->SetLabel("OK");
    EXPECT_TRUE(window.invalidated.empty());
    button->SetLabel("Cancel");
    EXPECT_FALSE(window.invalidated.empty());
    EXPECT_STREQ(button->Label().String(), "Cancel");

    button->SetLabelStyle(0xB20000, 0xC20000);
    button->SetLabelStyle(2, 0);
    EXPECT_EQ(button->TextToken(), 0xB20000u);
    EXPECT_EQ(button->OnTextToken(), 0xC20000u);

    // A button that may grow measures the new label and asks for a layout (which marks it stale).
    window.layoutRequests = 0;
    const float before = button->MinWidth();
    button->AddFlags(UI_ALLOW_H_RESIZE);
    button->SetLabel("A much longer label");
    EXPECT_GT(window.layoutRequests, 0);
    EXPECT_GT(button->MinWidth(), before);
    EXPECT_EQ(button->PreferredWidth(), -1);
}

TEST_F(UIButtonTest, IconButtonIsASquareOfTheLineHeightWithCachedIcons)
{
    struct request
    {
        uint32_t code;
        uint32_t colour;
        int32_t size;
    };
    std::vector<request> requests;
    static PDrawSurface icons[3];
    UIToolkitMarkupServices::Install();
    UIToolkitMarkupServices::Get().SetIconProvider(
        [&](uint32_t code, uint32_t colour, int32_t size, int32_t)
        {
            requests.push_back({code, colour, size});
            return &icons[(requests.size() - 1) % 3];
        });
    const float line = PFontManager::Get()->GetLineHeight();

    auto* button = new UIButton("", kWhat, nullptr);
    button->SetupAsIconButton(0x636C6561 /* 'clea' */, 0x636C6561, true, "Clear", -1, 1.0f, 0xFF00FF00, 0);
    root->AddChild(button, -1);
    button->CalculateLimits();
    EXPECT_EQ(button->PreferredWidth(), static_cast<float>(static_cast<int>(line) - 1));
    EXPECT_EQ(button->MinHeight(), button->MaxWidth());
    EXPECT_EQ(button->Behaviour(), UIB_INVOKE_ON_RELEASE);
    EXPECT_EQ(button->Style(), 148u);
    EXPECT_EQ(button->Ortho(), 0.5f);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].colour, 0xFF00FF00u);
    EXPECT_EQ(requests[1].colour, 0xFFFF6060u); // the clear icon is always red when on
    EXPECT_EQ(button->Icon(), &icons[0]);
    EXPECT_EQ(button->OnIcon(), &icons[1]);
    EXPECT_EQ(button->DisabledIcon(), nullptr);
    EXPECT_STREQ(button->HelpText().String(), "Clear");

    // Scaled icons keep the unscaled layout size.
    requests.clear();
    auto* scaled = new UIButton("", kWhat, nullptr);
    scaled->SetupAsIconButton(0x77617266 /* 'warf' */, 0x77617266, false, nullptr, 20, 1.5f, 0, 0);
    root->AddChild(scaled, -1);
    scaled->CalculateLimits();
    EXPECT_EQ(scaled->PreferredWidth(), 20);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].size, 30);
    EXPECT_EQ(scaled->Behaviour(), UIB_TOGGLE);

    // A code the icon cache does not know leaves the button as it was.
    UIToolkitMarkupServices::Get().SetIconProvider(nullptr);
    auto* bare = new UIButton("", kWhat, nullptr);
    bare->SetupAsStaticIcon(0x7A7A7A7A /* not an icon */, 0);
    EXPECT_EQ(bare->Icon(), nullptr);
    EXPECT_EQ(bare->Behaviour(), UIB_TOGGLE | UIB_IGNORE_MOUSE);
    delete bare;
}

TEST_F(UIButtonTest, RoundedAndSmallTextLooks)
{
    auto* button = AddButton(UIB_INVOKE_ON_RELEASE);
    button->SetStyle(33 | UIBS_PLAIN);
    button->SetRounded(2, -1, true);
    EXPECT_EQ(button->Style() & UIBS_PLAIN, 0u);
    EXPECT_EQ(button->HoverFillToken(), 0xA30000u); // 2 keeps it
    EXPECT_EQ(button->FillToken(), 0u);
    EXPECT_EQ(button->OnFillToken(), 1u); // kept
    EXPECT_EQ(button->RadiusToken(),
              static_cast<int>(std::floor(PFontManager::Get()->GetLineHeight() * 0.5f)));
    EXPECT_TRUE(button->Behaviour() & UIB_ROUNDED);

    auto* small = AddButton(UIB_INVOKE_ON_RELEASE);
    small->SetupAsSmallTextButton("Small");
    EXPECT_EQ(small->Style(), 289u);
    EXPECT_EQ(small->HoverFillToken(), 0xF10000u);
    EXPECT_EQ(small->RuleWord(0), 0);
    EXPECT_EQ(small->MinWidth(), 32);
    EXPECT_EQ(small->MinHeight(), 10);
    EXPECT_TRUE(small->Flags() & UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    EXPECT_EQ(small->Weight(), 0);
}

} // namespace
