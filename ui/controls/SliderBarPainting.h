#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"

#include <cstdint>

class PDrawSurface;

// The pieces of a slider's bar that the slider controls paint alike: the rounded body and edge, the colour
// strips of the gradient styles, the bevelled parts and the knob marks, and the range formats of the texts.
namespace slider_token
{
constexpr uint32_t kFill = 0xE50000;     // "Slider selected range"
constexpr uint32_t kTrack = 0xE40000;    // "Slider background"
constexpr uint32_t kText = 0xE60000;     // "Slider text normal"
constexpr uint32_t kCaption = 0xE70000;  // "Slider min/max text"
constexpr uint32_t kEdge = 0x880000;     // "Slider edge color"
constexpr uint32_t kRounding = 0x870000; // "Slider corner rounding", a number
} // namespace slider_token

// The colour with its alpha byte halved (a disabled slider's bar).
uint32_t HalveSliderAlpha(uint32_t colour);
uint32_t WithSliderAlpha(uint32_t colour, uint32_t alpha);
// The corner radius of the bars in the current theme.
int SliderCornerRadius();

// The knob's offset from the bar's left end: floor(length x position + 0.4), with the position held to [0, 1]
// (a position that is not a number counts as 0), so that no value reaches past the bar.
int SliderKnobOffset(float length, float position);

// The bar's length in whole pixels for the strips painted along it: a frame of any size (a descriptor's, a
// layout's that ran away) gives 0 to 64000, as no surface is wider.
int SliderPaintLength(float length);

// A flat rounded body without border.
void FillSliderBody(PDrawSurface* surface, const PRect& rect, int radius, uint32_t colour);
// The 1-unit edge of radius radius, no fill.
void DrawSliderEdge(PDrawSurface* surface, const PRect& rect, int radius, uint32_t colour);
// A rounded fill over [from, to) of the bar whose ends at from (when it is not the bar's left) and at to are
// cut straight: the rounded rectangle reaches radius beyond each cut and is clipped there.
void FillSliderPart(PDrawSurface* surface, const PRect& bar, float from, float to, int radius,
                    uint32_t colour);

// One column per unit from x = left + 1 on, width columns over the rows top + 1 to bottom - 1: the hues 0 to
// 255 at a saturation and value.
void PaintSliderHueStrip(PDrawSurface* surface, float left, float top, float bottom, int width,
                         uint8_t saturation, uint8_t value);
// The same in OKLCh: the hue runs from hueStart over hueSpan degrees (modulo 360), at the chroma and
// lightness of the colour HSV (0, 80, 206).
void PaintSliderHueCircle(PDrawSurface* surface, float left, float top, float bottom, int width,
                          float hueStart, float hueSpan);
// Columns [x0, x1) over the inner rows in the colour, shaded: the two rows under the top darkened, the row
// above the bottom lightened.
void PaintSliderBevelPart(PDrawSurface* surface, float x0, float x1, float top, float bottom,
                          uint32_t colour);
// The red-yellow-green colour of style 5 for a knob position.
uint32_t SliderTrafficColor(float position);
// The black knob column at left + 1 + t with grey columns beside it; with two knobs a second black column at
// left + 1 + e and the grey ones outside both knobs.
void DrawSliderKnobMarks(PDrawSurface* surface, float left, float top, float bottom, int t, int e,
                         bool twoKnobs);

// A format with its first conversion doubled around a hyphen ("%.0f" -> "%.0f-%.0f"); the conversion is the
// "%" and the run of characters from conversionChars after it. A format without a conversion is returned
// unchanged.
PString MakeSliderRangeFormat(const PString& format, const char* conversionChars);
