// Puffs: emitters, spawning, drift and drawing.
#include "scene/PuffSystem.h"

#include "core/ResourceLibrary.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleModule.h"

#include <algorithm>
#include <cmath>

namespace {
// Rows are indexed by the PUFF_ constants, so their order must match. Each pair holds a value at
// phase 0 and at phase 1. A puff's phase picks the point between the two, and its age then blends
// start size into end size and colour A into colour B.
const TPuffKind KINDS[PUFF_KIND_COUNT] = {
    {"data/textures/particles/fireball*.tga",
     0.3f,
     {0.8f, 0.3f},
     {0xFFFFFFFFu, 0xFFFFFFFFu},
     {0x00FFFFFFu, 0x00FFFFFFu},
     {0.2f, 0.4f},
     {0.8f, 1.0f},
     {1.0f, 0.4f},
     {0.0f, 0.0f}},
    {"data/textures/particles/smoke*.tga",
     0.2f,
     {0.5f, 0.3f},
     {0xFF646464u, 0xFF323232u},
     {0x00141414u, 0x00000000u},
     {0.8f, 0.5f},
     {0.8f, 1.0f},
     {1.0f, 0.4f},
     {0.0f, 0.0f}},
    {"data/textures/particles/dust.tga",
     0.2f,
     {0.5f, 0.3f},
     {0xFF969696u, 0xFFC8C8C8u},
     {0x00FFFFFFu, 0x00FFFFFFu},
     {0.8f, 0.5f},
     {0.8f, 1.0f},
     {1.0f, 0.4f},
     {0.1f, 0.1f}},
    {"data/textures/particles/dust.tga",
     0.2f,
     {0.5f, 0.3f},
     {0xFF969696u, 0xFFC8C8C8u},
     {0x00FFFFFFu, 0x00FFFFFFu},
     {0.2f, 0.3f},
     {0.8f, 1.0f},
     {1.0f, 0.4f},
     {0.1f, 0.1f}},
};

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Blends the four bytes separately, so no channel carries into its neighbour. The change is cut
// toward zero: from 0xFF to 0x00 at t = 0.5 it is -127, which leaves 128. The clamp matters when t
// lies outside 0 to 1.
uint32_t LerpColor(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float c0 = static_cast<float>((a >> shift) & 0xFF), c1 = static_cast<float>((b >> shift) & 0xFF);
        const float v = c0 + std::trunc((c1 - c0) * t);
        const uint32_t c = v > 0.0f ? (v < 255.0f ? static_cast<uint32_t>(v) : 255u) : 0u;
        out |= c << shift;
    }
    return out;
}

// Returns the generator's value unscaled; EmitPuff divides by 32767 where it needs a fraction.
float Random() { return static_cast<float>(ParticleRand()); }
} // namespace

// Does no range check, so the kind must be from 0 to PUFF_KIND_COUNT - 1.
const TPuffKind& CPuffSystem::GetKind(int32_t kind) { return KINDS[kind]; }

// The nodes are members of the records, so they must leave their owners' lists before the deque is
// destroyed; an owner that outlives the system would otherwise keep pointers into freed memory.
CPuffSystem::~CPuffSystem()
{
    for (TPuffRecord& record : m_Records)
        record.m_OwnerNode.Unlink();
}

// May be called again, as each frame list is rebuilt from empty. A kind whose textures are not
// found keeps an empty list, and Render then passes a null texture for it.
void CPuffSystem::Init(CResourceLibrary* library)
{
    for (int32_t k = 0; k < PUFF_KIND_COUNT; ++k) {
        m_Frames[k].clear();
        const int32_t id = library ? library->Find(KINDS[k].m_Textures) : -1;
        if (id >= 0) {
            const int32_t n = library->GetFrameCount(id);
            void* const* frames = library->GetFrames(id);
            for (int32_t i = 0; frames && i < n; ++i)
                m_Frames[k].push_back(static_cast<CTexture*>(frames[i]));
        }
    }
    // Puts the capacity back to its maximum, so a detail chosen earlier has to be set again after
    // Init.
    SetDetail(1.0f);
}

