// The lift's attach points read from its meshes: cable strands, queue points, the maintenance point and a
// chair's hang point.
#pragma once

#include "core/Orientation.h"
#include "facilities/Lift.h"
#include "scene/Light.h"

#include <string>
#include <vector>

class CMesh;

TLiftPieceShape LiftShapeFromMesh(const CMesh& mesh);

// A light marker of a night mesh: the node's frame in the piece's frame and the light record it carries.
struct TLiftLightMarker
{
    COrientation m_Frame;
    CLightDef m_Light;
};
// A night mesh holds a few lamps; markers past this many are not a lift's and are left out.
constexpr size_t MAX_PIECE_LIGHTS = 16;
// The light markers of a mesh (nodes of type 10000 whose data reads as a light record of a known kind), in node
// order, at most MAX_PIECE_LIGHTS; a marker whose record is short or of another kind is skipped.
std::vector<TLiftLightMarker> LiftLightMarkers(const CMesh& mesh);
// The shape source of the game: meshes from folder (data/scenery/lifts), read once each and kept.
TLiftShapeSource MakeMeshFileShapeSource(const std::string& folder);
