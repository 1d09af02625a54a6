// The jump dialog.
#include "ui/screens/JumpStatsDialog.h"

#include "facilities/Jump.h"
#include "ui/screens/ElementDialogParts.h"
#include "world/LayerQueries.h"

namespace {

// Fills in the jump's part of the shared overview dialog: its look, and the target, stats and
// preview mesh, which all go through FindJump.
const TOverviewDialogLook JUMP_LOOK = {"jump_tab", {26, 131, 201, 287}, 1, "Ski Jump Cam"};

} // namespace

CJumpStatsDialog::CJumpStatsDialog(int32_t jumpId) : CElementOverviewDialog(JUMP_LOOK), m_JumpId(jumpId)
{
    SetName("Jump Dialog");
}

// Null when the id finds nothing or an element that is not a CJump, so the callers below check
// before they reach into it.
CJump* CJumpStatsDialog::FindJump() const
{
    CResortModel* layer = DialogLogicLayer();
    return dynamic_cast<CJump*>(LayerFindAny(layer, m_JumpId));
}

CCorvaneElement* CJumpStatsDialog::FindTarget() const { return FindJump(); }

CBaseStructureStats* CJumpStatsDialog::TargetStats() const
{
    CJump* jump = FindJump();
    return jump ? &jump->m_Stats : nullptr;
}

CSpriteCachedMesh* CJumpStatsDialog::PreviewMesh() const
{
    CJump* jump = FindJump();
    return jump ? jump->GetMesh() : nullptr;
}
