#pragma once
// Two-component float vectors, for layout values on a plane (user-interface rectangles,
// anchors, pivots). Every operation rounds each step to single precision in the written
// order, as the other vector types do.

struct Vector2f
{
    float x = 0.0f, y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }

    // Exact comparison; layout code that tolerates rounding uses CompareApproximatelyULP.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    static constexpr Vector2f zero() { return Vector2f(0.0f, 0.0f); }
    static constexpr Vector2f one() { return Vector2f(1.0f, 1.0f); }
};

// Stored and passed to scripts as two packed floats.
static_assert(sizeof(Vector2f) == 8, "Vector2f must be two packed floats");

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
// Component-wise product.
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }

// Two floats are equal when their signs differ and they compare equal (only +0 and -0), or
// when their signs agree and their magnitudes lie at most maxUlps representable floats
// apart (compared as bit patterns).
bool CompareApproximatelyULP(float a, float b, int maxUlps = 10);
// Both components by CompareApproximatelyULP.
bool CompareApproximatelyULP(const Vector2f& a, const Vector2f& b, int maxUlps = 10);
