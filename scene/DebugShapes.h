// Wireframe debug shapes drawn as coloured lines through the render context.
#pragma once

#include "core/Orientation.h"
#include "core/Vector3.h"

#include <cstdint>

class CMeshRenderer;
class CSphereTreeNode;

constexpr int DEBUG_SPHERE_GRID = 5;

// A 5 x 5 latitude-longitude grid around the frame's position; the frame's axes are not applied.
void DrawDebugSphere(CMeshRenderer* context, const COrientation& frame, float radius, uint32_t argb);
// Inner nodes in the inner colour (only at the top, when drawInner is set), leaves in the leaf colour.
void DrawDebugSphereTree(CMeshRenderer* context, const CSphereTreeNode* node, const COrientation& frame,
                         uint32_t innerArgb, uint32_t leafArgb, bool drawInner);
void DrawDebugVector(CMeshRenderer* context, const TVector3& start, const TVector3& direction, float length,
                     uint32_t argb);
