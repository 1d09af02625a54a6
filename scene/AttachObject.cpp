// Attach objects: activation, intervals, the node walk and the kinds' factory.
#include "scene/AttachObject.h"

#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "scene/AttachObjectCarrier.h"
#include "scene/AttachParticleSystem.h"
#include "scene/AttachSmoke.h"
#include "scene/AttachSprite.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshNode.h"
#include "scene/ParticleModule.h"
#include "scene/TriggeredSound.h"
#include "scene/TriggeredText.h"

#include <cmath>
#include <cstring>

// Builds the objects attached to a mesh from blocks in its nodes and works out how active each one
// is. CompileAttachNode writes a count and then, for each entry, a zero-terminated kind name and
// its parameter block; ReadAttachObjects walks the same layout, creates each object by its kind
// and attaches it to its block. Activation combines a trigger, the carrier and a repeating
// interval, with the game time and trigger lookup taken from the one shared world returned here.
TAttachWorld& GetAttachWorld()
{
    static TAttachWorld s_World;
    return s_World;
}

void CAttachObject::Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, uint32_t node, const uint8_t* block)
{
    m_Carrier = carrier;
    m_Instance = instance;
    m_Node = node;
    // Only the pointer is kept, so the node data must outlive the object. The common part is
    // copied, because blocks may start at any address.
    m_Block = block;
    std::memcpy(&m_Common, block, sizeof(m_Common));
    const TAttachWorld& world = GetAttachWorld();
    // Looked up once, so m_FindTrigger has to be set before objects are attached. The pointer is
    // read again at each activation and must stay valid; null leaves the trigger out of the
    // product.
    m_Trigger = m_Common.m_TriggerId != -1 && world.m_FindTrigger ? world.m_FindTrigger(m_Common.m_TriggerId) : nullptr;
}

void CAttachObject::ReadCommonParams(TAttachCommon& out, const char* text)
{
    int32_t id = ReadKeyInt(text, "triggerID");
    if (id == 0)
        id = ReadKeyInt(text, "trigger");
    // Zero from both keys becomes -1, which Attach takes as no trigger.
    out.m_TriggerId = id == 0 ? -1 : id;
    out.m_EventType = ReadKeyInt(text, "eventType");
    // A missing type must become 1, always on, since EvaluateInterval treats 0 as off.
    out.m_IntervalType = HasKey(text, "intervalType") ? ReadKeyInt(text, "intervalType") : 1;
    TVector3 interval;
    ReadKeyVector(interval, text, "emitInterval");
    out.m_Interval[0] = interval.x;
    out.m_Interval[1] = interval.y;
    out.m_Interval[2] = interval.z;
}

// The interval holds the time on, the time off and a shift added to the clock. With 2, 3 and 0,
// type 2 is on at time 6 (phase 1) and off at time 8 (phase 3).
float EvaluateInterval(const float interval[3], double time, int32_t type)
{
    const double a = interval[0], b = interval[1], c = interval[2];
    switch (type) {
    case 1: return 1.0f;
    case 2: {
        if (a + b <= 0.0)
            return 0.0f;
        const double phase = std::fmod(time + c, a + b);
        return phase <= a ? 1.0f : 0.0f;
    }
    case 3:
    case 4: {
        if (a + b <= 0.0)
            return 0.0f;
        const double phase = std::fmod(time + c, a + b);
        if (phase >= a)
            return 0.0f;
        // Rises to 1 halfway through the on time and falls back to 0: with a = 2, phase 0.5 gives
        // 0.5 and phase 1 gives 1. The test above keeps a = 0 from reaching the division.
        return static_cast<float>(1.0 - std::fabs(phase - a / 2.0) / (a / 2.0));
    }
    default: return 0.0f;
    }
}

