// The element base: ids, naming, direction, the overhead on-screen test and the base block of facility records.
#include "world/CorvaneElement.h"

#include "terrain/QuadBucket.h"
#include "world/ResortModel.h"

#include <cstring>

namespace {
int32_t g_ElementIdCounter = 1;
}

int32_t GetElementIdCounter() { return g_ElementIdCounter; }
// The next value must lie above every id in use, or new elements will repeat one.
void SetElementIdCounter(int32_t next) { g_ElementIdCounter = next; }

// Loading a record later replaces this id, but the counter has already moved on.
CCorvaneElement::CCorvaneElement() { m_ElementId = g_ElementIdCounter++; }

void CCorvaneElement::SetDirection(float x, float y, float z)
{
    TVector3 d(x, y, z);
    d.Normalize();
    m_Direction = d;
}

// Treats the position as a row vector, with the translation in m[12] to m[14]. The first result is
// the depth and must be positive; the other two are scaled without a perspective division.
bool CCorvaneElement::IsOnScreen(const float m[16], float centreX, float centreY, float pixelScale, int32_t viewWidth,
                                 int32_t viewHeight) const
{
    const TVector3& p = m_Position;
    const float v0 = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float v1 = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float v2 = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    if (v0 <= 0.0f)
        return false;
    // Subtracted because a larger v1 lies further left: centre 400, scale 2 and v1 50 give column
    // 300. The conversion cuts towards zero, so -0.5 becomes 0 and counts as on screen.
    const int32_t column = static_cast<int32_t>(centreX - v1 * pixelScale);
    const int32_t row = static_cast<int32_t>(centreY - v2 * pixelScale);
    return column >= 0 && column <= viewWidth && row >= 0 && row <= viewHeight;
}

// One body serves loading and saving, which keeps the field order the same in both. A changed
// order or size breaks existing records, and a changed size must also go into
// ELEMENT_BASE_BLOCK_BYTES.
template <typename TArchive>
bool CCorvaneElement::SerializeBaseBlock(TArchive& ar, TArchived<TArchive, CCorvaneElement>& e,
                                         TArchived<TArchive, CResortModel>* layer)
{
    // Asks for the whole block before the first field, so a refusal leaves the element unchanged.
    if (!ar.Need(ELEMENT_BASE_BLOCK_BYTES))
        return false;
    ar.Vec3(e.m_Direction);
    ar.Vec3(e.m_ScreenPosition);
    int32_t cellIndex = -1;
    // A pointer means nothing in a file, so the cell is stored by its index, with -1 for no cell.
    if constexpr (!TArchive::LOADING)
        cellIndex = e.m_Cell ? e.m_Cell->m_CellIndex : -1;
    ar.I32(cellIndex);
    for (auto& spare : e.m_Spare)
        ar.I32(spare);
    ar.Bool(e.m_Removed);
    // A name of 100 characters or more is cut so that the field always ends in a zero.
    ar.FixedString(e.m_Name, ELEMENT_NAME_FIELD_BYTES);
    ar.I32(e.m_SoundSlot);
    ar.Bool(e.m_StepFlag);
    ar.I32(e.m_ElementId);
    ar.I32(e.m_ClassId);
    ar.Bool(e.m_Drawn);
    if constexpr (TArchive::LOADING) {
        if (cellIndex == -1) {
            e.m_Cell = nullptr;
        } else {
            // The index indexes the cell array: one outside the grid would point anywhere.
            CQuadBucket* cell = layer ? layer->GetCell(cellIndex) : nullptr;
            // Without a layer, any index other than -1 fails too. The fields above have been
            // overwritten by then, so a failed element must not be used.
            if (!cell) {
                ar.Fail();
                return false;
            }
            e.m_Cell = cell;
        }
    }
    return ar.Ok();
}

template <typename TArchive>
bool CCorvaneElement::SerializeMoverPrologue(TArchive& ar, TArchived<TArchive, CCorvaneElement>& e,
                                             TArchived<TArchive, CResortModel>* layer, int32_t oldest, int32_t newest,
                                             int32_t& version, int32_t classId, const char* where, const char* what)
{
    // Records carry no length: one that cannot be read leaves the rest of the file unreadable.
    if constexpr (!TArchive::LOADING)
        version = newest;
    // The version is checked first, since the bytes of an unknown version cannot be taken for a
    // base block.
    if (!ar.Version(version, oldest, newest, where, what) || !SerializeBaseBlock(ar, e, layer))
        return false;
    // A guest record is a guest's (a staff record a staff member's): another class id would make the registries
    // treat it as something else.
    if constexpr (TArchive::LOADING) {
        // Can only be tested now, because the class id is part of the base block.
        if (e.m_ClassId != classId) {
            ar.Fail();
            return false;
        }
    }
    // The base block does not hold the position, so it follows here.
    ar.Vec3(e.m_Position);
    return ar.Ok();
}

template <typename TArchive>
bool CCorvaneElement::SerializeMoverPrologue(TArchive& ar, TArchived<TArchive, CCorvaneElement>& e,
                                             TArchived<TArchive, CResortModel>* layer, int32_t recordVersion,
                                             int32_t classId, const char* where, const char* what)
{
    // Passing the same number as oldest and newest accepts exactly one version; the local copy is
    // dropped afterwards.
    int32_t version = recordVersion;
    return SerializeMoverPrologue(ar, e, layer, recordVersion, recordVersion, version, classId, where, what);
}

// The template bodies are in this source file, so other files can link only to the forms
// instantiated here. Another archive type needs its own lines. Saving takes the element and the
// layer as const.
template bool CCorvaneElement::SerializeBaseBlock(CLoadArchive&, CCorvaneElement&, CResortModel*);
template bool CCorvaneElement::SerializeBaseBlock(CSaveArchive&, const CCorvaneElement&, const CResortModel*);
template bool CCorvaneElement::SerializeMoverPrologue(CLoadArchive&, CCorvaneElement&, CResortModel*, int32_t, int32_t,
                                                      const char*, const char*);
template bool CCorvaneElement::SerializeMoverPrologue(CSaveArchive&, const CCorvaneElement&, const CResortModel*,
                                                      int32_t, int32_t, const char*, const char*);
template bool CCorvaneElement::SerializeMoverPrologue(CLoadArchive&, CCorvaneElement&, CResortModel*, int32_t, int32_t,
                                                      int32_t&, int32_t, const char*, const char*);
template bool CCorvaneElement::SerializeMoverPrologue(CSaveArchive&, const CCorvaneElement&, const CResortModel*,
                                                      int32_t, int32_t, int32_t&, int32_t, const char*, const char*);

void CCorvaneElement::WriteBaseBlock(CByteWriter& file, const CResortModel* layer) const
{
    CSaveArchive ar(file);
    SerializeBaseBlock(ar, *this, layer);
}

// Gives false when the block is refused or its cell cannot be found in the layer.
bool CCorvaneElement::ReadBaseBlock(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    return SerializeBaseBlock(ar, *this, layer);
}
