#pragma once

#include "editor/inspectors/UILayerDisplayer.h"
#include "framework/Context.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "framework/TList.h"

#include <cstdint>
#include <functional>

class UIButton;
class UIElement;

// The base of every inspector panel: a named context that owns one floating panel of views, a header button
// for each, and the operation buttons its views show. The default view kind ("Properties" or "Actions") is
// shared by all inspectors through the topmost context's state.
class UIInspector : public Context
{
public:
    // The view kinds of the header buttons.
    static constexpr int32_t kHelpKind = 0;
    static constexpr int32_t kPropertiesKind = 1;
    static constexpr int32_t kActionsKind = 2;
    static constexpr int kFrameSlots = 16;

    UIInspector(Context* parent, const char* name, int kind);
    ~UIInspector() override;

    // Registers a view and, with a label, its header button (kind 1 "Properties", 2 "Actions").
    void AddViewButton(const char* label, int kind, uint32_t icon, UIElement* view);
    // The view inside a group that scrolls it where the panel has less room than the view asks for (a large
    // UI font in a small window keeps the panel inside the window); with room enough the view fills the group
    // as it would fill the panel.
    static UIElement* ScrollingView(UIElement* view);
    // A small text button that posts command to the nearest inspector up its tree, showing the command's
    // keyboard shortcut beside its label; a right click closes the panel first. Narrower than its label it
    // breaks the label into lines. width is not used.
    UIButton* CreateOperationsButton(const char* text, uint32_t command, float width);
    // The same for a pop-up menu: the click may close the menu layer, never the panel.
    UIButton* CreateOperationsButtonForModalMenu(const char* text, uint32_t command, float width,
                                                 bool closeMenu);

    bool MessageReceived(PMessage* message) override;

    // An unset frame (left > right or top > bottom) opens at the content's preferred size.
    static bool IsSetFrame(const PRect& frame)
    {
        return frame.left <= frame.right && frame.top <= frame.bottom;
    }

    UILayerDisplayer displayer{this};
    int32_t activeButton = kPropertiesKind;
    int32_t activeIndex = 0;
    int32_t buttonMinimizeLevel = 0;
    TList<UIButton*> buttons;
    TList<UIElement*> views;
    PRect layerFrames[kFrameSlots];
    PString title;
    uint32_t backgroundColor = 0;
    float layerOpacity = 1;
    uint32_t borderColor = 0;
    int32_t cornerRadius = 0;
    int32_t kind = 1;
    UIElement* headerElement = nullptr;
    std::function<void()> onFrameStored;

    // Re-reads the panel's colours from the theme.
    void ReadThemeColours();
    // Stores the root's frame into the selected view's slot.
    void StoreFrame();
    // Writes the shared default view kind into the topmost context's state.
    void WriteActiveButton();

private:
    void OperationsClick(UIButton* button, bool closePanelOnRightClick, bool closeMenu);
    Context* TopContext();
};
