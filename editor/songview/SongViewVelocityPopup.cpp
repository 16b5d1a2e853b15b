// The note accent popup of the rhythm editors: a note's level is a velocity (0 to 127) or one of three
// accents (-1 strong, -2 medium, -3 weak) whose loudness a variation decides later.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{
// Opens a bubble with four accent buttons and a velocity slider that edit one note's level
// directly, without a confirm step. Every callback shares one accent_target through a shared_ptr,
// so it outlives OpenVelocityPopup and goes with the last callback that holds it. The opening
// level is turned into a button and a slider value first; after that a click or a slider move
// writes the level and redraws the element. A hook on the element's detachment clears the alive
// flag that each callback tests before it touches the note.
constexpr uint32_t kAccentLayerFlags = 0x584;
constexpr uint32_t kAccentWindowBackground = 0xF00000;
constexpr uint32_t kAccentNormalText = 0xF30000;
constexpr uint32_t kAccentCornerRounding = 0x3D0000;
constexpr uint32_t kAccentEdgeColour = 0x3B0000;
constexpr uint32_t kAccentEdgeWidth = 0x3C0000;

struct accent_choice
{
    const char* label;
    int level;    // 0: the slider's value
    float slider; // what the slider shows for the accent
};
// The order counts: AccentOpeningState and the slider callback take index 3 as the velocity
// button, and the accents must fill the first three places.
constexpr std::array<accent_choice, 4> kAccentChoices = {{
    {"Weak", -3, 80},
    {"Medium", -2, 100},
    {"Strong", -1, 127},
    {"Velocity:", 0, 0},
}};

// The fallback serves only when there is no colour manager; a token that the manager is asked for
// is returned as it comes.
uint32_t AccentThemeValue(uint32_t token, uint32_t fallback)
{
    UIColorManager* colours = UIColorManager::Get();
    return colours != nullptr ? colours->GetColor(token) : fallback;
}

// What the popup edits, and whether it still may: the element's leaving its window ends that.
struct accent_target
{
    PhraseEditorElement2* element = nullptr;
    PhraseNoteEvent* note = nullptr;
    UIWindowBase* window = nullptr;
    // Filled in only after AddLayer has returned; the detachment hook needs it to find the popup
    // again.
    layer_id layer = 0;
    bool alive = true;
    std::array<UIButton*, 4> buttons{};
    UISliderControl* slider = nullptr;

    // Exactly one button is lit for an index of 0 to 3. An index past the end, such as
    // kAccentChoices.size(), puts them all out.
    void Select(size_t which)
    {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] != nullptr) buttons[i]->SetState(i == which ? 1 : 0);
    }
    void Redraw() const
    {
        if (element != nullptr && element->Window() != nullptr) element->Invalidate();
    }
};
} // namespace

// Which button a level selects on opening (-1 none), and the slider's value.
std::pair<int, float> SongView::AccentOpeningState(int level)
{
    // Velocities above 127 are shown as 127, so 90 gives {3, 90} and 200 gives {3, 127}.
    if (level >= 0) return {3, static_cast<float>(std::min(level, 127))};
    // The loop stops before the velocity entry, whose level 0 was dealt with above. A level of -2
    // gives {1, 100}.
    for (size_t i = 0; i < 3; ++i)
        if (kAccentChoices[i].level == level) return {static_cast<int>(i), kAccentChoices[i].slider};
    // A negative level that is none of the accents lights no button, and the note keeps that level
    // until the user picks something.
    return {-1, 0.0f};
}

