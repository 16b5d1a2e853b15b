/*
 * Measures a formatted text block to get the label's limits and paints it in one or more passes.
 * The setters change the block first, then recompute the limits if the flags let the label grow,
 * and turn to the window for layout and redraw only when there is one. A paragraph works the other
 * way round: layout hands it a width to wrap at, and its height follows from measuring. Draw
 * recolours the shared block for each pass and puts the token back at the end.
 */
#include "ui/toolkit/UIString.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Paragraphs whose width is not known yet wrap here.
constexpr int32_t kUnsetParagraphWidth = 600;
// A grey that is shown lighter over dark ground by the contrast shadow.
constexpr uint32_t kContrastGrey = 0xFF787878;

// Keeps the width inside what int16_t holds before it is narrowed: 40000 becomes 32767 and -5
// becomes 0.
int16_t WrapWidthOf(float width)
{
    return static_cast<int16_t>(std::clamp(static_cast<int32_t>(width), 0, 32767));
}
} // namespace

UIString::UIString(const char* text, PFont* font, uint32_t colorToken, bool lineSpacing_)
    : UIElement(PRect(0, 0, 64, 10), nullptr, kDefaultFlags, 1, 64000, 1, 64000, NO_RESIZE, 0)
{
    // Set before Init, whose CalculateLimits reads lineSpacing to work out the height.
    lineSpacing = lineSpacing_;
    Init(text, font, colorToken);
}

UIString::UIString(const char* text, bool lineSpacing_) : UIString(text, nullptr, kTextColor, lineSpacing_) {}

UIString::UIString(const char* text, uint32_t colorToken, int32_t effect_, uint32_t effectColor_,
                   uint32_t flags)
    : UIElement(PRect(0, 0, 64, 10), nullptr, flags | UI_WILL_DRAW, 1, 64000, 1, 64000, NO_RESIZE, 0)
{
    effect = effect_;
    effectColor = effectColor_;
    Init(text, nullptr, colorToken);
}

UIString::~UIString() = default;

void UIString::Init(const char* text, PFont* font, uint32_t colorToken)
{
    color = colorToken;
    fTextBlock = std::make_unique<PFormattedText>(text != nullptr ? text : "", font, colorToken);
    // During construction this virtual call reaches UIString's own CalculateLimits, even when a
    // derived class overrides it. A label with neither resize flag keeps the limits given to the
    // base constructor.
    if (MayGrow()) CalculateLimits();
}

const PString& UIString::GetText() const
{
    return fTextBlock->Text();
}

PFont* UIString::Font() const
{
    return fTextBlock->Font();
}

void UIString::MeasureText(int32_t* width, int32_t* height)
{
    fTextBlock->GetSize(width, height);
}

namespace
{
void LabelLineMetrics(PFont* font, float* lineHeight, float* pad)
{
    *lineHeight = 0;
    *pad = 0;
    // Without a font manager both values stay 0, and SpacedHeight then returns the text height
    // unchanged.
    if (PFontManager* manager = PFontManager::Current()) *lineHeight = manager->GetLineHeight(pad, font);
}
} // namespace

// With a line height of 14 and a pad of 2, a text 10 high takes 14 and a text 30 high takes 32.
float UIString::SpacedHeight(float textHeight, PFont* font)
{
    float lineHeight = 0, pad = 0;
    LabelLineMetrics(font, &lineHeight, &pad);
    return textHeight < lineHeight ? lineHeight : textHeight + pad;
}

float UIString::LineSpacingPad(PFont* font)
{
    float lineHeight = 0, pad = 0;
    LabelLineMetrics(font, &lineHeight, &pad);
    return pad;
}

