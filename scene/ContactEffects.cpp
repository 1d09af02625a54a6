// The contact table, its file and the triggers.
#include "scene/ContactEffects.h"

#include "core/DebugPrintf.h"
#include "core/Orientation.h"
#include "core/ResourceLibrary.h"
#include "core/StringUtil.h"
#include "core/TextScanner.h"
#include "core/WholeFile.h"
#include "scene/ParticleCollision.h"
#include "scene/ParticleSystem.h"
#include "scene/ParticleSystemDef.h"
#include "scene/ParticleSystemManager.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {
// Maps pairs of physics materials to particle systems and fires them when contacts are reported.
// Parsing the contact text fills a square table whose cells list contact kinds with their systems.
// OnImpact, OnRolling and OnSliding each settle a strength and pass it to Trigger, which looks up
// the cell, aims every system of the matching kind and ticks its generators. m_Systems owns the
// systems, one for each particle resource, and the table only borrows them. Update advances them
// with the puffs and streaks, while drawing goes through the particle system manager.
constexpr size_t CONTACT_TOKEN_SIZE = 256;
// GetElements returns a reference, so the empty answer needs an object that outlives the call.
const std::vector<CContactEffects::TElement> NO_ELEMENTS;

// The index found here serves as row and column of the contact table; -1 means no material has the
// name.
int32_t MaterialIndex(const char* name)
{
    for (int32_t i = 0; i < GetPhysicsMaterialCount(); ++i)
        if (EqualsNoCase(name, GetPhysicsMaterialName(static_cast<uint32_t>(i))))
            return i;
    return -1;
}

int32_t ContactKind(const char* word)
{
    // The order must match the CONTACT_ constants, because the index is stored as the element's
    // kind and compared in Trigger: "rolling" at 2 is CONTACT_ROLLING.
    static constexpr const char* KINDS[4] = {"static", "impact", "rolling", "sliding"};
    for (int32_t i = 0; i < 4; ++i)
        if (EqualsNoCase(word, KINDS[i]))
            return i;
    return -1;
}
} // namespace

CContactEffects::CContactEffects(CResourceLibrary* library, bool loadFile) : m_Library(library)
{
    m_MaterialCount = GetPhysicsMaterialCount();
    // Must be sized before the file is loaded, since parsing indexes the cells directly.
    m_Table.assign(static_cast<size_t>(m_MaterialCount) * static_cast<size_t>(m_MaterialCount), {});
    m_Puffs.Init(library);
    m_Streaks.SetDetail(1.0f);
    if (library && loadFile)
        LoadContactParticles();
}

CContactEffects::~CContactEffects()
{
    // Deleting through this list frees each system once, although several cells may point to it.
    for (CParticleSystem* system : m_Systems)
        delete system;
}

void CContactEffects::LoadContactParticles(const char* path)
{
    size_t size = 0;
    uint8_t* bytes = LoadWholeFile(path, &size);
    if (!bytes)
        return;
    // The length stops at the first zero byte or at the file size, so the bytes need no
    // terminator. The copy lets the buffer go before parsing.
    const std::string text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
    FreeWholeFile(bytes);
    ParseContactParticles(text.c_str());
}

// Reads entries of the form contactparticles=(kind,material,material,system). A bad entry is
// reported and dropped, and the loop goes on looking for the next keyword, so earlier entries stay
// in the table. Nothing is cleared first, so a second call adds to what is there.
void CContactEffects::ParseContactParticles(const char* text)
{
    CTextScanner scanner(text, "=(),", "//", CONTACT_TOKEN_SIZE);
    // Consumes one token whether or not it matches.
    auto expect = [&](char delimiter) {
        const char* token = scanner.NextToken();
        if (scanner.WasDelimiter() && token[0] == delimiter)
            return true;
        DebugPrintf("ContactParticles Parse Error!\n");
        return false;
    };
    for (const char* token = scanner.NextToken(); *token; token = scanner.NextToken()) {
        if (!EqualsNoCase(token, "contactparticles"))
            continue;
        if (!expect('=') || !expect('('))
            continue;
        const int32_t kind = ContactKind(scanner.NextToken());
        if (kind < 0) {
            DebugPrintf("ContactParticles Parse Error - Bad Contact Type!\n");
            continue;
        }
        if (!expect(','))
            continue;
        const std::string first = scanner.NextToken();
        const int32_t a = MaterialIndex(first.c_str());
        if (a < 0) {
            DebugPrintf("ContactParticles Parse Error! Bad Material Type '%s'\n", first.c_str());
            continue;
        }
        if (!expect(','))
            continue;
        const std::string second = scanner.NextToken();
        const int32_t b = MaterialIndex(second.c_str());
        if (b < 0) {
            DebugPrintf("ContactParticles Parse Error! Bad Material Type '%s'\n", second.c_str());
            continue;
        }
        if (!expect(','))
            continue;
        const std::string name = scanner.NextToken();
        const int32_t id = m_Library ? m_Library->Find(name.c_str()) : -1;
        // Without a library the id is -1, and the first test then keeps the second from reaching
        // the null pointer.
        if (id < 0 || m_Library->GetType(id) != RESOURCE_PARTICLES) {
            DebugPrintf("ContactParticles Parse Error - Bad Particle Reference '%s'!\n", name.c_str());
            continue;
        }
        CParticleSystem* system = nullptr;
        // Entries that name the same resource share one system, whatever their kinds and
        // materials.
        for (CParticleSystem* s : m_Systems)
            if (s->GetResourceId() == id)
                system = s;
        if (!system) {
            system = new CParticleSystem();
            system->InitByIndex(id, nullptr, COrientation(), 1.0f, m_Library);
            // A system that failed to bind is deleted before it can enter the list or the table.
            if (!system->IsBound()) {
                delete system;
                DebugPrintf("ContactParticles Parse Error - Bad Particle Reference '%s'!\n", name.c_str());
                continue;
            }
            m_Systems.push_back(system);
        }
        const size_t n = static_cast<size_t>(m_MaterialCount);
        // Stored under both orders so a lookup need not sort its materials: with 10 materials, 2
        // and 5 fill cells 25 and 52. For equal materials both would be the same cell, and a
        // second element would fire the system twice for each contact.
        m_Table[static_cast<size_t>(a) * n + static_cast<size_t>(b)].push_back({kind, system});
        if (a != b)
            m_Table[static_cast<size_t>(b) * n + static_cast<size_t>(a)].push_back({kind, system});
    }
}

