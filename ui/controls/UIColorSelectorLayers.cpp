/*
 * Builds the slider bubbles with which a UIColorControl edits its colour, one in HSV bytes and one
 * in HCL floats. Both openers store the start colour in the control, close the layer it had open,
 * describe the sliders as rows and show the bubble at the given point. A slider move changes one
 * part of the stored colour and hands the whole colour to the callback. The control keeps the
 * layer's id and window so that it can close the layer later.
 */
#include "framework/LocaleFreeNumbers.h"
#include "ui/controls/UIColorControl.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// `start` and the value given to `update` are in slider units, from 0 to `maximum`; the openers
// convert from and to the colour's own units.
struct slider_row
{
    const char* label;
    float maximum;
    uint8_t style;
    uint32_t parameter1, parameter2;
    float start;
    const char* help;
    std::function<void(float)> update;
};

// A theme number or colour, or the fallback when the theme has no such entry.
uint32_t ThemeValue(uint32_t token, uint32_t fallback)
{
    const UIColorManager* manager = UIColorManager::Current();
    if (manager == nullptr) return fallback;
    const uint32_t value = manager->GetColor(token);
    // A result equal to the token itself is taken as a sign that the theme has no such entry.
    return value == token ? fallback : value;
}

// The caller owns the bubble until ShowSelectorBubble takes it. The first margin exceeds the
// others by 12, the same as pointerLength, so look at both when changing one.
UIBubbleLayer* MakeSelectorBubble()
{
    auto* bubble = new UIBubbleLayer(ThemeValue(0xF00000, 0xFF888888));
    bubble->pointerSide = UIBubbleLayer::kLeft;
    bubble->pointerLength = 12;
    bubble->pointerPosition = 0;
    bubble->cornerRadius = PopUpCornerRounding();
    bubble->edgeColor = ThemeValue(0x3B0000, 0xFF444444);
    bubble->edgeWidth = int32_t(ThemeValue(0x3C0000, 1));
    bubble->SetGroupKind(VERTICAL);
    bubble->SetSpacing(4);
    bubble->SetMargins(18, 6, 6, 6);
    return bubble;
}

} // namespace

namespace
{

// Places the bubble with its arrow on the point, inside the window, and adds it as a modal layer; a bubble
// the window refuses is deleted. Returns the layer, 0 when refused.
uint32_t ShowSelectorBubble(UIWindowBase* window, UIBubbleLayer* bubble, PPoint point)
{
    if (window == nullptr || !window->LockWindow())
    {
        delete bubble;
        return 0;
    }
    // The group's limits give the size the sliders need: the placement below works with the real size.
    bubble->CalculateGroupLimits();
    const float w = std::max(1.0f, bubble->PreferredWidth()), h = std::max(1.0f, bubble->PreferredHeight());
    bubble->ResizeTo(w, h, false);
    const PRect bounds = window->GetBounds();
    PPoint tip = bubble->GetPointerTip();
    // Subtracting the tip's offset puts the arrow on the point, not the bubble's corner: with the
    // tip at (0, 20), the point (200, 100) places the bubble at (200, 80).
    PPoint at{std::max(0.0f, point.x) - tip.x, std::max(0.0f, point.y) - tip.y};
    if (at.x + w > bounds.Width())
    {
        // No room on the right: the bubble goes to the point's left with its arrow on its right edge, so the
        // arrow still points at the spot. Where neither side has room it stays inside the window as it can.
        const int32_t side = bubble->pointerSide;
        bubble->pointerSide = UIBubbleLayer::kRight;
        tip = bubble->GetPointerTip();
        // For a point at x 300 in a window 400 wide, a bubble 150 wide doesn't fit on the right.
        // With its tip now at x 150 it goes to 300 - 150 = 150.
        if (std::max(0.0f, point.x) - tip.x >= 0)
            at.x = std::max(0.0f, point.x) - tip.x;
        else
        {
            bubble->pointerSide = side;
            at.x = std::max(0.0f, bounds.Width() - w);
        }
    }
    at.x = std::max(0.0f, at.x);
    if (at.y + h > bounds.Height())
    {
        // A bubble 100 high at y 250 in a window 300 high moves up by 50, and its arrow moves down
        // by the same 50 within it.
        const float up = at.y + h - bounds.Height();
        at.y -= up;
        // The arrow keeps pointing at the point.
        bubble->MovePointerY(up);
    }
    at.y = std::max(0.0f, at.y);
    bubble->MoveTo(at, false);
    bubble->RecalculateLayout(w, h);
    window->UnlockWindow();

    // With kCloseOnOutsideClick the window can end the layer without telling the control, so the
    // id the control keeps may be out of date.
    const uint32_t flags = layer_flag::kModal | layer_flag::kCloseOnOutsideClick | layer_flag::kRaiseOnClick |
                           layer_flag::kUpperClass;
    const layer_id id = window->AddLayer(bubble, at, 1, flags, 0, false, window->LayerGroupMask(), 0);
    if (id == 0)
    {
        delete bubble;
        return 0;
    }
    window->RedrawAll();
    return id;
}

void AddSelectorSliders(UIBubbleLayer* bubble, const std::vector<slider_row>& rows)
{
    for (const slider_row& row : rows)
    {
        char caption[16];
        const locale_free::NumericScope numbers; // a dot as the decimal mark
        std::snprintf(caption, sizeof caption, "%.0f", double(row.maximum));
        auto* slider = new UISliderControl(256, row.label, "%.0f", 0, row.maximum, "0", caption, nullptr, 0);
        // The start value is set before the callback is attached, so filling in the slider doesn't
        // count as an edit.
        slider->SetValue(row.start, 3);
        if (row.style != 0) slider->SetStyle(row.style, row.parameter1, row.parameter2);
        slider->SetHelpText(row.help);
        // The callback holds its own copy because `rows` is gone once the opener returns, while
        // the slider lives on. The action code is ignored, so moves during a drag are applied as
        // well as finished changes.
        const std::function<void(float)> update = row.update;
        slider->changeCallback = [update](UISliderControl* s, ui_action) { update(s->GetValue()); };
        bubble->AddChild(slider);
    }
}

} // namespace

