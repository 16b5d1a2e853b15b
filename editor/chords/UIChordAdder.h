#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>

// The small plus between the chords of a progression being built: a click inserts a chord there, a right
// click makes the place a permanent insertion point. It only draws, shows its help bubble and reports.
class UIChordAdder : public UIElement
{
public:
    // Option bits.
    static constexpr uint32_t kStartHovered = 0x1;
    static constexpr uint32_t kKeepHoverOnExit = 0x2;
    static constexpr uint32_t kHelpOnFirstDraw = 0x4;
    static constexpr uint32_t kHelpOnFirstDrawAtRight = 0x8;

    explicit UIChordAdder(int flags);
    ~UIChordAdder() override;

    void DetachedFromWindow() override;
    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* message) override;

    // The text of the help bubble now.
    const char* HelpBubbleText() const;

    uint32_t flags = 0;
    std::function<void(UIChordAdder*)> onClick;
    std::function<void(UIChordAdder*)> onPermanentChange;
    int32_t helpLayerId = 0;
    uint8_t hovered = 0;
    uint8_t helpShown = 0;
    uint8_t permanent = 0;

private:
    void OpenHelp(const char* text);
    void CloseHelp();
};
