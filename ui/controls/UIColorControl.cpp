/*
 * Shows a colour as a swatch and lets the user change it through slider layers and two menus. In
 * token mode `color` is the id of a manager entry and edits go to the manager; in colour mode it
 * is the ARGB value itself. A press goes from MouseDown to a selector layer, whose sliders come
 * back through ApplyHSV or ApplyHCL and end in Changed. The menus read and write the entry's link,
 * one number with the followed entry's id in the upper 16 bits, the transformation code in bits 8
 * to 15 and the amount in the low byte.
 */
#include "ui/controls/UIColorControl.h"

#include "framework/ColorConversion.h"
#include "framework/LCHColor.h"
#include "framework/LocaleFreeNumbers.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIStyledRect.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kChooseEntry = 0x636F6C72; // 'colr'

// Ties together three forms of one transformation: `what` travels in the menu item's message,
// `code` goes into the stored link and itemFormat makes the text. ModifierChosen maps what to code
// and SetColorToken maps code to text, so both must be unique in the table.
struct transform_group
{
    uint32_t what;
    uint32_t code;
    const char* itemFormat;
    // A single element marks a group without a percentage: BuildModifierMenu then shows itemFormat
    // as it stands.
    std::vector<int32_t> percents;
};

// The groups of the "+" menu in menu order.
const std::vector<transform_group>& TransformGroups()
{
    // Percentages have to be multiples of 5, because ColorTransformAmount drops the rest: 12 would
    // be stored as 26 and read back as 10.
    static const std::vector<transform_group> groups = {
        {0x6E6F6E65, color_transform::kNone, "No Change", {0}},                                 // 'none'
        {0x626C6163, color_transform::kBlackOrWhite, "Auto Black Or White", {0}},               // 'blac'
        {0x62726967, color_transform::kLighten, "Lighten By %d%%", {5, 10, 20, 30, 40, 50}},    // 'brig'
        {0x6461726B, color_transform::kDarken, "Darken By %d%%", {5, 10, 20, 30, 40, 50}},      // 'dark'
        {0x73617475, color_transform::kSaturate, "Saturate By %d%%", {10, 20, 30, 40, 50}},     // 'satu'
        {0x64657361, color_transform::kDesaturate, "Desaturate By %d%%", {10, 20, 30, 40, 50}}, // 'desa'
        {0x616C6661,
         color_transform::kOpacity,
         "Set Opacity To %d%%",
         {20, 30, 40, 50, 60, 70, 80, 90, 100}}, // 'alfa'
        {0x68756520,
         color_transform::kHue,
         "Change Hue By %d%%",
         {-50, -40, -30, -20, -10, 10, 20, 30, 40, 50}}, // 'hue '
    };
    return groups;
}

// A format without a conversion works too, since snprintf ignores surplus arguments; SetColorToken
// passes "Auto Black Or White" this way. Text beyond 63 characters is cut.
PString TransformText(const char* format, int32_t percent)
{
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    char text[64];
    std::snprintf(text, sizeof text, format, percent);
    PString result;
    result.SetTo(text);
    return result;
}

// `found` is written on success alone, so callers must test the result before they read the entry.
bool FindEntry(const UIColorManager* manager, uint32_t token, color_entry* found)
{
    if (manager == nullptr) return false;
    color_entry entry;
    for (int i = 0; manager->EntryAt(i, &entry); ++i)
        if (entry.id == token)
        {
            *found = entry;
            return true;
        }
    return false;
}

PString EntryName(const color_entry& entry)
{
    PString name;
    name.SetTo(entry.name[0] != 0 ? entry.name : "(Unnamed)");
    return name;
}

PString SameAs(const PString& name)
{
    PString text("Same As '");
    text += name;
    text += "'";
    return text;
}

uint32_t Opaque(uint32_t colour)
{
    return colour | 0xFF000000;
}

} // namespace

