// The puff system: fireballs, smoke and dust. Emitters and the puffs they spawn are the same record; each drifts,
// grows and fades by its kind's row and spawns further puffs while its phase allows.
#pragma once

#include "core/BoundedObject.h"
#include "core/Vector3.h"

#include <cstdint>
#include <deque>
#include <vector>

class CMeshRenderer;
class CResourceLibrary;
class CTexture;

constexpr int32_t PUFF_KIND_COUNT = 4;
constexpr int32_t PUFF_FIREBALL = 0;
constexpr int32_t PUFF_SMOKE = 1;
constexpr int32_t PUFF_DUST = 2;
constexpr int32_t PUFF_FINE_DUST = 3;
constexpr int32_t PUFF_MIN_CAPACITY = 40;
constexpr int32_t PUFF_MAX_CAPACITY = 400;
// The capacity by detail limits nothing; this bound only keeps runaway spawning from taking unbounded memory.
constexpr int32_t MAX_PUFF_RECORDS = 4096;

struct TPuffKind
{
    const char* m_Textures;
    float m_Jitter;
    float m_Life[2];
    uint32_t m_ColorA[2];
    uint32_t m_ColorB[2];
    float m_StartSize[2];
    float m_EndSize[2];
    float m_Speed[2];
    float m_SpeedGrowth[2];
};

struct TPuffRecord
{
    // The kind list, by index (-1 at the ends); the owner's contact list through the node.
    int32_t m_Prev = -1;
    int32_t m_Next = -1;
    TContactNode m_OwnerNode;
    TVector3 m_Origin;
    float m_SpeedScale = 1.0f;
    float m_LifeScale = 1.0f;
    float m_SizeScale = 1.0f;
    TVector3 m_Position;
    TVector3 m_Velocity;
    float m_Life = 0.0f;
    float m_InvLife = 0.0f;
    int32_t m_Count = 0;
    int32_t m_Spawned = 0;
    float m_SpeedGrowth = 0.0f;
    float m_Phase = 0.0f;
    float m_EndPhase = 0.0f;
    bool m_InUse = false;
};

class CPuffSystem
{
public:
    CPuffSystem() = default;
    ~CPuffSystem();
    CPuffSystem(const CPuffSystem&) = delete;
    CPuffSystem& operator=(const CPuffSystem&) = delete;

    // Looks up the kinds' frame textures in the library (none without one).
    void Init(CResourceLibrary* library);
    // Index of the new emitter, or -1 for a bad kind or a full pool.
    int32_t AddEmitter(int32_t kind, const TVector3& position, const TVector3& velocity, int32_t count, float lifeScale,
                       float sizeScale, float speedScale, CBoundedObject* owner);
    void SetDetail(float detail);
    void Update(float dt);
    void Render(CMeshRenderer* context);

    static const TPuffKind& GetKind(int32_t kind);
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetCount(int32_t kind) const { return m_Counts[kind]; }
    int32_t GetHead(int32_t kind) const { return m_Heads[kind]; }
    const TPuffRecord& GetRecord(int32_t index) const { return m_Records[static_cast<size_t>(index)]; }
    // The colour, size and frame of a record now.
    uint32_t ColorOf(int32_t kind, const TPuffRecord& record) const;
    static float SizeOf(int32_t kind, const TPuffRecord& record);

private:
    int32_t Allocate(int32_t kind);
    void Free(int32_t kind, int32_t index);
    // False when the pool is full.
    bool EmitPuff(int32_t index, int32_t kind);

    int32_t m_Capacity = PUFF_MAX_CAPACITY;
    // Records never move once made, so the owner lists' nodes stay valid.
    std::deque<TPuffRecord> m_Records;
    std::vector<int32_t> m_FreeRecords;
    int32_t m_Heads[PUFF_KIND_COUNT] = {-1, -1, -1, -1};
    int32_t m_Tails[PUFF_KIND_COUNT] = {-1, -1, -1, -1};
    int32_t m_Counts[PUFF_KIND_COUNT] = {};
    std::vector<CTexture*> m_Frames[PUFF_KIND_COUNT];
};