const std::vector<CContactEffects::TElement>& CContactEffects::GetElements(int32_t a, int32_t b) const
{
    // Also catches the -1 of an object without a material.
    if (a < 0 || b < 0 || a >= m_MaterialCount || b >= m_MaterialCount)
        return NO_ELEMENTS;
    return m_Table[static_cast<size_t>(a) * static_cast<size_t>(m_MaterialCount) + static_cast<size_t>(b)];
}

void CContactEffects::Update(float dt)
{
    m_Puffs.Update(dt);
    m_Streaks.Update(dt);
    for (CParticleSystem* system : m_Systems)
        system->Update(dt);
}

void CContactEffects::Render(CMeshRenderer* context)
{
    m_Puffs.Render(context);
    m_Streaks.Render(context);
    GetParticleSystemManager().RenderTagged(context);
}

// Checks the same three sources that Render draws. The manager's live systems are searched, not
// just those of the contact table.
bool CContactEffects::HasAnythingToDraw() const
{
    for (int32_t k = 0; k < PUFF_KIND_COUNT; ++k)
        if (m_Puffs.GetCount(k) > 0)
            return true;
    if (m_Streaks.GetCount() > 0)
        return true;
    for (const CParticleSystem* system : GetParticleSystemManager().GetLiveSystems())
        if (system->GetLiveCount() > 0 && system->GetDefinition()->HasFlag(PSYS_TAG_RENDER))
            return true;
    return false;
}

void CContactEffects::OnImpact(const TContactEffectInfo& contact, const TVector3& vector, float strength, float dt)
{
    Trigger(CONTACT_IMPACT, contact, vector, strength, dt);
}

void CContactEffects::OnRolling(const TContactEffectInfo& contact, const TVector3& vector, float scale, float dt)
{
    // Rolling strength follows the vector's approximate length: about 4 with a scale of 0.5 gives
    // 2. Sliding uses the length alone, and an impact passes its strength unchanged.
    Trigger(CONTACT_ROLLING, contact, vector, scale * ApproxLength(vector), dt);
}

void CContactEffects::OnSliding(const TContactEffectInfo& contact, const TVector3& vector, float /*ignored*/, float dt)
{
    Trigger(CONTACT_SLIDING, contact, vector, ApproxLength(vector), dt);
}

// Fires every element of the material pair that has this kind, so several systems can answer one
// contact.
void CContactEffects::Trigger(int32_t kind, const TContactEffectInfo& contact, const TVector3& vector, float strength,
                              float dt)
{
    // Materials outside the table (or none) fire nothing.
    for (const TElement& element : GetElements(contact.m_OwnMaterial, contact.m_OtherMaterial)) {
        if (element.m_Kind != kind)
            continue;
        CParticleSystem* system = element.m_System;
        const CParticleSystemDef* def = system->GetDefinition();
        if (!def)
            continue;
        COrientation frame;
        frame.m_Position = contact.m_Point;
        // A zero vector gives no direction to point at, so the contact normal takes its place.
        frame.PointAt(contact.m_Point + (vector.IsZero() ? contact.m_Normal : vector), true);
        const uint32_t color = def->HasFlag(PSYS_SHADE_WITH_EMITTER_COLOR) ? contact.m_OtherColor : 0xFFFFFFFFu;
        // The strength is scaled by the definition's inverse reference: 6 with an inverse of 0.5
        // emits at 3.
        system->SetEmitter(contact.m_Other, nullptr, frame, vector, color, strength * def->GetInvEmitScalarReference(),
                           1.0f);
        // Must follow SetEmitter at once: contacts share the system, and the next one overwrites
        // its place, colour and rate.
        system->TickGenerators(dt);
    }
}
