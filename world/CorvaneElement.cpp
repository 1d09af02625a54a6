// The element base: ids, naming, direction, the overhead on-screen test and the base block of facility records.
#include "world/CorvaneElement.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "terrain/QuadBucket.h"
#include "world/SkiLogicLayer.h"

#include <cstring>

namespace {
int32_t g_ElementIdCounter = 1;
}

int32_t GetElementIdCounter() { return g_ElementIdCounter; }
void SetElementIdCounter(int32_t next) { g_ElementIdCounter = next; }

CCorvaneElement::CCorvaneElement() { m_ElementId = g_ElementIdCounter++; }

void CCorvaneElement::SetDirection(float x, float y, float z)
{
    TVector3 d(x, y, z);
    d.Normalize();
    m_Direction = d;
}

bool CCorvaneElement::IsOnScreen(const float m[16], float centreX, float centreY, float pixelScale, int32_t viewWidth,
                                 int32_t viewHeight) const
{
    const TVector3& p = m_Position;
    const float v0 = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float v1 = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float v2 = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    if (v0 <= 0.0f)
        return false;
    const int32_t column = static_cast<int32_t>(centreX - v1 * pixelScale);
    const int32_t row = static_cast<int32_t>(centreY - v2 * pixelScale);
    return column >= 0 && column <= viewWidth && row >= 0 && row <= viewHeight;
}

void CCorvaneElement::WriteBaseBlock(CByteWriter& file, const CSkiLogicLayer* layer) const
{
    file.WriteF32(m_Direction.x);
    file.WriteF32(m_Direction.y);
    file.WriteF32(m_Direction.z);
    file.WriteF32(m_ScreenPosition.x);
    file.WriteF32(m_ScreenPosition.y);
    file.WriteF32(m_ScreenPosition.z);
    file.WriteI32(m_Cell ? m_Cell->m_CellIndex : -1);
    for (int32_t spare : m_Spare)
        file.WriteI32(spare);
    file.WriteBool(m_Removed);
    // A name of 100 characters or more is cut so that the field always ends in a zero.
    file.WriteFixedString(m_Name, ELEMENT_NAME_FIELD_BYTES);
    file.WriteI32(m_SoundSlot);
    file.WriteBool(m_StepFlag);
    file.WriteI32(m_ElementId);
    file.WriteI32(m_ClassId);
    file.WriteBool(m_Drawn);
}

bool CCorvaneElement::ReadBaseBlock(CByteReader& file, CSkiLogicLayer* layer)
{
    if (!file.CanRead(1, ELEMENT_BASE_BLOCK_BYTES)) {
        file.Fail();
        return false;
    }
    m_Direction.x = file.ReadF32();
    m_Direction.y = file.ReadF32();
    m_Direction.z = file.ReadF32();
    m_ScreenPosition.x = file.ReadF32();
    m_ScreenPosition.y = file.ReadF32();
    m_ScreenPosition.z = file.ReadF32();
    const int32_t cellIndex = file.ReadI32();
    for (int32_t& spare : m_Spare)
        spare = file.ReadI32();
    m_Removed = file.ReadBool();
    m_Name = file.ReadFixedString(ELEMENT_NAME_FIELD_BYTES);
    m_SoundSlot = file.ReadI32();
    m_StepFlag = file.ReadBool();
    m_ElementId = file.ReadI32();
    m_ClassId = file.ReadI32();
    m_Drawn = file.ReadBool();
    if (cellIndex == -1) {
        m_Cell = nullptr;
    } else {
        // The index indexes the cell array: one outside the grid would point anywhere.
        CQuadBucket* cell = layer ? layer->GetCell(cellIndex) : nullptr;
        if (!cell) {
            file.Fail();
            return false;
        }
        m_Cell = cell;
    }
    return file.IsOk();
}
