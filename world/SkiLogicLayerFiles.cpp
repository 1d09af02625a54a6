// The logic layer's side of level files and saved games: saved ids back to elements, the resort entrance and the
// autosave made a slice per tick and written on the flush thread.
#include "world/SkiLogicLayer.h"

#include "world/CorvaneElement.h"
#include "world/LayerFacilities.h"
#include "world/LayerPeople.h"
#include "world/SaveGame.h"

namespace {

// Holds the entrance's place (name, id, registry entry) until the structures give the real one. It has no
// record: every load creates the entrance anew.
class CEntranceStandIn final : public CCorvaneElement
{
public:
    CEntranceStandIn() { m_ClassId = CLASS_ID_STRUCTURE; }
    bool Write(CByteWriter& file, CResortModel* layer) override { return true; }
    bool Tick(CResortModel* layer) override { return !m_Removed; }
};

} // namespace

void CSkiLogicLayer::TSlicedSaveDeleter::operator()(CSlicedSaveFile* save) const { delete save; }

bool CSkiLogicLayer::BeginAutosave()
{
    if (m_Autosave && m_Autosave->InFlight())
        return false;
    if (!m_Autosave)
        m_Autosave.reset(new CSlicedSaveFile());
    if (!m_Autosave->Begin(*this, AUTOSAVE_NAME))
        return false;
    // A large resort's bytes are made over the next ticks; a small one's first slice goes out now.
    return !m_Autosave->Serialised() || ContinueAutosave();
}

bool CSkiLogicLayer::TidyAutosave()
{
    if (!m_Autosave || !m_Autosave->Tidying())
        return false;
    m_Autosave->Tidy(SAVE_TIDY_BYTES);
    return true;
}

void CSkiLogicLayer::AbortAutosave()
{
    if (m_Autosave)
        m_Autosave->Abort();
}

bool CSkiLogicLayer::ContinueAutosave()
{
    if (!m_Autosave || !m_Autosave->InFlight())
        return false;
    return m_Autosave->Step() != CSlicedSaveFile::EStep::Failed;
}

const CSlicedSaveFile* CSkiLogicLayer::GetAutosaveInFlight() const
{
    return m_Autosave && m_Autosave->InFlight() ? m_Autosave.get() : nullptr;
}

CCorvaneElement* CResortModel::ID2Pointer(int32_t id) const
{
    if (id == 0)
        return nullptr;
    if (CSkier* skier = FindSkier(id))
        return AsElement(skier);
    if (CCorvaneElement* element = FindElement(id))
        return element;
    if (CStaffMember* staff = FindStaff(id))
        return AsElement(staff);
    if (CCorvaneElement* machine = FindEquipment(id))
        return machine;
    return id == ENTRANCE_ELEMENT_ID ? m_Registries.m_Entrance : nullptr;
}

void CResortModel::SetEntrancePrice(int32_t price)
{
    m_SavedValues.m_EntrancePrice = price;
    SetEntranceFacilityPrice(m_Registries.m_Entrance, static_cast<float>(price));
}

CCorvaneElement* CResortModel::CreateEntrance(int32_t key)
{
    m_SavedValues.m_EntranceKey = key;
    float itemPrice = 0.0f;
    if (CCorvaneElement* structure = CreateEntranceFacility(*this, key, itemPrice)) {
        structure->SetName(ENTRANCE_NAME);
        // A new resort sells tickets at the entrance's item cost; a saved game gives its own price back after this.
        m_SavedValues.m_EntrancePrice = static_cast<int32_t>(itemPrice);
        m_Registries.m_Entrance = structure;
        return structure;
    }
    // Without the entrance's definition (a test's tables, the editor) a stand-in keeps its place.
    auto* entrance = new CEntranceStandIn();
    entrance->SetName(ENTRANCE_NAME);
    const float x = GRID_ORIGIN + 10.0f;
    const float y = GRID_ORIGIN + 10.0f;
    entrance->m_Position.Set(x, y, HasTerrain() ? GetHeightAt(x, y, nullptr, false) : GRID_ORIGIN);
    entrance->SetDirection(0.0f, 1.0f, 0.0f);
    if (!AddElement(entrance)) {
        delete entrance;
        return nullptr;
    }
    m_Registries.m_Entrance = entrance;
    return entrance;
}
