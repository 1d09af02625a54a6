// Reading and writing the rigid-body node blocks.
#include "physics/RigidBodyNodes.h"

#include "core/DebugPrintf.h"
#include "scene/MeshNode.h"

#include <cmath>

namespace {

// Converts rigid-body node blocks between bytes and records, using for both directions the field
// lists in the header. A reader first decodes the block, then tests the numbers, and returns true
// only when both succeed; on false the caller must not use the record. The writers share one
// helper that runs a field list over a saving archive and returns the bytes.
template <typename T, typename TSerialize>
std::vector<uint8_t> Write(const T& node, TSerialize serialize)
{
    CByteWriter writer;
    CSaveArchive ar(writer);
    serialize(ar, node);
    return writer.Bytes();
}

} // namespace

bool IsFinite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool ReadPointMassNode(const CMeshNode& node, int32_t index, TPointMassNode& out)
{
    CByteReader reader(node.m_Data);
    CLoadArchive ar(reader);
    if (!SerializePointMassNode(ar, out)) {
        DebugPrintf("RigidConst: point mass node %d holds %u bytes, not %zu\n", index, node.GetDataLength(),
                    POINT_MASS_NODE_BYTES);
        return false;
    }
    // The finiteness tests are needed beside the sign tests, because NaN < 0 is false and would
    // pass. Zero mass and zero radius are accepted. Of the transform only the position is tested,
    // as the model builder uses nothing else of it for a mass.
    if (!std::isfinite(out.mass) || !std::isfinite(out.radius) || out.mass < 0.0f || out.radius < 0.0f ||
        !IsFinite(node.m_Transform.m_Position)) {
        DebugPrintf("RigidConst: point mass node %d has mass %g, radius %g; skipped\n", index, double(out.mass),
                    double(out.radius));
        return false;
    }
    return true;
}

bool ReadSphereNode(const CMeshNode& node, int32_t index, TSphereNode& out)
{
    CByteReader reader(node.m_Data);
    CLoadArchive ar(reader);
    if (!SerializeSphereNode(ar, out)) {
        DebugPrintf("RigidConst: sphere node %d holds %u bytes, not %zu\n", index, node.GetDataLength(),
                    SPHERE_NODE_BYTES);
        return false;
    }
    if (!std::isfinite(out.radius) || out.radius < 0.0f || !IsFinite(node.m_Transform.m_Position)) {
        DebugPrintf("RigidConst: sphere node %d has radius %g; skipped\n", index, double(out.radius));
        return false;
    }
    return true;
}

// Both failure paths empty the points, so a caller never sees a partly read piece. Whether the
// points enclose a volume is not judged here; BuildPiece does that.
bool ReadConvexPieceNode(const CMeshNode& node, int32_t index, TConvexPieceNode& out)
{
    CByteReader reader(node.m_Data);
    CLoadArchive ar(reader);
    if (!SerializeConvexPieceNode(ar, out)) {
        DebugPrintf("RigidConst: convex piece node %d: bad point count for %u bytes; skipped\n", index,
                    node.GetDataLength());
        out.points.clear();
        return false;
    }
    // The points are later placed through the whole frame, so a bad axis would spoil them as
    // surely as a bad position; hence all four vectors are tested.
    bool finite = IsFinite(node.m_Transform.m_Position) && IsFinite(node.m_Transform.m_XAxis) &&
                  IsFinite(node.m_Transform.m_YAxis) && IsFinite(node.m_Transform.m_ZAxis);
    for (const TVector3& p : out.points)
        finite = finite && IsFinite(p);
    if (!finite) {
        DebugPrintf("RigidConst: convex piece node %d has a number that is not finite; skipped\n", index);
        out.points.clear();
        return false;
    }
    return true;
}

std::vector<uint8_t> WritePointMassNode(const TPointMassNode& node)
{
    // The field list is a template and cannot be passed as an argument by itself; the lambda fixes
    // the archive type.
    return Write(node, [](CSaveArchive& ar, const TPointMassNode& n) { return SerializePointMassNode(ar, n); });
}

std::vector<uint8_t> WriteSphereNode(const TSphereNode& node)
{
    return Write(node, [](CSaveArchive& ar, const TSphereNode& n) { return SerializeSphereNode(ar, n); });
}

std::vector<uint8_t> WriteConvexPieceNode(const TConvexPieceNode& node)
{
    return Write(node, [](CSaveArchive& ar, const TConvexPieceNode& n) { return SerializeConvexPieceNode(ar, n); });
}
