// A piece of a lift that stands on a terrain cell of its own (the top station, a pole, a chair), so that drawing,
// picking and help texts by cell find it. The piece belongs to its lift and hands the player's actions on it to
// the lift. The lift itself (the bottom station) stays a plain element: the facility code casts elements to lifts
// on every route search, and a deeper class chain makes each cast dearer.
#pragma once

#include "world/CorvaneElement.h"

class CLift;

class CSkiLiftElement : public CCorvaneElement
{
public:
    // A piece lives on cells only and takes no element id.
    explicit CSkiLiftElement(CLift* owner);

    CSpriteCachedMesh* GetMesh() override { return m_Mesh; }
    // Placement calls on a held piece and the info dialog calls reach the lift.
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;
    void OpenInfoDialog() override;
    void HideInfoDialog() override;
    void ShowInfoDialog() override;
    void CloseInfoDialog() override;
    // Snow sliding over a pole or the top station breaks the lift, as a slide over its bottom station does.
    void HitByAvalanche() override;
    CLift* GetOwner() const { return m_Owner; }

    // The record of a piece placed on the ground (the top station, a pole): version 1 and its position.
    template <typename TArchive>
    static bool SerializePlacement(TArchive& ar, TArchived<TArchive, TVector3>& position);

    CLift* m_Owner = nullptr;
    CSpriteCachedMesh* m_Mesh = nullptr;

    // Moves the piece into the element list of the cell under its position (none off the map).
    void EnterCellUnder(CResortModel* layer);
    // Takes the piece out of its cell's element list.
    void LeaveCell();

protected:
    // Pole or top-station Read: the record, then the piece stands on the cell under it.
    bool ReadPlacement(CByteReader& file, CResortModel* layer);
    bool WritePlacement(CByteWriter& file) const;
};
