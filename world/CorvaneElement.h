// The base of everything that stands in the resort and takes part in the simulation.
#pragma once

#include "core/ByteArchive.h"
#include "core/Vector3.h"
#include "world/SearchNode.h"

#include <cstdint>
#include <string>

class CMeshRenderer;
class CQuadBucket;
class CResortModel;
class CSpriteCachedMesh;
struct SurfaceInfo;

// Class ids: the tick, the cells, the save code and the guests test them.
constexpr int32_t CLASS_ID_PLAIN = 0;
constexpr int32_t CLASS_ID_STRUCTURE = 1;
constexpr int32_t CLASS_ID_LIFT_PART = 2;
constexpr int32_t CLASS_ID_RUN_MARKER = 3;
constexpr int32_t CLASS_ID_SKIER = 4;
constexpr int32_t CLASS_ID_LIFT = 5;
constexpr int32_t CLASS_ID_TERRAIN_EQUIPMENT = 6;
constexpr int32_t CLASS_ID_JUMP = 8;
constexpr int32_t CLASS_ID_JUMP_PIECE = 9;
constexpr int32_t CLASS_ID_STAFF = 10;

constexpr size_t ELEMENT_NAME_FIELD_BYTES = 100;
// direction, screen cache, cell index, spare values, removed, name, sound slot, guest flag, id, class id, drawn.
constexpr size_t ELEMENT_BASE_BLOCK_BYTES = 12 + 12 + 4 + 12 + 1 + ELEMENT_NAME_FIELD_BYTES + 4 + 1 + 4 + 4 + 1;
static_assert(ELEMENT_BASE_BLOCK_BYTES == 155, "the element base block is 155 bytes in facility records");

// The element id counter: 1 at program start and after every resort-settings load.
int32_t GetElementIdCounter();
void SetElementIdCounter(int32_t next);

// Every element is a route-search node (guests search paths through facilities), queued by its total cost.
class CCorvaneElement : public CSearchNode
{
public:
    CCorvaneElement();
    // An element that stands only on cells, as a piece of a larger facility, and never in the registries: it
    // takes no element id, so building one leaves the ids of everything saved unchanged.
    struct TCellOnly
    {};
    explicit CCorvaneElement(TCellOnly) {}
    CCorvaneElement(const CCorvaneElement&) = delete;
    CCorvaneElement& operator=(const CCorvaneElement&) = delete;

    // The 22 operations, in slot order: Compare (from the search node), the deleting destructor, then these.
    ~CCorvaneElement() override = default;
    virtual void Rotate() {}
    virtual bool Write(CByteWriter& file, CResortModel* layer) { return false; }
    virtual bool Read(CByteReader& file, CResortModel* layer) { return false; }
    virtual void PlaceAt(CResortModel* layer, float x, float y) {}
    virtual bool Draw(CMeshRenderer* renderContext) { return false; }
    virtual bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) { return false; }
    // The particle systems the element owns, drawn in the world's effects pass after the scene (both views).
    virtual void DrawEffects(CMeshRenderer* renderContext) {}
    // Whether DrawEffects has anything to draw now (the pass is skipped when no element has).
    virtual bool HasEffects() const { return false; }
    // False when the element is finished: its owner takes it off its cell and deletes it.
    virtual bool Tick(CResortModel* layer) { return false; }
    virtual bool EndFrame(bool zoomChanged) { return false; }
    virtual TVector3* GetPosition() { return &m_Position; }
    virtual TVector3* GetDirection() { return &m_Direction; }
    virtual CSpriteCachedMesh* GetMesh() { return nullptr; }
    virtual void Remove() { m_Removed = true; }
    virtual void UpdatePlacement(CResortModel* layer) {}
    virtual bool Commit(CResortModel* layer) { return true; }
    virtual void SnapToTerrain(CResortModel* layer) {}
    virtual void MarkCells() {}
    virtual void OpenInfoDialog() {}
    virtual void HideInfoDialog() {}
    virtual void ShowInfoDialog() {}
    virtual void CloseInfoDialog() {}
    // After the 22, what a cell asks of the elements on it. False while the element is out of sight on its cell
    // (a guest riding, buying a ticket or inside): the cell's pick passes over it.
    virtual bool IsPickableOnCell() const { return true; }
    // An avalanche sweeps the element's cell.
    virtual void HitByAvalanche() {}
    // A scenario that restarts the calendar forgets what the facility has served so far.
    virtual void ResetUsageCounters() {}

    void SetName(const std::string& name) { m_Name = name; }
    std::string GetName() const { return m_Name; }
    // Stores the vector divided by its length; a zero vector is stored as it is.
    void SetDirection(float x, float y, float z);
    // The overhead-view test: position transformed by the view-projection matrix, then the screen bounds
    // (both inclusive). The render context supplies the matrix, the screen centre and the pixel scale.
    bool IsOnScreen(const float viewProjection[16], float centreX, float centreY, float pixelScale, int32_t viewWidth,
                    int32_t viewHeight) const;

    // The element base block of every facility and creature record (155 bytes). Loading restores every field;
    // a cell index outside the layer's grid fails the load.
    template <typename TArchive>
    static bool SerializeBaseBlock(TArchive& ar, TArchived<TArchive, CCorvaneElement>& element,
                                   TArchived<TArchive, CResortModel>* layer);
    // The start of a guest's and a staff member's record: its version word, the base block and the position.
    // Loading refuses another version than recordVersion ("<where>: unknown <what> version <n>") and a record
    // of another class than classId.
    template <typename TArchive>
    static bool SerializeMoverPrologue(TArchive& ar, TArchived<TArchive, CCorvaneElement>& element,
                                       TArchived<TArchive, CResortModel>* layer, int32_t recordVersion, int32_t classId,
                                       const char* where, const char* what);
    // The same for a record whose versions oldest .. newest load; version receives the record's.
    template <typename TArchive>
    static bool SerializeMoverPrologue(TArchive& ar, TArchived<TArchive, CCorvaneElement>& element,
                                       TArchived<TArchive, CResortModel>* layer, int32_t oldest, int32_t newest,
                                       int32_t& version, int32_t classId, const char* where, const char* what);
    void WriteBaseBlock(CByteWriter& file, const CResortModel* layer) const;
    bool ReadBaseBlock(CByteReader& file, CResortModel* layer);

    int32_t GetElementId() const { return m_ElementId; }
    int32_t GetClassId() const { return m_ClassId; }
    bool IsRemoved() const { return m_Removed; }

    TVector3 m_Position;
    TVector3 m_Direction;
    TVector3 m_ScreenPosition;
    int32_t m_Spare[3] = {};
    bool m_Removed = false;
    std::string m_Name = "Nameless Object";
    int32_t m_SoundSlot = -1;
    bool m_StepFlag = false; // set and read by the guest classes only
    bool m_Drawn = false;
    int32_t m_InfoValue = 0;
    int32_t m_ElementId = 0;
    // The class and the cell come last, beside the first fields of a derived class: a walk over thousands of
    // guests that reads these and the guest's motion (the collision pass) then reads one cache line of each.
    int32_t m_ClassId = CLASS_ID_PLAIN;
    CQuadBucket* m_Cell = nullptr;
};
