/*
 * Builds the toolbar button and its options layer around two values in the shared
 * SongEditorContext: bit 0 of browsers_config, which the button mirrors, and browsers_labels,
 * which the radio buttons mirror. PlaceBrowsersButton puts the button into the tabs' corner; its
 * clicks then arrive in BrowsersButtonClicked, which either changes the configuration or opens the
 * view from PrepareBrowserOptionsView. The click handlers hold the context by reference, so it
 * must outlive the buttons.
 */
#include "editor/songview/BrowsersToolbarButton.h"

#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PRect.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
constexpr int kBrowsersButtonLeftClick = 1;
// Added to the line height of the system font.
constexpr int kBrowsersButtonGrowth = 6;
constexpr uint32_t kBrowsersButtonColour = 0xA30000;

// A browsers_labels value that matches neither choice's setting leaves both radio buttons off
// until one is clicked.
UIButton* BrowserLabelChoice(SongEditorContext& context, const char* label, int32_t setting)
{
    auto* button = new UIButton(label,
                                [&context, setting](UIButton* clicked)
                                {
                                    // Stored before the update, which is handed nothing but the
                                    // context to read the setting from.
                                    context.browsers_labels = setting;
                                    UpdateBrowserTabLabels(context);
                                    // The other choice goes off: the group is the layer's content.
                                    if (UIElement* group = clicked->Parent())
                                        for (int i = 0; i < group->CountChildren(); ++i)
                                            if (auto* other = dynamic_cast<UIButton*>(group->ChildAt(i)))
                                                other->SetState(other == clicked ? 1 : 0);
                                });
    button->SetName(label);
    button->SetStyle(button_style::kRadio);
    button->SetBehaviour(button->Behaviour() | UIB_TOGGLE | UIB_STAYS_ON);
    button->SetState(context.browsers_labels == setting ? 1 : 0);
    return button;
}
} // namespace

UIButton* CreateBrowsersButton(SongEditorContext& context)
{
    auto* button =
        new UIButton("Browsers", [&context](UIButton* clicked) { BrowsersButtonClicked(context, clicked); });
    button->SetupAsIconButton(FourCC("dbas"), FourCC("dbas"), false,
                              "[m]Show browsers[/m]\n\n[i]Right-click for options[/i]", kBrowsersButtonGrowth,
                              1.0f, kBrowsersButtonColour, kBrowsersButtonColour);
    button->SetRounded(kBrowsersButtonColour, -1, false);
    button->AddFlags(UI_ALLOW_H_RESIZE | UI_MAXIMUM_WIDTH_IS_MINIMUM_OF_MAXWS |
                     UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS);
    // PlaceBrowsersButton finds an existing button by this name; changing it here alone would let
    // a second button in.
    button->SetName("Browsers");
    button->SetState((context.browsers_config & 1) != 0 ? 1 : 0);
    return button;
}

void BrowsersButtonClicked(SongEditorContext& context, UIButton* button)
{
    if (button == nullptr) return;
    // Bit 0 is flipped by the XOR and the other bits are kept: 5 becomes 4, and 4 becomes 5.
    // Misplaced browsers get their configuration set again unchanged.
    if (button->LastButtons() == kBrowsersButtonLeftClick)
    {
        // Browsers shown where the option no longer has them move there and stay shown.
        context.SetBrowsersConfig(context.BrowsersMisplaced() ? context.browsers_config
                                                              : context.browsers_config ^ 1);
        // Read back from the context after the call, so the button follows the stored
        // configuration.
        button->SetState((context.browsers_config & 1) != 0 ? 1 : 0);
        if (button->Window() != nullptr) button->Invalidate();
        return;
    }
    // Any other click leaves the browsers as they were: the button shows them, not the click.
    button->SetState((context.browsers_config & 1) != 0 ? 1 : 0);
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    // The layer's anchor is a rectangle of no width or height at the middle of the button's bottom
    // edge: left 10 and right 25 give 17.5, floored to 17.
    const float x = std::floor((frame.left + frame.right) / 2);
    window->OpenStandardModalLayer(PRect(x, frame.bottom, x, frame.bottom), 1,
                                   PrepareBrowserOptionsView(context), "Browser Options", 0, 0, nullptr);
}

// Both choices need this same parent, because a click switches off every other UIButton among its
// siblings. An unrelated UIButton added here would be switched off too.
UIElement* PrepareBrowserOptionsView(SongEditorContext& context)
{
    auto* view = new UIElement(VERTICAL, "Browser Options", 0, 0);
    view->AddChild(BrowserLabelChoice(context, "Display full labels (Phrases, Chords...)", 0));
    view->AddChild(BrowserLabelChoice(context, "Display short labels (Phr, Chd...)", 1));
    return view;
}

void PlaceBrowsersButton(TESKEditor& editor, SongEditorContext& context)
{
    UITabGroup* tabs = editor.MainTabs();
    if (tabs == nullptr || context.BrowsersArea() == nullptr) return;
    UIElement* corner = tabs->cornerElement;
    if (corner == nullptr)
    {
        // A new corner is both added as a child and remembered in cornerElement, so a later call
        // finds it and makes no second one.
        corner = new UIElement(HORIZONTAL, "main tabs corner", 0, 0);
        tabs->AddChild(corner);
        tabs->cornerElement = corner;
    }
    // After the window's Keyboard button, once.
    if (corner->FindChild("Browsers") != nullptr) return;
    corner->AddChild(CreateBrowsersButton(context));
}
