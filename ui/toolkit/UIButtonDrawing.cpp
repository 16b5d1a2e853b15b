#include "ui/toolkit/UIButton.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/UIMarkupServices.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UIStyledRect.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kMarkOn = 0x63683146;       // 'ch1F'
constexpr uint32_t kMarkOff = 0x6368304F;      // 'ch0O'
constexpr uint32_t kRadioOn = 0x72616469;      // 'radi'
constexpr uint32_t kRadioOff = 0x7261644F;     // 'radO'
constexpr uint32_t kDropArrow = 0x61727276;    // 'arrv'
constexpr uint32_t kSubmenuArrow = 0x6172723E; // 'arr>'
constexpr uint32_t kSeparatorColour = 0x30FFFFFF;
// Without a window the disabled look uses the window's defaults.
constexpr uint32_t kDefaultDisabledColour = 0xFF808080;
constexpr int32_t kDefaultDisabledStrength = 128;

uint32_t ThemeColour(uint32_t token)
{
    return UIColorManager::Get()->GetColor(token);
}

// Icons take only red, green and blue from their colour. An ARGB value with a clear alpha byte would read
// as a theme token, so the alpha byte is set before the icon cache sees the colour.
PDrawSurface* ButtonIcon(uint32_t code, uint32_t colour, float size)
{
    const int height = static_cast<int>(size);
    if (height <= 0) return nullptr;
    colour |= 0xFF000000;
    UIMarkupServices* services = GetUIMarkupServices();
    return services != nullptr ? services->GetIconBitmap(code, colour, height, 0)
                               : GetIconBitmap(code, colour, height, 0);
}

void DrawIconAt(PDrawSurface* surface, const PDrawSurface* icon, float x, float y, int alpha)
{
    if (icon == nullptr) return;
    const PRect destination{x, y, x + static_cast<float>(icon->Width()),
                            y + static_cast<float>(icon->Height())};
    if (alpha >= 255)
        surface->DrawBitmap(icon, destination, pixel_mode::Blend);
    else
        surface->DrawBitmapAlpha(icon, destination, static_cast<uint8_t>(alpha));
}

// Each of red, green and blue an eighth of the way to white (0x20 of white).
uint32_t LightenForHover(uint32_t colour)
{
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t c = (colour >> shift) & 0xFF;
        out |= (((c * 224 + 8160) >> 8) & 0xFF) << shift;
    }
    return out;
}

// Each channel moved towards the hover colour by its alpha; the alpha of the colour stays.
uint32_t MoveTowards(uint32_t colour, uint32_t hover, int strength)
{
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int c = static_cast<int>((colour >> shift) & 0xFF);
        const int h = static_cast<int>((hover >> shift) & 0xFF);
        out |= static_cast<uint32_t>((c + (h - c) * strength / 256) & 0xFF) << shift;
    }
    return out;
}

uint32_t WithAlpha(uint32_t colour, int alpha)
{
    return (colour & 0x00FFFFFF) | static_cast<uint32_t>(alpha & 0xFF) << 24;
}

bool IsCheckKind(uint32_t style)
{
    return style == 51 || style == 57 || style == 58;
}

// Draws the text block with the surface's clip narrowed to the rectangle, then restores the clip.
void DrawTextClipped(PDrawSurface* surface, PFormattedText* text, PPoint at, const PRect* clip)
{
    const PRect saved = surface->Clip();
    if (clip != nullptr) surface->SetClip(saved & *clip);
    text->Draw(surface, &at);
    surface->SetClip(saved);
}

// Rows of one unit that start at (x, y), step one unit in at the left and shrink by 2 while wider than 2.
void FillTriangleRows(PDrawSurface* surface, float x, float y, float width, float step, uint32_t colour)
{
    while (width > 2)
    {
        surface->FillRect(PRect{x, y, x + width, y + 1}, pixel_mode::Blend, colour);
        x += 1;
        width -= 2;
        y += step;
    }
}
} // namespace

