// A chair, cabin or tow bar of a lift: it rides the cable loop at a fixed offset, carries its riders and moves
// from cell to cell as the cable runs.
#pragma once

#include "facilities/SkiLiftElement.h"

#include <cstdint>
#include <vector>

class CSkier;
struct TLiftDefinition;

class CLiftChairInstance : public CSkiLiftElement
{
public:
    CLiftChairInstance();
    ~CLiftChairInstance() override = default;

    // The chair of owner at loopOffset on the loop, hanging from its cable by cableAttachPoint, drawn with the
    // chair meshes of meshes (index = riders); named after its lift.
    void Init(CLift* owner, double loopOffset, const TVector3& cableAttachPoint, const TLiftDefinition* meshes);

    // The chair record: version 1, the rider count and each rider's element id. Loading drops ids that name no
    // guest of layer.
    bool Write(CByteWriter& file, CResortModel* layer) override;
    bool Read(CByteReader& file, CResortModel* layer) override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    // The empty chair.
    CSpriteCachedMesh* GetMesh() override;
    bool Tick(CResortModel* layer) override { return true; }

    // Whether the overhead view outlines the chair, and in which colour: a chair carrying the selected guest in its
    // lift's colour; else, while a guest is selected, a chair of a lift on the guest's route or its target in the
    // route's colour; else as its lift.
    bool Outline(uint32_t& colour) const;
    // The chair mesh of the rider count, never above the owner's capacity.
    CSpriteCachedMesh* GetChairMesh() const;
    // The one field list of the chair record, over the riders' ids.
    template <typename TArchive>
    static bool SerializeRiders(TArchive& ar, std::vector<int32_t>& riderIds);
    std::vector<int32_t> RiderIds() const;

    TVector3 m_CableAttachPoint;
    int32_t m_SegmentIndex = 0;
    double m_LoopOffset = 0.0;
    const TLiftDefinition* m_ChairMeshes = nullptr;
    std::vector<CSkier*> m_Riders;
};
