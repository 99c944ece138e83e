#pragma once
// An axis-aligned rectangle given by its lower-left corner and its size. Width and height
// may be negative (a rectangle computed from crossed anchors); nothing clamps them.

#include <stdint.h>

#include "Runtime/Math/Vector2.h"

struct Rectf
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    Vector2f GetPosition() const { return Vector2f(x, y); }
    Vector2f GetSize() const { return Vector2f(width, height); }

    // Exact comparison of the four values.
    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }
};

static_assert(sizeof(Rectf) == 16, "Rectf must be four packed floats");

// Distances inward from the four edges of a rectangle (borders, margins and padding of GUI
// elements).
struct RectOffset
{
    int32_t left = 0, right = 0, top = 0, bottom = 0;

    bool operator==(const RectOffset& o) const { return left == o.left && right == o.right && top == o.top && bottom == o.bottom; }
    bool operator!=(const RectOffset& o) const { return !(*this == o); }
};

static_assert(sizeof(RectOffset) == 16, "RectOffset must be four packed ints");