// Positive percentages count up from 0 by 13 for every 5 percent, negative ones count down from
// 255: 30 gives 6 * 13 = 78, and -30 gives 255 - 78 = 177. At 100 the product would be 260, too
// large for the link's amount byte, so 255 is stored.
uint32_t ColorTransformAmount(int32_t percent)
{
    if (percent >= 0) return percent / 5 < 20 ? uint32_t(13 * (percent / 5)) : 255;
    return uint32_t(255 - 13 * (-percent / 5));
}

// The sign can be read back because 255 leaves a remainder of 8 when divided by 13, so amounts
// counted down from 255 are not multiples of 13: 78 gives 78 / 13 * 5 = 30, while 177 gives -(78 /
// 13) * 5 = -30. The test for 255 has to come first, or 100 percent would reach the last line and
// read as 0.
int32_t ColorTransformPercent(uint32_t amount)
{
    if (amount == 255) return 100;
    if (amount == 1) return -100;
    if (amount % 13 == 0) return int32_t(amount / 13 * 5);
    return -int32_t((255 - amount) / 13) * 5;
}

// With a width of 0 the element is laid out as wide as it is high, while the member `width` stays
// 0, which Draw and SwatchRect take as the sign for a circle.
UIColorControl::UIColorControl(UIColorManager* manager_, float width_, float height_, bool withAlpha_,
                               bool withMenus_, bool horizontal_, const char* label, float labelWidth)
    : UIElement(PRect(0, 0, width_ > 0 ? width_ : height_, height_), nullptr,
                UI_WILL_DRAW | UI_REQUIRES_MOUSE_DOWN_EVENTS, 1, 64000, 1, 64000, 0, 0),
      manager(manager_), withAlpha(withAlpha_), horizontal(horizontal_), width(width_), height(height_),
      withMenus(withMenus_)
{
    const float w = width > 0 ? width : height;
    if (!withMenus)
    {
        // Without menus the element has one fixed size and both menu pointers stay null, which is
        // why the other methods test them.
        SetGroupKind(0);
        SetSizeLimits(w, w, height, height, NO_RESIZE, 0);
        return;
    }
    SetGroupKind(horizontal ? HORIZONTAL : VERTICAL);

    auto* entries = new UIPopUp();
    // useToken is still false here, so this adds just the "Custom:" item. The full list comes from
    // the builder that SetColorToken installs.
    BuildTokenMenu(entries);
    const auto chosen = [this](UIMenuField*, UIMenuItem* item) { TokenChosen(item); };
    if (label != nullptr && *label != 0)
        tokenMenu = new UIMenuField(label, "", labelWidth, entries, 3, chosen);
    else
    {
        tokenMenu = new UIMenuField(entries, 3);
        tokenMenu->SetChoiceCallback(chosen);
    }
    tokenMenu->SetUserData(this);
    tokenMenu->SetHelpText("Set color, or use another color with an optional transformation.\nPlease avoid "
                           "circular dependency.");

    auto* transforms = new UIPopUp();
    const PMessage none(TransformGroups()[0].what);
    transforms->AddItem(new UIMenuItem("No Change", &none, 0, 0));
    transforms->AddSeparator();
    modifierMenu = new UIMenuField("", "+", 0, transforms, 3,
                                   [this](UIMenuField*, UIMenuItem* item) { ModifierChosen(item); });
    modifierMenu->SetUserData(this);
    modifierMenu->SetHelpText("It is possible to apply one tranformation on the source color.");

    // An empty element of fixed size reserves room in the group for the swatch, which Draw paints
    // itself. It is added after the menus because SwatchRect places the swatch behind them.
    auto* place = new UIElement(PRect(0, 0, w, height), nullptr, 0, w, w, height, height, 0, 0);
    AddChild(tokenMenu);
    AddChild(modifierMenu);
    AddChild(place);
}

