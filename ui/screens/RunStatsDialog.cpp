// The run dialog.
#include "ui/screens/RunStatsDialog.h"

#include "facilities/RunMarker.h"

namespace {

// Fits the shared element overview dialog to a ski-run marker: the constructor passes the look,
// and the overrides hand the base class the marker's data.
const TOverviewDialogLook RUN_LOOK = {"marker_tab", {26, 136, 201, 282}, 0, "Ski Run Cam"};

} // namespace

CRunStatsDialog::CRunStatsDialog(CRunMarker* marker) : CElementOverviewDialog(RUN_LOOK), m_Marker(marker)
{
    SetName("Run Dialog");
}

CCorvaneElement* CRunStatsDialog::FindTarget() const { return m_Marker; }

CBaseStructureStats* CRunStatsDialog::TargetStats() const { return m_Marker ? &m_Marker->m_Stats : nullptr; }

CSpriteCachedMesh* CRunStatsDialog::PreviewMesh() const { return m_Marker ? m_Marker->GetMesh() : nullptr; }

// Like the other overrides, tolerates a null marker; the id is then 0.
int32_t CRunStatsDialog::TargetId() const { return m_Marker ? m_Marker->GetElementId() : 0; }
