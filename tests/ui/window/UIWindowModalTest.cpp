/*
 * Drives the modal layers of a window with simulated clicks, keys and a hand-set clock, in typed
 * suites that run once per kind in MouseKinds. A test opens a layer, keeps the layer_id it gets
 * back, and finds the bubble, buttons or text field again through that id, so it can also ask
 * whether the layer is still there after a click or a close. The ModalLayers tests cover
 * placement, buttons, the dimming cover and stacking order. The PromptLayers tests cover the text
 * prompt, which reports through a callback when it closes. Those must call DrawAndSettle after
 * opening a prompt and before using the window's editor.
 */
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UITextControl.h"

#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitTextEditor.h"

#include <string>

namespace ui_window_modal_test
{

namespace
{

// Adds nothing to the fixture; the alias gives these tests a suite name of their own.
template <typename Kind> using ModalLayers = MouseSuite<Kind>;
TYPED_TEST_SUITE(ModalLayers, MouseKinds, KitKindNames);

// Fixed at 40 by 20, since the lower and upper limits are equal for both width and height.
// Placement tests depend on that size to know when a side has too little room. A new element is
// made per call, and no test here deletes it after handing it to a layer.
UIElement* Content()
{
    return new UIElement(PRect(0, 0, 40, 20), "content", 0, 40, 40, 20, 20, 0, 0);
}

// Gives null when the layer's element is not a bubble, so callers assert on the result before
// reading its fields.
UIBubbleLayer* BubbleOf(UIWindowBase* window, layer_id id)
{
    return dynamic_cast<UIBubbleLayer*>(window->GetLayerElement(id, nullptr, nullptr));
}

// Returns the buttons in the order FindIf visits them. The button test relies on that order:
// Cancel is at the front and OK at the back when both are present. The element must not be null.
std::vector<UIButton*> ButtonsIn(UIElement* element)
{
    std::vector<UIButton*> found;
    element->FindIf(
        [&](UIElement* e)
        {
            if (auto* button = dynamic_cast<UIButton*>(e)) found.push_back(button);
            // Refusing each match keeps the search going; returning true here would end it at the
            // first button.
            return false;
        });
    return found;
}

// Sides are numbered 0 right, 1 below, 2 left and 3 above the target. When the wanted side is too
// narrow the bubble goes to the opposite one. With a target ending at x 190 in a window 200 wide,
// 10 pixels are left for content 40 wide, so side 0 becomes 2 and the arrow touches x 180 instead.
TYPED_TEST(ModalLayers, TheBubbleTakesTheSideThereIsRoomFor)
{
    UIWindowBase* window = this->window;
    struct row
    {
        const char* name;
        PRect target;
        // The low bits name the wanted side; adding 0x10 asks for the arrow in the middle of the
        // bubble's edge.
        int32_t side;
        // Forbids the flip from below to above; the bubble has to shrink instead.
        bool keepBelow;
        // Compared with pointerSide as a plain side number, so the 0x10 of the wanted side must
        // not show up in it: 0x13 ends as 3.
        int32_t finalSide;
    };
    const row rows[] = {
        {"right, room", PRect(20, 40, 30, 50), 0, false, 0},
        {"right, at the right edge", PRect(180, 40, 190, 50), 0, false, 2},
        {"left, at the left edge", PRect(5, 40, 15, 50), 2, false, 0},
        {"below, at the bottom", PRect(90, 80, 100, 90), 1, false, 3},
        {"below, kept below", PRect(90, 60, 100, 70), 1, true, 1},
        {"above, at the top", PRect(90, 5, 100, 10), 3, false, 1},
        {"above, centred arrow", PRect(90, 80, 100, 90), 3 | 0x10, false, 3},
    };
    for (const row& r : rows)
    {
        const layer_id id = window->OpenStandardModalLayer(r.target, r.side, Content(), nullptr, 0, 0, {},
                                                           false, false, r.keepBelow);
        ASSERT_NE(id, 0u) << r.name;
        UIBubbleLayer* bubble = BubbleOf(window, id);
        ASSERT_NE(bubble, nullptr) << r.name;
        EXPECT_EQ(bubble->pointerSide, r.finalSide) << r.name;
        const PRect frame = bubble->GetFrame();
        // The pointer tip is relative to the bubble, while the target is in window coordinates, so
        // the frame's corner is added before the two are compared.
        const PPoint tip(frame.left + bubble->GetPointerTip().x, frame.top + bubble->GetPointerTip().y);
        // The arrow must touch the edge of the target that faces the bubble: a bubble on the right
        // touches the target's right edge, and so on round.
        switch (r.finalSide)
        {
        case 0:
            EXPECT_EQ(tip.x, r.target.right) << r.name;
            break;
        case 1:
            EXPECT_EQ(tip.y, r.target.bottom) << r.name;
            break;
        case 2:
            EXPECT_EQ(tip.x, r.target.left) << r.name;
            break;
        case 3:
            EXPECT_EQ(tip.y, r.target.top) << r.name;
            break;
        }
        // The target ends at y 70 and the window at 100, which leaves 30 pixels for the bubble and
        // its arrow.
        if (r.keepBelow)
        {
            EXPECT_LE(frame.bottom, 100) << r.name << ": shortened to fit";
        }
        if (r.side & 0x10)
        {
            EXPECT_EQ(bubble->pointerPosition, 0.5f) << r.name;
        }
        // Masking first means the layer must have all the bits of 0x1584 but may carry others as
        // well.
        EXPECT_EQ(window->FindLayer(id)->flags & 0x1584u, 0x1584u) << r.name;
        // Closed here so that the next row's bubble is not opened over this one.
        window->CloseLayer(id, true, true);
    }
}

// Opens a fresh layer for each button to be pressed, because the press closes it. OK must run its
// function once, while the layer still exists; Cancel must close without running it.
TYPED_TEST(ModalLayers, ButtonRowsCloseTheLayerAndOKRunsItsFunctionFirst)
{
    UIWindowBase* window = this->window;
    struct row
    {
        ModalButtons buttons;
        std::vector<std::string> labels;
    };
    // The first number is a set of bits: 1 gives OK, 2 gives Cancel, and 3 gives both with Cancel
    // first.
    const row rows[] = {{0, {}}, {1, {"OK"}}, {2, {"Cancel"}}, {3, {"Cancel", "OK"}}};
    for (const row& r : rows)
    {
        for (const std::string& press : r.labels)
        {
            bool layerOpenAtOK = false;
            int oks = 0;
            // Declared ahead of the call because the function passed to it captures the id by
            // reference. By the time OK is pressed the variable holds the real id, so HasLayer
            // asks about the right layer.
            layer_id id = 0;
            id = window->OpenStandardModalLayer2(Content(), "Title", r.buttons, 0,
                                                 [&]
                                                 {
                                                     ++oks;
                                                     layerOpenAtOK = window->HasLayer(id);
                                                 });
            UIBubbleLayer* bubble = BubbleOf(window, id);
            ASSERT_NE(bubble, nullptr);
            std::vector<UIButton*> buttons = ButtonsIn(bubble);
            ASSERT_EQ(buttons.size(), r.labels.size());
            if (buttons.size() == 2)
            {
                EXPECT_LT(buttons[0]->GetFrame().left, buttons[1]->GetFrame().left) << "Cancel left of OK";
                EXPECT_EQ(buttons[0]->GetFrame().Width(), buttons[1]->GetFrame().Width());
            }
            // With OK present, the bubble's user data must point to that button, which is the last
            // one found.
            if (r.buttons & modal_buttons::kOK)
            {
                EXPECT_EQ(bubble->GetUserData(), buttons.back());
            }
            // With a single button, front and back are the same element, so this choice also fits
            // the rows that have one label.
            UIButton* chosen = press == "OK" ? buttons.back() : buttons.front();
            // A copy of the frame, taken while the button still exists; the click below closes its
            // layer.
            const PRect frame = chosen->GetFrame();
            // Rounded down to whole pixels: edges at 31 and 60 have their middle at 45.5, and the
            // click goes to 45.
            this->Click(std::floor((frame.left + frame.right) / 2),
                        std::floor((frame.top + frame.bottom) / 2));
            EXPECT_FALSE(window->HasLayer(id)) << press;
            EXPECT_EQ(oks, press == "OK" ? 1 : 0) << press;
            if (press == "OK")
            {
                EXPECT_TRUE(layerOpenAtOK) << "OK runs before the layer goes";
            }
            // Closing the bubble can leave its cover behind, still waiting to fade. It is removed
            // here so that it does not dim or block the next round.
            while (window->CountLayers() > 0)
                window->CloseTopLayer();
        }
    }
}

// Time is moved by hand, so the fades can be checked at exact points. The clock counts
// microseconds: 250000 is half of the 500 ms fade in, and 125000 is half of the 250 ms fade out.
TYPED_TEST(ModalLayers, TheCentredLayerDimsTheWindowAndFadesItsCoverOut)
{
    UIWindowBase* window = this->window;
    int64_t now = 1000000;
    // The clock reads the local variable by reference, so adding to it is enough to move the
    // window's time at the next tick.
    window->SetTickClock([&] { return now; }, true);
    // Fills the window, so a click that leaked past the modal layer would leave a line in the log.
    this->AddProbe(PRect(0, 0, 200, 100), UI_REQUIRES_MOUSE_DOWN_EVENTS, "ground");
    const layer_id id = window->OpenStandardModalLayer2(Content(), nullptr, 0, 0, {});
    // Opening one centred layer adds two: the cover at index 0 and the bubble above it.
    ASSERT_EQ(window->CountLayers(), 2);
    UIWindowBase::layer_info* cover = window->LayerAt(0);
    EXPECT_EQ(cover->element, nullptr);
    EXPECT_TRUE(cover->flags & layer_flag::kDimming);
    // The id is kept rather than the pointer, since the cover is looked up again later and finally
    // has to be found missing.
    const layer_id coverId = cover->id;
    // A tick with the clock unmoved comes before the first step, so the fade runs from 1000000. At
    // 1250000 it is half done: half of the final 0.4 is 0.2.
    window->RunTick();
    now += 250000;
    window->RunTick();
    EXPECT_NEAR(window->FindLayer(coverId)->opacity, 0.2f, 1e-5f) << "half way into its 500 ms";
    now += 250000;
    window->RunTick();
    EXPECT_FLOAT_EQ(window->FindLayer(coverId)->opacity, 0.4f);

    // Centred in the window.
    const PRect frame = BubbleOf(window, id)->GetFrame();
    // The window is 200 by 100, so the middle is at 100, 50; one pixel of slack leaves room for
    // rounding.
    EXPECT_NEAR((frame.left + frame.right) / 2, 100, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, 50, 1);

    // Outside clicks are refused; closing the layer fades the cover out and then removes it.
    this->Click(5, 5);
    EXPECT_TRUE(this->TakeLog().empty());
    EXPECT_TRUE(window->HasLayer(id));
    // Takes the bubble away at once but leaves the cover, which needs further ticks to fade from
    // 0.4 to nothing.
    window->CloseLayer(id, true, true);
    ASSERT_TRUE(window->HasLayer(coverId));
    window->RunTick();
    now += 125000;
    window->RunTick();
    ASSERT_TRUE(window->HasLayer(coverId));
    EXPECT_NEAR(window->FindLayer(coverId)->opacity, 0.2f, 1e-5f) << "half way out of its 250 ms";
    now += 125000;
    // At the full 250 ms the same tick that ends the fade also removes the cover, leaving no
    // layers.
    window->RunTick();
    EXPECT_FALSE(window->HasLayer(coverId));
    EXPECT_EQ(window->CountLayers(), 0);
}

// A notice shown before a question (the first start's welcome, then the sound card's alert) goes under the
// question's cover; a message shown while the question is open still comes above it.
TYPED_TEST(ModalLayers, AQuestionStandsInFrontOfTheNoticesShownBeforeIt)
{
    UIWindowBase* window = this->window;
    const layer_id notice = UIWindowBase::ShowInfoFeedback(window, "Welcome", "the hint", false);
    const layer_id hint = UIWindowBase::ShowInfoFeedback(window, "A fading hint", nullptr, true);
    ASSERT_NE(notice, 0u);
    const layer_id question = window->OpenStandardModalLayer2(Content(), "Question", 0, 0, {});
    ASSERT_NE(question, 0u);
    const layer_id error = UIWindowBase::ShowErrorFeedback(window, "Refused");

    // Gathers the layers from bottom to top, leaving out the cover, which has no element.
    std::vector<layer_id> order;
    for (int32_t i = 0; i < window->CountLayers(); ++i)
        if (window->LayerAt(i)->element != nullptr) order.push_back(window->LayerAt(i)->id);
    EXPECT_EQ(order, (std::vector<layer_id>{notice, hint, question, error}));
    // Gives the position counted from the bottom, or -1 for an id that is not open.
    const auto indexOf = [window](layer_id id)
    {
        for (int32_t i = 0; i < window->CountLayers(); ++i)
            if (window->LayerAt(i)->id == id) return i;
        return -1;
    };
    // The cover was skipped in the order above, so it is found by its place directly beneath the
    // question.
    const UIWindowBase::layer_info* cover = window->LayerAt(indexOf(question) - 1);
    EXPECT_TRUE(cover->flags & layer_flag::kDimming) << "the cover lies between the notices and the question";
    // Once lowered, the notice must not carry kTopClass but must keep kClickThrough.
    EXPECT_FALSE(window->FindLayer(notice)->flags & layer_flag::kTopClass);
    EXPECT_TRUE(window->FindLayer(notice)->flags & layer_flag::kClickThrough) << "clicks still pass it";

    // A pop-up opened from the question comes above the lowered notice too.
    const layer_id menu = window->OpenPopUpLayer(PRect(30, 30, 40, 40), 0, Content(), false);
    // Had the menu failed to open, its index would be -1 and this would fail too, since the
    // notice's index is at least 0.
    EXPECT_GT(indexOf(menu), indexOf(notice));
    window->CloseLayer(menu, false, false);
    window->CloseLayer(question, false, false);
    EXPECT_TRUE(window->HasLayer(notice)) << "the notice is seen again once the question is answered";
}

// Passing true as the last argument makes the centred layer close on an outside click; without it
// the same click at 5, 5 is refused. An edge colour that is passed in explicitly replaces the
// theme's.
TYPED_TEST(ModalLayers, AnOutsideClickClosesTheLayerWhenAskedAndTheEdgeFollowsTheTheme)
{
    UIWindowBase* window = this->window;
    int64_t now = 1000000;
    window->SetTickClock([&] { return now; }, true);
    const layer_id id = window->OpenStandardModalLayer2(Content(), nullptr, 0, 0, {}, true);
    EXPECT_EQ(BubbleOf(window, id)->edgeColor, ResolveColorToken(0x3B0000));
    this->Click(5, 5);
    EXPECT_FALSE(window->HasLayer(id));
    window->RunTick();
    // 300000 microseconds is past the 250 ms the cover needs to fade out.
    now += 300000;
    window->RunTick();
    EXPECT_EQ(window->CountLayers(), 0) << "the cover has faded out";

    const layer_id edged = window->OpenPopUpLayer(PRect(20, 20, 30, 30), 1, Content(), false);
    EXPECT_EQ(BubbleOf(window, edged)->edgeColor, ResolveColorToken(0x3B0000));
    const layer_id red =
        window->OpenStandardModalLayer(PRect(20, 20, 30, 30), 1, Content(), nullptr, 0, 0xFFFF0000, {});
    EXPECT_EQ(BubbleOf(window, red)->edgeColor, 0xFFFF0000u);
    // Standard modal layers close on an outside click, the topmost first, and the click is consumed.
    this->Click(190, 5);
    EXPECT_FALSE(window->HasLayer(red));
    EXPECT_TRUE(window->HasLayer(edged));
    this->Click(190, 5);
    EXPECT_FALSE(window->HasLayer(edged));
}

// Draws what is pending (a prompt's field goes into edit at its first draw) and runs what that handed to the
// main thread.
template <typename Kind> void DrawAndSettle(MouseSuite<Kind>* suite)
{
    suite->window->RunFrame();
    // Chosen at compile time, and the other branch is not instantiated. That matters because each
    // kind's platform has its own way of running pending work, and a plain if would need both
    // calls to compile for both.
    if constexpr (std::is_same_v<Kind, HeadlessKind>)
        suite->platform->RunMainThreadJobs();
    else
        suite->platform->PumpEvents(0);
}

// The prompt's field measures itself by the default font.
template <typename Kind> struct PromptLayers : MouseSuite<Kind>
{
    // As a member of the derived fixture, the theme is set after the base suite is built and is
    // released before the base is torn down.
    ThemeScope theme{"Dark V5"};
};
TYPED_TEST_SUITE(PromptLayers, MouseKinds, KitKindNames);

// Stops at the first text control, as the predicate returns true on a match. Gives null when the
// layer has no element or holds no such control.
UITextControl* PromptField(UIWindowBase* window, layer_id id)
{
    UIElement* element = window->GetLayerElement(id, nullptr, nullptr);
    if (element == nullptr) return nullptr;
    return dynamic_cast<UITextControl*>(
        element->FindIf([](UIElement* e) { return dynamic_cast<UITextControl*>(e) != nullptr; }));
}

// Whichever way the prompt closes, the callback must run once, after the close and not before.
// Typing goes to the end of the initial text: \"120\" less one character is \"12\", and typing
// \"5\" makes \"125\".
TYPED_TEST(PromptLayers, ThePromptReportsItsTextHoweverItCloses)
{
    UIKitWindow* window = this->window;
    struct row
    {
        const char* name;
        const char* initial;
        int32_t backspaces;
        const char* typed;
        const char* closeBy; // "enter", "escape", "outside", "caller"
        const char* reported;
    };
    const row rows[] = {
        {"Enter", "120", 1, "5", "enter", "125"},
        {"an outside click", "abc", 0, "d", "outside", "abcd"},
        {"its opener", "tempo", 5, "", "caller", ""},
        {"Enter on an untouched text", "7", 0, "", "enter", "7"},
        // Escape drops what was typed and ends the edit, and with it the prompt.
        {"Escape", "abc", 0, "x", "escape", "abc"},
    };
    for (const row& r : rows)
    {
        std::vector<std::string> reports;
        const layer_id id = window->OpenStandardModalTextEditingLayer2(
            "Value", r.initial, 0, PRect(20, 40, 30, 50), 0,
            [&](PString text) { reports.push_back(text.String()); });
        ASSERT_NE(id, 0u) << r.name;
        UITextControl* field = PromptField(window, id);
        ASSERT_NE(field, nullptr) << r.name;
        EXPECT_STREQ(field->GetText(), r.initial) << r.name;
        // The field goes into edit as soon as it is first drawn.
        DrawAndSettle(this);
        std::shared_ptr<KitTextEditor> editor = window->KitEditor();
        ASSERT_NE(editor, nullptr) << r.name;
        EXPECT_EQ(editor->Text(), r.initial) << r.name;
        // The row closed by its opener deletes all five letters of \"tempo\"; an empty text must
        // still be reported, as \"\".
        for (int i = 0; i < r.backspaces; ++i)
            window->OnKeyDown(key_code::kBackspace, 0, false);
        if (r.typed[0] != '\0') window->OnTextInput(r.typed);
        EXPECT_TRUE(reports.empty()) << r.name << ": nothing is reported while the prompt is open";

        // Held as a string so that the comparisons below compare characters and not pointers.
        const std::string closeBy = r.closeBy;
        if (closeBy == "enter")
            window->OnKeyDown(key_code::kReturn, 0, false);
        else if (closeBy == "escape")
            window->OnKeyDown(key_code::kEscape, 0, false);
        else if (closeBy == "outside")
            this->Click(190, 95);
        else
            window->CloseLayer(id, true, true);
        EXPECT_FALSE(window->HasLayer(id)) << r.name;
        // Ending the edit and closing the layer both happen here, yet together they may give one
        // report.
        ASSERT_EQ(reports.size(), 1u) << r.name;
        EXPECT_EQ(reports[0], r.reported) << r.name;
        EXPECT_EQ(window->EditState(), 0) << r.name;
        // The edit state is already 0 before this; the kit's editor is looked at after pending
        // work has run.
        DrawAndSettle(this);
        EXPECT_EQ(window->KitEditor(), nullptr) << r.name;
    }
}

TYPED_TEST(PromptLayers, ThePromptPointsAtItsTargetOrSitsInTheMiddleOfTheWindow)
{
    UIWindowBase* window = this->window;
    // No target (an inverted rectangle) and no side: centred on the window, without an arrow.
    const layer_id centred =
        window->OpenStandardModalTextEditingLayer2("Name", "x", 0, PRect(0, 0, -1, -1), -1, {});
    UIBubbleLayer* bubble = BubbleOf(window, centred);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->pointerSide, -1);
    PRect frame = bubble->GetFrame();
    EXPECT_NEAR((frame.left + frame.right) / 2, 100, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, 50, 1);
    EXPECT_EQ(window->FindLayer(centred)->flags & 0x1584u, 0x1584u);
    UITextControl* field = PromptField(window, centred);
    ASSERT_NE(field, nullptr);
    // Made with 0x6E3; its edit-at-first-draw bit is spent by the edit the prompt opened at once.
    EXPECT_EQ(field->options, 0x6E3 & ~text_control_option::kEditAtFirstDraw);
    // A title makes the bubble's first child.
    ASSERT_GT(bubble->CountChildren(), 1);
    EXPECT_STREQ(bubble->ChildAt(0)->GetName(), "title");
    // A press on the title ends the edit but not the prompt.
    DrawAndSettle(this);
    // Confirms that the edit is running, so that the 0 found after the click is a real change.
    ASSERT_EQ(window->EditState(), 1);
    const PRect title = bubble->ChildAt(0)->GetFrame();
    this->Click(title.left + 2, title.top + 2);
    EXPECT_EQ(window->EditState(), 0);
    EXPECT_TRUE(window->HasLayer(centred));
    window->CloseLayer(centred, true, true);

