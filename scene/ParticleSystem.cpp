// Binding, emission, update and drawing of a particle system.
#include "scene/ParticleSystem.h"

#include "core/Box.h"
#include "core/Camera.h"
#include "core/DebugPrintf.h"
#include "core/MathUtil.h"
#include "core/ResourceLibrary.h"
#include "core/StringUtil.h"
#include "core/TickLength.h"
#include "core/ViewVolume.h"
#include "core/WorldServices.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "render/Texture.h"
#include "scene/LightSet.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/MeshRenderer.h"
#include "scene/ParticleSystemDef.h"
#include "scene/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Records hold at most 27 words; the buffer keeps that much room past the last record so that a field read of a
// larger tier than the system's never leaves it (modules still read only the fields their tier holds).
constexpr size_t RECORD_TAIL_WORDS = PARTICLE_RECORD_ORIENTATION / 4;
// Virtual-key codes of letter keys equal their uppercase ASCII codes, so the character itself
// serves as the key code.
constexpr int VK_D = 'D';
} // namespace

// Release also takes the system off the manager's live list, so no pointer to a destroyed system
// stays there.
CParticleSystem::~CParticleSystem() { Release(); }

bool CParticleSystem::CreateByName(const char* name, CMeshInstance* instance, const COrientation& frame, float rate)
{
    IWorldServices* world = GetWorldServices();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    const int32_t id = library && name ? library->Find(name) : -1;
    // An id of another resource type, or one whose Get returns null, does not end the search: the
    // mesh's embedded systems are tried next.
    if (id >= 0 && library->GetType(id) == RESOURCE_PARTICLES && library->Get(id)) {
        InitByIndex(id, instance, frame, rate);
        return IsBound();
    }
    if (name && instance && instance->m_Mesh)
        if (const CParticleSystemDef* embedded = GetParticleSystemManager().FindEmbedded(instance->m_Mesh, name)) {
            // An embedded definition has no library index, so m_ResourceId keeps the -1 that Init
            // gives it.
            Init(embedded, instance, frame, rate);
            return true;
        }
    PlatformMessageBox("Particle System Not Found", name ? name : "");
    return false;
}

namespace {
CResourceLibrary* LibraryOr(CResourceLibrary* library)
{
    if (library)
        return library;
    IWorldServices* world = GetWorldServices();
    return world ? world->GetResourceLibrary() : nullptr;
}
} // namespace

// The test looks at the library alone, so a name that only the mesh embeds is refused here,
// although CreateByName would bind it.
bool CParticleSystem::CreateIfKnown(const char* name, CMeshInstance* instance, const COrientation& frame, float rate)
{
    IWorldServices* world = GetWorldServices();
    CResourceLibrary* library = world ? world->GetResourceLibrary() : nullptr;
    if (!library || !name || library->Find(name) < 0)
        return false;
    return CreateByName(name, instance, frame, rate);
}

// Drops the heading's z and normalises the rest, then turns it a quarter circle for the y axis.
// Heading (3, 4, 5) gives x (0.6, 0.8, 0), y (-0.8, 0.6, 0) and z (0, 0, 1).
COrientation CParticleSystem::FrameAlong(const TVector3& position, const TVector3& heading)
{
    COrientation frame;
    frame.m_Position = position;
    TVector3 x(heading.x, heading.y, 0.0f);
    const float length = x.Length();
    // A vertical or zero heading leaves nothing to normalise; dividing by its length would blow
    // up, so the default axes stay.
    if (length > 1e-6f) {
        x = x * (1.0f / length);
        frame.m_XAxis = x;
        frame.m_YAxis = TVector3(-x.y, x.x, 0.0f);
        frame.m_ZAxis = TVector3(0.0f, 0.0f, 1.0f);
    }
    return frame;
}

