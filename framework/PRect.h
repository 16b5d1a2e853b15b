#pragma once

#include "framework/PPoint.h"

// A rectangle in float pixels. A pixel (x, y) covers [x, x + 1) x [y, y + 1), so a rectangle holds its
// left and top edges and not its right and bottom ones. Not normalised: right < left or bottom < top
// makes it invalid, and all invalid rectangles compare equal.
struct PRect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = -1.0f;
    float bottom = -1.0f;

    // The default is the empty result of an intersection, (0, 0, -1, -1).
    constexpr PRect() = default;
    constexpr PRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr explicit PRect(const PPoint& p) : left(p.x), top(p.y), right(p.x), bottom(p.y) {}
    PRect(const PPoint& a, const PPoint& b);

    PPoint LeftTop() const { return {left, top}; }
    PPoint BottomCenter() const;
    PPoint RightCenter() const;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool IsValid() const { return right >= left && bottom >= top; }
    bool Contains(const PPoint& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }

    // These change the rectangle in place and return a copy of the result.
    PRect InsetBy(const PPoint& d);
    PRect CenterIn(const PRect& outer);
    PRect RoundOut();

    PRect operator&(const PRect& other) const;
    bool operator!=(const PRect& other) const;
    bool operator==(const PRect& other) const { return !(*this != other); }
};

// 'RECT' entries of a message hold exactly these bytes.
static_assert(sizeof(PRect) == 16);