UIColorControl::~UIColorControl()
{
    // The sliders of an open layer hold callbacks with this control's pointer, so the layer has to
    // go before the control does.
    CloseOwnLayer();
}

void UIColorControl::CloseOwnLayer()
{
    // A click outside can close the layer without fLayer being reset, so the window is asked
    // first. fLayerWindow is a plain pointer: the window has to exist as long as fLayer is not 0.
    if (fLayer != 0 && fLayerWindow != nullptr && fLayerWindow->HasLayer(fLayer))
        fLayerWindow->CloseLayer(fLayer, true, false);
    fLayer = 0;
}

uint32_t UIColorControl::ShownColor() const
{
    if (useToken) return manager != nullptr ? manager->GetColor(color) : ResolveColorToken(color);
    return color;
}

// Changes the look of the menus and nothing else; callers write the entry's value themselves. The
// modifier menu is disabled because a transformation needs an entry to follow.
void UIColorControl::ShowCustom()
{
    if (tokenMenu != nullptr)
    {
        UIPopUp* popUp = tokenMenu->GetPopUp();
        popUp->UnmarkAll();
        if (popUp->CountItems() > 0) popUp->ItemAt(0)->SetMarked(true);
        tokenMenu->SetLabel("Custom");
    }
    if (modifierMenu != nullptr)
    {
        modifierMenu->SetLabel("+");
        modifierMenu->SetEnabled(false);
    }
}

void UIColorControl::SetColorToken(uint32_t token)
{
    color = token;
    useToken = true;
    // The menus are filled again before they open, because names and links in the manager may have
    // changed since.
    if (tokenMenu != nullptr) tokenMenu->SetBeforeOpen([this](UIPopUp* popUp) { BuildTokenMenu(popUp); });
    if (modifierMenu != nullptr)
        modifierMenu->SetBeforeOpen([this](UIPopUp* popUp) { BuildModifierMenu(popUp); });
    color_entry own;
    if (tokenMenu != nullptr && FindEntry(manager, token, &own))
        tokenMenu->SetSecondLabel(EntryName(own).String());
    if (tokenMenu != nullptr)
    {
        // A link of 0 means the entry has a colour of its own. Otherwise the parts are taken from
        // the number: 0x3B014E follows entry 0x3B0000 with code 1 and amount 0x4E = 78, shown as
        // "Lighten By 30%".
        const uint32_t reference = manager != nullptr ? manager->GetLink(token) : 0;
        if (reference != 0)
        {
            color_entry followed;
            tokenMenu->SetLabel(SameAs(FindEntry(manager, reference & 0xFFFF0000u, &followed)
                                           ? EntryName(followed)
                                           : PString("(Unnamed)"))
                                    .String());
            // The constructor makes both menus or neither, so the test of tokenMenu covers this
            // one.
            modifierMenu->SetEnabled(true);
            const uint32_t code = (reference >> 8) & 0xFF;
            const int32_t percent = ColorTransformPercent(reference & 0xFF);
            for (const transform_group& group : TransformGroups())
                if (group.code == code)
                {
                    modifierMenu->SetLabel(code == color_transform::kNone
                                               ? (percent == 0 ? "+" : modifierMenu->Label().String())
                                               : TransformText(group.itemFormat, percent).String());
                    break;
                }
        }
        else
            ShowCustom();
    }
    Invalidate();
}

void UIColorControl::SetColor(uint32_t colour, bool redraw)
{
    useToken = false;
    color = colour;
    // useHCL has to be set before this call, or hcl keeps its former value and MouseDown opens the
    // HCL sliders from there.
    if (useHCL)
    {
        float h = 0, c = 0, l = 0, a = 0;
        ColorToHCL(&colour, &h, &c, &l, &a);
        hcl = {h, c, l, 1};
    }
    if (redraw) Invalidate();
}

