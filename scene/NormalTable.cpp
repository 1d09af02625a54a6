// The normal table: circumcentres of a 16-row geodesic subdivision of an icosahedron with its poles on the y axis,
// and a cube-map lookup that finds the nearest entry without scanning all of them.
#include "scene/NormalTable.h"

#include "core/Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int ICOSAHEDRON_FACES = 20;
constexpr int FACE_ROWS = 16;
constexpr int ENTRIES_PER_FACE = FACE_ROWS * FACE_ROWS;
static_assert(ICOSAHEDRON_FACES * ENTRIES_PER_FACE == NORMAL_TABLE_SIZE);

// Cube-map cells per face side of the fast lookup.
constexpr int LOOKUP_CELLS = 16;
// Vectors shorter than this go to the full scan: their nearest entry is decided by rounding, not by direction.
constexpr float LOOKUP_MIN_LENGTH = 0.05f;
// Extra angle (radians) in the candidate lists, so entries tied or nearly tied with the nearest are never missed.
constexpr double LOOKUP_MARGIN_RAD = 0.01;

struct TDir
{
    double x, y, z;
};

TDir Add(TDir a, TDir b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TDir Sub(TDir a, TDir b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TDir Mul(TDir a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double DotD(TDir a, TDir b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TDir CrossD(TDir a, TDir b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
TDir NormD(TDir a)
{
    const double l = std::sqrt(DotD(a, a));
    return l > 0.0 ? Mul(a, 1.0 / l) : a;
}
double AngleD(TDir a, TDir b) { return std::acos(std::clamp(DotD(NormD(a), NormD(b)), -1.0, 1.0)); }

TDir Slerp(TDir a, TDir b, double t)
{
    const double w = std::acos(std::clamp(DotD(a, b), -1.0, 1.0));
    if (w < 1e-12)
        return a;
    const double s = std::sin(w);
    return Add(Mul(a, std::sin((1.0 - t) * w) / s), Mul(b, std::sin(t * w) / s));
}

TDir RingVertex(double azimuthDeg, bool upper)
{
    const double y = (upper ? 1.0 : -1.0) / std::sqrt(5.0);
    const double r = 2.0 / std::sqrt(5.0);
    const double a = azimuthDeg * 3.14159265358979323846 / 180.0;
    return {r * std::cos(a), y, r * std::sin(a)};
}

struct TTable
{
    std::array<TVector3, NORMAL_TABLE_SIZE> entries;
    // Largest angle from a point of the sphere to the entry of the small triangle it lies in.
    double coverRad = 0.0;
    // Per cube-map cell: the candidates, in increasing index order.
    std::vector<std::vector<uint16_t>> cells;
};

// Faces: first corner A, then B and C so that (B - A) x (C - A) points outward; entries of a row run from the
// B side to the C side.
void BuildEntries(TTable& t)
{
    std::array<std::array<TDir, 3>, ICOSAHEDRON_FACES> faces;
    const TDir down{0.0, -1.0, 0.0};
    const TDir up{0.0, 1.0, 0.0};
    for (int k = 0; k < 5; ++k) {
        // Around -y: centres at 36 + 72k.
        faces[k] = {down, RingVertex(72.0 * k, false), RingVertex(72.0 * k + 72.0, false)};
        // Band above the equator: centres at 72k.
        faces[5 + k] = {RingVertex(72.0 * k, false), RingVertex(72.0 * k - 36.0, true),
                        RingVertex(72.0 * k + 36.0, true)};
        // Band below: centres at 36 + 72k.
        faces[10 + k] = {RingVertex(72.0 * k + 36.0, true), RingVertex(72.0 * k + 72.0, false),
                         RingVertex(72.0 * k, false)};
        // Around +y: centres at 72 + 72k (the last face at 0).
        faces[15 + k] = {up, RingVertex(72.0 * k + 108.0, true), RingVertex(72.0 * k + 36.0, true)};
    }
    int index = 0;
    for (auto& f : faces) {
        const TDir centre = Add(Add(f[0], f[1]), f[2]);
        if (DotD(CrossD(Sub(f[1], f[0]), Sub(f[2], f[0])), centre) < 0.0)
            std::swap(f[1], f[2]);
        const TDir a = f[0], b = f[1], c = f[2];
        auto grid = [&](int i, int j) {
            if (i == 0)
                return a;
            return Slerp(Slerp(a, b, i / double(FACE_ROWS)), Slerp(a, c, i / double(FACE_ROWS)), j / double(i));
        };
        for (int r = 0; r < FACE_ROWS; ++r) {
            for (int k = 0; k < 2 * r + 1; ++k) {
                const int m = k / 2;
                TDir p0, p1, p2;
                if (k % 2 == 0) {
                    p0 = grid(r, m), p1 = grid(r + 1, m), p2 = grid(r + 1, m + 1);
                } else {
                    p0 = grid(r, m), p1 = grid(r, m + 1), p2 = grid(r + 1, m + 1);
                }
                TDir n = NormD(CrossD(Sub(p1, p0), Sub(p2, p0)));
                if (DotD(n, p0) < 0.0)
                    n = Mul(n, -1.0);
                t.coverRad = std::max({t.coverRad, AngleD(n, p0), AngleD(n, p1), AngleD(n, p2)});
                t.entries[index++] = TVector3(float(n.x), float(n.y), float(n.z));
            }
        }
    }
}

// Cube-map cell of a direction: face 0..5 by the major axis and sign, then the two minor coordinates.
int CellOf(float x, float y, float z)
{
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int face;
    float u, v, m;
    if (ax >= ay && ax >= az) {
        face = x >= 0.0f ? 0 : 1, m = ax, u = y, v = z;
    } else if (ay >= az) {
        face = y >= 0.0f ? 2 : 3, m = ay, u = x, v = z;
    } else {
        face = z >= 0.0f ? 4 : 5, m = az, u = x, v = y;
    }
    auto bin = [m](float c) {
        const int b = int((c / m + 1.0f) * 0.5f * LOOKUP_CELLS);
        return std::clamp(b, 0, LOOKUP_CELLS - 1);
    };
    return (face * LOOKUP_CELLS + bin(u)) * LOOKUP_CELLS + bin(v);
}

TDir CellPoint(int face, double u, double v)
{
    switch (face) {
    case 0: return {1.0, u, v};
    case 1: return {-1.0, u, v};
    case 2: return {u, 1.0, v};
    case 3: return {u, -1.0, v};
    case 4: return {u, v, 1.0};
    default: return {u, v, -1.0};
    }
}

void BuildCells(TTable& t)
{
    t.cells.resize(6 * LOOKUP_CELLS * LOOKUP_CELLS);
    std::array<TDir, NORMAL_TABLE_SIZE> dirs;
    for (int i = 0; i < NORMAL_TABLE_SIZE; ++i)
        dirs[i] = {t.entries[i].x, t.entries[i].y, t.entries[i].z};
    for (int face = 0; face < 6; ++face) {
        for (int iu = 0; iu < LOOKUP_CELLS; ++iu) {
            for (int iv = 0; iv < LOOKUP_CELLS; ++iv) {
                const double u0 = -1.0 + 2.0 * iu / LOOKUP_CELLS, u1 = -1.0 + 2.0 * (iu + 1) / LOOKUP_CELLS;
                const double v0 = -1.0 + 2.0 * iv / LOOKUP_CELLS, v1 = -1.0 + 2.0 * (iv + 1) / LOOKUP_CELLS;
                const TDir centre = NormD(CellPoint(face, 0.5 * (u0 + u1), 0.5 * (v0 + v1)));
                // Cell sides are great-circle arcs, so the corners are the farthest points from the centre.
                double radius = 0.0;
                for (const TDir corner : {CellPoint(face, u0, v0), CellPoint(face, u0, v1), CellPoint(face, u1, v0),
                                          CellPoint(face, u1, v1)})
                    radius = std::max(radius, AngleD(centre, corner));
                const double limit = std::cos(std::min(radius + t.coverRad * 2.0 + LOOKUP_MARGIN_RAD, 3.14159));
                auto& list = t.cells[(face * LOOKUP_CELLS + iu) * LOOKUP_CELLS + iv];
                for (int i = 0; i < NORMAL_TABLE_SIZE; ++i)
                    if (DotD(centre, dirs[i]) >= limit)
                        list.push_back(uint16_t(i));
            }
        }
    }
}

const TTable& Table()
{
    static const TTable table = [] {
        TTable t;
        BuildEntries(t);
        BuildCells(t);
        return t;
    }();
    return table;
}

float DistanceSquared(const TVector3& v, const TVector3& e)
{
    const float dx = v.x - e.x, dy = v.y - e.y, dz = v.z - e.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

const TVector3& NormalTableEntry(uint32_t index)
{
    const auto& t = Table();
    return t.entries[index < uint32_t(NORMAL_TABLE_SIZE) ? index : 0];
}

uint16_t NearestNormalIndexBruteForce(const TVector3& v)
{
    const auto& t = Table();
    uint16_t best = 0;
    float bestDistance = DistanceSquared(v, t.entries[0]);
    for (int i = 1; i < NORMAL_TABLE_SIZE; ++i) {
        const float d = DistanceSquared(v, t.entries[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = uint16_t(i);
        }
    }
    return best;
}

uint16_t NearestNormalIndex(const TVector3& v)
{
    // The candidates of a cell hold every entry within the cover angle (twice, for safety) of any direction in it,
    // so the nearest entry and anything tied with it are among them; scanning them in index order with the same
    // distance expression gives the full scan's answer.
    const float length = v.Length();
    if (!(length >= LOOKUP_MIN_LENGTH) || !std::isfinite(length))
        return NearestNormalIndexBruteForce(v);
    const auto& t = Table();
    const auto& list = t.cells[CellOf(v.x, v.y, v.z)];
    uint16_t best = list.front();
    float bestDistance = DistanceSquared(v, t.entries[best]);
    for (size_t k = 1; k < list.size(); ++k) {
        const float d = DistanceSquared(v, t.entries[list[k]]);
        if (d < bestDistance) {
            bestDistance = d;
            best = list[k];
        }
    }
    return best;
}

const TVector3& RandomUnitVector() { return NormalTableEntry(uint32_t(GameRand()) % NORMAL_TABLE_SIZE); }
