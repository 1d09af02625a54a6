// The attach sprite.
#include "scene/AttachSprite.h"

#include "core/Camera.h"
#include "core/Orientation.h"
#include "core/TextScanner.h"
#include "scene/AttachBlock.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleModule.h"

#include <algorithm>
#include <cmath>

// Compiles keyword text and mesh measurements into a 52-byte block, then draws a coloured quad
// from it at the node. Render gets the activation, has ColorAt blend the two stored colours by it,
// and picks one of three drawing calls by the orient type. GetBounds switches on the same type, so
// a change to how a type is drawn needs a matching change there.
size_t CAttachSprite::CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                                    const COrientation& /*frame*/)
{
    if (!out)
        return SIZE;
    TAttachCommon common;
    ReadCommonParams(common, text);
    const size_t base = out->size();
    PutAttachField(*out, base, 0, common);
    // From the sprite's own mesh; authored meshes without one name the sizes.
    int32_t slot = mesh && !mesh->m_FaceRecords.empty() ? mesh->m_FaceRecords[0].m_Slot : 0;
    TBox bounds = mesh ? mesh->m_Bounds : TBox();
    float halfWidth = (bounds.max.x - bounds.min.x) * 0.5f, halfHeight = (bounds.max.y - bounds.min.y) * 0.5f;
    if (HasKey(text, "slot"))
        slot = ReadKeyInt(text, "slot");
    if (HasKey(text, "halfWidth"))
        halfWidth = ReadKeyFloat(text, "halfWidth");
    if (HasKey(text, "halfHeight"))
        halfHeight = ReadKeyFloat(text, "halfHeight");
    PutAttachField(*out, base, SLOT, slot);
    PutAttachField(*out, base, HALF_WIDTH, halfWidth);
    PutAttachField(*out, base, HALF_HEIGHT, halfHeight);
    // The lowest Z has no keyword and comes straight from the bounds; only orient type 0 uses it
    // when drawing.
    PutAttachField(*out, base, MIN_Z, bounds.min.z);
    PutAttachField(*out, base, COLOR_OFF, ReadKeyArgb(text, "colorOff"));
    PutAttachField(*out, base, COLOR_ON, ReadKeyArgb(text, "colorOn"));
    PutAttachField(*out, base, ORIENT, ReadKeyInt(text, "orientType"));
    return SIZE;
}

// Blends each channel separately and drops the fraction of the change, not of the sum. From 100 to
// 200 at 0.25 gives 125; from 10 to 0 at 0.25 the change of -2.5 becomes -2, giving 8. The
// activation is a product that may exceed 1, so the result is clamped before it is packed.
uint32_t CAttachSprite::ColorAt(float a) const
{
    const uint32_t off = AttachField<uint32_t>(m_Block, COLOR_OFF), on = AttachField<uint32_t>(m_Block, COLOR_ON);
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const float from = static_cast<float>(ColorChannel(off, c)), to = static_cast<float>(ColorChannel(on, c));
        out = WithChannel(out, c, ClampByte(from + std::trunc((to - from) * a)));
    }
    return out;
}

void CAttachSprite::Render(CMeshRenderer* context)
{
    const float a = GetActivation();
    if (!(a > 0.0f) || !m_Instance || !context)
        return;
    const uint32_t color = ColorAt(a);
    // The top byte is alpha, and a sprite with none is skipped before any node lookup.
    if ((color >> 24) == 0)
        return;
    // Read as unsigned, so a stored slot of -1 becomes 4294967295, fails the slot count test and
    // leaves the texture null.
    const uint32_t slot = AttachField<uint32_t>(m_Block, SLOT);
    CTexture* texture =
        m_Instance->m_Mesh && slot < m_Instance->m_Mesh->m_SlotCount ? m_Instance->GetSlotTexture(slot) : nullptr;
    TVector3 position;
    m_Instance->GetNodePosition(m_Node, position);
    COrientation frame;
    m_Instance->GetNodeTransform(m_Node, frame);
    const float halfWidth = AttachField<float>(m_Block, HALF_WIDTH),
                halfHeight = AttachField<float>(m_Block, HALF_HEIGHT);
    // Type 0 is a quad in view axes, type 1 a segment along the node's Z axis, type 2 a quad fixed
    // in the node's Y and Z axes; other values draw nothing.
    switch (AttachField<int32_t>(m_Block, ORIENT)) {
    case 0:
        // Shifts the quad along the camera's X axis by the negated lowest Z: a stored -0.5 moves
        // it by +0.5. Without a camera it stays at the node.
        if (context->m_Camera)
            position -= context->m_Camera->m_Frame.m_XAxis * AttachField<float>(m_Block, MIN_Z);
        context->DrawViewQuad(position, TVector3(0.0f, halfWidth, 0.0f), TVector3(0.0f, 0.0f, -halfHeight), texture,
                              color);
        break;
    case 1:
        context->DrawClippedSegment(position + frame.m_ZAxis * halfHeight, position - frame.m_ZAxis * halfHeight,
                                    halfWidth, texture, color, color);
        break;
    case 2: context->DrawBeam(position, frame.m_YAxis * halfWidth, frame.m_ZAxis * -halfHeight, texture, color); break;
    default: break;
    }
}

void CAttachSprite::GetBounds(TBox& out)
{
    out = TBox();
    if (!m_Instance)
        return;
    TVector3 position;
    m_Instance->GetNodePosition(m_Node, position);
    COrientation frame;
    m_Instance->GetNodeTransform(m_Node, frame);
    const float halfWidth = AttachField<float>(m_Block, HALF_WIDTH),
                halfHeight = AttachField<float>(m_Block, HALF_HEIGHT);
    switch (AttachField<int32_t>(m_Block, ORIENT)) {
    case 0: out.FromCenterRadius(position, std::max(halfWidth, halfHeight)); break;
    case 1: {
        // Merges a box around each end of the segment, both grown by the half width.
        TBox other;
        out.FromCenterRadius(position + frame.m_ZAxis * halfHeight, halfWidth);
        other.FromCenterRadius(position - frame.m_ZAxis * halfHeight, halfWidth);
        out.Merge(other);
        break;
    }
    default: {
        // Starts from one corner and adds the other three, so the sign of either half size does
        // not matter. Unknown orient types get this box as well.
        const TVector3 y = frame.m_YAxis * halfWidth, z = frame.m_ZAxis * -halfHeight;
        out = TBox(position + y + z, position + y + z);
        out.AddPoint(position - y + z);
        out.AddPoint(position + y - z);
        out.AddPoint(position - y - z);
        break;
    }
    }
}