button_placement UIButton::Placement() const
{
    if (!SwapsInSecondLabel() || fSecondLabel.IsEmpty()) return Place(fLabelWidth, fLabelHeight);
    // Drawing measures the label of the state again, in the label's font.
    PFormattedText shown(FullLabel(), fLabelText->Font(), 0);
    int32_t w = 0, h = 0;
    shown.GetSize(&w, &h);
    return Place(static_cast<float>(w), static_cast<float>(h));
}

void UIButton::UpdateHelpText(PPoint point)
{
    // What the owner set since is its own help; what the button added stays out of it.
    if (!(HelpText() == fGivenHelp)) fOwnHelp = HelpText();
    PString help = fOwnHelp;
    if (Placement().shortened)
    {
        if (!help.IsEmpty()) help += "\n";
        help += FullLabel();
    }
    fGivenHelp = help;
    SetHelpText(fGivenHelp);
    UIElement::UpdateHelpText(point);
}

button_placement UIButton::Place(float labelWidth, float labelHeight) const
{
    button_placement place;
    const PRect frame = fFrame;
    const bool on = fState != 0;

    // 2. Content rectangle.
    const PRect content = ContentRect();
    const float contentWidth = content.Width();
    const float contentHeight = content.Height();

    // 3. Label and second-text offsets.
    const float frameWidth = frame.Width();
    const float frameHeight = frame.Height();
    const float* position = fTextPosition;
    float x0 = 0, y0 = 0, sx = 0, sy = 0;
    if (fBehaviour & UIB_SECOND_TEXT)
    {
        x0 = position[0] >= 0 ? position[0] : std::floor((frameWidth - labelWidth) / 2);
        y0 = position[1] >= 0 ? position[1] : std::floor((frameHeight - labelHeight) / 2);
        const float w2 = fSecondText ? static_cast<float>(fSecondText->GetWidth()) : 0;
        sx = content.right - frame.left - w2 - 4;
        sy = y0;
    }
    else if (fBehaviour & UIB_SECOND_BELOW)
    {
        int32_t w = 0, h = 0;
        if (fSecondText) fSecondText->GetSize(&w, &h);
        const float w2 = static_cast<float>(w), h2 = static_cast<float>(h);
        auto across = [&](float width)
        {
            if (fStyle & UIBS_ALIGN_LEFT) return 4.0f;
            if (fStyle & UIBS_ALIGN_RIGHT) return content.right - frame.left - labelWidth - 2;
            return position[0] >= 0 ? position[0] : std::floor((frameWidth - width) / 2);
        };
        x0 = across(labelWidth);
        y0 = position[1] >= 0 ? position[1] : std::floor((frameHeight - (h2 + labelHeight + 2)) / 2);
        sx = across(w2);
        sy = position[1] >= 0 ? position[1] : y0 + labelHeight + 2;
    }
    else if (fStyle == 39 || fStyle == 40 || fStyle == 58)
    {
        x0 = position[0] >= 0 ? position[0] : std::floor((contentWidth - labelWidth) / 2) + fContentInsets[0];
        // Drawn from the content's top: a caption put above the field lowers the content, not the offset,
        // and stands in the line left free at the frame's top.
        y0 = position[1] >= 0 ? position[1]
                              : std::floor((contentHeight - labelHeight) / 2) +
                                    (fCaptionAbove ? 0 : content.top - frame.top);
        sx = 1;
        sy = y0;
    }
    else
    {
        x0 = position[0] >= 0 ? position[0] : std::floor((frameWidth - labelWidth) / 2);
        y0 = position[1] >= 0 ? position[1] : std::floor((frameHeight - labelHeight) / 2);
        if (fLabelXOverride >= 0) x0 = fLabelXOverride;
        y0 += fLabelYAdjust;
    }
    x0 = std::max(x0, 0.0f);
    y0 = std::max(y0, -2.0f);

    // 4. Truncation: the room the label has, from where it stands before the icon moves it.
    if ((fStyle & UIBS_TEXT) && !IsCheckKind(fStyle))
    {
        const float room =
            contentWidth - (fStyle == 39 ? 10 : 0) - (fStyle == 40 ? contentHeight - 4 : 0) - fRightReserve;
        place.shortened = x0 + labelWidth > room;
        place.shortenTo = room - x0;
    }

    // 5. Icon position.
    const PDrawSurface* icon = on ? fOnIcon : fIcon;
    float iconWidth = icon != nullptr ? static_cast<float>(icon->Width()) : 0;
    float iconHeight = icon != nullptr ? static_cast<float>(icon->Height()) : 0;
    const float centredY = content.top + std::floor((contentHeight - iconHeight) / 2);
    float l = 0, m = 0;
    switch (fStyle & 0x7F)
    {
    case 51:
    case 57:
    case 58:
        // What a check kind draws beside its marks is its on icon, and only while on.
        iconWidth = fOnIcon != nullptr && on ? static_cast<float>(fOnIcon->Width()) : 0;
        iconHeight = fOnIcon != nullptr && on ? static_cast<float>(fOnIcon->Height()) : 0;
        if (fOnIcon != nullptr)
        {
            l = content.left + std::floor((contentWidth - iconWidth) / 2);
            m = content.top + std::floor((contentHeight - iconHeight) / 2);
        }
        break;
    case 20:
        l = content.left + std::floor((contentWidth - iconWidth) / 2);
        m = centredY;
        break;
    case 23:
        l = content.left + 4;
        m = centredY;
        break;
    case 53:
        if (fStyle & UIBS_ALIGN_LEFT)
        {
            x0 = iconWidth + 8;
            l = content.left + 2;
        }
        else if (fStyle & UIBS_ALIGN_RIGHT)
        {
            x0 = content.right - frame.left - labelWidth - 2;
            l = content.left + x0 - (iconWidth + 6);
        }
        else
        {
            x0 += std::floor((iconWidth + 6) / 2);
            l = content.left + x0 - (iconWidth + 6);
        }
        m = centredY;
        break;
    case 54:
        if (fStyle & UIBS_ALIGN_LEFT)
        {
            x0 = iconWidth + 8;
            l = content.left + 2;
        }
        else if (fStyle & UIBS_ALIGN_RIGHT)
        {
            const float t = content.right - frame.left - (iconWidth + 6);
            l = content.left + t - 2;
            x0 = t - 4 - labelWidth;
        }
        else
        {
            x0 -= std::floor((iconWidth + 6) / 2);
            l = content.left + x0 + labelWidth + 6;
        }
        m = centredY;
        break;
    case 33:
        if (fStyle & UIBS_ALIGN_LEFT)
            x0 = 4;
        else if (fStyle & UIBS_ALIGN_RIGHT)
            x0 = content.right - frame.left - labelWidth - 2;
        break;
    default:
        break;
    }

    place.content = content;
    place.label = IsCheckKind(fStyle) ? PPoint(frame.left + x0, frame.top + y0)
                                      : PPoint(content.left + x0, content.top + y0);
    place.labelWidth = labelWidth;
    place.labelHeight = labelHeight;
    place.second = PPoint(frame.left + sx, frame.top + sy);
    place.icon = PRect{l, m, l + iconWidth, m + iconHeight};
    return place;
}