    // A target near the right edge: asked for the right side, the bubble flips to the left.
    const layer_id flipped =
        window->OpenStandardModalTextEditingLayer2(nullptr, "", 0, PRect(180, 40, 190, 50), 0, {});
    ASSERT_NE(BubbleOf(window, flipped), nullptr);
    EXPECT_EQ(BubbleOf(window, flipped)->pointerSide, 2);
    window->CloseLayer(flipped, true, true);
}

// Two prompts are opened in turn over the same lower layer and share one list of reports, which is
// why the expected count goes from 1 to 2.
TYPED_TEST(PromptLayers, ClosingThePromptLeavesTheLayerBeneathOpen)
{
    UIKitWindow* window = this->window;
    const layer_id below =
        window->OpenStandardModalLayer(PRect(20, 40, 30, 50), 0, Content(), nullptr, 0, 0, {});
    std::vector<std::string> reports;
    // Closed by its opener while its edit is open: the edit ends as the layer goes, which must not take the
    // layer beneath with it.
    layer_id prompt = window->OpenStandardModalTextEditingLayer2(
        nullptr, "a", 0, PRect(60, 40, 70, 50), 0, [&](PString text) { reports.push_back(text.String()); });
    DrawAndSettle(this);
    ASSERT_NE(window->KitEditor(), nullptr);
    window->OnTextInput("b");
    window->CloseLayer(prompt, true, true);
    EXPECT_TRUE(window->HasLayer(below));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "ab");

