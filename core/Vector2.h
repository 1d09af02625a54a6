// Two floats: 2-D points and directions (terrain tools, path smoothing, contact effects).
#pragma once

// Adds, subtracts, scales and measures pairs of floats in two styles: named methods that fill a
// caller's out and return it, and operators that return new values. The results are computed
// before Set writes, so out may be this vector or other.
struct TVector2
{
    float x = 0.0f;
    float y = 0.0f;

    TVector2() = default;
    constexpr TVector2(float ax, float ay) : x(ax), y(ay) {}

    TVector2& Set(float ax, float ay)
    {
        x = ax;
        y = ay;
        return *this;
    }
    TVector2& Add(const TVector2& other, TVector2& out) const
    {
        out.Set(x + other.x, y + other.y);
        return out;
    }
    TVector2& Sub(const TVector2& other, TVector2& out) const
    {
        out.Set(x - other.x, y - other.y);
        return out;
    }
    TVector2& Scale(TVector2& out, float s) const
    {
        out.Set(x * s, y * s);
        return out;
    }
    float Dot(const TVector2& other) const { return x * other.x + y * other.y; }
    float LengthSquared() const { return x * x + y * y; }

    TVector2 operator+(const TVector2& o) const { return {x + o.x, y + o.y}; }
    TVector2 operator-(const TVector2& o) const { return {x - o.x, y - o.y}; }
    TVector2 operator*(float s) const { return {x * s, y * s}; }
    // Exact comparison without tolerance, so values that differ by rounding are unequal.
    bool operator==(const TVector2& o) const { return x == o.x && y == o.y; }
};
static_assert(sizeof(TVector2) == 8, "TVector2 is two packed floats");
