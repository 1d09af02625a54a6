// The triangles a software frame has queued, taken before the frame ends, and their comparison bit for bit: the
// mesh pipeline hands the software back end its triangles one at a time, and must queue exactly what whole
// batches through DrawTriangles would have queued.
#pragma once

#include "render/SoftwareRasterizer.h"
#include "scene/FogParams.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace scenetest {

// A software back end the mesh pipeline does not recognise as its own class, so it hands this one whole batches
// through DrawTriangles.
class CBatchedSoftwareRasterizer : public CSoftwareRasterizer
{};

// Fog by distance alone, and fog by distance that also thickens between two heights: the two ways the face loop
// works out a vertex's fog.
inline TFogSettings DistanceFog(float distance)
{
    TFogSettings fog;
    fog.m_Uniform = 1;
    fog.m_FogDistance = distance;
    return fog;
}

inline TFogSettings HeightFog(float low, float high, float distance)
{
    TFogSettings fog;
    fog.m_LowHeight = low;
    fog.m_HighHeight = high;
    fog.m_FogDistance = distance;
    return fog;
}

struct TQueuedFrame
{
    // The normal queue, then the large one.
    std::vector<TSoftTriangle> queued;
    int32_t large = 0;
    int32_t submitted = 0;
    int32_t culled = 0;
};

inline TQueuedFrame TakeQueued(const CSoftwareRasterizer& rasterizer)
{
    TQueuedFrame out;
    for (int32_t i = 0; i < rasterizer.GetNormalCount(); ++i)
        out.queued.push_back(rasterizer.GetNormal(i));
    for (int32_t i = 0; i < rasterizer.GetLargeCount(); ++i)
        out.queued.push_back(rasterizer.GetLarge(i));
    out.large = rasterizer.GetLargeCount();
    out.submitted = rasterizer.GetSubmittedCount();
    out.culled = rasterizer.GetCulledCount();
    return out;
}

inline void ExpectSameQueued(const TQueuedFrame& a, const TQueuedFrame& b)
{
    EXPECT_EQ(a.submitted, b.submitted);
    EXPECT_EQ(a.culled, b.culled);
    EXPECT_EQ(a.large, b.large);
    ASSERT_EQ(a.queued.size(), b.queued.size());
    for (size_t i = 0; i < a.queued.size(); ++i) {
        const TSoftTriangle &x = a.queued[i], &y = b.queued[i];
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(std::bit_cast<uint32_t>(x.v[c].x), std::bit_cast<uint32_t>(y.v[c].x));
            EXPECT_EQ(std::bit_cast<uint32_t>(x.v[c].y), std::bit_cast<uint32_t>(y.v[c].y));
            EXPECT_EQ(std::bit_cast<uint32_t>(x.v[c].rhw), std::bit_cast<uint32_t>(y.v[c].rhw));
            EXPECT_EQ(std::bit_cast<uint32_t>(x.v[c].u), std::bit_cast<uint32_t>(y.v[c].u));
            EXPECT_EQ(std::bit_cast<uint32_t>(x.v[c].v), std::bit_cast<uint32_t>(y.v[c].v));
            EXPECT_EQ(x.shade[c], y.shade[c]);
            EXPECT_EQ(x.fog[c], y.fog[c]);
        }
        EXPECT_EQ(x.cull, y.cull);
        EXPECT_EQ(x.depthWrite, y.depthWrite);
        EXPECT_EQ(x.depthTest, y.depthTest);
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.area, y.area);
        EXPECT_EQ(x.flatColor, y.flatColor);
        EXPECT_EQ(x.texture, y.texture);
    }
}

} // namespace scenetest
