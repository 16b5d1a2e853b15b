#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PDrawSurface;
class PFormattedText;

// A framed, hatched area that takes drops of messages with its drop code: the hatching turns green while an
// acceptable message is dragged over it and red while another one is; every drop goes to the element's drop
// hook. The second form is a small toggle showing an icon.
class UIDropTarget : public UIElement
{
public:
    static constexpr uint32_t kToggleDropCode = 0x44527068; // 'DRph'
    static constexpr uint32_t kIdleColor = 0xFF999999;
    static constexpr uint32_t kAcceptColor = 0xFF44FF44;
    static constexpr uint32_t kRefuseColor = 0xFFFF4444;

    enum DragState : int32_t
    {
        kIdle = 0,
        kAccepting = 1,
        kRefusing = 2,
    };

    // The text form, taking drops with the code.
    UIDropTarget(const char* text, uint32_t dropCode);
    // The toggle form.
    UIDropTarget();
    ~UIDropTarget() override;

    void SetText(const char* text);
    // Turning on calls activated (target); turning off deactivated (target, true).
    void SetActive(int32_t value);
    int32_t Active() const { return active; }
    int32_t GetDragState() const { return dragState; }
    PFormattedText* TextBlock() const { return fTextBlock.get(); }

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MessageDropped(PPoint point, PMessage* message) override;
    void CalculateLimits() override;

    std::function<void(UIDropTarget*)> activated;
    // The flag is false when the call comes from the target's destruction.
    std::function<void(UIDropTarget*, bool)> deactivated;
    uint32_t fillToken = 0xB00000;
    uint32_t outlineToken = 0xB40000;
    uint32_t textToken = 0xB20000;
    uint32_t idleColor = kIdleColor;
    uint32_t acceptColor = kAcceptColor;
    uint32_t refuseColor = kRefuseColor;

    // Takes drops of another code too, in the first free of the element's four drop codes.
    void AddDropCode(uint32_t code);

private:
    void Toggle(int32_t value);

    int32_t active = 0;
    int32_t dragState = kIdle;
    std::unique_ptr<PFormattedText> fTextBlock;
    int32_t fTextWidth = 0;
    int32_t fTextHeight = 0;
    bool fToggleForm = false;
    PDrawSurface* fActiveIcon = nullptr; // the icon cache's
    PDrawSurface* fIdleIcon = nullptr;   // the icon cache's
};
