// The check that a level's first view (after a start or a load) looks at the middle of its map.
#pragma once

#include "world/ResortModel.h"
#include "world/SkiObserverCam.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

namespace e2e {

inline void ExpectViewOnTheMapsMiddle(const CSkiWorld& world, const CResortModel& layer)
{
    const CSkiObserverCam* camera = world.GetObserverCam();
    ASSERT_NE(camera, nullptr);
    const float cell = layer.GetCellSize();
    const float x = GRID_ORIGIN + 0.5f * static_cast<float>(layer.GetColumns()) * cell;
    const float y = GRID_ORIGIN + 0.5f * static_cast<float>(layer.GetRows()) * cell;
    // The camera snaps to whole pixels and finds its ground point again under the view's centre: within a cell.
    EXPECT_NEAR(camera->m_GroundPoint.x, x, cell);
    EXPECT_NEAR(camera->m_GroundPoint.y, y, cell);
}

} // namespace e2e