    // Enter closes the prompt only.
    prompt = window->OpenStandardModalTextEditingLayer2(
        nullptr, "c", 0, PRect(60, 40, 70, 50), 0, [&](PString text) { reports.push_back(text.String()); });
    DrawAndSettle(this);
    // Both layers are open when the key arrives; it must act on the prompt and go no further.
    window->OnKeyDown(key_code::kReturn, 0, false);
    EXPECT_FALSE(window->HasLayer(prompt));
    EXPECT_TRUE(window->HasLayer(below));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "c");
    window->CloseLayer(below, true, true);
}

TYPED_TEST(PromptLayers, ThePromptInEditDrawsAsTheGoldenImage)
{
    UIKitWindow* window = this->window;
    const layer_id id =
        window->OpenStandardModalTextEditingLayer2("Tempo", "120", 0, PRect(10, 30, 20, 40), 0, {});
    ASSERT_NE(id, 0u);
    DrawAndSettle(this);
    ASSERT_NE(window->KitEditor(), nullptr);
    // The first draw is what starts the edit, so the whole window is drawn once more to get a
    // picture with the editor in place.
    window->RedrawAll();
    DrawAndSettle(this);
    EXPECT_TRUE(MatchesGolden(*this->platform->GetWindowSurface(this->native), "window_text_prompt"));
    window->CloseLayer(id, true, true);
}

} // namespace
} // namespace ui_window_modal_test
