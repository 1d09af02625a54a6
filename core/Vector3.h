// Three floats: a point or a direction in world units.
#pragma once

#include <cmath>

// Vertex layouts and file records embed this as three consecutive floats, so it stays a plain record.
struct TMatrix;

struct TVector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    TVector3() = default;
    constexpr TVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    TVector3& Set(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
        return *this;
    }
    void SetXYZ(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }

    TVector3& Add(const TVector3& other, TVector3& out) const
    {
        out.Set(x + other.x, y + other.y, z + other.z);
        return out;
    }
    TVector3& Sub(const TVector3& other, TVector3& out) const
    {
        out.Set(x - other.x, y - other.y, z - other.z);
        return out;
    }
    TVector3& Scale(TVector3& out, float s) const
    {
        out.Set(x * s, y * s, z * s);
        return out;
    }
    void ScaleInPlace(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }
    void AddInPlace(const TVector3& other)
    {
        x += other.x;
        y += other.y;
        z += other.z;
    }
    TVector3& Cross(const TVector3& other, TVector3& out) const
    {
        // Through temporaries so that out may be this vector or other.
        const float cx = y * other.z - z * other.y;
        const float cy = z * other.x - x * other.z;
        const float cz = x * other.y - y * other.x;
        out.Set(cx, cy, cz);
        return out;
    }
    float Dot(const TVector3& other) const { return x * other.x + y * other.y + z * other.z; }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }
    // Divides by the length; a vector of length exactly 0 is left as it is and false returned.
    bool Normalize();
    void DivideBy(float s)
    {
        x /= s;
        y /= s;
        z /= s;
    }
    // The matrix [0 -z y; z 0 -x; -y x 0]: times a column vector it gives this x that vector.
    TMatrix& CrossMatrix(TMatrix& out) const;
    // x, y or z for 0, 1, 2; 0 for any other index.
    float GetComponent(int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : 0.0f; }
    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    TVector3 operator+(const TVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    TVector3 operator-(const TVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    TVector3 operator-() const { return {-x, -y, -z}; }
    TVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    TVector3& operator+=(const TVector3& o)
    {
        AddInPlace(o);
        return *this;
    }
    TVector3& operator-=(const TVector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    TVector3& operator*=(float s)
    {
        ScaleInPlace(s);
        return *this;
    }
    bool operator==(const TVector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const TVector3& o) const { return !(*this == o); }
};
static_assert(sizeof(TVector3) == 12, "TVector3 is three packed floats in records and vertex layouts");

inline TVector3 operator*(float s, const TVector3& v) { return v * s; }
inline float Dot(const TVector3& a, const TVector3& b) { return a.Dot(b); }
inline TVector3 Cross(const TVector3& a, const TVector3& b)
{
    TVector3 out;
    return a.Cross(b, out);
}

// The largest absolute component plus a quarter of the other two: a cheap length for distance checks.
float ApproxLength(const TVector3& v);