void UIButton::Draw(PDrawSurface* surface)
{
    if (surface == nullptr) return;
    const PRect frame = fFrame;
    const bool on = fState != 0;

    // 1. Fills.
    uint32_t fill = ThemeColour(fFillToken == 1 ? 0xB00000 : fFillToken);
    uint32_t onFill = ThemeColour(fOnFillToken == 1 ? 0xC00000 : fOnFillToken);
    uint32_t textToken = fTextToken;
    int alpha = 255;
    if (fBehaviour & UIB_ROUNDED)
    {
        if (fHovered)
        {
            alpha = fHoverAlpha;
            PPoint mouse;
            bool inside = true;
            if (fWindow != nullptr)
            {
                fWindow->GetMouse(&mouse, nullptr);
                inside = frame.Contains(mouse);
            }
            if (inside)
            {
                fill = ThemeColour(fHoverFillToken);
                onFill = onFill != 0 ? LightenForHover(onFill) : fill;
                if (fHoverTextToken != 1) textToken = ThemeColour(fHoverTextToken);
            }
        }
        else
        {
            alpha = fIdleAlpha;
        }
    }
    else if (fHovered && !(fBehaviour & UIB_IGNORE_MOUSE))
    {
        const uint32_t hover = ThemeColour(0xB10000);
        const int strength = static_cast<int>(hover >> 24);
        if (strength != 0)
        {
            fill = MoveTowards(fill, hover, strength);
            onFill = MoveTowards(onFill, hover, strength);
        }
    }

    // 2. to 5. Where the label, the second text and the icon go. A label that swaps in its second label is
    // measured again for the one its state shows.
    if (SwapsInSecondLabel() && !fSecondLabel.IsEmpty())
    {
        const PString& wanted = FullLabel();
        if (!(fLabelText->Text() == wanted))
        {
            fLabelText->SetText(wanted);
            fLabelDirty = false;
        }
        int32_t w = 0, h = 0;
        fLabelText->GetSize(&w, &h);
        fLabelWidth = static_cast<float>(w);
        fLabelHeight = static_cast<float>(h);
    }
    const button_placement place = Place(fLabelWidth, fLabelHeight);
    const PRect content = place.content;
    const float contentWidth = content.Width();
    const float contentHeight = content.Height();

    // The label is shortened to its room and gets its full text back once it fits.
    if ((fStyle & UIBS_TEXT) && !IsCheckKind(fStyle))
    {
        if (place.shortened)
        {
            // The pointer resting on it asks for the whole label.
            fFlags |= UI_SHOW_HELP_TEXT;
            fLabelText->SetText(FullLabel());
            fLabelText->Truncate(static_cast<int32_t>(place.shortenTo), fTruncateAtStart != 0);
            fLabelDirty = true;
        }
        else if (fLabelDirty)
        {
            fLabelText->SetText(FullLabel());
            fLabelDirty = false;
        }
    }
    PDrawSurface* icon = on ? fOnIcon : fIcon;
    const float l = place.icon.left, m = place.icon.top;

    // 6. Body geometry.
    int radius = static_cast<int>(ThemeColour(on ? 0xC30000 : 0xB30000));
    if (PFontManager* manager = PFontManager::Current(); manager != nullptr && manager->UIScale() > 1)
        radius *= 2;
    if (fStyle == 39 || fStyle == 40 || fStyle == 51 || fStyle == 58) radius = std::min(radius, 1);
    if (fStyle == 57) radius = static_cast<int>(contentWidth) / 2 - 1;
    const int32_t radiusToken = on ? fOnRadiusToken : fRadiusToken;
    if (radiusToken != -1) radius = static_cast<int>(ThemeColour(static_cast<uint32_t>(radiusToken)));
    const uint32_t edgeToken = on ? fOnEdgeToken : fEdgeToken;
    const int32_t edgeWidthToken = on ? fOnEdgeWidthToken : fEdgeWidthToken;
    uint32_t edgeColour = ThemeColour(edgeToken == 0 ? (on ? 0xC40000 : 0xB40000) : edgeToken);
    const int edgeWidth = static_cast<int>(ThemeColour(
        edgeWidthToken == -1 ? (on ? 0xC50000u : 0xB50000u) : static_cast<uint32_t>(edgeWidthToken)));
    const int shading = static_cast<int>(ThemeColour(on ? fOnShadingToken : fShadingToken));
    uint8_t corners = 0;
    if (!(fBehaviour & (UIB_SQUARE_MIDDLE | UIB_SQUARE_LEFT))) corners |= styled_corners::kLeft;
    if (!(fBehaviour & (UIB_SQUARE_RIGHT | UIB_SQUARE_MIDDLE))) corners |= styled_corners::kRight;
    const bool opaque = (fStyle & UIBS_OPAQUE_FILL) != 0;
    const bool plain = (fStyle & UIBS_PLAIN) != 0;

    // 7. Text colours.
    uint32_t text = 0, secondText = 0;
    if (IsCheckKind(fStyle))
    {
        text = secondText = ThemeColour(textToken == 1 ? 0xFF0000 : textToken);
    }
    else if (fStyle == 39 || fStyle == 40)
    {
        text = ThemeColour(textToken == 1 ? 0xB20000 : textToken);
        secondText = ThemeColour(0xFF0000);
    }
    else
    {
        text = on ? ThemeColour(fOnTextToken == 1 ? 0xC20000 : fOnTextToken)
                  : ThemeColour(textToken == 1 ? 0xB20000 : textToken);
        secondText = (fBehaviour & UIB_SECOND_TEXT) ? WithAlpha(text, 0x80) : text;
    }

    const bool checkKind = IsCheckKind(fStyle);
    const uint32_t markCode = fStyle == 57 ? (on ? kRadioOn : kRadioOff) : (on ? kMarkOn : kMarkOff);
    const PPoint labelAt = place.label;
    const PPoint secondAt = place.second;
    const bool anySecond = (fBehaviour & (UIB_SECOND_TEXT | UIB_SECOND_BELOW | UIB_SECOND_RIGHT)) != 0;
    const bool hasIcon = (fStyle & UIBS_ICON) != 0;

    auto drawBody = [&](uint32_t edge, uint32_t body, bool bodyOn)
    {
        PRect rect = content;
        DrawStyledRect(surface, &rect, edgeWidth, edge, radius, body, shading, bodyOn, opaque, corners);
    };
    auto drawLabel = [&](uint32_t colour, const PRect* clip)
    {
        if (!(fStyle & UIBS_TEXT)) return;
        fLabelText->SetColour(colour);
        DrawTextClipped(surface, fLabelText.get(), labelAt, clip);
    };
    auto drawSecond = [&](uint32_t colour)
    {
        if (!fSecondText) return;
        fSecondText->SetColour(colour);
        DrawTextClipped(surface, fSecondText.get(), secondAt, &frame);
    };

    uint32_t disabledColour = kDefaultDisabledColour;
    int32_t disabledStrength = kDefaultDisabledStrength;
    if (fWindow != nullptr)
    {
        disabledColour = fWindow->fDisabledColor;
        disabledStrength = fWindow->fDisabledStrength;
    }
    auto disabled = [&](uint32_t colour)
    { return BlendColorsSetAlpha(colour, disabledColour, disabledStrength); };

    if (fEnabled && on)
    {
        // 8. Enabled and on.
        if (checkKind)
            DrawIconAt(surface, ButtonIcon(markCode, onFill, contentHeight), content.left, content.top, 255);
        else if (!plain)
            drawBody(edgeColour, onFill, true);
        drawLabel(text, nullptr);
        if (anySecond) drawSecond(secondText);
    }
    else if (fEnabled)
    {
        // 9. Enabled and off.
        if (checkKind)
        {
            DrawIconAt(surface, ButtonIcon(markCode, text, contentHeight), content.left, content.top, 255);
        }
        else if (!plain)
        {
            const uint32_t body = alpha != 255 ? WithAlpha(fill, alpha) : fill;
            const uint32_t edge = alpha != 255 ? WithAlpha(edgeColour, alpha) : edgeColour;
            drawBody(edge, body, false);
        }
        drawLabel(text, checkKind ? nullptr : &content);
        if (anySecond) drawSecond(secondText);
    }
    else
    {
        // 10. Disabled.
        const uint32_t disabledFill =
            fDisabledFillToken == 1 ? disabled(on ? onFill : fill) : ThemeColour(fDisabledFillToken);
        if (checkKind)
        {
            // Off marks take the text colour mixed with the disabled colour by its own alpha.
            const uint32_t markColour = on ? disabledFill : BlendColors(text, disabledColour);
            DrawIconAt(surface, ButtonIcon(markCode, markColour, contentHeight), content.left, content.top,
                       disabledStrength);
        }
        else if (!plain)
        {
            drawBody(disabled(edgeColour), disabledFill, on);
        }
        drawLabel(disabled(text), nullptr);
        if (on ? (fBehaviour & (UIB_SECOND_BELOW | UIB_SECOND_RIGHT)) != 0 : anySecond)
            drawSecond(disabled(secondText));
        if (hasIcon && !checkKind)
        {
            if (fDisabledIcon != nullptr)
                DrawIconAt(surface, fDisabledIcon, l, m, 255);
            else
                DrawIconAt(surface, icon, l, m, 128);
        }
    }

    if (fEnabled)
    {
        // Corner texts, in their own block so that the second text keeps its text.
        if (fSecondText && (fBehaviour & UIB_CORNER_TEXTS))
        {
            for (int side = 0; side < 2; ++side)
            {
                if (fCornerTexts[side].IsEmpty()) continue;
                PFormattedText corner(fCornerTexts[side], fSecondText->Font(),
                                      ThemeColour(fCornerTextTokens[side]));
                int32_t w = 0, h = 0;
                corner.GetSize(&w, &h);
                const float x = side == 0 ? frame.left + 2 : frame.right - static_cast<float>(w) - 2;
                DrawTextClipped(surface, &corner, PPoint(x, frame.bottom - static_cast<float>(h)), &frame);
            }
        }
        if (hasIcon)
        {
            if (on && fOnIcon != nullptr)
                DrawIconAt(surface, fOnIcon, l, m, 255);
            else if (!on && !checkKind)
                DrawIconAt(surface, fIcon, l, m, alpha);
        }
    }

    // 11. Drop-down arrow.
    const float arrowSize = PFontManager::ScaleSize(1.0f);
    if ((fStyle & 0xF) == 7)
    {
        const uint32_t colour = fEnabled ? text : disabled(text);
        if (PDrawSurface* arrow = ButtonIcon(kDropArrow, colour, arrowSize))
            DrawIconAt(surface, arrow, content.right - static_cast<float>(arrow->Width()),
                       content.top + std::floor((contentHeight - static_cast<float>(arrow->Height())) / 2),
                       fEnabled ? 255 : disabledStrength);
    }

    // 12. Common additions.
    if (fBottomLineColour != 0)
        surface->FillRect(PRect{frame.left, frame.bottom - 1, frame.right, frame.bottom}, pixel_mode::Blend,
                          fBottomLineColour);
    if (fStyle == 40)
    {
        const float h = contentHeight;
        const float mid = std::floor(h / 2);
        const float base = h - 9;
        if (base > 0)
        {
            const uint32_t highlight = ThemeColour(0xC00000);
            const int brightness = static_cast<int>(
                (76 * ((fill >> 16) & 0xFF) + 152 * ((fill >> 8) & 0xFF) + 28 * (fill & 0xFF)) / 256);
            const uint32_t other = BlendColors(fill, brightness < 140 ? 0x60FFFFFF : 0x60000000);
            const float x = content.right - h + 5;
            FillTriangleRows(surface, x, content.top + mid - 2, base, -1,
                             fSpinnerHighlight == 1 ? highlight : other);
            FillTriangleRows(surface, x, content.top + mid + 1, base, 1,
                             fSpinnerHighlight == 2 ? highlight : other);
        }
    }
    if (fBehaviour & UIB_SUBMENU_ARROW)
    {
        if (PDrawSurface* arrow = ButtonIcon(kSubmenuArrow, text, arrowSize))
            DrawIconAt(surface, arrow, content.right - static_cast<float>(arrow->Width()),
                       content.top + std::floor((contentHeight - static_cast<float>(arrow->Height())) / 2),
                       255);
    }
    if ((fBehaviour & UIB_HOVER_CORNER_MARK) && fHovered && fEnabled)
    {
        const float t = std::floor(0.1f * contentHeight);
        const uint32_t colour =
            (fBehaviour & UIB_CORNER_MARK_SELECTED) && fState > 0 ? ThemeColour(0xF10000) : text;
        float x = content.right - 2 * t - 1;
        float width = 2 * t + 1;
        for (float y = content.bottom - t - 1; width > 2; ++y, ++x, width -= 2)
            surface->FillRect(PRect{x, y, x + width, y + 1}, pixel_mode::Blend, colour);
    }
    if (!plain && (fBehaviour & (UIB_SQUARE_RIGHT | UIB_SQUARE_MIDDLE)) && !(fBehaviour & UIB_SQUARE_LEFT))
        surface->FillRect(PRect{content.right - 1, content.top + 1, content.right, content.bottom - 1},
                          pixel_mode::Blend, kSeparatorColour);
}