// Multiplies the factors. A trigger at or below zero is returned as it is, without asking the
// carrier, and the interval is applied only to a positive value.
float CAttachObject::GetActivation() const
{
    float v = 1.0f;
    if (m_Trigger) {
        v = *m_Trigger;
        if (v <= 0.0f)
            return v;
    }
    if (m_Carrier)
        v *= m_Carrier->GetTriggerValue(m_Common.m_EventType);
    if (v > 0.0f)
        v *= EvaluateInterval(m_Common.m_Interval, GetAttachWorld().m_GameTime, m_Common.m_IntervalType);
    return v;
}

// The caller owns the object. An unknown kind gives null.
CAttachObject* CreateAttachObject(const char* kind)
{
    if (!kind)
        return nullptr;
    if (EqualsNoCase(kind, "text"))
        return new CTriggeredText();
    if (EqualsNoCase(kind, "sound"))
        return new CTriggeredSound();
    if (EqualsNoCase(kind, "sprite"))
        return new CAttachSprite();
    if (EqualsNoCase(kind, "smoke"))
        return new CAttachSmoke();
    if (EqualsNoCase(kind, "particlesystem"))
        return new CAttachParticleSystem();
    return nullptr;
}

// Appends to the list, which takes over the objects. Reading ends at the first entry it can't make
// sense of, and objects already added stay.
void ReadAttachObjects(CAttachObjectCarrier* carrier, CMeshInstance* instance, uint32_t node,
                       std::vector<CAttachObject*>& list)
{
    if (!instance || !instance->m_Mesh || node >= instance->m_Mesh->m_Nodes.size())
        return;
    const CMeshNode& record = instance->m_Mesh->m_Nodes[node];
    const uint8_t* data = record.GetData();
    const size_t size = record.GetDataLength();
    if (!data || size < 4)
        return;
    uint32_t count;
    std::memcpy(&count, data, 4);
    size_t at = 4;
    for (uint32_t i = 0; i < count && i < MAX_ATTACH_ENTRIES; ++i) {
        // The kind name must end inside the node.
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end)
            return;
        const char* kind = reinterpret_cast<const char*>(data + at);
        at = static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1;
        CAttachObject* object = CreateAttachObject(kind);
        // Without an object nothing tells how long the block is, so the next entry can't be found.
        if (!object)
            return;
        const size_t length = object->GetBlockSize(data + at, size - at);
        if (length == 0) {
            delete object;
            return;
        }
        object->Attach(carrier, instance, node, data + at);
        list.push_back(object);
        // The length must not exceed the bytes left, as size - at is unsigned in the next search.
        at += length;
    }
}

// Each call appends to the carrier's list, so a second call for the same instance adds its objects
// again.
void AttachMeshObjects(CAttachObjectCarrier* carrier, CMeshInstance* instance)
{
    if (!carrier || !instance || !instance->m_Mesh)
        return;
    std::vector<int32_t> nodes;
    instance->m_Mesh->CollectNodesByType(MESH_NODE_ATTACH_OBJECTS, nodes);
    for (int32_t node : nodes)
        ReadAttachObjects(carrier, instance, static_cast<uint32_t>(node), carrier->m_AttachObjects);
}

// One "text" entry gives 4 bytes of count and 5 of name, so its block starts at byte 9, where
// ReadAttachObjects looks for it. On false, out holds a partial node whose count is already the
// full one, so it must not be used.
bool CompileAttachNode(const std::vector<std::pair<std::string, std::string>>& entries, const CMesh* mesh,
                       const COrientation& frame, std::vector<uint8_t>& out)
{
    out.clear();
    const uint32_t count = static_cast<uint32_t>(entries.size());
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
    for (const auto& [kind, text] : entries) {
        // This object serves only to reach its kind's CompileParams and is never attached.
        CAttachObject* object = CreateAttachObject(kind.c_str());
        if (!object)
            return false;
        out.insert(out.end(), kind.begin(), kind.end());
        out.push_back(0);
        object->CompileParams(&out, text.c_str(), mesh, frame);
        delete object;
    }
    return true;
}
