// The sprite-cached meshes of a level, in creation order: the definition loaders add them at level start, the level
// start loads all their sprite files at once, and the registry deletes them at level end.
#pragma once

#include "core/Vector3.h"

#include <cstdint>
#include <vector>

class CCamera;
class CMeshRenderer;
class CSpriteCachedMesh;

class CSpriteMeshRegistry
{
public:
    CSpriteMeshRegistry() = default;
    ~CSpriteMeshRegistry();
    CSpriteMeshRegistry(const CSpriteMeshRegistry&) = delete;
    CSpriteMeshRegistry& operator=(const CSpriteMeshRegistry&) = delete;

    // A new mesh of the resource at path, standing at the position (default (1000, 1000, 1000)) facing +x; null
    // (with "<path> Is a bogus name.") when the resource library does not know the path.
    CSpriteCachedMesh* AddMesh(const char* path, const TVector3* position, bool instanceOption, int32_t mode,
                               float floatParameter, bool lightMaps, bool animated, bool litAtNight,
                               int32_t intParameter);
    // Reads every mesh's sprite file head and index; a mesh whose file is missing leaves its marker.
    void LoadAllSprites(CMeshRenderer* context, CCamera* camera, int32_t unused1 = 0, int32_t unused2 = 0);
    void Clear();

    int32_t GetCount() const { return static_cast<int32_t>(m_Meshes.size()); }
    CSpriteCachedMesh* GetMesh(int32_t i) const { return m_Meshes[static_cast<size_t>(i)]; }
    // The first mesh registered from exactly this path (compared without case, either slash), or null.
    CSpriteCachedMesh* FindMesh(const char* path) const;

private:
    std::vector<CSpriteCachedMesh*> m_Meshes;
    bool m_LightMapsOff = false;
    // Sticky debug-key flags: the sprite generation message is off until X is held.
    bool m_GenerationMessageOff = true;
};