void UIColorControl::BuildTokenMenu(UIPopUp* popUp)
{
    popUp->RemoveAllItems();
    PMessage custom(kChooseEntry);
    custom.AddInt32("token", 0);
    custom.AddString("name", "Custom");
    popUp->AddItem(new UIMenuItem("Custom:", &custom, 0, 0));
    if (!useToken || manager == nullptr) return;
    color_entry entry;
    for (int i = 0; manager->EntryAt(i, &entry); ++i)
    {
        if (entry.id == color) continue;
        // An entry that already follows this one would make a circle.
        if (entry.value >= 1 && entry.value <= 0xFFFFFF && entry.value == color) continue;
        const PString name = EntryName(entry);
        PMessage message(kChooseEntry);
        message.AddInt32("token", int32_t(entry.id));
        message.AddString("name", name);
        popUp->AddItem(new UIMenuItem(SameAs(name).String(), &message, 0, 0));
    }
    popUp->UnmarkAll();
    const uint32_t reference = manager->GetLink(color);
    // "Custom:" stays marked when there is no link or the followed entry is not in the list. The
    // link's lower 16 bits are masked off for the comparison, because the items carry bare ids.
    UIMenuItem* marked = popUp->ItemAt(0);
    if (reference != 0)
        for (int i = 0; i < popUp->CountItems(); ++i)
        {
            int32_t token = 0;
            UIMenuItem* item = popUp->ItemAt(i);
            if (item->Message() != nullptr && item->Message()->FindInt32("token", &token) == 0 &&
                uint32_t(token) == (reference & 0xFFFF0000u))
            {
                marked = item;
                break;
            }
        }
    marked->SetMarked(true);
    if (tokenMenu != nullptr) tokenMenu->UpdateLabel();
}

void UIColorControl::TokenChosen(UIMenuItem* item)
{
    if (item == nullptr || item->Message() == nullptr || manager == nullptr) return;
    const char* name = nullptr;
    int32_t token = 0;
    item->Message()->FindString("name", &name);
    item->Message()->FindInt32("token", &token);
    if (name != nullptr && std::strcmp(name, "Custom") == 0)
    {
        // Storing the colour shown now replaces the link with a fixed value: the swatch keeps its
        // look but stops following the other entry.
        manager->SetValue(color, ShownColor());
        ShowCustom();
    }
    else
    {
        // The id is stored alone, so a transformation chosen earlier does not carry over to the
        // new entry. Neither menu handler calls onChange.
        manager->SetValue(color, uint32_t(token));
        if (modifierMenu != nullptr) modifierMenu->SetEnabled(true);
    }
    Invalidate();
}

void UIColorControl::BuildModifierMenu(UIPopUp* popUp)
{
    popUp->RemoveAllItems();
    const uint32_t reference = manager != nullptr && useToken ? manager->GetLink(color) : 0;
    const uint32_t code = (reference >> 8) & 0xFF;
    const int32_t percent = ColorTransformPercent(reference & 0xFF);
    bool first = true;
    for (const transform_group& group : TransformGroups())
    {
        if (!first) popUp->AddSeparator();
        first = false;
        for (int32_t p : group.percents)
        {
            PMessage message(group.what);
            message.AddInt32("value", p);
            const PString text =
                group.percents.size() == 1 ? PString(group.itemFormat) : TransformText(group.itemFormat, p);
            UIMenuItem* item = popUp->AddItem(new UIMenuItem(text.String(), &message, 0, 0));
            // The amount is ignored for black or white, which has a single item. The percentage
            // groups must match in code and percent: code 1 with amount 78 marks "Lighten By 30%".
            bool marked = false;
            if (group.code == color_transform::kNone)
                marked = reference == 0 || (code == 0 && percent == 0);
            else if (group.code == color_transform::kBlackOrWhite)
                marked = reference != 0 && code == group.code;
            else
                marked = reference != 0 && code == group.code && percent == p;
            if (marked) item->SetMarked(true);
        }
    }
}