// Maps detail linearly onto the capacity range: 0.5 gives 40 + 360 * 0.5 = 220.
void CPuffSystem::SetDetail(float detail)
{
    m_Capacity = PUFF_MIN_CAPACITY + static_cast<int32_t>(static_cast<float>(PUFF_MAX_CAPACITY - PUFF_MIN_CAPACITY) *
                                                          std::clamp(detail, 0.0f, 1.0f));
}

// Takes a freed slot before growing the pool and returns -1 once the pool is at its bound. The
// kind must already be valid.
int32_t CPuffSystem::Allocate(int32_t kind)
{
    int32_t index = -1;
    if (!m_FreeRecords.empty()) {
        index = m_FreeRecords.back();
        m_FreeRecords.pop_back();
    } else {
        if (static_cast<int32_t>(m_Records.size()) >= MAX_PUFF_RECORDS)
            return -1;
        index = static_cast<int32_t>(m_Records.size());
        m_Records.emplace_back();
    }
    TPuffRecord& r = m_Records[static_cast<size_t>(index)];
    // A reused slot still holds its last puff's values. Free has unlinked its node by then, so
    // overwriting it breaks no owner list.
    r = TPuffRecord();
    r.m_InUse = true;
    // New records go to the tail, which lets Update stop at the tail it noted before any spawning.
    r.m_Prev = m_Tails[kind];
    if (m_Tails[kind] >= 0)
        m_Records[static_cast<size_t>(m_Tails[kind])].m_Next = index;
    else
        m_Heads[kind] = index;
    m_Tails[kind] = index;
    ++m_Counts[kind];
    return index;
}

// Must be called once per live record, with the kind it was allocated under. A second call would
// put the index on the free list twice and hand one slot to two puffs.
void CPuffSystem::Free(int32_t kind, int32_t index)
{
    TPuffRecord& r = m_Records[static_cast<size_t>(index)];
    r.m_OwnerNode.Unlink();
    if (r.m_Prev >= 0)
        m_Records[static_cast<size_t>(r.m_Prev)].m_Next = r.m_Next;
    else
        m_Heads[kind] = r.m_Next;
    if (r.m_Next >= 0)
        m_Records[static_cast<size_t>(r.m_Next)].m_Prev = r.m_Prev;
    else
        m_Tails[kind] = r.m_Prev;
    r.m_InUse = false;
    --m_Counts[kind];
    m_FreeRecords.push_back(index);
}

// Starts a record at phase 0. The life scale stretches its time but not its phase span: a fireball
// emitter with scale 2 lives 1.6 seconds and still ends at phase 0.8.
int32_t CPuffSystem::AddEmitter(int32_t kind, const TVector3& position, const TVector3& velocity, int32_t count,
                                float lifeScale, float sizeScale, float speedScale, CBoundedObject* owner)
{
    if (kind < 0 || kind >= PUFF_KIND_COUNT)
        return -1;
    const int32_t index = Allocate(kind);
    if (index < 0)
        return -1;
    const TPuffKind& k = KINDS[kind];
    TPuffRecord& r = m_Records[static_cast<size_t>(index)];
    r.m_Origin = r.m_Position = position;
    r.m_Velocity = velocity;
    r.m_Life = lifeScale * k.m_Life[0];
    // A zero life gets an inverse of 0 instead of infinity, so its age reads as 1.
    r.m_InvLife = r.m_Life != 0.0f ? 1.0f / r.m_Life : 0.0f;
    // No more puffs than the pool holds can follow from one emitter.
    r.m_Count = std::clamp(count, 0, MAX_PUFF_RECORDS);
    r.m_Spawned = 0;
    r.m_SpeedGrowth = k.m_SpeedGrowth[0];
    r.m_Phase = 0.0f;
    r.m_EndPhase = k.m_Life[0];
    r.m_LifeScale = lifeScale;
    r.m_SizeScale = sizeScale;
    r.m_SpeedScale = speedScale;
    if (owner)
        owner->LinkContact(&r.m_OwnerNode);
    // The index names this emitter only while it lives; after Free the slot can go to another
    // puff.
    return index;
}

