#pragma once

// A position in float pixels.
struct PPoint
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr PPoint() = default;
    constexpr PPoint(float x_, float y_) : x(x_), y(y_) {}

    constexpr PPoint operator+(const PPoint& other) const { return {x + other.x, y + other.y}; }
    constexpr bool operator==(const PPoint&) const = default;
};

// 'BPNT' entries of a message hold exactly these bytes.
static_assert(sizeof(PPoint) == 8);