void CParticleSystem::InitByIndex(int32_t resourceId, CMeshInstance* instance, const COrientation& frame, float rate,
                                  CResourceLibrary* given)
{
    CResourceLibrary* library = LibraryOr(given);
    const auto* definition = library && library->GetType(resourceId) == RESOURCE_PARTICLES
                                 ? static_cast<const CParticleSystemDef*>(library->Get(resourceId))
                                 : nullptr;
    // A failed lookup returns before Init, so a system that was already bound keeps its old
    // definition and particles.
    if (!definition)
        return;
    Init(definition, instance, frame, rate, library);
    // This has to follow Init, which resets the index to -1.
    m_ResourceId = resourceId;
}

void CParticleSystem::Init(const CParticleSystemDef* definition, CMeshInstance* instance, const COrientation& frame,
                           float rate, CResourceLibrary* library)
{
    // A bound system is released first, so that it never sits in the live list twice.
    Release();
    if (!definition)
        return;
    CParticleSystemManager& manager = GetParticleSystemManager();
    // A non-null m_Definition also marks the system as registered: Release unregisters only when
    // it is set, so the two change together.
    m_Definition = definition;
    m_ResourceId = -1;
    manager.Register(this);
    m_EmitterFrame = frame;
    m_EmitterVelocity = TVector3();
    m_RateScalar = rate;
    m_MeshInstance = instance;
    m_EmitScalar = 1.0f;
    m_TagObject = nullptr;
    m_EmitterColor = 0xFFFFFFFFu;
    // Needs the frame and the mesh instance set above. It also gives the first Update a real
    // previous position, so the emitter does not seem to jump from the origin.
    UpdateEmitterWorldPosition();
    m_RecordSize = std::max(definition->GetRecordSize(), PARTICLE_RECORD_BASE);
    // Rounds the size up to whole 32-bit words, so a 45-byte record would take 12 words.
    // ApplyDetail multiplies by this when it reserves the pool, so it must be set first.
    m_StrideWords = static_cast<size_t>((m_RecordSize + 3) / 4);
    ApplyDetail(manager.GetDetail());
    m_Age = 0.0f;
    for (int32_t i = 0; i < definition->GetModuleCount(); ++i) {
        CParticleModule* module = manager.FindModulePrototype(definition->GetModuleKeyword(i));
        if (!module) {
            DebugPrintf("CParticleSystem: '%s' names no module '%s'; it is skipped\n", definition->GetName(),
                        definition->GetModuleKeyword(i));
            continue;
        }
        const int32_t stages = module->GetStageFlags();
        bool owned = false;
        // Modules that keep state per system get their own copy. If CreateInstance returns null,
        // the shared prototype is used and is not marked as owned.
        if (stages & PARTICLE_STAGE_INSTANCE)
            if (CParticleModule* own = module->CreateInstance()) {
                module = own;
                owned = true;
            }
        // The stage lists hold positions in m_Modules, not in the definition, because unknown
        // modules are skipped. If module 0 is unknown, definition module 1 gets index 0, and its
        // block is still fetched with i.
        const int32_t index = static_cast<int32_t>(m_Modules.size());
        m_Modules.push_back(module);
        m_OwnedModules.push_back(owned);
        m_Blocks.push_back(definition->GetModuleBlock(i));
        // A prototype is shared between systems, so it is not initialised for this one. At this
        // point the pool is reserved, but the texture list is not yet built.
        if (owned)
            module->InitInstance(m_Blocks.back(), this);
        if (stages & PARTICLE_STAGE_INIT)
            m_Initialisers.push_back(index);
        if (stages & PARTICLE_STAGE_UPDATE)
            m_Updaters.push_back(index);
        if (stages & PARTICLE_STAGE_RENDER)
            m_Renderers.push_back(index);
        if (stages & PARTICLE_STAGE_GENERATOR)
            m_Generators.push_back(index);
    }
    BuildTextureFrames(LibraryOr(library));
}

