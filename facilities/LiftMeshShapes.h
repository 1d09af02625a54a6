// The lift's attach points read from its meshes: cable strands, queue points, the maintenance point and a
// chair's hang point.
#pragma once

#include "facilities/Lift.h"

#include <string>

class CMesh;

TLiftPieceShape LiftShapeFromMesh(const CMesh& mesh);
// The shape source of the game: meshes from folder (data/scenery/lifts), read once each and kept.
TLiftShapeSource MakeMeshFileShapeSource(const std::string& folder);
