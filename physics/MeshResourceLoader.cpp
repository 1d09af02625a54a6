// Mesh loading for the resource library, with the library's flag bits: 1 serve from the mapped file, 2 leave the
// textures unloaded, 4 keep the top mip level.
#include "physics/MeshResourceLoader.h"

#include "physics/RigidBodyModel.h"
#include "physics/VehicleModel.h"
#include "scene/Mesh.h"

#include <memory>

void* CMeshResourceLoader::Load(const char* path, int32_t& type, const TResourceLoadContext& context)
{
    auto mesh = std::make_unique<CMesh>();
    const int32_t flags = context.meshLoadFlags;
    // A negative skip counts as zero; cast straight to unsigned, -1 would ask for 4294967295
    // dropped levels.
    const uint32_t drop = context.mipSkip > 0 ? uint32_t(context.mipSkip) : 0;
    if (!mesh->Load(path, nullptr, drop, (flags & 1) != 0, (flags & 2) == 0, (flags & 4) != 0))
        return nullptr;
    // This test comes before the physical-parameters one, so a mesh holding both nodes becomes a
    // vehicle.
    if (mesh->FindNodeIndex(MESH_NODE_VEHICLE_PARAMETERS) >= 0) {
        auto* vehicle = new CVehicleModel();
        vehicle->Init(std::move(mesh));
        type = RESOURCE_VEHICLE;
        return vehicle;
    }
    if (mesh->FindNodeIndex(MESH_NODE_PHYSICAL_PARAMETERS) >= 0) {
        auto* model = new CRigidBodyModel();
        model->BuildFromMesh(std::move(mesh));
        type = RESOURCE_RIGID_BODY;
        return model;
    }
    type = RESOURCE_MESH;
    // The caller now owns the object, and type is its only record of the class. A failed load
    // leaves type untouched.
    return mesh.release();
}

// A void pointer carries no class, so type must be the value Load wrote; any unlisted value is
// deleted as a CMesh.
void CMeshResourceLoader::Unload(void* object, int32_t type)
{
    if (type == RESOURCE_RIGID_BODY)
        delete static_cast<CRigidBodyModel*>(object);
    else if (type == RESOURCE_VEHICLE)
        delete static_cast<CVehicleModel*>(object);
    else
        delete static_cast<CMesh*>(object);
}