// Builds the list that FrameTexture indexes. Ping-pong and loops are unrolled into it here, so
// drawing needs just one lookup. The system must be bound, since the definition is read without a
// check.
void CParticleSystem::BuildTextureFrames(CResourceLibrary* library)
{
    m_TextureFrames.clear();
    const CParticleSystemDef& def = *m_Definition;
    // An index of -1 means the texture is named and comes from the library; an index from 0 up
    // selects one of the mesh's own textures and needs a mesh instance.
    if (def.GetTextureIndex() == -1) {
        const int32_t id = library && def.GetSourceArt()[0] ? library->Find(def.GetSourceArt()) : -1;
        if (id >= 0) {
            const int32_t type = library->GetType(id);
            if (type == RESOURCE_TGA || type == RESOURCE_TEXTURE) {
                const int32_t n = library->GetFrameCount(id);
                void* const* frames = library->GetFrames(id);
                for (int32_t i = 0; frames && i < n; ++i)
                    m_TextureFrames.push_back(static_cast<CTexture*>(frames[i]));
            }
        } else if (def.GetSourceArt()[0]) {
            DebugPrintf("CParticleSystem: '%s' has no texture '%s'\n", def.GetName(), def.GetSourceArt());
        }
    } else if (m_MeshInstance && m_MeshInstance->m_Mesh && def.GetTextureIndex() >= 0 &&
               static_cast<uint32_t>(def.GetTextureIndex()) < m_MeshInstance->m_Mesh->m_TextureCount) {
        m_MeshInstance->m_Mesh->GetTextureFrames(static_cast<uint32_t>(def.GetTextureIndex()), m_TextureFrames);
    }
    // This changes the texture objects themselves, not copies held by the system, so other users
    // of the same texture see the additive flag too.
    if (def.HasFlag(PSYS_ADDITIVE_TEXTURES))
        for (CTexture* texture : m_TextureFrames)
            if (texture)
                texture->SetFlags((texture->GetFlags() & ~(TEXTURE_ADDITIVE | TEXTURE_DARKEN)) | TEXTURE_ADDITIVE);
    if (def.HasFlag(PSYS_ANIMATE_TEXTURES)) {
        const size_t n = m_TextureFrames.size();
        // Appends the inner frames in reverse and leaves out both ends, so neither shows twice in
        // a row: 0 1 2 3 becomes 0 1 2 3 2 1. With two frames or fewer there is no inner frame.
        if (def.HasFlag(PSYS_ANIMATE_PING_PONG) && n > 2)
            for (size_t i = n - 2; i >= 1; --i)
                m_TextureFrames.push_back(m_TextureFrames[i]);
        const int32_t loops = def.GetTextureLoops();
        if (loops >= 2 && m_TextureFrames.size() >= 2) {
            // A copy is needed because the list grows while it is being repeated. Three loops of a
            // six-frame pass give 18 entries, which a particle runs through once in its life.
            const std::vector<CTexture*> pass = m_TextureFrames;
            // Loops beyond what a particle's life could show add nothing; the list stays bounded.
            for (int32_t i = 1; i < std::min(loops, 256); ++i)
                m_TextureFrames.insert(m_TextureFrames.end(), pass.begin(), pass.end());
        }
    }
    // A null entry stands for "no texture", so code that takes the first frame after binding finds
    // one.
    if (m_TextureFrames.empty())
        m_TextureFrames.push_back(nullptr);
}

void CParticleSystem::SetEmitter(CBoundedObject* tag, CMeshInstance* instance, const COrientation& frame,
                                 const TVector3& velocity, uint32_t color, float emitScalar, float rate)
{
    m_TagObject = tag;
    m_MeshInstance = instance;
    m_EmitterFrame = frame;
    m_EmitterVelocity = velocity;
    m_EmitterColor = color;
    // Only the upper limit is applied here; EmitParticle tests the lower one for each particle. An
    // unbound system has no limit to apply and keeps the value as given.
    const float cap = m_Definition ? m_Definition->GetMaxEmitScalar() : emitScalar;
    m_EmitScalar = std::min(emitScalar, cap);
    m_RateScalar = rate;
    UpdateEmitterWorldPosition();
}