void UIColorControl::ModifierChosen(UIMenuItem* item)
{
    if (item == nullptr || item->Message() == nullptr) return;
    const uint32_t what = item->Message()->what;
    uint32_t code = 0, amount = 0;
    int32_t percent = 0;
    item->Message()->FindInt32("value", &percent);
    for (const transform_group& group : TransformGroups())
        if (group.what == what)
        {
            // "No Change" leaves code and amount at 0, so the entry still follows the other one,
            // untransformed.
            code = group.code;
            if (code == color_transform::kBlackOrWhite)
                amount = 140;
            else if (code != color_transform::kNone)
                amount = ColorTransformAmount(percent);
        }
    if (code == color_transform::kNone && modifierMenu != nullptr) modifierMenu->SetLabel("+");
    if (manager == nullptr || manager->CountEntries() == 0)
    {
        Invalidate();
        return;
    }
    // The upper 16 bits are kept and the rest is replaced. Choosing "Darken By 20%" on the link
    // 0x3B014E gives code 2 and amount 4 * 13 = 0x34, so 0x3B0234 is stored.
    const uint32_t reference = manager->GetLink(color);
    manager->SetValue(color, code << 8 | amount | (reference & 0xFFFF0000u));
    Invalidate();
}

PRect UIColorControl::SwatchRect(bool forPress) const
{
    PRect swatch;
    if (horizontal)
    {
        swatch.left = fFrame.left;
        // Both menus and the gaps after them come first: widths of 100 and 30 with a spacing of 4
        // move the swatch 138 to the right.
        if (withMenus && tokenMenu != nullptr && modifierMenu != nullptr)
            swatch.left += tokenMenu->GetFrame().Width() + modifierMenu->GetFrame().Width() + 2 * fSpacing;
        swatch.top = fFrame.top;
        swatch.right = swatch.left + width;
        swatch.bottom = fFrame.bottom;
    }
    else
    {
        swatch.left = fFrame.left;
        swatch.top = fFrame.top;
        if (withMenus && tokenMenu != nullptr) swatch.top += tokenMenu->GetFrame().Height() + fSpacing;
        swatch.right = swatch.left + width;
        swatch.bottom = swatch.top + height;
    }
    // A circle's plain rectangle has no width, so no press could hit it. Presses get a square with
    // the height as its side.
    if (forPress && width == 0) swatch.right = swatch.left + height;
    return swatch;
}

void UIColorControl::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const PRect swatch = SwatchRect(false);
    // Alpha is forced to 255 for painting, so the swatch shows the colour without its
    // transparency.
    const uint32_t colour = Opaque(ShownColor());
    if (width == 0)
    {
        PRect circle{swatch.left, swatch.top, swatch.left + height, swatch.bottom};
        DrawStyledRect(renderer, &circle, 1, 0xFF000000, int(std::floor((height - 1) / 2)), colour, 0, false,
                       false, styled_corners::kAll);
        return;
    }
    renderer->FillRect(swatch, pixel_mode::Copy, colour);
    const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    // The weights add up to 256, which keeps luma between 0 and 255. The frame is the colour moved
    // a quarter of the way to black when light and to white when dark: white gives 255 * 192 / 256
    // = 191, black gives 16320 / 256 = 63. As 16320 is 64 * 255, the sum stops at 255 and no
    // channel spills into the next.
    const uint32_t luma = (76 * r + 152 * g + 28 * b) / 256;
    const auto shade = [luma](uint32_t channel)
    { return luma > 140 ? channel * 192 / 256 : (channel * 192 + 16320) / 256; };
    const uint32_t frame = 0xFF000000u | shade(r) << 16 | shade(g) << 8 | shade(b);
    renderer->FillRect({swatch.left, swatch.top, swatch.right, swatch.top + 1}, pixel_mode::Copy, frame);
    renderer->FillRect({swatch.left, swatch.bottom - 1, swatch.right, swatch.bottom}, pixel_mode::Copy,
                       frame);
    renderer->FillRect({swatch.left, swatch.top, swatch.left + 1, swatch.bottom}, pixel_mode::Copy, frame);
    renderer->FillRect({swatch.right - 1, swatch.top, swatch.right, swatch.bottom}, pixel_mode::Copy, frame);
}

