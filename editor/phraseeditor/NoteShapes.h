#pragma once

#include <cstdint>

class PDrawSurface;

// The note bodies of the piano roll ("noteshp" 0 to 3) and the diamond of a drum hit. An outline of 0 draws
// the outline in the fill colour; the shadow edges (bottom and left) are the outline darkened when it equals
// the fill, so that a note still reads as raised.
namespace note_shape
{
constexpr int32_t kRectangle = 0;
constexpr int32_t kNarrowingEnd = 1;
constexpr int32_t kNotchedEnd = 2;
constexpr int32_t kNotchedTop = 3;
} // namespace note_shape

void DrawNoteRectangle(PDrawSurface* surface, float left, float top, float right, float bottom, uint32_t fill,
                       uint32_t outline);
void DrawNoteNarrowingEnd(PDrawSurface* surface, float left, float top, float right, float bottom,
                          uint32_t fill, uint32_t outline);
void DrawNoteNotchedEnd(PDrawSurface* surface, float left, float top, float right, float bottom,
                        uint32_t fill, uint32_t outline);
void DrawNoteNotchedTop(PDrawSurface* surface, float left, float top, float right, float bottom,
                        uint32_t fill, uint32_t outline);
void DrawNoteMark(PDrawSurface* surface, float left, float top, float right, float bottom, uint32_t fill,
                  uint32_t outline);
// The shape chosen by a "noteshp" value; any other value draws the rectangle.
void DrawNoteShape(int32_t shape, PDrawSurface* surface, float left, float top, float right, float bottom,
                   uint32_t fill, uint32_t outline);

// Velocity shading: the colour's saturation and brightness moved to the anchors of x (0 to 1, 0.5 being
// velocity 64) of the velocity preferences; the hue stays and the result is opaque.
uint32_t ShadeColorByVelocity(uint32_t colour, float x);
// The colour of a chord tone by its degree (2 to 13, anything else the root) and alteration.
uint32_t GetChordToneColor(int degree, int alteration);
