/*
 * Draws a lift's chairs on the moving cable and saves who sits in them. A chair holds no motion of
 * its own here: its owning lift supplies the running ticks, the capacity and the outline colour,
 * so without an owner nothing is drawn. The list of riders picks the mesh and decides the outline.
 * In a record the riders are element ids, turned back into guests through the layer on loading.
 */
#include "facilities/LiftChairInstance.h"

#include "core/Camera.h"
#include "facilities/FacilityHooks.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "scene/MeshRenderer.h"
#include "terrain/SpriteCachedMesh.h"
#include "world/ResortModel.h"

#include <algorithm>

CLiftChairInstance::CLiftChairInstance() : CSkiLiftElement(nullptr) { m_Direction = TVector3{1.0f, 0.0f, 0.0f}; }

// The owner and the meshes are kept as plain pointers, so both must outlive the chair. Riders,
// position and direction are left as they were.
void CLiftChairInstance::Init(CLift* owner, double loopOffset, const TVector3& cableAttachPoint,
                              const TLiftDefinition* meshes)
{
    m_Owner = owner;
    m_LoopOffset = loopOffset;
    m_CableAttachPoint = cableAttachPoint;
    m_ChairMeshes = meshes;
    m_SegmentIndex = 0;
    if (owner)
        SetName(owner->m_Name);
}

// Works in both directions: saving takes the count from ids, while loading starts from an empty
// list and takes the count from the file. The list is resized only after the count has passed its
// bound, so a damaged record fails here first.
template <typename TArchive>
bool CLiftChairInstance::SerializeRiders(TArchive& ar, std::vector<int32_t>& ids)
{
    int32_t version = 0;
    if (!ar.Version(version, LIFT_PART_RECORD_VERSION, LIFT_PART_RECORD_VERSION, "CLiftChairInstance::Read",
                    "chair record"))
        return false;
    int32_t riders = static_cast<int32_t>(ids.size());
    if (!ar.Count(riders, MAX_SAVED_CHAIR_RIDERS, 4))
        return false;
    ar.Resize(ids, static_cast<size_t>(riders));
    for (auto& id : ids)
        ar.I32(id);
    return ar.Ok();
}

// The template's body is in this file, so other files can link only against these two archive
// types.
template bool CLiftChairInstance::SerializeRiders(CLoadArchive&, std::vector<int32_t>&);
template bool CLiftChairInstance::SerializeRiders(CSaveArchive&, std::vector<int32_t>&);

std::vector<int32_t> CLiftChairInstance::RiderIds() const
{
    std::vector<int32_t> ids;
    ids.reserve(m_Riders.size());
    // An empty rider entry is written as 0, which keeps the ids in step with the riders.
    for (const CSkier* rider : m_Riders)
        ids.push_back(rider ? GuestElement(rider)->GetElementId() : 0);
    return ids;
}

bool CLiftChairInstance::Write(CByteWriter& file, CResortModel* layer)
{
    CSaveArchive ar(file);
    std::vector<int32_t> ids = RiderIds();
    return SerializeRiders(ar, ids);
}

bool CLiftChairInstance::Read(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    std::vector<int32_t> ids;
    if (!SerializeRiders(ar, ids))
        return false;
    // The chair changes only once the whole record has been read, so a failed read leaves its
    // riders alone. Ids 12, 40, 7 with no guest 40 give two riders in the same order; without a
    // layer the chair comes back empty.
    m_Removed = false;
    m_Riders.clear();
    for (int32_t id : ids)
        if (CSkier* skier = layer ? layer->FindAnySkier(id) : nullptr)
            m_Riders.push_back(skier);
    return true;
}

CSpriteCachedMesh* CLiftChairInstance::GetMesh() { return m_ChairMeshes ? m_ChairMeshes->ChairMeshObject(0) : nullptr; }

CSpriteCachedMesh* CLiftChairInstance::GetChairMesh() const
{
    if (!m_ChairMeshes)
        return nullptr;
    // Six riders on a lift of capacity 4 show mesh 4, and a chair without an owner shows mesh 0.
    const int32_t capacity = m_Owner ? std::max(m_Owner->m_Capacity, 0) : 0;
    return m_ChairMeshes->ChairMeshObject(std::min(static_cast<int32_t>(m_Riders.size()), capacity));
}

bool CLiftChairInstance::Outline(uint32_t& colour) const
{
    // The colour is set before the first return, so the caller gets the lift's colour even when
    // the answer is false.
    colour = m_Owner ? m_Owner->GetOutlineColour() : 0u;
    const CSkier* selected = SelectedGuest();
    if (!selected || !m_Owner)
        return m_Owner && m_Owner->IsOutlined();
    // This test comes before the route test, so the chair carrying the selected guest keeps the
    // lift's colour even when its lift is on the route.
    if (std::find(m_Riders.begin(), m_Riders.end(), selected) != m_Riders.end())
        return true;
    const bool targeted = m_Owner->m_Layer && GuestTarget(*selected, m_Owner->m_Layer) == m_Owner;
    const int32_t n = RouteOutlineIndex(RouteIndexOf(selected, m_Owner), targeted);
    if (n < 0)
        return m_Owner->IsOutlined();
    colour = ROUTE_OUTLINE_COLOURS[n];
    return true;
}

bool CLiftChairInstance::Draw(CMeshRenderer* renderContext)
{
    if (!renderContext || !m_Owner)
        return false;
    // The ticks pick the animation frame: tick 13 of an 8-frame mesh shows frame 5. Negative ticks
    // count as 0, and the frame count is at least 1, so the remainder is always defined.
    if (CSpriteCachedMesh* mesh = GetChairMesh())
        mesh->RenderMesh(renderContext, m_Position + m_CableAttachPoint,
                         static_cast<float>(std::max(m_Owner->m_RunningTicks, 0) % LiftMeshFrames(mesh)),
                         LiftHorizontal(m_Direction));
    // A stretch of cable between two poles off the screen is still seen with its chairs.
    m_Owner->DrawCable(renderContext);
    return true;
}

bool CLiftChairInstance::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    if (!renderContext || !target || !renderContext->m_Camera || !m_Owner)
        return false;
    // The cable first, as the sprites of the stations and chairs hang on it.
    m_Owner->DrawCableOverlay(renderContext, *target);
    if (CSpriteCachedMesh* mesh = GetChairMesh()) {
        uint32_t colour = 0;
        const bool outline = Outline(colour);
        mesh->RenderSprite(renderContext, renderContext->m_Camera->WorldToView(m_Position + m_CableAttachPoint),
                           *target, std::max(m_Owner->m_RunningTicks, 0) % LiftMeshFrames(mesh),
                           LiftHorizontal(m_Direction), shadeLevel, outline, colour);
    }
    return true;
}