void UIString::SetText(const char* text)
{
    if (text == nullptr) text = "";
    bool taken = false;
    // A lock bound to another thread is no reason to keep the old text.
    if (fWindow != nullptr) taken = fWindow->LockWindow();
    // The same text again costs no measuring, layout or redraw.
    if (std::strcmp(text, fTextBlock->Text().String()) != 0)
    {
        fTextBlock->SetText(text);
        if (MayGrow())
        {
            CalculateLimits();
            int32_t width = 0, height = 0;
            MeasureText(&width, &height);
            // Only a direction that may resize can ask for a layout: in a frame 64 wide, a text
            // measuring 80 asks for one if UI_ALLOW_H_RESIZE is set. Otherwise the new text is
            // just redrawn in the frame it has.
            const bool wider = (fFlags & UI_ALLOW_H_RESIZE) && static_cast<float>(width) != fFrame.Width();
            const bool taller = (fFlags & UI_ALLOW_V_RESIZE) && static_cast<float>(height) != fFrame.Height();
            if ((wider || taller) && fWindow != nullptr) fWindow->RequestLayout(this, 0, 0);
        }
        if (fWindow != nullptr) Invalidate(false);
    }
    if (taken) fWindow->UnlockWindow();
}

void UIString::SetFont(PFont* font)
{
    fTextBlock->SetFont(font);
    if (MayGrow())
    {
        CalculateLimits();
        // The frame takes the new preferred size at once, but only in the directions the flags
        // allow; the other one keeps its current size.
        ResizeTo((fFlags & UI_ALLOW_H_RESIZE) ? fPreferredWidth : fFrame.Width(),
                 (fFlags & UI_ALLOW_V_RESIZE) ? fPreferredHeight : fFrame.Height(), true);
        if (fWindow != nullptr) fWindow->RequestLayout(nullptr, 0, 0);
    }
    if (fWindow != nullptr) Invalidate(false);
}

void UIString::SetColor(uint32_t token)
{
    if (token == color) return;
    SetColorOnly(token);
    // Theme tokens have a top byte of 0 and so give an invisible effect; opaque literals an opaque one.
    const int32_t a = std::max(0, 3 * static_cast<int32_t>(token >> 24) - 510);
    // Only the top byte changes and the effect keeps its RGB: a token alpha of 200 gives 3 * 200 -
    // 510 = 90, and an alpha of 170 or less gives 0.
    effectColor = (effectColor & 0x00FFFFFF) | (static_cast<uint32_t>(a) << 24);
    if (fWindow != nullptr) Invalidate(false);
}

void UIString::SetColorOnly(uint32_t token)
{
    color = token;
    fTextBlock->SetColour(token);
}

void UIString::SetAlignment(int32_t value)
{
    alignment = value;
    if (fWindow != nullptr) Invalidate(false);
}

void UIString::SetOffset(float x, float y)
{
    offsetX = x;
    offsetY = y;
}

void UIString::SetFixedPreferredSize(int32_t width, int32_t height)
{
    fixedPreferredWidth = width;
    fixedPreferredHeight = height;
}

// Draw puts this value in place of the resolved colour's alpha and uses its low 8 bits. No redraw
// is requested here, so it shows at the next Draw.
void UIString::SetAlpha(int32_t value)
{
    alpha = value;
    alphaOverride = true;
}

void UIString::MakeParagraph()
{
    // With these flags left on, CalculateLimits would overwrite the wide limits set below with the
    // measured size, and the paragraph could not be made narrower than its text.
    fFlags &= ~(UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_WIDTH |
                UI_ADJUST_MAXIMUM_HEIGHT);
    fFlags |= UI_FORWARD_MOUSE_WHEEL_TO_PARENT;
    wrapMode = 1;
    fGroupKind = ui_group_kind::kParagraph;
    fMinWidth = fHardMinWidth = 10;
    fMinHeight = fHardMinHeight = 10;
    fMaxWidth = fHardMaxWidth = 64000;
    fMaxHeight = fHardMaxHeight = 64000;
    fWeight = 0;
    fOrtho = 0.5f;
    CalculateLimits();
}