float CPuffSystem::SizeOf(int32_t kind, const TPuffRecord& r)
{
    const TPuffKind& k = KINDS[kind];
    const float age = 1.0f - r.m_Life * r.m_InvLife;
    return Lerp(Lerp(k.m_StartSize[0], k.m_StartSize[1], r.m_Phase), Lerp(k.m_EndSize[0], k.m_EndSize[1], r.m_Phase),
                age) *
           r.m_SizeScale;
}

// Smoke at phase 0 and age 0.5 blends 0xFF646464 with 0x00141414 into 0x803C3C3C.
uint32_t CPuffSystem::ColorOf(int32_t kind, const TPuffRecord& r) const
{
    const TPuffKind& k = KINDS[kind];
    const float age = 1.0f - r.m_Life * r.m_InvLife;
    return LerpColor(LerpColor(k.m_ColorA[0], k.m_ColorA[1], r.m_Phase),
                     LerpColor(k.m_ColorB[0], k.m_ColorB[1], r.m_Phase), age);
}

bool CPuffSystem::EmitPuff(int32_t index, int32_t kind)
{
    const TPuffKind& k = KINDS[kind];
    // Copied: a new record may be made below, and the parent is read after that.
    const TPuffRecord e = m_Records[static_cast<size_t>(index)];
    const float age = 1.0f - e.m_Life * e.m_InvLife;
    const float s = SizeOf(kind, e);
    TVector3 position = e.m_Position;
    // Scatters the child over a cube as wide as the parent is now: a draw of 0 gives +s/2 and a
    // draw of 32767 gives -s/2.
    position.x += s * 0.5f - Random() * s / 32767.0f;
    position.y += s * 0.5f - Random() * s / 32767.0f;
    position.z += s * 0.5f - Random() * s / 32767.0f;
    const float p = Lerp(e.m_Phase, e.m_EndPhase, age);
    const float f = Lerp(k.m_Life[0], k.m_Life[1], p);
    // The child's unscaled life is also its phase span, and a span that would pass 1 ends the
    // chain. For a fireball emitter, age 0.25 gives p = 0.2 and f = 0.7, which spawns; age 0.75
    // gives 0.6 and 0.5, which does not. The result is still true, because false makes Update drop
    // the remaining due puffs.
    if (p + f > 1.0f)
        return true;
    const float r1 = Random(), r2 = Random();
    // The difference of two draws centres the jitter on p; the clamp keeps q a valid blend factor
    // for the kind's pairs.
    const float q = std::clamp(p + (r1 - r2) * k.m_Jitter / 32767.0f, 0.0f, 1.0f);
    const TVector3 d = position - e.m_Origin;
    const float length = ApproxLength(d);
    // The child flies away from the origin, and one lying exactly on it stays still, which avoids
    // a division by zero.
    const TVector3 velocity =
        length == 0.0f ? TVector3() : d * (Lerp(k.m_Speed[0], k.m_Speed[1], q) * e.m_SpeedScale / length);
    const int32_t child = Allocate(kind);
    if (child < 0)
        return false;
    TPuffRecord& c = m_Records[static_cast<size_t>(child)];
    // The origin is handed down unchanged, so later generations also fly away from the point where
    // the first emitter started.
    c.m_Origin = e.m_Origin;
    c.m_SpeedScale = e.m_SpeedScale;
    c.m_LifeScale = e.m_LifeScale;
    c.m_SizeScale = e.m_SizeScale;
    c.m_Position = position;
    c.m_Velocity = velocity;
    c.m_Life = f * e.m_LifeScale;
    c.m_InvLife = c.m_Life != 0.0f ? 1.0f / c.m_Life : 0.0f;
    // Update counts this puff before the call, so a parent with a count of 10 gives its first
    // child 9 and its second 8.
    c.m_Count = e.m_Count - e.m_Spawned;
    c.m_Spawned = 0;
    c.m_SpeedGrowth = Lerp(k.m_SpeedGrowth[0], k.m_SpeedGrowth[1], q);
    c.m_Phase = q;
    c.m_EndPhase = q + f;
    if (e.m_OwnerNode.IsLinked()) {
        // The child joins its parent's owner list, right after the parent.
        TPuffRecord& parent = m_Records[static_cast<size_t>(index)];
        // m_PrevNext holds the address of the pointer that leads to a node. The parent's m_Next is
        // overwritten last because the child must first take the old successor from it.
        c.m_OwnerNode.m_Next = parent.m_OwnerNode.m_Next;
        if (c.m_OwnerNode.m_Next)
            c.m_OwnerNode.m_Next->m_PrevNext = &c.m_OwnerNode.m_Next;
        c.m_OwnerNode.m_PrevNext = &parent.m_OwnerNode.m_Next;
        parent.m_OwnerNode.m_Next = &c.m_OwnerNode;
    }
    return true;
}

