// The overhead camera of the resort: orthographic, scrolled from the window's edges or gliding to a followed
// element, kept in front of and over the terrain, snapped to whole pixels; it answers which ground point lies
// under a pixel.
#pragma once

#include "core/Matrix.h"
#include "core/Orientation.h"
#include "core/Vector3.h"
#include "core/WorldGrid.h"
#include "hub/ObserverCam.h"

class CSkiWorld;
class CResortModel;

constexpr float SKI_CAMERA_SPEED = 180.0f;         // units per second, edge scrolling and gliding
constexpr float SKI_CAMERA_ACCELERATION = 200.0f;  // units per second per second
constexpr float SKI_CAMERA_SLOW_DISTANCE = 40.0f;  // the glide slows inside this distance
constexpr float SKI_CAMERA_TERRAIN_AHEAD = 100.0f; // the nearest terrain corner lies this far in front
constexpr float SKI_CAMERA_SIDE_DEPTH = 10000.0f;  // the side faces tried below and above the terrain

class CSkiObserverCam : public CObserverCam
{
public:
    explicit CSkiObserverCam(CSkiWorld* world) : m_World(world) {}
    int32_t GetCameraKind() override { return SKI_OBSERVER_CAMERA_KIND; }

    void UpdateSkiCamera(COrientation& frame, float dt, int32_t mode, int32_t viewDirection);
    // The wanted ground point; with a terrain the view moves there and keeps the terrain ahead.
    void SetPosition(float x, float y, float z);
    TVector3 ScreenToGround(int32_t pixelX, int32_t pixelY);
    TVector3 ProjectToGround(const TVector3& point);
    void KeepTerrainAhead();
    void ClampToTerrain();

    CSkiWorld* m_World = nullptr;
    TVector3 m_GroundPoint{GRID_ORIGIN, GRID_ORIGIN, GRID_ORIGIN};
    COrientation m_Reference;

private:
    CResortModel* Layer() const;
    // The eight corners of the terrain box in view space; false without a terrain.
    bool TerrainCornersInView(TVector3 out[8]) const;
};