void UIString::CalculateLimits()
{
    // The block measures again whenever its text, wrap width or font size changed.
    if (wrapMode > 0)
    {
        // Mode 1 follows the frame, while a larger value is itself the width: 250 wraps at 250
        // whatever the frame is.
        const float wrap = wrapMode == 1 ? fFrame.Width() : static_cast<float>(wrapMode);
        fTextBlock->SetWrapWidth(WrapWidthOf(wrap));
    }
    int32_t width = 0, height = 0;
    MeasureText(&width, &height);
    float h = static_cast<float>(height);
    if (lineSpacing) h = SpacedHeight(h, Font());
    fPreferredWidth = static_cast<float>(width);
    fPreferredHeight = h;
    if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = fPreferredWidth;
    if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = fPreferredHeight;
    if (fFlags & UI_ADJUST_MAXIMUM_WIDTH) fMaxWidth = fPreferredWidth;
    if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT) fMaxHeight = fPreferredHeight;
    // Applied after the adjust flags, so a fixed size replaces only the preferred one: a text 80
    // wide with a fixed width of 200 prefers 200, yet UI_ADJUST_MINIMUM_WIDTH still gives it a
    // minimum of 80.
    if (fixedPreferredWidth != 0) fPreferredWidth = static_cast<float>(fixedPreferredWidth);
    if (fixedPreferredHeight != 0) fPreferredHeight = static_cast<float>(fixedPreferredHeight);
    ApplyLimitsAndRules();
}

void UIString::CalculateGroupLimits()
{
    if (fGroupKind != ui_group_kind::kParagraph)
    {
        CalculateLimits();
        ApplyLimitsAndRules();
        return;
    }
    float wrap = fFrame.Width();
    // A negative preferred width marks a paragraph not measured yet. Its frame says little then,
    // so a frame 64 wide wraps at 600, while one 700 wide keeps its 700.
    if (fPreferredWidth < 0 && fFrame.Width() <= kUnsetParagraphWidth) wrap = kUnsetParagraphWidth;
    fTextBlock->SetWrapWidth(WrapWidthOf(wrap));
    int32_t width = 0, height = 0;
    MeasureText(&width, &height);
    float h = static_cast<float>(height);
    if (lineSpacing) h = std::trunc(SpacedHeight(h, Font()));
    fPreferredWidth = static_cast<float>(width);
    // Once the wrap width is settled the height is no longer negotiable, so minimum, maximum and
    // preferred are the same.
    fPreferredHeight = fMinHeight = fMaxHeight = h;
    ApplyLimitsAndRules();
}

// Only rewraps the block at the offered width. The resulting height enters the limits through
// CalculateGroupLimits, which measures the block again.
bool UIString::LayoutChildren(float width, float)
{
    if (fGroupKind != ui_group_kind::kParagraph) return false;
    fTextBlock->SetWrapWidth(WrapWidthOf(width));
    fTextBlock->Measure();
    return false;
}