void CPuffSystem::Update(float dt)
{
    for (int32_t kind = 0; kind < PUFF_KIND_COUNT; ++kind) {
        // Puffs spawned during this update are first moved in the next.
        const int32_t last = m_Tails[kind];
        int32_t index = m_Heads[kind];
        while (index >= 0) {
            TPuffRecord& r = m_Records[static_cast<size_t>(index)];
            // Read before Free can release the record, so the walk does not rely on a slot that is
            // open for reuse.
            const int32_t next = r.m_Next;
            const bool wasLast = index == last;
            r.m_Life -= dt;
            if (r.m_Life <= 0.0f) {
                Free(kind, index);
            } else {
                // Growth compounds with each step, and the position below already uses the new
                // velocity. A rate of 0 keeps the speed constant.
                r.m_Velocity += r.m_Velocity * (dt * r.m_SpeedGrowth);
                r.m_Position += r.m_Velocity * dt;
                // Spawning is spread evenly over the life: with a count of 10, three puffs are due
                // at age 0.35. After a long step the loop makes up several at once.
                const float due = std::trunc((1.0f - r.m_Life * r.m_InvLife) * static_cast<float>(r.m_Count));
                while (static_cast<float>(m_Records[static_cast<size_t>(index)].m_Spawned) < due) {
                    ++m_Records[static_cast<size_t>(index)].m_Spawned;
                    // A full pool takes no more this update: the rest of the due puffs are given up.
                    if (!EmitPuff(index, kind)) {
                        m_Records[static_cast<size_t>(index)].m_Spawned = static_cast<int32_t>(due);
                        break;
                    }
                }
            }
            if (wasLast)
                break;
            index = next;
        }
    }
}

void CPuffSystem::Render(CMeshRenderer* context)
{
    for (int32_t kind = 0; kind < PUFF_KIND_COUNT; ++kind) {
        const std::vector<CTexture*>& frames = m_Frames[kind];
        for (int32_t index = m_Heads[kind]; index >= 0;) {
            const TPuffRecord& r = m_Records[static_cast<size_t>(index)];
            const float age = 1.0f - r.m_Life * r.m_InvLife;
            CTexture* texture = nullptr;
            if (!frames.empty()) {
                const float f = static_cast<float>(frames.size()) * age;
                // With 8 frames, age 0.5 shows frame 4. The upper bound holds age 1 on the last
                // frame instead of one past it.
                const size_t frame = f > 0.0f ? std::min(static_cast<size_t>(f), frames.size() - 1) : 0;
                texture = frames[frame];
            }
            context->DrawSprite(r.m_Position, SizeOf(kind, r), texture, ColorOf(kind, r));
            index = r.m_Next;
        }
    }
}
