#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>

class UIColorManager;
class UIMenuField;
class UIMenuItem;
class UIPopUp;
class UIWindowBase;

// A colour in OKLCh terms: hue in degrees (0 to 360), chroma, lightness and alpha (0 to 1).
struct ui_hcl_color
{
    float hue = 0;
    float chroma = 0;
    float lightness = 0;
    float alpha = 1;
};

// Transformations a theme entry may apply to the entry it follows (bits 8 to 15 of its reference).
namespace color_transform
{
constexpr uint32_t kNone = 0;
constexpr uint32_t kLighten = 1;
constexpr uint32_t kDarken = 2;
constexpr uint32_t kOpacity = 3;
constexpr uint32_t kSaturate = 4;
constexpr uint32_t kDesaturate = 5;
constexpr uint32_t kBlackOrWhite = 8;
constexpr uint32_t kHue = 11;
} // namespace color_transform

// The stored amount of a transformation percentage, and back.
uint32_t ColorTransformAmount(int32_t percent);
int32_t ColorTransformPercent(uint32_t amount);

// A colour swatch the user changes through a selector layer of sliders (HSV or HCL). In token mode it edits
// an entry of a colour manager, with two menus that make the entry a custom colour or "Same As" another entry
// with one transformation; in colour mode it holds a plain ARGB colour.
class UIColorControl : public UIElement
{
public:
    // width 0: a circular swatch of diameter height. The manager may be null in colour mode.
    UIColorControl(UIColorManager* manager, float width, float height, bool withAlpha, bool withMenus,
                   bool horizontal, const char* label, float labelWidth);
    ~UIColorControl() override;

    void SetColorToken(uint32_t token);
    void SetColor(uint32_t colour, bool redraw);

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;

    // The selector layers: the callback gets the control and the whole colour at every slider change. A layer
    // the window refuses is deleted; an open layer closes when this control goes.
    void OpenHSVColorSelectorLayer(uint32_t hsv, UIWindowBase* window, PPoint point,
                                   bool showSaturationAndBrightness, bool showTransparency,
                                   std::function<void(UIColorControl*, uint32_t)> callback);
    void OpenHCLColorSelectorLayer(ui_hcl_color start, UIWindowBase* window, PPoint point,
                                   bool showChromaAndLightness, bool showTransparency,
                                   std::function<void(UIColorControl*, ui_hcl_color)> callback);

    // The colour the swatch shows (the entry's colour in token mode), with its alpha.
    uint32_t ShownColor() const;
    // Where the swatch sits (as a press sees it: a circle's square).
    PRect SwatchRect(bool forPress) const;
    // The selector layer this control opened and that is still open; 0 when none.
    uint32_t OpenLayer() const { return fLayer; }

    // The edit of a selector layer, as its sliders apply it.
    void ApplyHSV(uint32_t hsv);
    void ApplyHCL(ui_hcl_color colour);

    uint32_t hsvState = 0;
    ui_hcl_color hclState;
    UIColorManager* manager;
    bool useToken = false;
    bool withAlpha;
    bool hueOnly = false;
    bool horizontal;
    int32_t fixedSaturation = 128;
    int32_t fixedValue = 128;
    uint32_t color = 0xFFFFFFFF;
    float width;
    float height;
    bool withMenus;
    bool useHCL = false;
    float fixedChroma = 0;
    float fixedLightness = 0;
    ui_hcl_color hcl;
    UIMenuField* tokenMenu = nullptr;
    UIMenuField* modifierMenu = nullptr;
    std::function<void(UIColorControl*)> onChange;

    // What the two menu fields run before they open and when an item is chosen.
    void BuildTokenMenu(UIPopUp* popUp);
    void BuildModifierMenu(UIPopUp* popUp);
    void TokenChosen(UIMenuItem* item);
    void ModifierChosen(UIMenuItem* item);

private:
    void ShowCustom();
    void Changed();
    void CloseOwnLayer();

    UIWindowBase* fLayerWindow = nullptr;
    uint32_t fLayer = 0;
};
