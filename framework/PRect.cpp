#include "framework/PRect.h"

#include "framework/FloorToInt.h"

#include <algorithm>
#include <cmath>

PRect::PRect(const PPoint& a, const PPoint& b)
    : left(std::min(a.x, b.x)), top(std::min(a.y, b.y)), right(std::max(a.x, b.x)), bottom(std::max(a.y, b.y))
{
}

PPoint PRect::BottomCenter() const
{
    return {FloorToInt((left + right) * 0.5f), bottom};
}

PPoint PRect::RightCenter() const
{
    return {right, FloorToInt((top + bottom) * 0.5f)};
}

PRect PRect::InsetBy(const PPoint& d)
{
    left += d.x;
    top += d.y;
    right -= d.x;
    bottom -= d.y;
    return *this;
}

PRect PRect::CenterIn(const PRect& outer)
{
    const float w = Width();
    const float h = Height();
    left = outer.left + FloorToInt((outer.Width() - w) * 0.5f);
    top = outer.top + FloorToInt((outer.Height() - h) * 0.5f);
    right = left + w;
    bottom = top + h;
    return *this;
}

PRect PRect::RoundOut()
{
    if (IsValid())
    {
        left = FloorToInt(left);
        top = FloorToInt(top);
        right = std::ceil(right);
        bottom = std::ceil(bottom);
    }
    return *this;
}

PRect PRect::operator&(const PRect& other) const
{
    // Rectangles that only touch do not intersect.
    if (IsValid() && other.IsValid() && right > other.left && left < other.right && top < other.bottom &&
        bottom > other.top)
    {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
    return {0.0f, 0.0f, -1.0f, -1.0f};
}

bool PRect::operator!=(const PRect& other) const
{
    if (!IsValid()) return other.IsValid();
    if (!other.IsValid()) return true;
    return left != other.left || top != other.top || right != other.right || bottom != other.bottom;
}
