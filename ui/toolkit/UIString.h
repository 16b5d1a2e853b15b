#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PFont;
class PFormattedText;

// The toolkit's text label: one block of (optionally marked-up) text, wrapped into a paragraph when asked,
// in a colour token, with an optional background, hover colour, shadow or outline, and click handlers.
//
// The fields below the operations are set directly by the code that builds a label.
class UIString : public UIElement
{
public:
    static constexpr uint32_t kDefaultFlags = UI_WILL_DRAW | UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE |
                                              UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT;
    static constexpr uint32_t kTextColor = 0xFF0000;

    // A null font is the default UI font.
    UIString(const char* text, PFont* font, uint32_t colorToken, bool lineSpacing);
    UIString(const char* text, bool lineSpacing);
    // The flags are the given ones plus UI_WILL_DRAW.
    UIString(const char* text, uint32_t colorToken, int32_t effect, uint32_t effectColor, uint32_t flags);
    ~UIString() override;

    void SetText(const char* text);
    const PString& GetText() const;
    void SetFont(PFont* font);
    PFont* Font() const;
    void SetColor(uint32_t token);
    void SetColorOnly(uint32_t token);
    void SetAlignment(int32_t alignment);
    void SetBackgroundColor(uint32_t token) { backgroundColor = token; }
    void SetOffset(float x, float y);
    void SetFixedPreferredSize(int32_t width, int32_t height);
    void SetAlpha(int32_t value);
    int32_t GetAlpha() const { return alphaOverride ? alpha : 255; }
    // Wraps at the frame's width and takes its height from it.
    void MakeParagraph();
    PFormattedText* TextBlock() const { return fTextBlock.get(); }

    // The height a text of the given height takes in a label of the font with line spacing: the line
    // height when the text is lower, else the text's height plus the line's pad. Links measure this way too.
    static float SpacedHeight(float textHeight, PFont* font);
    // The pad above the text of a label of the font with line spacing.
    static float LineSpacingPad(PFont* font);

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void CalculateLimits() override;
    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    uint32_t backgroundColor = 0;
    // 0 none, 1 at the frame width, above 1 at that many units.
    int32_t wrapMode = 0;
    bool alphaOverride = false;
    int32_t alpha = 0;
    uint32_t color = kTextColor;
    // A literal ARGB colour.
    uint32_t effectColor = 0;
    // 0 none, 1 contrast shadow, 2 outline, 3 drop shadow, 4 wide outline.
    int32_t effect = 0;
    int32_t fixedPreferredWidth = 0;
    int32_t fixedPreferredHeight = 0;
    // 0 left, 1 centred, 2 right.
    int32_t alignment = 0;
    float offsetX = 0;
    float offsetY = 0;
    bool lineSpacing = false;
    bool hovered = false;
    uint32_t hoverColor = 0xFF9BC0FF;
    std::function<void(UIString*)> onClick;
    std::function<void(UIString*, bool)> onPress;
    std::function<void(UIString*, bool)> onMultiPress;

private:
    void Init(const char* text, PFont* font, uint32_t colorToken);
    bool MayGrow() const { return (fFlags & (UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE)) != 0; }
    void MeasureText(int32_t* width, int32_t* height);

    std::unique_ptr<PFormattedText> fTextBlock;
};
