// The static lighting of mesh instances: corner colours lit once by the world's lights.
#include "scene/MeshInstance.h"

#include "scene/Light.h"
#include "scene/LightSet.h"
#include "scene/Mesh.h"
#include "scene/MeshRenderer.h"
#include "scene/VertexFetchInterface.h"

#include <algorithm>

namespace {

// Truncates instead of rounding, so 127.9 gives 127.
uint8_t ClampToByte(float v)
{
    // Written as a negated test so that NaN also gives 0; converting NaN to an integer is
    // undefined.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : uint8_t(int32_t(v));
}

} // namespace

// Light is summed once per normal group, at the group's vertex and normal, then multiplied into
// the base colour of each corner the group lists. Without lights or a mesh nothing changes, and
// the children are not visited either.
void CMeshInstance::ApplyStaticLights(CLightSet* lights, const CMeshRenderer* renderContext, int32_t interval)
{
    if (!lights || !m_Mesh)
        return;
    CMesh* mesh = m_Mesh;
    const COrientation& world = GetWorldTransform();
    // The lights that reach the instance at all; each is then prepared once at the instance's position.
    lights->CollectAt(GetWorldSphereBox(), LIGHT_FLAG_COLLECT);
    for (const TLightEntry* entry : lights->GetActive())
        entry->m_Light->ComputeIntensity(world.m_Position, nullptr, entry->m_Light->m_Frame, false, LIGHT_RAY_MASK);
    // The array only grows, and corners added here start as 0xFFFFFFFF, which they keep if no
    // group lists them.
    if (m_CornerColors.size() < size_t(mesh->m_FaceCount) * CORNER_COLOR_STRIDE)
        m_CornerColors.resize(size_t(mesh->m_FaceCount) * CORNER_COLOR_STRIDE, 0xFFFFFFFFu);
    if (m_GroupStamps.size() < mesh->m_NormalGroups.size())
        m_GroupStamps.resize(mesh->m_NormalGroups.size(), 0);
    InvalidateLighting();
    CRigidVertexFetchInterface rigid(this);
    const CVertexFetchInterface& fetch = m_VertexFetch ? *m_VertexFetch : rigid;
    // A negative interval counts as zero. With a frame counter of 100 and an interval of 30, each
    // group is stamped 130.
    const uint32_t stamp =
        (renderContext ? renderContext->m_FrameCounter : FIRST_FRAME_COUNTER) + uint32_t(std::max(interval, 0));
    const size_t cornerSlots = size_t(mesh->m_FaceCount) * 3;
    for (size_t group = 0; group < mesh->m_NormalGroups.size(); ++group) {
        const TNormalGroup& g = mesh->m_NormalGroups[group];
        TVector3 p, n;
        fetch.GetPosition(g.m_Vertex, p);
        fetch.GetGroupNormal(uint32_t(group), n);
        p = world.LocalToWorld(p);
        n = world.LocalToWorldDir(n);
        n.Normalize();
        TVector3 factors, c;
        for (const TLightEntry* entry : lights->GetActive())
            factors += entry->m_Light->GetContribution(c, n, p, entry->m_Light->m_Frame);
        for (uint32_t k = g.m_First; k < g.m_End && k < mesh->m_CornerList.size(); ++k) {
            const uint32_t slotIndex = mesh->m_CornerList[k];
            // A slot past the last face would index outside both the face records and the corner
            // colours.
            if (slotIndex >= cornerSlots)
                continue;
            // Slot 7 is corner 1 of face 2.
            const uint32_t face = slotIndex / 3;
            const uint32_t corner = slotIndex % 3;
            const size_t overrideIndex = size_t(face) * 3 + corner;
            const uint32_t base = overrideIndex < m_ColorOverride.size()
                                      ? m_ColorOverride[overrideIndex]
                                      : mesh->m_FaceRecords[face].m_Corners[corner].m_Color;
            uint32_t color = base;
            const int32_t slot = mesh->m_FaceRecords[face].m_Slot;
            CTexture* texture = slot >= 0 ? GetSlotTexture(uint32_t(slot)) : nullptr;
            // Full-bright corners keep their base colour whole, so m_Alpha does not touch them
            // either.
            if (!(CMesh::TextureFlags(texture) & MESH_TEXTURE_FULL_BRIGHT)) {
                // The top byte is scaled by m_Alpha, the lower three by the light sums. A sum of
                // 1.5 turns 100 into 150, while 200 would reach 300 and stops at 255.
                color = uint32_t(ClampToByte(float(base >> 24) * m_Alpha)) << 24 |
                        uint32_t(ClampToByte(float((base >> 16) & 0xFF) * factors.x)) << 16 |
                        uint32_t(ClampToByte(float((base >> 8) & 0xFF) * factors.y)) << 8 |
                        uint32_t(ClampToByte(float(base & 0xFF) * factors.z));
            }
            m_CornerColors[size_t(face) * CORNER_COLOR_STRIDE + corner] = color;
        }
        m_GroupStamps[group] = stamp;
    }
    // Children collect into the same light set, so they must wait until this instance has finished
    // reading its active lights.
    for (auto& [child, node] : m_SubInstances)
        if (child)
            child->ApplyStaticLights(lights, renderContext, interval);
}
