#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

// The font files built into the program (cmake/EmbeddedFonts.cmake assembles them in, in this order).
enum class EmbeddedFontId : int
{
    RobotoRegular,
    RobotoItalic,
    RobotoBold,
    RobotoBoldItalic,
    RobotoMedium,
    RobotoMediumItalic,
    RobotoLight,
    RobotoLightItalic,
    TitleBold, // bold condensed face behind the family name "Oswald"
    Symbol,    // the symbol face "VQ Symbol"
    Count
};

// The bytes of one embedded font file; empty for an id out of range. They live as long as the program.
std::span<const uint8_t> GetEmbeddedFont(EmbeddedFontId id);
