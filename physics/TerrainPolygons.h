// Turning a mesh instance into static collision surfaces: one polygon per face and one patch surface per Bezier
// patch, kept by the instance and filed in an octree.
#pragma once

#include <vector>

class CCollisionObject;
class CMeshInstance;
class COctree;

// octree and list may be null. With growOctree the octree's root is made (or rebuilt) to contain the instance
// first. Faces whose normal has no length get no surface and a debug line each.
void BuildTerrainPolygons(COctree* octree, CMeshInstance* instance, std::vector<CCollisionObject*>* list,
                          unsigned depth, CCollisionObject* notify, bool growOctree, bool occluderBit);
