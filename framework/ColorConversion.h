#pragma once

#include <cstdint>

// Hue, saturation and value on 0-255 scales; the hue circle is six sectors of 42.5.
void RGBToHSV(uint8_t r, uint8_t g, uint8_t b, uint8_t* h, uint8_t* s, uint8_t* v);
void HSVToRGB(uint8_t h, uint8_t s, uint8_t v, uint8_t* r, uint8_t* g, uint8_t* b);
