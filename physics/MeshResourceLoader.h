// The resource library's loader of ".mesh" files: a mesh, or the body model a mesh with physical or vehicle
// parameters becomes.
#pragma once

#include "core/ResourceLibrary.h"

class CMeshResourceLoader : public IResourceLoader
{
public:
    // Type 1 gives a CMesh; a mesh with a type-50 node comes back as type 4 (CRigidBodyModel), one with a type-51
    // node as type 5 (CVehicleModel), each owning its mesh.
    void* Load(const char* path, int32_t& type, const TResourceLoadContext& context) override;
    void Unload(void* object, int32_t type) override;
};