void UIString::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    if (backgroundColor != 0)
        renderer->FillRect(fFrame & renderer->Bounds(), pixel_mode::Blend,
                           ResolveColorToken(backgroundColor));
    PPoint scroll = GetDataPosition();
    // Whole units keep the text from landing between pixels while scrolling; a half goes down, so
    // 2.5 gives 2 and 2.6 gives 3.
    scroll = PPoint(std::floor(scroll.x + 0.499f), std::floor(scroll.y + 0.499f));
    float x = fFrame.left - scroll.x;
    float y = fFrame.top - scroll.y;
    if (alignment == 1 || alignment == 2)
    {
        int32_t width = 0;
        MeasureText(&width, nullptr);
        const float room = fFrame.Width() - static_cast<float>(width);
        // Centring rounds to a whole unit: 7 units of room shift the text by 4. A text wider than
        // the frame has negative room and starts left of it.
        x += alignment == 2 ? room : std::floor(room * 0.5f + 0.5f);
    }
    if (lineSpacing) y += LineSpacingPad(Font());
    x += offsetX;
    y += offsetY;

    uint32_t resolved = UIColorManager::Current() != nullptr
                            ? UIColorManager::Current()->GetColor(hovered ? hoverColor : color)
                            : 0xFF000000;
    if (alphaOverride) resolved = (resolved & 0x00FFFFFF) | (static_cast<uint32_t>(alpha & 0xFF) << 24);
    uint32_t final = resolved;
    if (!fEnabled && fWindow != nullptr)
        final = BlendColorsSetAlpha(resolved, fWindow->fDisabledColor, fWindow->fDisabledStrength);

    auto pass = [&](float dx, float dy, uint32_t colour)
    {
        fTextBlock->SetColour(colour);
        const PPoint at(x + dx, y + dy);
        fTextBlock->Draw(renderer, &at);
    };
    switch (effect)
    {
    case 1:
    {
        const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
        const PRect bounds = renderer->Bounds();
        bool light = false;
        // The pixel under the text's origin is read only if it lies on the surface; otherwise the
        // ground counts as dark.
        if (static_cast<float>(px) >= bounds.left && static_cast<float>(px) < bounds.right &&
            static_cast<float>(py) >= bounds.top && static_cast<float>(py) < bounds.bottom)
        {
            const uint32_t p = renderer->PixelAt(px, py);
            // The weights add up to 256, so the threshold is a brightness of 160: a grey of 160
            // gives exactly 40960 and is light, 159 is not.
            light = 76 * ((p >> 16) & 0xFF) + 152 * ((p >> 8) & 0xFF) + 28 * (p & 0xFF) >= 40960;
        }
        if (light)
            pass(1, 1, effectColor);
        else if (color == kContrastGrey)
            final = fEnabled ? 0xFFBBBBBB : 0xFF808080;
        else
            final = resolved;
        break;
    }
    case 2:
        // The outline is the same text shifted one unit each way; it has to come before the final
        // pass, which covers its middle.
        pass(1, 0, effectColor), pass(-1, 0, effectColor), pass(0, -1, effectColor), pass(0, 1, effectColor);
        break;
    case 3:
        pass(2, 2, effectColor);
        break;
    case 4:
        pass(1, 0, effectColor), pass(-1, 0, effectColor), pass(0, -1, effectColor), pass(0, 1, effectColor);
        pass(2, 0, effectColor), pass(-2, 0, effectColor), pass(0, -2, effectColor), pass(0, 2, effectColor);
        break;
    default:
        break;
    }
    pass(0, 0, final);
    // The passes leave resolved colours in the block, so the token is restored for later use.
    fTextBlock->SetColour(color);
}

// One handler at most runs for a press. onPress takes single clicks and onMultiPress repeated
// ones, both told whether the button was other than 1; onClick gets what they leave, and only
// while the label is hovered.
void UIString::MouseDown(PPoint, int buttons, int clicks, int)
{
    if (onPress && clicks == 1)
        onPress(this, buttons != 1);
    else if (onMultiPress && clicks > 1)
        onMultiPress(this, buttons != 1);
    else if (hovered && onClick)
        onClick(this);
}

void UIString::MouseMoved(PPoint, UITransitMode mode, PMessage*)
{
    if (mode != UI_TRANSIT_ENTERED && mode != UI_TRANSIT_EXITED) return;
    // Draw picks the hover colour by this flag and MouseDown lets onClick through by it, so it
    // must follow both entering and leaving.
    hovered = mode == UI_TRANSIT_ENTERED;
    if (fWindow != nullptr) Invalidate(false);
}

UIString* UIElement::AddTextLine(const char* text)
{
    // Line spacing is on, so even a low text takes at least the font's line height.
    auto* line = new UIString(text != nullptr ? text : "", nullptr, UIString::kTextColor, true);
    AddChild(line, -1);
    return line;
}
