#pragma once

#include "framework/PString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class PDrawSurface;
class UIElement;

// The UI text markup: bracket tags inside display strings. This reads one tag; PFormattedText applies them.

// Run styles (the bits of a text run's style).
namespace text_style
{
constexpr uint8_t Bold = 1;
constexpr uint8_t Italic = 2;
constexpr uint8_t Underline = 4;
constexpr uint8_t Medium = 8;
constexpr uint8_t Light = 16;
constexpr uint8_t Condensed = 32;
constexpr uint8_t Black = 64;
constexpr uint8_t Thin = 128;
} // namespace text_style

// The font request flags (font_flags) of a run style.
int32_t TextStyleToFontFlags(uint8_t style);

enum class MarkupTagKind : uint8_t
{
    None, // not a tag: the '[' is ordinary text
    StyleOpen,
    StyleClose,
    ColourOpen,
    ColourClose,
    SizeOpen,
    SizeClose,
    FontOpen,
    FontClose,
    Icon,
    Bitmap,
    Element,
    TabStop,
    Tab,
};

struct MarkupTag
{
    MarkupTagKind kind = MarkupTagKind::None;
    int32_t length = 0; // bytes of the whole tag
    uint8_t style = 0;  // StyleOpen, StyleClose: one text_style bit
    uint32_t colour = 0;
    bool themeToken = false;   // ColourOpen: eight digits with alpha 0, a token for the colour manager
    float sizeFactor = 1;      // SizeOpen: positive = times the block's size, negative = -pixels
    std::string_view fontName; // FontOpen, at most kMaxMarkupFontName bytes
    uint32_t iconCode = 0;     // Icon: first character in the highest byte
    float iconScale = 1;       // Icon: width = height x scale
    uintptr_t address = 0;     // Bitmap, Element: still to be checked against the live objects
    bool centred = false;      // Element: "[uc" rather than "[ui"
    int32_t tabStop = 0;       // TabStop, Tab: 0-9
};

inline constexpr int32_t kMaxMarkupFontName = 35;

// Reads the tag that text[pos] ('[') begins. A tag counts only when all of its characters lie within the
// text; anything else gives kind None.
MarkupTag ParseMarkupTag(std::string_view text, size_t pos);

// Tags that name a live object by its address, in the form the reader takes. The object must be
// registered with LiveObjectRegistry for the tag to show it.
PString MarkupBitmapTag(const PDrawSurface* bitmap);
PString MarkupElementTag(const UIElement* element, bool centred);

// Whether the text can lay out taller than one line of its font: it holds a line break, or a tag that brings
// in another size, font or style, an icon, a picture or an element. Colours and tabs keep the line's height.
bool MayTakeMoreThanOneLine(std::string_view text);