void UIColorControl::OpenHSVColorSelectorLayer(uint32_t hsv, UIWindowBase* window, PPoint point,
                                               bool showSaturationAndBrightness, bool showTransparency,
                                               std::function<void(UIColorControl*, uint32_t)> callback)
{
    hsvState = hsv;
    // The control tracks a single layer. An earlier one has to close before fLayer is overwritten,
    // or the destructor could no longer close it.
    CloseOwnLayer();
    const auto byte = [this, callback](int shift)
    {
        return [this, callback, shift](float value)
        {
            // Negative values become 0 and values above 255 become 255, so the shifted byte can't
            // touch its neighbours. With shift 16, a value of 100 turns 0xFF208040 into
            // 0xFF648040.
            const uint32_t b = value >= 0 ? uint32_t(std::min(value, 255.0f)) : 0;
            hsvState = (hsvState & ~(0xFFu << shift)) | b << shift;
            if (callback) callback(this, hsvState);
        };
    };
    std::vector<slider_row> rows;
    rows.push_back({"Hue", 255, 1, 128, 206, float(hsv >> 16 & 0xFF), "Set hue", byte(16)});
    // Without these rows hsvState keeps the saturation and brightness it was opened with, and the
    // callback still gets a complete colour.
    if (showSaturationAndBrightness)
    {
        rows.push_back({"Saturation", 255, 0, 0, 0, float(hsv >> 8 & 0xFF), "Set saturation", byte(8)});
        rows.push_back({"Brightness", 255, 2, 64, 206, float(hsv & 0xFF), "Set brightness", byte(0)});
    }
    if (showTransparency)
        rows.push_back({"Transparency", 255, 0, 0, 0, float(hsv >> 24), "Set transparency", byte(24)});
    UIBubbleLayer* bubble = MakeSelectorBubble();
    AddSelectorSliders(bubble, rows);
    fLayer = ShowSelectorBubble(window, bubble, point);
    fLayerWindow = fLayer != 0 ? window : nullptr;
}

void UIColorControl::OpenHCLColorSelectorLayer(ui_hcl_color start, UIWindowBase* window, PPoint point,
                                               bool showChromaAndLightness, bool showTransparency,
                                               std::function<void(UIColorControl*, ui_hcl_color)> callback)
{
    hclState = start;
    CloseOwnLayer();
    // The scale undoes the factor used for the row's start: a chroma of 0.37 starts the slider at
    // 37, and a move to 50 stores 0.5. Hue is in degrees on both sides, so its scale is 1.
    const auto part = [this, callback](float ui_hcl_color::*field, float scale)
    {
        return [this, callback, field, scale](float value)
        {
            hclState.*field = value * scale;
            if (callback) callback(this, hclState);
        };
    };
    std::vector<slider_row> rows;
    rows.push_back({"Hue", 360, 10, 60, 206, start.hue, "Set hue", part(&ui_hcl_color::hue, 1)});
    if (showChromaAndLightness)
    {
        rows.push_back(
            {"Chroma", 100, 0, 0, 0, start.chroma * 100, "Set chroma", part(&ui_hcl_color::chroma, 0.01f)});
        rows.push_back({"Lightness", 100, 2, 64, 206, start.lightness * 100, "Set luminosity",
                        part(&ui_hcl_color::lightness, 0.01f)});
    }
    if (showTransparency)
        rows.push_back({"Transparency", 100, 0, 0, 0, start.alpha * 100, "Set transparency",
                        part(&ui_hcl_color::alpha, 0.01f)});
    UIBubbleLayer* bubble = MakeSelectorBubble();
    AddSelectorSliders(bubble, rows);
    fLayer = ShowSelectorBubble(window, bubble, point);
    // A refused bubble gives layer 0, and the window is then forgotten too, so CloseOwnLayer has
    // nothing to close.
    fLayerWindow = fLayer != 0 ? window : nullptr;
}
