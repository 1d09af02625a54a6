// The top station of a lift, where riders get off: it stands on its own cell, part of its lift.
#pragma once

#include "facilities/SkiLiftElement.h"

class CLiftExit : public CSkiLiftElement
{
public:
    explicit CLiftExit(CLift* owner) : CSkiLiftElement(owner) {}
    ~CLiftExit() override = default;

    bool Write(CByteWriter& file, CResortModel* layer) override { return WritePlacement(file); }
    bool Read(CByteReader& file, CResortModel* layer) override { return ReadPlacement(file, layer); }
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    bool Tick(CResortModel* layer) override { return true; }
};