// The emitter frame is local to the mesh instance when there is one, and in world space otherwise.
// Call this after changing either, since bounds and range checks use the stored result.
void CParticleSystem::UpdateEmitterWorldPosition()
{
    if (m_MeshInstance)
        m_EmitterWorldPosition = m_MeshInstance->GetWorldTransform().LocalToWorld(m_EmitterFrame.m_Position);
    else
        m_EmitterWorldPosition = m_EmitterFrame.m_Position;
}

void CParticleSystem::GetEmitterTransform(COrientation& out) const
{
    if (m_MeshInstance)
        ComposeFrames(m_MeshInstance->GetWorldTransform(), m_EmitterFrame, out);
    else
        out = m_EmitterFrame;
}

// Empties the pool but keeps the cap, the modules and the reserved memory, so emission can start
// again at once.
void CParticleSystem::ResetParticles()
{
    // The nodes sit in the contact lists of tagged objects. They must leave those lists before the
    // records go, or an object would still refer to a particle that no longer exists.
    for (TContactNode& node : m_TagNodes)
        node.Unlink();
    m_Records.clear();
    m_RecordCount = 0;
    m_LiveCount = 0;
    m_FreeHead = -1;
    m_LiveHead = -1;
}

void CParticleSystem::ApplyDetail(float detail)
{
    ResetParticles();
    const int32_t low = m_Definition ? m_Definition->GetMaxParticlesLow() : 0;
    const int32_t high = m_Definition ? m_Definition->GetMaxParticlesHigh() : 0;
    const float cap = static_cast<float>(low) + static_cast<float>(high - low) * detail;
    // The bound comes before the cast because converting a float beyond the int32_t range is
    // undefined. A zero, negative or NaN cap fails the comparison and becomes 0, so nothing can be
    // emitted.
    int32_t bounded = cap > 0.0f ? static_cast<int32_t>(std::min(cap, 2.0e9f)) : 0;
    if (bounded > MAX_PARTICLES_PER_SYSTEM) {
        DebugPrintf("CParticleSystem: '%s' asks for %d particles; it keeps %d\n",
                    m_Definition ? m_Definition->GetName() : "", static_cast<int>(bounded),
                    static_cast<int>(MAX_PARTICLES_PER_SYSTEM));
        bounded = MAX_PARTICLES_PER_SYSTEM;
    }
    m_Cap = bounded;
    for (TContactNode& node : m_TagNodes)
        node.Unlink();
    m_TagNodes.clear();
    // There is one node per record slot, so a particle's index finds its node. They are allocated
    // together because LinkContact takes a node's address, which must not change while it is
    // linked.
    if (m_Definition && m_Definition->HasFlag(PSYS_TAG_RENDER))
        m_TagNodes.resize(static_cast<size_t>(m_Cap));
    m_Records.reserve(static_cast<size_t>(m_Cap) * m_StrideWords + RECORD_TAIL_WORDS);
}

// Undoes Init and can be called again on an unbound system, where the lists are empty and there is
// nothing to unregister.
void CParticleSystem::Release()
{
    ResetParticles();
    for (TContactNode& node : m_TagNodes)
        node.Unlink();
    m_TagNodes.clear();
    for (size_t i = 0; i < m_Modules.size(); ++i)
        if (m_OwnedModules[i])
            delete m_Modules[i];
    m_Modules.clear();
    m_OwnedModules.clear();
    // The blocks point into the definition, so they must not outlive the binding.
    m_Blocks.clear();
    m_Initialisers.clear();
    m_Updaters.clear();
    m_Renderers.clear();
    m_Generators.clear();
    if (m_Definition) {
        GetParticleSystemManager().Unregister(this);
        m_Definition = nullptr;
    }
    m_Cap = -1;
}

