#pragma once

#include <cstdint>

// Colour arithmetic on 0xAARRGGBB values for drawing code; tokens are resolved before they get here.

// The overlay over the base by the overlay's alpha: (base x (256 - a) + overlay x a) >> 8 per channel, so a
// fully opaque overlay gives overlay x 255 / 256. The base's alpha stays.
uint32_t BlendColors(uint32_t base, uint32_t overlay);
// The same blend; alpha -1 keeps the base's alpha, any other value sets it (its low 8 bits).
uint32_t BlendColorsSetAlpha(uint32_t base, uint32_t overlay, int alpha);