void UIColorControl::MouseDown(PPoint point, int, int, int)
{
    const PRect swatch = SwatchRect(true);
    if (!(point.x >= swatch.left && point.x < swatch.right && point.y >= swatch.top &&
          point.y < swatch.bottom))
        return;
    const uint32_t colour = ShownColor();
    uint8_t h = 0, s = 0, v = 0;
    RGBToHSV(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), &h, &s, &v);
    uint32_t hsv = (colour & 0xFF000000u) | uint32_t(h) << 16 | uint32_t(s) << 8 | v;
    ui_hcl_color start = hcl;
    if (hueOnly)
    {
        start.chroma = fixedChroma;
        start.lightness = fixedLightness;
        // The masks keep a fixed value above 255 from spilling into the hue byte. The defaults of
        // 128 make the low 16 bits 0x8080, and the layer opens without sliders for them.
        hsv = (hsv & 0xFFFF0000u) | uint32_t(fixedSaturation & 0xFF) << 8 | uint32_t(fixedValue & 0xFF);
    }
    const PPoint at{swatch.right, swatch.top + std::floor(swatch.Height() / 2)};
    // The cast gives null for a control without a window as well as for a window of another type;
    // the press then opens nothing.
    auto* window = dynamic_cast<UIWindowBase*>(fWindow);
    if (window == nullptr) return;
    if (useHCL)
        OpenHCLColorSelectorLayer(start, window, at, !hueOnly, withAlpha,
                                  [](UIColorControl* control, ui_hcl_color c) { control->ApplyHCL(c); });
    else
        OpenHSVColorSelectorLayer(hsv, window, at, !hueOnly, withAlpha,
                                  [](UIColorControl* control, uint32_t c) { control->ApplyHSV(c); });
}

// The callback runs before the redraw, so what the owner changes in it shows at once. It must not
// delete this control, which is used right after. The whole window is redrawn because other
// elements may show colours that follow the edited entry.
void UIColorControl::Changed()
{
    if (onChange) onChange(this);
    Invalidate();
    if (fWindow != nullptr) fWindow->RedrawAll();
}

void UIColorControl::ApplyHSV(uint32_t packed)
{
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed), &r, &g, &b);
    // Without withAlpha the packed alpha is ignored and the colour becomes opaque. The 0xFF also
    // keeps the stored value above 0xFFFFFF, the upper end of what BuildTokenMenu treats as a
    // link.
    const uint32_t alpha = withAlpha ? packed >> 24 : 0xFF;
    const uint32_t rgb = alpha << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    if (useToken)
    {
        // A plain colour overwrites any link the entry had, so the menus have to switch to
        // "Custom".
        if (manager != nullptr) manager->SetValue(color, rgb);
        ShowCustom();
    }
    else
        color = rgb;
    Changed();
}

void UIColorControl::ApplyHCL(ui_hcl_color c)
{
    // Alpha is forced to 1 in token mode without withAlpha; colour mode keeps the alpha it is
    // given.
    LCHColor lch{c.hue, c.chroma, c.lightness, withAlpha || !useToken ? c.alpha : 1.0f};
    if (useToken)
    {
        if (manager != nullptr) manager->SetValue(color, lch.ToARGB());
        ShowCustom();
    }
    else
    {
        // The float parts are kept beside the 8-bit colour so that the next press starts the
        // sliders from them, without the rounding of a conversion back.
        hcl = c;
        color = LCHColor{c.hue, c.chroma, c.lightness, c.alpha}.ToARGB();
    }
    Changed();
}
