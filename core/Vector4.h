// Four floats: a homogeneous point (w = 1 for points) or a plane {a, b, c, d}.
#pragma once

struct TVector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    TVector4() = default;
    constexpr TVector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    TVector4& Set(float ax, float ay, float az, float aw)
    {
        x = ax;
        y = ay;
        z = az;
        w = aw;
        return *this;
    }
    void Assign(float ax, float ay, float az, float aw) { Set(ax, ay, az, aw); }
    bool operator==(const TVector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
static_assert(sizeof(TVector4) == 16, "TVector4 is four packed floats");
