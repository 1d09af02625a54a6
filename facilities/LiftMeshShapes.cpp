/*
 * Turns named nodes and light nodes of lift meshes into the points and lamps a lift uses.
 * LiftShapeFromMesh collects the points by name through Point, and MakeMeshFileShapeSource wraps
 * it in a callable that loads each file on first request. LiftLightMarkers works apart from that
 * cache, on a mesh its caller has loaded.
 */
#include "facilities/LiftMeshShapes.h"

#include "core/ByteReader.h"
#include "scene/Mesh.h"
#include "scene/MeshNode.h"

#include <cstdio>
#include <map>
#include <memory>

namespace {

// A mesh has at most this many points of one kind; the letters run out after Z anyway.
constexpr int32_t MAX_NUMBERED_POINTS = 64;

// Leaves out untouched when the node is missing.
bool Point(const CMesh& mesh, const std::string& name, TVector3& out)
{
    const CMeshNode* node = mesh.FindNamedNode(name);
    if (!node)
        return false;
    out = node->m_Transform.m_Position;
    return true;
}

} // namespace

TLiftPieceShape LiftShapeFromMesh(const CMesh& mesh)
{
    TLiftPieceShape shape;
    TVector3 p;
    // The run ends at the first missing letter: nodes A, B and D give two points. Queue points
    // likewise need an unbroken run from 0.
    for (char letter = 'A'; letter <= 'Z' && Point(mesh, std::string("string,cable") + letter, p); ++letter)
        shape.m_CablePoints.push_back(p);
    for (int32_t k = 0; k < MAX_NUMBERED_POINTS && Point(mesh, "string,pt" + std::to_string(k), p); ++k)
        shape.m_QueuePoints.push_back(p);
    // The numbered name wins when a mesh has both.
    shape.m_HasMaintenancePoint =
        Point(mesh, "string,maint0", shape.m_MaintenancePoint) || Point(mesh, "string,maint", shape.m_MaintenancePoint);
    shape.m_HasChairCablePoint = Point(mesh, "string,cable", shape.m_ChairCablePoint);
    return shape;
}

std::vector<TLiftLightMarker> LiftLightMarkers(const CMesh& mesh)
{
    std::vector<TLiftLightMarker> markers;
    for (const CMeshNode& node : mesh.m_Nodes) {
        if (node.m_Type != MESH_NODE_LIGHT || markers.size() >= MAX_PIECE_LIGHTS)
            continue;
        TLiftLightMarker marker;
        CByteReader reader(node.GetData(), node.GetDataLength());
        if (!marker.m_Light.Read(reader) || marker.m_Light.m_Kind < LIGHT_AMBIENT || marker.m_Light.m_Kind > LIGHT_SPOT)
            continue;
        marker.m_Frame = node.m_Transform;
        markers.push_back(marker);
    }
    return markers;
}

TLiftShapeSource MakeMeshFileShapeSource(const std::string& folder)
{
    // Shared, so copies of the returned callable use one cache.
    auto cache = std::make_shared<std::map<std::string, TLiftPieceShape>>();
    return [folder, cache](const std::string& name) {
        const auto found = cache->find(name);
        if (found != cache->end())
            return found->second;
        CMesh mesh;
        TLiftPieceShape shape;
        // A failed load keeps the empty shape, which is cached too, so the file is not tried
        // again.
        if (mesh.Load(folder + "/" + name, nullptr, 0, false, false))
            shape = LiftShapeFromMesh(mesh);
        (*cache)[name] = shape;
        return shape;
    };
}
