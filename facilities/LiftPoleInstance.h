// A pole of a lift between its stations: it carries the cable and stands on its own cell.
#pragma once

#include "facilities/SkiLiftElement.h"

class CLiftPoleInstance : public CSkiLiftElement
{
public:
    CLiftPoleInstance() : CSkiLiftElement(nullptr) {}
    ~CLiftPoleInstance() override = default;

    // The pole of owner, drawn with mesh (its daylight, bare-ground look), named after its lift.
    void Init(CLift* owner, CSpriteCachedMesh* mesh);

    bool Write(CByteWriter& file, CResortModel* layer) override { return WritePlacement(file); }
    bool Read(CByteReader& file, CResortModel* layer) override { return ReadPlacement(file, layer); }
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    bool Tick(CResortModel* layer) override { return true; }
};
