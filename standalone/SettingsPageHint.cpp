#include "standalone/SettingsPageHint.h"

#include "framework/PMessage.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

namespace
{
constexpr int32_t kRightOfAnchor = 0;
constexpr int32_t kPlainBubble = 2;
} // namespace

bool ShowSettingsPageHint(UIWindowBase& window, const PMessage& message)
{
    void* pointer = nullptr;
    const char* text = message.GetString("text");
    if (message.FindPointer("button", &pointer) != 0 || text == nullptr) return false;
    // The address is only followed once the window's tree is known to hold it.
    auto* button = static_cast<UIElement*>(pointer);
    if (!window.LockWindow()) return false;
    const bool inWindow = window.ContainsElement(button);
    const PRect frame = inWindow ? button->GetFrame() : PRect();
    window.UnlockWindow();
    if (!inWindow) return false;
    PString shown;
    shown.SetTo(text);
    return window.ShowFeedbackBubble(PPoint(frame.right, (frame.top + frame.bottom) / 2), kRightOfAnchor,
                                     shown, kPlainBubble, true, 0) != 0;
}