// Marks the particle instead of unlinking it, so callers may use it while walking the live list.
// The next Update with a dt of at least 0.0001 takes its life to zero or below and frees the
// record.
void CParticleSystem::KillParticle(TParticle* record)
{
    record->m_Life = 0.0001f;
    record->m_LifeRate = 1.0f;
}

// Takes a record from the free list or the unused end of the pool, fills the base fields, puts it
// at the head of the live list and runs the initialisers. Returns its index, or -1 when the scalar
// is too low, the visibility test fails or the pool is full.
int32_t CParticleSystem::EmitParticle(const COrientation& frame, const TVector3& velocity, float scalar,
                                      CBoundedObject* tag, uint32_t color)
{
    if (!m_Definition)
        return -1;
    const CParticleSystemDef& def = *m_Definition;
    // A scalar below the minimum emits nothing, while one above the maximum is just clamped. With
    // limits 0.2 and 1, 0.1 is refused and 3 counts as 1.
    if (scalar < def.GetMinEmitScalar())
        return -1;
    if (scalar > def.GetMaxEmitScalar())
        scalar = def.GetMaxEmitScalar();
    float size = def.GetDefaultSize();
    if (def.HasFlag(PSYS_SCALE_SIZE_BY_EMITTER))
        size *= scalar;
    CParticleSystemManager& manager = GetParticleSystemManager();
    if (def.HasFlag(PSYS_VIS_CHECK_ON_CREATION)) {
        if (CCamera* camera = manager.GetCamera()) {
            // The test uses the size after emitter scaling, so a particle centred just outside the
            // view but reaching into it can still pass.
            if (const CViewVolume* volume = camera->m_ViewVolume)
                if (volume->TestSphere(frame.m_Position, size) < 0)
                    return -1;
            const CMeshRenderer* context = manager.GetRenderContext();
            if (camera->m_Orthographic) {
                if (context && size * context->m_OrthoScale < 1.5f)
                    return -1;
            } else if (context) {
                // The camera looks along its x axis, so this is the distance in front of it. The
                // limit grows with size: at size 2 and projection scale 300, particles deeper than
                // 396 are not made.
                const float depth = (frame.m_Position - camera->m_Frame.m_Position).Dot(camera->m_Frame.m_XAxis);
                if (depth > size * context->m_ProjectionScale * 0.66f)
                    return -1;
            }
        }
    }
    int32_t index = -1;
    // Freed records go first. They are not cleared, so fields beyond those written below keep the
    // former particle's values unless an initialiser sets them.
    if (m_FreeHead >= 0) {
        index = m_FreeHead;
        m_FreeHead = GetRecord(index)->m_Next;
    } else {
        // With the free list empty, the records used so far are all live, so reaching the cap
        // means the particle is dropped.
        if (m_LiveCount >= m_Cap || m_RecordCount >= m_Cap)
            return -1;
        index = m_RecordCount++;
        // The pool was reserved for the cap (plus the tail) when the system was bound: this never moves it.
        m_Records.resize(static_cast<size_t>(m_RecordCount) * m_StrideWords + RECORD_TAIL_WORDS, 0u);
        // The new record begins where the previous tail lay, and resize zeroes just the words it
        // appends, so the record's own words are cleared explicitly.
        std::fill_n(m_Records.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(index) * m_StrideWords),
                    m_StrideWords, 0u);
        TParticle* fresh = GetRecord(index);
        // Smaller records do not contain these fields, and writing them would spill into the next
        // record, hence the size tests.
        if (m_RecordSize >= PARTICLE_RECORD_MASS)
            fresh->m_InverseMass = 1.0f;
        if (m_RecordSize >= PARTICLE_RECORD_STRETCH)
            fresh->m_Stretch = 1.0f;
    }
    TParticle* record = GetRecord(index);
    record->m_Life = 1.0f;
    record->m_LifeRate = def.GetLifeRate();
    record->m_Position = frame.m_Position;
    record->m_Color = color;
    record->m_Size = size;
    if (def.HasFlag(PSYS_LIGHT_ON_CREATION))
        if (CLightSet* lights = manager.GetLightSet()) {
            // The light is sampled once, at birth, with a box of zero extent and a normal facing
            // back along the view axis. The result is baked into the colour and does not follow
            // later movement.
            lights->CollectAt(TBox(frame.m_Position, frame.m_Position), 0xFFFFFFFFu);
            lights->Apply(frame.m_Position, false, 0xFFFFFFFFu);
            const CCamera* camera = manager.GetCamera();
            const TVector3 normal = camera ? camera->m_Frame.m_XAxis * -1.0f : TVector3(0.0f, 0.0f, 1.0f);
            const TVector3 light = lights->SumContributionsAt(normal, frame.m_Position);
            record->m_Color = ModulateColor(color, 1.0f, light.x, light.y, light.z);
        }
    record->m_Next = m_LiveHead;
    m_LiveHead = index;
    ++m_LiveCount;
    if (!m_TagNodes.empty() && tag) {
        TContactNode& node = m_TagNodes[static_cast<size_t>(index)];
        // A recycled slot's node is detached first, so that it is never in two objects' lists.
        node.Unlink();
        tag->LinkContact(&node);
    }
    // Initialisers run last, so they find the base fields filled and can override them, and the
    // particle is already on the live list.
    for (int32_t i : m_Initialisers)
        m_Modules[static_cast<size_t>(i)]->InitParticle(this, m_Blocks[static_cast<size_t>(i)], record, index, frame,
                                                        velocity, tag);
    return index;
}

