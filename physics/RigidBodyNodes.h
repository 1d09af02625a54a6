// The data blocks of the mesh nodes a rigid-body model reads (kinds 1, 2 and 80), one field list each for the
// mesh compiler that writes them and the model builder that reads them. Every reader checks the block's size,
// its counts and that its numbers are finite before anything is used.
#pragma once

#include "core/ByteArchive.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CMeshNode;

constexpr size_t POINT_MASS_NODE_BYTES = 8;
constexpr size_t SPHERE_NODE_BYTES = 4;
// int32 count, 12 bytes nobody reads, then the points.
constexpr size_t CONVEX_PIECE_HEAD_BYTES = 16;
constexpr int32_t CONVEX_PIECE_MIN_POINTS = 4;
// Hull indices are 16 bits wide.
constexpr int32_t CONVEX_PIECE_MAX_POINTS = 65535;

// Kind 1: a point mass at the node's position.
struct TPointMassNode
{
    float mass = 0.0f;
    float radius = 0.0f;
};

// Kind 2: a collision sphere at the node's position.
struct TSphereNode
{
    float radius = 0.0f;
};

// Kind 80: a convex piece, its points placed by the node's frame.
struct TConvexPieceNode
{
    std::vector<TVector3> points;
};

template <typename TArchive>
bool SerializePointMassNode(TArchive& ar, TArchived<TArchive, TPointMassNode>& node)
{
    ar.F32Unchecked(node.mass);
    ar.F32Unchecked(node.radius);
    return ar.Ok();
}

template <typename TArchive>
bool SerializeSphereNode(TArchive& ar, TArchived<TArchive, TSphereNode>& node)
{
    ar.F32Unchecked(node.radius);
    return ar.Ok();
}

template <typename TArchive>
bool SerializeConvexPieceNode(TArchive& ar, TArchived<TArchive, TConvexPieceNode>& node)
{
    int32_t count = static_cast<int32_t>(node.points.size());
    if (!ar.Count(count, CONVEX_PIECE_MAX_POINTS, 12))
        return false;
    ar.Pad(12);
    ar.Resize(node.points, size_t(count));
    for (auto& p : node.points)
        ar.Vec3Unchecked(p);
    return ar.Ok();
}

// The readers: false with a debug line naming the node (its index in the mesh) for a short block, a count out of
// range, a number that is not finite, a negative mass or radius.
bool ReadPointMassNode(const CMeshNode& node, int32_t index, TPointMassNode& out);
bool ReadSphereNode(const CMeshNode& node, int32_t index, TSphereNode& out);
bool ReadConvexPieceNode(const CMeshNode& node, int32_t index, TConvexPieceNode& out);

std::vector<uint8_t> WritePointMassNode(const TPointMassNode& node);
std::vector<uint8_t> WriteSphereNode(const TSphereNode& node);
std::vector<uint8_t> WriteConvexPieceNode(const TConvexPieceNode& node);

bool IsFinite(const TVector3& v);
