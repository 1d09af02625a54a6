// The info dialog of a jump, half-pipe or race course, found by its element id on every use.
#pragma once

#include "ui/screens/ElementOverviewDialog.h"

class CJump;

class CJumpStatsDialog : public CElementOverviewDialog
{
public:
    explicit CJumpStatsDialog(int32_t jumpId);

    int32_t GetJumpId() const { return m_JumpId; }

protected:
    CCorvaneElement* FindTarget() const override;
    CBaseStructureStats* TargetStats() const override;
    CSpriteCachedMesh* PreviewMesh() const override;
    const char* MissingTitle() const override { return "Target destroyed"; }
    int32_t TargetId() const override { return m_JumpId; }

private:
    CJump* FindJump() const;

    int32_t m_JumpId = 0;
};
