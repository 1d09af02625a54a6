// A typed node record of a mesh: a frame, a type and the bytes that follow its head in the file.
#pragma once

#include "core/Orientation.h"

#include <cstdint>
#include <string>
#include <vector>

// Node types the engine reads.
constexpr int32_t MESH_NODE_POINT_MASSES = 1;
constexpr int32_t MESH_NODE_BOUNDING_SPHERES = 2;
// An item mesh's muzzle point.
constexpr int32_t MESH_NODE_ITEM_MUZZLE = 4;
constexpr int32_t MESH_NODE_PHYSICAL_PARAMETERS = 50;
constexpr int32_t MESH_NODE_VEHICLE_PARAMETERS = 51;
constexpr int32_t MESH_NODE_VEHICLE_BODY = 52;
constexpr int32_t MESH_NODE_WHEEL = 53;
constexpr int32_t MESH_NODE_CENTRE_OF_MASS = 55;
constexpr int32_t MESH_NODE_SOUND_TABLE = 57;
constexpr int32_t MESH_NODE_VEHICLE_EXTRA = 59;
constexpr int32_t MESH_NODE_ATTACH_OBJECTS = 62;
constexpr int32_t MESH_NODE_SEQUENCES = 63;
constexpr int32_t MESH_NODE_PARTICLE_SYSTEM = 64;
constexpr int32_t MESH_NODE_CONVEX_PIECES = 80;
// A vehicle's force node (its 32-byte record in objects/ForceNode.h).
constexpr int32_t MESH_NODE_FORCE = 106;
// Item mounts, kinds named by letter: a mount for the item type its data's first byte names, and a general one.
constexpr int32_t MESH_NODE_GENERAL_MOUNT = 'e';
constexpr int32_t MESH_NODE_ITEM_MOUNT = 'i';
constexpr int32_t MESH_NODE_BOUNDS = 1019;
constexpr int32_t MESH_NODE_LIGHT = 10000;
constexpr int32_t MESH_NODE_ATTACH_POINT = 50000;
constexpr int32_t MESH_NODE_TEXTURE_ANIMATION = 50001;
// Where a towed vehicle is hitched to the one that tows it.
constexpr int32_t MESH_NODE_HITCH = 50002;

// The 56-byte head in the file: 12 floats of the frame, int32 type, uint32 data length.
constexpr size_t MESH_NODE_HEAD_BYTES = 56;

class CMeshNode
{
public:
    COrientation m_Transform;
    int32_t m_Type = 0;
    // The node owns its data; its length is the data's size.
    std::vector<uint8_t> m_Data;

    CMeshNode() = default;
    CMeshNode(const CMeshNode&) = default;
    CMeshNode& operator=(const CMeshNode&) = default;

    // A copy of (source, length); a null source or a zero length leaves no data.
    void SetData(const void* source, uint32_t length);
    uint32_t GetDataLength() const { return static_cast<uint32_t>(m_Data.size()); }
    const uint8_t* GetData() const { return m_Data.empty() ? nullptr : m_Data.data(); }
    // The zero-terminated text at the start of the data (an attach point's name), at most the data's length.
    std::string GetDataString() const;
};
