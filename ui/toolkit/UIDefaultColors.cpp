/*
 * Registers the toolkit's built-in colours and sizes with the colour manager. Each table row gives
 * an id, a value and a name. The value is a literal ARGB colour, a link to another entry, a link
 * with a lighten or darken amount or, for ids that end in FFFF, a plain number such as a width or
 * a corner rounding. Links let one base entry, such as the window background, set the look of many
 * others.
 */
#include "ui/toolkit/UIColorManager.h"

#include <iterator>

namespace
{

// An entry is named by the top byte of its 24-bit id, so Link(0xF1) gives 0xF10000. The alpha byte
// of a link is 0, while the literal colours in the table have 0xFF or 0x20 there.
constexpr uint32_t Link(uint32_t entry)
{
    return entry << 16;
}
// The amount shares one word with the entry and the flag, so it must not reach their bits. The
// largest amount in the table is 130, which fits the lowest byte.
constexpr uint32_t Lightened(uint32_t entry, uint32_t amount)
{
    return entry << 16 | color_token::kLighten | amount;
}
constexpr uint32_t Darkened(uint32_t entry, uint32_t amount)
{
    return entry << 16 | color_token::kDarken | amount;
}

struct default_color
{
    // Other code uses these ids directly, such as UIDoubleStringItem with 0xF90000 and
    // UIDropTarget with 0xF10000, so an id can't be renumbered here alone.
    uint32_t id;
    uint32_t value;
    const char* name;
};

// The toolkit's entries in registration order; the names are what the colour settings show.
constexpr default_color kDefaultColors[] = {
    {0xF00000, 0xFF1F1F1F, "Window background"},
    {0xF10000, 0xFF089EFD, "Global selection active"},
    {0xF20000, 0xFF999999, "Global selection inactive"},
    {0xF30000, 0xFFFFFFFF, "Normal text"},
    {0xF40000, 0xFFFFFFFF, "Text on active selection"},
    {0xF50000, 0xFFAAAAAA, "Text on inactive selection"},
    {0xF60000, Link(0xF0), "List background"},
    {0xF70000, Link(0xF1), "List selection active"},
    {0xF80000, Link(0xF2), "List selection inactive"},
    {0xF90000, Link(0xF3), "List text normal"},
    {0xFA0000, Link(0xF4), "List text on active selection"},
    {0xFB0000, Link(0xF5), "List text on inactive selection"},
    {0xFC0000, Link(0xF1), "List collapse triangle"},
    {0xFD0000, 0xFF076AFF, "Pop-up help background "},
    {0xFE0000, 0xFFFFFFFF, "Pop-up help text"},
    {0xFF0000, 0xFFCCCCCC, "Label color"},
    {0xE40000, Link(0xF0), "Slider background"},
    {0xE50000, 0xFF0085E3, "Slider selected range"},
    {0xE60000, Link(0xF3), "Slider text normal"},
    {0xE70000, 0xFFA0A0A0, "Slider min/max text"},
    {0x87FFFF, 5, "Slider corner rounding"},
    {0x880000, 0x20FFFFFF, "Slider edge color"},
    {0xE00000, Darkened(0xF0, 78), "Tab unselected"},
    {0xE10000, 0xFF089EFD, "Tab selected"},
    {0xE20000, 0xFFE6E6E6, "Tab unselected text"},
    {0xE30000, 0xFF000000, "Tab selected text"},
    {0xEEFFFF, 1, "Tab unselected shading"},
    {0xEFFFFF, 2, "Tab selected shading"},
    {0xE80000, Link(0xF0), "Text field normal"},
    {0xE90000, 0xFFFFFFFF, "Text field selected"},
    {0xEA0000, Link(0xF3), "Text field text normal"},
    {0xEB0000, 0xFF000000, "Text field text selected"},
    {0xEC0000, Lightened(0xF0, 52), "Text field border normal"},
    {0xED0000, Link(0xF1), "Text field border selected"},
    {0xB00000, Link(0xF0), "Button background"},
    {0xB10000, 0x20FFFFFF, "Button hover"},
    {0xB20000, 0xFFECECEC, "Button text"},
    {0xB40000, 0xFF747474, "Button edge"},
    {0xB5FFFF, 1, "Button edge width"},
    {0xB3FFFF, 4, "Button corner rounding"},
    {0xB6FFFF, 1, "Button shading"},
    {0xA00000, 0xFFFFFFFF, "SVG button color (restart)"},
    {0xA10000, Link(0xF1), "SVG button selected color (restart)"},
    {0xA30000, Lightened(0xF0, 52), "SVG button hover color"},
    {0xAE0000, 0xFFED4B4B, "Error message background"},
    {0xAF0000, 0xFF0070D3, "Info message background"},
    {0xBB0000, Link(0xF0), "Menu item background"},
    {0xBC0000, Link(0xB2), "Menu item text"},
    {0xBD0000, Link(0xF1), "Menu item selected background"},
    {0xBE0000, Link(0xBC), "Menu item selected text"},
    {0xBF0000, Darkened(0xB2, 78), "Menu item disabled text"},
    {0xC00000, Link(0xF1), "Selected button background"},
    {0xC20000, Link(0xF4), "Selected button text"},
    {0xC40000, 0xFF808080, "Selected button edge"},
    {0xC5FFFF, 1, "Selected button edge width"},
    {0xC3FFFF, 4, "Selected button corner rounding"},
    {0xC6FFFF, 1, "Selected button shading"},
    {0x800000, Lightened(0xF0, 26), "Scrollbar background"},
    {0x810000, Lightened(0x80, 78), "Scrollbar knob color"},
    {0x820000, Link(0x81), "Scrollbar knob hover color"},
    {0x830000, Lightened(0x80, 130), "Scrollbar knob drag color"},
    {0x84FFFF, 0, "Scrollbar width"},
    {0x85FFFF, 2, "Scrollbar bevel strength"},
    {0x860000, Darkened(0x80, 104), "Scrollbar arrow color"},
    {0x3B0000, 0xFF089EFD, "Modal pop-up edge color"},
    {0x3CFFFF, 2, "Modal pop-up edge width"},
    {0x3DFFFF, 8, "Modal pop-up corner rounding"},
};
// Stops the build when a row is lost or added by accident; change the number together with the
// table.
static_assert(std::size(kDefaultColors) == 67);

} // namespace

void UIColorManager::RegisterDefaultColors()
{
    // The table keeps the target of each link ahead of the entry that uses it, such as 0xB2 before
    // 0xBC and 0xBC before 0xBE. Links therefore lead up the table, cannot form a loop and end at
    // a literal colour: 0x82 goes to 0x81, 0x80 and then 0xF0. Keep to this order when adding
    // entries.
    for (const default_color& colour : kDefaultColors)
        RegisterColor(colour.id, colour.value, colour.name);
}
