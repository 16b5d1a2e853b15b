// The toolbar's "Keyboard" button beside the main tabs: exclusive keyboard access, and its "Keyboard
// Options".
#include "editor/ComputerKeyLayouts.h"
#include "editor/KeyboardAccessOptions.h"
#include "editor/TESKEditor.h"
#include "editor/VirtualKeyboardHost.h"
#include "editor/VirtualKeyboardLink.h"
#include "framework/FourCC.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <memory>

namespace
{
constexpr const char* kKeyboardButtonHelp = "[m]Keyboard exclusive access[/m]\n\nYou can use keyboard "
                                            "shortcuts even if\nthe plug-in host does do not "
                                            "support that!\n\n[i]Right-click for options[/i]";
constexpr int kKeyboardButtonLeftClick = 1;

UIElement* KeyboardOptionsSeparator()
{
    auto* line = new UIBackground(0xF10000, UIBackground::kFlat);
    line->SetSizeLimits(1, 64000, 1, 1, 1, 0);
    return line;
}

UICheckBox* KeyboardFlagBox(const char* label, std::atomic<uint8_t>& flag)
{
    auto* box = new UICheckBox(label, 0u, nullptr, false);
    box->SetName(label);
    box->SetState(flag.load() != 0 ? 1 : 0);
    box->SetClickHandler([&flag](UIButton* clicked) { flag.store(clicked->GetState() != 0 ? 1 : 0); });
    return box;
}
} // namespace

keyboard_access_flags& KeyboardAccessFlags()
{
    static keyboard_access_flags flags;
    return flags;
}

UIElement* PrepareKeyboardHijackOptionsView(TESKEditor& editor)
{
    keyboard_access_flags& flags = KeyboardAccessFlags();
    auto* view = new UIElement(VERTICAL, "keyboard options", 0, 0);
    view->AddChild(KeyboardFlagBox("Enable keyboard focus for mouse click", flags.onClick));
    view->AddChild(KeyboardFlagBox("Enable keyboard focus when mouse enters window", flags.onEnter));
    view->AddChild(KeyboardFlagBox("Disable keyboard focus when mouse exits window", flags.offOnExit));
    view->AddChild(KeyboardOptionsSeparator());
    auto* title = new UIString("Computer keys play notes as laid out on:", false);
    title->SetName("layout title");
    view->AddChild(title);
    auto* layouts = new UIElement(VERTICAL, "computer key layouts", 0, 0);
    const int chosen = editor.Preferences().virtual_keyboard_key_layout;
    for (int layout = 0; layout < vkeyboard::kTypedLayoutCount; ++layout)
    {
        const char* name = vkeyboard::TypedLayoutName(layout);
        auto* box = new UICheckBox(name, 0u, nullptr, true);
        box->SetName(name);
        box->SetState(layout == chosen ? 1 : 0);
        box->SetClickHandler(
            [&editor, layout](UIButton* clicked)
            {
                if (clicked->GetState() != 0) editor.Keyboard().SetComputerKeyLayout(layout);
            });
        layouts->AddChild(box);
    }
    view->AddChild(layouts);
    return view;
}

UIElement* VirtualKeyboardHost::CreateToolbarCorner()
{
    auto* corner = new UIElement(HORIZONTAL, "main tabs corner", 0, 0);
    auto* button = new UIButton("Keyboard", [this](UIButton* pressed) { ToolbarKeyboardPressed(pressed); });
    // As tall as the Browsers button beside it: the line height and 6.
    button->SetupAsIconButton(FourCC("keyb"), FourCC("keyb"), false, kKeyboardButtonHelp, 6, 1.0f, 0xA30000,
                              0xA30000);
    button->SetRounded(0xA30000, -1, false);
    button->AddFlags(UI_ALLOW_H_RESIZE | UI_MAXIMUM_WIDTH_IS_MINIMUM_OF_MAXWS |
                     UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS);
    button->SetName("Keyboard");
    button->SetState(KeyboardAccessFlags().exclusive.load() ? 1 : 0);
    corner->AddChild(button);
    fToolbarKeyboardButton = button;
    return corner;
}

void VirtualKeyboardHost::ToolbarKeyboardPressed(UIButton* button)
{
    if (button == nullptr) return;
    if (button->LastButtons() != kKeyboardButtonLeftClick)
    {
        // The press toggled the button: it shows the access as it was, and the options open.
        button->SetState(KeyboardAccessFlags().exclusive.load() ? 1 : 0);
        button->Invalidate();
        auto* window = dynamic_cast<UIWindowBase*>(button->Window());
        if (window != nullptr)
            window->OpenStandardModalLayer(button->GetFrame(), 1, PrepareKeyboardHijackOptionsView(fEditor),
                                           "Keyboard Options", 0, 0, nullptr);
        return;
    }
    SetExclusiveKeyboardAccess(button->GetState() != 0);
}

void VirtualKeyboardHost::SetExclusiveKeyboardAccess(bool on)
{
    KeyboardAccessFlags().exclusive.store(on);
    fKeysTaken.store(on);
    if (fToolbarKeyboardButton != nullptr && fToolbarKeyboardButton->GetState() != (on ? 1 : 0))
    {
        fToolbarKeyboardButton->SetState(on ? 1 : 0);
        fToolbarKeyboardButton->Invalidate();
    }
    if (auto* kitWindow = dynamic_cast<UIKitWindow*>(fEditor.GetWindow())) kitWindow->SetKeyboardCapture(on);
    if (on)
        OpenVirtualKeyboard();
    else if (const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard())
        keyboard->TypedKeysChanged();
}

bool VirtualKeyboardHost::KeysPlayNotes() const
{
    return KeyboardAccessFlags().exclusive.load() && fKeysTaken.load();
}

void VirtualKeyboardHost::KeyboardAccessPointer(int32_t event)
{
    const keyboard_access_flags& flags = KeyboardAccessFlags();
    if (!flags.exclusive.load()) return;
    const auto take = [this]
    {
        fKeysTaken.store(true);
        // The keys reach the window only while the desktop or the host gives it the keyboard, which the
        // pointer coming in does not do by itself: the window asks for it, as the Keyboard button does.
        if (auto* kitWindow = dynamic_cast<UIKitWindow*>(fEditor.GetWindow()))
            kitWindow->RequestKeyboardFocus();
    };
    switch (event)
    {
    case 0:
        if (flags.onClick.load() != 0) take();
        break;
    case 1:
        if (flags.onEnter.load() != 0) take();
        break;
    case 2:
        // A key still down ends its note at its release, which the window still reports.
        if (flags.offOnExit.load() != 0) fKeysTaken.store(false);
        break;
    default:
        break;
    }
}

void VirtualKeyboardHost::SetComputerKeyLayout(int32_t layout)
{
    if (layout < 0 || layout >= vkeyboard::kTypedLayoutCount) return;
    fEditor.Preferences().virtual_keyboard_key_layout = static_cast<int8_t>(layout);
    if (const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard()) keyboard->TypedKeysChanged();
}
