// Attach objects: small behaviours stored in a mesh's attach-object nodes (type 62) that come to life where an
// instance of the mesh is placed: a text, a sound, a glowing sprite, a smoke source or a particle system, each
// switched on and off by an activation from a trigger object, its carrier's event value and a time interval.
#pragma once

#include "core/Box.h"
#include "core/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CAttachObjectCarrier;
class CContactEffects;
class CMesh;
class CMeshInstance;
class CMeshRenderer;
class COrientation;
class CResourceLibrary;
class CSoundMan;

constexpr size_t ATTACH_COMMON_SIZE = 24;
// A node holds at most this many entries; further entries are ignored.
constexpr uint32_t MAX_ATTACH_ENTRIES = 256;

// The common head of every block.
struct TAttachCommon
{
    int32_t m_TriggerId; // -1: no trigger
    int32_t m_EventType;
    int32_t m_IntervalType;
    float m_Interval[3]; // on time, off time, offset
};
static_assert(sizeof(TAttachCommon) == ATTACH_COMMON_SIZE, "the attach block head");

// What attach objects reach of the world: its game time, sound manager, contact effects (puffs), on-screen message
// layer and trigger objects. The world installs it; every field may be empty.
struct TAttachWorld
{
    double m_GameTime = 0.0;
    CSoundMan* m_Sound = nullptr;
    CResourceLibrary* m_Library = nullptr;
    CContactEffects* m_Effects = nullptr;
    std::function<void(const char* text, int32_t region)> m_AddText;
    // The current value of a trigger object, or null when there is none with the id.
    std::function<const float*(int32_t id)> m_FindTrigger;
};
TAttachWorld& GetAttachWorld();

class CAttachObject
{
public:
    virtual ~CAttachObject() = default;
    virtual void Update(float /*dt*/) {}
    virtual void Render(CMeshRenderer* /*context*/) {}
    virtual void GetBounds(TBox& out) { out = TBox(); }
    virtual void Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, uint32_t node, const uint8_t* block);
    // Writes the block compiled from the keyword text (when out is given) and returns its size in bytes.
    virtual size_t CompileParams(std::vector<uint8_t>* out, const char* text, const CMesh* mesh,
                                 const COrientation& frame) = 0;
    // The size of the block at data, or 0 when it does not fit in the bytes available.
    virtual size_t GetBlockSize(const uint8_t* data, size_t available) const = 0;

    // The activation: the trigger's value, times the carrier's event value, times the interval's.
    float GetActivation() const;
    const TAttachCommon& GetCommon() const { return m_Common; }

protected:
    static void ReadCommonParams(TAttachCommon& out, const char* text);

    const float* m_Trigger = nullptr;
    const uint8_t* m_Block = nullptr;
    TAttachCommon m_Common{-1, 0, 1, {0.0f, 0.0f, 0.0f}};
    CAttachObjectCarrier* m_Carrier = nullptr;
    CMeshInstance* m_Instance = nullptr;
    uint32_t m_Node = 0;
};

float EvaluateInterval(const float interval[3], double time, int32_t type);
// A new object of the kind ("text", "sound", "sprite", "smoke", "particlesystem", without case), or null.
CAttachObject* CreateAttachObject(const char* kind);
// The objects of every type-62 node of the instance's mesh, appended to the carrier's list.
void AttachMeshObjects(CAttachObjectCarrier* carrier, CMeshInstance* instance);
// The objects of one node; a kind that names none of the five, or an entry that does not fit, ends the walk.
void ReadAttachObjects(CAttachObjectCarrier* carrier, CMeshInstance* instance, uint32_t node,
                       std::vector<CAttachObject*>& list);
// The node data of entries (kind name and keyword text each): what the mesh compiler stores.
bool CompileAttachNode(const std::vector<std::pair<std::string, std::string>>& entries, const CMesh* mesh,
                       const COrientation& frame, std::vector<uint8_t>& out);