// Returns the new layer's id, or 0 when an argument is null. The note must belong to what the
// element shows, since the element's detachment is the only thing that ends the writing.
uint32_t SongView::OpenVelocityPopup(UIWindowBase* window, PhraseEditorElement2* element, PPoint point,
                                     PhraseNoteEvent* note)
{
    if (window == nullptr || element == nullptr || note == nullptr) return 0;
    auto target = std::make_shared<accent_target>();
    target->element = element;
    target->note = note;
    target->window = window;

    auto* bubble = new UIBubbleLayer(kAccentWindowBackground);
    bubble->SetGroupKind(VERTICAL);
    bubble->pointerSide = UIBubbleLayer::kTop;
    bubble->pointerPosition = 0;
    bubble->pointerLength = 12;
    const auto baseSize = static_cast<float>(PFontManager::Get()->BaseSize());
    // Only the low byte of the theme value is used, scaled from a base font size of 14: a value of
    // 8 at base size 21 gives a radius of 12.
    bubble->cornerRadius = static_cast<int32_t>(
        static_cast<float>(AccentThemeValue(kAccentCornerRounding, 8) & 0xFF) * baseSize / 14);
    bubble->edgeStyle = 1;
    bubble->edgeColor = AccentThemeValue(kAccentEdgeColour, 0xFF089EFD);
    bubble->edgeWidth = static_cast<int32_t>(AccentThemeValue(kAccentEdgeWidth, 2) & 0xFF);
    bubble->SetMargins(10, 2, 10, 10);
    bubble->AddChild(new UIElement(PRect(0, 0, 1, 2), "gap", 0, 1, 1, 2, 2, 0, 0));
    auto* header = new UIElement(HORIZONTAL, "header", 0, 0.5f);
    PFont* alternate = PFontManager::Get()->GetAlternateFont();
    header->AddChild(new UIString("Note Accent", alternate, kAccentNormalText, false));
    if (alternate != nullptr) alternate->Release();
    bubble->AddChild(header);

    auto* group = new UIButtonGroup(UIButtonGroup::kNoWrap, true, false, 0, 2, 400, false, true);
    group->SetName("accents");
    for (size_t i = 0; i < kAccentChoices.size(); ++i)
    {
        const accent_choice choice = kAccentChoices[i];
        // The index and the choice are captured by value, because both are loop variables that are
        // gone when the click comes.
        auto* button = new UIButton(choice.label,
                                    [target, i, choice](UIButton*)
                                    {
                                        if (!target->alive) return;
                                        target->Select(i);
                                        if (choice.level < 0)
                                        {
                                            // The accent goes into the note as its negative level,
                                            // while the slider merely shows the figure from the
                                            // table.
                                            target->note->level = static_cast<int8_t>(choice.level);
                                            target->slider->SetValue(choice.slider, 3);
                                            target->slider->Invalidate();
                                        }
                                        else
                                        {
                                            // The velocity button takes over what the slider
                                            // shows: after a click on Medium it stands at 100, so
                                            // the note gets 100. The clamp keeps the value within
                                            // int8_t and out of the negative accent levels.
                                            target->note->level = static_cast<int8_t>(std::clamp(
                                                static_cast<int>(target->slider->GetValue()), 0, 127));
                                        }
                                        target->Redraw();
                                    });
        button->SetName(choice.label);
        target->buttons[i] = button;
        group->AddChild(button);
    }
    PMessage message(FourCC("strV"));
    auto* slider = new UISliderControl(128, "Velocity", "%.0f", 0, 127, "0", "127", &message, 0);
    slider->SetName("Velocity");
    slider->SetSizeLimits(128, 256, slider->MinHeight(), slider->MaxHeight(), 1, 0.5f);
    slider->SetHelpText(
        "Set note on velocity.\nThe displayed velocity for strong, medium and weak accents\nshould "
        "be ignored, because it is the 'Expression' variation\nthat decides the velocity for "
        "strong/medium/weak accents.");
    target->slider = slider;
    // The slider and the buttons get their opening state before changeCallback is set, so opening
    // the popup cannot write to the note: a medium accent stays -2 instead of becoming the 100
    // shown for it.
    const auto [selected, shown] = AccentOpeningState(note->level);
    slider->SetValue(shown, 3);
    target->Select(selected < 0 ? kAccentChoices.size() : static_cast<size_t>(selected));
    slider->changeCallback = [target](UISliderControl* moved, ui_action)
    {
        if (!target->alive) return;
        // Moving the slider turns an accent into a plain velocity, so the velocity button is lit
        // to match. During a longer drag it is already lit and the buttons are left alone.
        if (target->buttons[3]->GetState() == 0) target->Select(3);
        // The fraction is cut off, not rounded: 99.7 becomes 99.
        target->note->level = static_cast<int8_t>(std::clamp(static_cast<int>(moved->GetValue()), 0, 127));
        target->Redraw();
    };
    bubble->AddChild(group);
    bubble->AddChild(slider);

    // Measured and kept inside the window, its tip on the point, under the window's lock: waited for as the
    // layer's own addition below waits for it, so that a popup opened while another thread held the window
    // for a moment is not left unmeasured. It is refused only to a window that is going away.
    if (window->LockWindow())
    {
        // The limits must be calculated before the minimum size is read, as the frame and the
        // overflow tests below rest on it.
        bubble->CalculateGroupLimits();
        const PRect bounds = window->GetBounds();
        const float width = bubble->MinWidth();
        const float height = bubble->MinHeight();
        const PPoint tip = bubble->GetPointerTip();
        // The overhang at the right edge becomes the pointer's shift, not a change of the point.
        // In a window 800 wide, with the point at 750, the tip at 20 and a width of 200, the shift
        // is 130.
        float shift = 0;
        if (point.x - tip.x + width > bounds.Width()) shift = point.x - tip.x + width - bounds.Width();
        // Downwards the point itself moves: in a window 600 high, a popup of 180 asked for at 500
        // goes to 420. A popup taller than the window starts from 0.
        if (point.y + height > bounds.Height()) point.y = std::max(0.0f, bounds.Height() - height);
        bubble->SetFrame(PRect(0, 0, width, height));
        bubble->LayoutChildren(width, height);
        bubble->MovePointerX(shift);
        window->UnlockWindow();
    }
    // The tip is read again because MovePointerX has moved it along the bubble. With the shift of
    // 130 above it lies at 150, which puts the bubble at 600 and its right edge at 800.
    const PPoint tip = bubble->GetPointerTip();
    PPoint at{point.x - tip.x, point.y - tip.y};
    target->layer = window->AddLayer(bubble, at, 1, kAccentLayerFlags, 0, true);

    // The popup writes into the note its element shows: once the element leaves its window, the popup goes.
    auto* kitWindow = dynamic_cast<UIKitWindow*>(window);
    ui_element_hooks* hooks = element->Hooks();
    // Copied before SetDetachedHook replaces it, and called at the end of the new hook, so that
    // whoever was listening before, an earlier popup included, still hears of the detachment.
    std::function<void(UIElement*)> previous = hooks != nullptr ? hooks->detached : nullptr;
    element->SetDetachedHook(
        [target, kitWindow, previous](UIElement* detached)
        {
            // Cleared before the layer is closed, so a callback that runs during the closing no
            // longer reaches the note.
            target->alive = false;
            // The window's life is checked before the pointer is followed, and the layer may
            // already be gone because the hook stays on the element after the popup was closed.
            if (kitWindow != nullptr && UIKitWindow::IsWindowAlive(kitWindow) &&
                kitWindow->HasLayer(target->layer))
                kitWindow->CloseLayer(target->layer, true, true);
            if (previous) previous(detached);
        });
    window->RedrawAll();
    return target->layer;
}
