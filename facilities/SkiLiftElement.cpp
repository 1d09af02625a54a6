/*
 * Gives a lift part its own position and map cell while the owning lift handles whatever concerns
 * the lift as a whole. Placement, commit, dialog and avalanche calls pass to the owner and have no
 * effect without one. The part saves only its position; reading it back then finds the cell from
 * that position.
 */
#include "facilities/SkiLiftElement.h"

#include "facilities/Lift.h"
#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"

CSkiLiftElement::CSkiLiftElement(CLift* owner) : CCorvaneElement(TCellOnly{}), m_Owner(owner)
{
    m_ClassId = CLASS_ID_LIFT_PART;
}

void CSkiLiftElement::UpdatePlacement(CResortModel* layer)
{
    if (m_Owner)
        m_Owner->UpdatePlacement(layer);
}

// A part without an owner can't be bought, so it reports failure.
bool CSkiLiftElement::Commit(CResortModel* layer) { return m_Owner ? m_Owner->Commit(layer) : false; }

void CSkiLiftElement::OpenInfoDialog()
{
    if (m_Owner)
        m_Owner->OpenInfoDialog();
}

void CSkiLiftElement::HideInfoDialog()
{
    if (m_Owner)
        m_Owner->HideInfoDialog();
}

void CSkiLiftElement::ShowInfoDialog()
{
    if (m_Owner)
        m_Owner->ShowInfoDialog();
}

void CSkiLiftElement::CloseInfoDialog()
{
    if (m_Owner)
        m_Owner->CloseInfoDialog();
}

void CSkiLiftElement::HitByAvalanche()
{
    if (m_Owner)
        m_Owner->HitByAvalanche();
}

// Loading and saving share this body, so both keep the same order: version, then position.
template <typename TArchive>
bool CSkiLiftElement::SerializePlacement(TArchive& ar, TArchived<TArchive, TVector3>& position)
{
    int32_t version = 0;
    if (!ar.Version(version, LIFT_PART_RECORD_VERSION, LIFT_PART_RECORD_VERSION, "CLiftPart::Read", "lift part record"))
        return false;
    ar.Vec3(position);
    return ar.Ok();
}

template bool CSkiLiftElement::SerializePlacement(CLoadArchive&, TVector3&);
template bool CSkiLiftElement::SerializePlacement(CSaveArchive&, const TVector3&);

bool CSkiLiftElement::ReadPlacement(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    if (!SerializePlacement(ar, m_Position))
        return false;
    m_Removed = false;
    // Has to follow the read, since the cell is found from the restored position.
    EnterCellUnder(layer);
    return true;
}

bool CSkiLiftElement::WritePlacement(CByteWriter& file) const
{
    CSaveArchive ar(file);
    return SerializePlacement(ar, m_Position);
}

void CSkiLiftElement::EnterCellUnder(CResortModel* layer)
{
    CQuadBucket* next = layer ? layer->GetCellAtPoint(m_Position.x, m_Position.y) : nullptr;
    // Staying in the same cell ends here, which prevents a double entry. A null layer gives a null
    // cell, so the part just leaves its old one.
    if (next == m_Cell)
        return;
    if (m_Cell)
        m_Cell->RemoveElement(this);
    m_Cell = next;
    if (m_Cell)
        m_Cell->AddElement(this);
}

void CSkiLiftElement::LeaveCell()
{
    if (m_Cell)
        m_Cell->RemoveElement(this);
    // Cleared so that a second call does nothing.
    m_Cell = nullptr;
}
