// The info dialog of a ski-run marker; the marker closes it before it goes.
#pragma once

#include "ui/screens/ElementOverviewDialog.h"

class CRunMarker;

class CRunStatsDialog : public CElementOverviewDialog
{
public:
    explicit CRunStatsDialog(CRunMarker* marker);

    CRunMarker* GetMarker() const { return m_Marker; }

protected:
    CCorvaneElement* FindTarget() const override;
    CBaseStructureStats* TargetStats() const override;
    CSpriteCachedMesh* PreviewMesh() const override;
    int32_t TargetId() const override;

private:
    CRunMarker* m_Marker = nullptr;
};