// The order matters: expired particles are freed first, then the emitter moves, the updaters and
// generators run, and the range is enforced on the resulting positions.
void CParticleSystem::Update(float dt)
{
    if (!m_Definition)
        return;
    const CParticleSystemDef& def = *m_Definition;
    m_Age += dt;
    // link points at the index that leads to the current record, first the list head and then a
    // record's m_Next, so unlinking needs no previous record. If 3 dies in the list 5, 3, 1,
    // record 5 then leads to 1.
    int32_t* link = &m_LiveHead;
    while (*link >= 0) {
        const int32_t index = *link;
        TParticle* record = GetRecord(index);
        record->m_Life -= dt * record->m_LifeRate;
        if (record->m_Life <= 0.0f) {
            *link = record->m_Next;
            --m_LiveCount;
            if (!m_TagNodes.empty())
                m_TagNodes[static_cast<size_t>(index)].Unlink();
            // m_Next serves both lists, so it may be overwritten only after the live list has been
            // joined past this record. link stays where it is, as it already holds the next index.
            record->m_Next = m_FreeHead;
            m_FreeHead = index;
            continue;
        }
        link = &record->m_Next;
    }
    const TVector3 old = m_EmitterWorldPosition;
    UpdateEmitterWorldPosition();
    // Displacement per call times the tick rate gives units per second, which assumes one Update
    // per tick. It replaces the velocity passed to SetEmitter.
    m_EmitterVelocity = (m_EmitterWorldPosition - old) * TICKS_PER_SECOND;
    for (int32_t i : m_Updaters)
        m_Modules[static_cast<size_t>(i)]->Update(this, m_Blocks[static_cast<size_t>(i)], dt);
    // Generators come after ageing and the updaters, so what they emit here is first aged on the
    // next Update. With the flag set, the owner calls TickGenerators itself.
    if (!def.HasFlag(PSYS_TICK_GENERATORS_SEPARATE))
        TickGenerators(dt);
    const bool clip = def.HasFlag(PSYS_CLIP_WITHIN_RANGE);
    if (clip || def.HasFlag(PSYS_WRAP_WITHIN_RANGE)) {
        // The range is half the edge of a cube centred on the emitter's world position, so the
        // cube travels with the emitter. If both flags are set, clipping wins.
        const float r = def.GetRange();
        const TVector3 lo = m_EmitterWorldPosition - TVector3(r, r, r);
        const TVector3 hi = m_EmitterWorldPosition + TVector3(r, r, r);
        for (int32_t i = m_LiveHead; i >= 0;) {
            TParticle* record = GetRecord(i);
            TVector3& p = record->m_Position;
            if (clip) {
                if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y || p.z < lo.z || p.z > hi.z)
                    KillParticle(record);
            } else {
                // Treats x, y and z as an array, so they must stay adjacent in TVector3. A
                // particle that leaves lands exactly on the opposite face, without its overshoot:
                // with limits -10 and 10, 10.5 becomes -10.
                float* c = &p.x;
                const float* l = &lo.x;
                const float* h = &hi.x;
                for (int a = 0; a < 3; ++a) {
                    if (c[a] > h[a])
                        c[a] = l[a];
                    else if (c[a] < l[a])
                        c[a] = h[a];
                }
            }
            // The link is still valid after KillParticle, which changes only life and life rate.
            i = record->m_Next;
        }
    }
}

