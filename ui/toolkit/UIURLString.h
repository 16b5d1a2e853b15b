#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PFont;
class PFormattedText;
class PMessage;

// A piece of text that acts as a link: it takes its hover colour while the pointer is over it, and a press
// calls its handler, or posts its message, or, with neither, hands its own text to the desktop (an e-mail
// to a text with an at sign, else the default application of a web address or an existing path).
//
// Handlers, message, colours and line spacing are set directly by the owner.
class UIURLString : public UIElement
{
public:
    static constexpr uint32_t kDefaultFlags = UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS |
                                              UI_WILL_DRAW | UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE |
                                              UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT;
    static constexpr uint32_t kLinkColor = 0xF30000;
    static constexpr uint32_t kDefaultHoverColor = 0xFF9BC0FF;

    // A null font is the default UI font. The link is measured by the layout, not here.
    UIURLString(const char* text, PFont* font, uint32_t hoverColorToken, bool lineSpacing);
    UIURLString(const char* text, bool lineSpacing);
    UIURLString(const char* text, std::function<void(UIURLString*)> onClick, bool lineSpacing);
    ~UIURLString() override;

    // Null is the empty text.
    void SetText(const char* text);
    const PString& GetText() const;
    // Null is the default font.
    void SetFont(PFont* font);
    PFont* Font() const;
    PFormattedText* TextBlock() const { return fTextBlock.get(); }
    // The text as the link draws it: with shortenToRoom, a text wider than the link's frame is a copy cut at
    // a character with "..." after it.
    PFormattedText* ShownText();

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

    bool lineSpacing = false;
    // A literal ARGB colour (not a token) filled behind the text; 0 fills nothing.
    uint32_t backgroundColor = 0;
    uint32_t hoverColor = kDefaultHoverColor;
    uint32_t color = kLinkColor;
    bool hovered = false;
    // Posted (a copy) on a press when there is no handler.
    std::unique_ptr<PMessage> message;
    std::function<void(UIURLString*)> onClick;
    // Called instead of onClick for the second and later presses of a multiple click.
    std::function<void(UIURLString*)> onDoubleClick;
    // Of the last press, for the handlers to read.
    int32_t lastButtons = 0;
    int32_t lastModifiers = 0;
    // A text wider than the room the layout gives the link (a name longer than the window is wide) ends in
    // "..." instead of running past the frame; the help bubble shows it whole.
    bool shortenToRoom = false;

private:
    bool MayGrow() const { return (fFlags & (UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE)) != 0; }

    std::unique_ptr<PFormattedText> fTextBlock;
    std::unique_ptr<PFormattedText> fShortText;
    PString fShortSource;
    int32_t fShortRoom = -1;
    // The help text the link gave itself for a shortened text, so that one set by the owner stays.
    bool fOwnHelp = false;
};