// Generators share the modules' Update entry point; what sets them apart is being listed under
// their own stage.
void CParticleSystem::TickGenerators(float dt)
{
    if (!m_Definition)
        return;
    for (int32_t i : m_Generators)
        m_Modules[static_cast<size_t>(i)]->Update(this, m_Blocks[static_cast<size_t>(i)], dt);
}

void CParticleSystem::Render(CMeshRenderer* context)
{
    if (!m_Definition || !context)
        return;
    for (int32_t i : m_Renderers)
        m_Modules[static_cast<size_t>(i)]->Render(this, m_Blocks[static_cast<size_t>(i)], context);
    // Holding D draws the generators' debug shapes over the particles.
    if (PlatformIsKeyDown(VK_D))
        DebugDrawGenerators(context);
}

void CParticleSystem::DebugDrawGenerators(CMeshRenderer* context)
{
    for (int32_t i : m_Generators)
        m_Modules[static_cast<size_t>(i)]->DebugDraw(context, this, m_Blocks[static_cast<size_t>(i)]);
}

// Starts from the emitter, so a system without particles gives a box at that point. Growing by the
// largest size covers a big particle at the edge, though the box may be looser than needed.
void CParticleSystem::GetParticleBounds(TBox& out) const
{
    out = TBox(m_EmitterWorldPosition, m_EmitterWorldPosition);
    float largest = 0.0f;
    for (int32_t i = m_LiveHead; i >= 0;) {
        const TParticle* record = GetRecord(i);
        out.AddPoint(record->m_Position);
        largest = std::max(largest, record->m_Size);
        i = record->m_Next;
    }
    out.Grow(largest);
}

// Animated systems choose by age, others by slot, so a particle keeps its texture for life. With 4
// frames, life 0.6 gives 0.4 * 4 = 1.6, frame 1; without animation, index 6 gives frame 2.
CTexture* CParticleSystem::FrameTexture(const TParticle* record, int32_t index) const
{
    const int32_t n = static_cast<int32_t>(m_TextureFrames.size());
    if (n <= 1)
        return m_TextureFrames.empty() ? nullptr : m_TextureFrames[0];
    int32_t frame = 0;
    if (m_Definition->HasFlag(PSYS_ANIMATE_TEXTURES)) {
        // A life above 1 (a negative life rate) or below 0 shows the nearest end of the list.
        const float f = (1.0f - record->m_Life) * static_cast<float>(n);
        // At life 0 the product equals n, one past the last frame, so it is held to n - 1.
        frame = f > 0.0f ? std::min(static_cast<int32_t>(f), n - 1) : 0;
    } else {
        frame = index % n;
    }
    return m_TextureFrames[static_cast<size_t>(frame)];
}
