/*
 * Runs the machines that work through queued terrain cells. A cell enters through AddTarget, which
 * clears its tool flag; Tick takes the nearest one as the current target, drives to it, works it,
 * sets the flag again and picks the next. Work rate and speed are shared by all machines and
 * reread now and then from the resort's buildings. A frame runs in the order Tick, Draw or
 * DrawOverlay, EndFrame: Tick clears the drawn mark, drawing sets it, and EndFrame starts or stops
 * the engine sound by it. A machine without a target declines to draw, so it also falls silent.
 */
#include "terrain/TerrainEquipment.h"

#include "core/Random.h"
#include "core/SoundCueTable.h"
#include "core/SoundMan.h"
#include "core/TickLength.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Start value for both distances of the nearest search. Their sum, 200000000, still fits in 32
// bits, which the largest int32_t would not allow.
constexpr int32_t FAR_AWAY = 100000000;
// A machine closer than this (squared, world units) to its target's centre has arrived.
constexpr float ARRIVED_DISTANCE_SQUARED = 1.0f;

const char* MeshPath(int32_t kind) { return kind == MACHINE_SNOWMAKER ? SNOWMAKER_MESH : GROOMER_MESH; }

} // namespace

// One instance serves all machines, so a ReadRates call by either kind changes the pace of both.
// Until the first such call the base rates apply.
TMachineRates& MachineRates()
{
    static TMachineRates rates;
    return rates;
}

int32_t MachineEngineVolume(int32_t zoom)
{
    // The engine fades as the view pulls away: 0, -666 and -1333 for the three overhead zooms.
    return static_cast<int32_t>((15.0f - static_cast<float>(zoom)) * 666.6667f - 10000.0f);
}

// Any kind other than the snowmaker's becomes a groomer. The mesh is looked up, not created, so
// LoadMeshes has to run first; without it m_Mesh stays null and both draw methods return false.
// The registry keeps ownership of the mesh.
CTerrainEquipment::CTerrainEquipment(int32_t kind, CResortModel* layer)
    : m_Layer(layer), m_Kind(kind == MACHINE_SNOWMAKER ? MACHINE_SNOWMAKER : MACHINE_GROOMER)
{
    m_ClassId = CLASS_ID_TERRAIN_EQUIPMENT;
    SetName(m_Kind == MACHINE_SNOWMAKER ? SNOWMAKER_NAME : GROOMER_NAME);
    if (layer && layer->GetSpriteMeshRegistry())
        m_Mesh = layer->GetSpriteMeshRegistry()->FindMesh(MeshPath(m_Kind));
}

CTerrainEquipment::~CTerrainEquipment()
{
    if (m_SoundSlot >= 0)
        if (CSoundMan* sound = GetSoundMan())
            sound->Stop(m_SoundSlot);
    // The cells still listed are not touched: the terrain may be gone already at level end (a saved game's cells
    // come back workable when they load).
}

void CTerrainEquipment::LoadMeshes(CResortModel* layer)
{
    CSpriteMeshRegistry* registry = layer ? layer->GetSpriteMeshRegistry() : nullptr;
    if (!registry)
        return;
    // AddMesh does not check for duplicates, so the lookup keeps a second call from registering
    // the same mesh twice.
    for (int32_t kind : {MACHINE_GROOMER, MACHINE_SNOWMAKER})
        if (!registry->FindMesh(MeshPath(kind)))
            registry->AddMesh(MeshPath(kind), nullptr, false, 4, 1.0f, true, true, false, 0);
}

void CTerrainEquipment::CreatePair(CResortModel* layer)
{
    if (!layer)
        return;
    for (int32_t kind : {MACHINE_GROOMER, MACHINE_SNOWMAKER}) {
        auto* machine = new CTerrainEquipment(kind, layer);
        // A machine the layer refuses has no other holder and is deleted here.
        if (!layer->AddEquipment(machine))
            delete machine;
    }
}

// AddTarget clears this flag and Tick sets it again by naming the constants directly, so a change
// of mapping must be made in both places or a finished cell stays closed to the tools.
uint32_t CTerrainEquipment::CellFlag() const { return m_Kind == MACHINE_SNOWMAKER ? CF_SNOWMAKEABLE : CF_GROOMABLE; }

bool CTerrainEquipment::AddTarget(CQuadBucket* cell)
{
    if (!cell)
        return false;
    // The search gives the first listed cell whose index is not below the new one, which is both
    // the place to insert and the one place a duplicate could be. With 3, 7 and 12 listed, 9 goes
    // in before 12.
    const auto at =
        std::lower_bound(m_Targets.begin(), m_Targets.end(), cell,
                         [](const CQuadBucket* a, const CQuadBucket* b) { return a->m_CellIndex < b->m_CellIndex; });
    if (at != m_Targets.end() && *at == cell)
        return false;
    m_Targets.insert(at, cell);
    cell->ClearFlags(CellFlag());
    return true;
}

CQuadBucket* CTerrainEquipment::PickNearestTarget()
{
    if (m_Targets.empty())
        return nullptr;
    // The fallback width of 1 keeps the divisions below from dividing by zero when there is no
    // layer or it has no columns.
    const int32_t w = m_Layer && m_Layer->GetColumns() > 0 ? m_Layer->GetColumns() : 1;
    // A machine that stands on no cell measures from cell 0. With 100 columns, cell 205 is column
    // 5, row 2, and a target at 307 is 2 columns and 1 row away, a distance of 3.
    const int32_t index = m_Cell ? m_Cell->m_CellIndex : 0;
    const int32_t column = index % w, row = index / w;
    CQuadBucket* best = nullptr;
    int32_t bestDx = FAR_AWAY, bestDy = FAR_AWAY;
    for (CQuadBucket* cell : m_Targets) {
        const int32_t dx = std::abs(cell->m_CellIndex % w - column), dy = std::abs(cell->m_CellIndex / w - row);
        // The strict comparison keeps the first of equal cells, and the list's index order makes
        // that the lowest index.
        if (dx + dy < bestDx + bestDy) {
            best = cell;
            bestDx = dx;
            bestDy = dy;
        }
    }
    m_Targets.erase(std::remove(m_Targets.begin(), m_Targets.end(), best), m_Targets.end());
    // Neighbouring cells, diagonal ones included, are driven to; in the example above the 2
    // columns are enough to put the machine straight on the target's centre.
    if (bestDx > 1 || bestDy > 1) {
        m_Position.x = best->m_Centre.x;
        m_Position.y = best->m_Centre.y;
        m_Position.z = best->m_Centre.z;
    }
    return best;
}

void CTerrainEquipment::ReadRates(CResortModel* layer)
{
    TMachineRates& rates = MachineRates();
    // The station is asked for first, so its higher rates win when both buildings stand. A null
    // layer gives the base rates.
    if (layer && layer->FindByName(SERVICE_STATION_NAME))
        rates = {MACHINE_STATION_WORK, MACHINE_STATION_SPEED};
    else if (layer && layer->FindByName(MAINTENANCE_GARAGE_NAME))
        rates = {MACHINE_GARAGE_WORK, MACHINE_GARAGE_SPEED};
    else
        rates = {MACHINE_BASE_WORK, MACHINE_BASE_SPEED};
}

bool CTerrainEquipment::EnterCellUnder()
{
    CQuadBucket* cell = m_Layer && m_Layer->HasTerrain()
                            ? m_Layer->GetCellAtPoint(std::trunc(m_Position.x), std::trunc(m_Position.y) - 1.0f)
                            : nullptr;
    // Leaving the old cell before entering the new one keeps the machine in at most one cell's
    // element list. Off the terrain m_Cell becomes null, and the target does not count as reached.
    if (cell != m_Cell) {
        if (m_Cell)
            m_Cell->RemoveElement(this);
        m_Cell = cell;
        if (m_Cell)
            m_Cell->AddElement(this);
    }
    return m_Cell && m_Cell == m_Target;
}

bool CTerrainEquipment::Tick(CResortModel* layer)
{
    if (layer)
        m_Layer = layer;
    // The scaled draw passes for values up to 327, since 327/32767 is just under 0.01.
    if (static_cast<float>(GameRand()) * (1.0f / 32767.0f) < MACHINE_RATE_REREAD_ODDS)
        ReadRates(m_Layer);
    m_Drawn = false;
    ++m_TickCounter;
    if (!m_SprayTried) {
        // Set before the attempt, so a spray the data lacks is not asked for again each tick.
        m_SprayTried = true;
        m_Spray.CreateIfKnown(m_Kind == MACHINE_SNOWMAKER ? SNOWMAKER_SPRAY : GROOMER_SPRAY, nullptr,
                              CParticleSystem::FrameAlong(m_Position, m_Direction), 0.0f);
    }
    if (m_Spray.IsBound()) {
        // The emitter follows the machine; it blows while the machine has work.
        m_Spray.m_EmitterFrame = CParticleSystem::FrameAlong(m_Position, m_Direction);
        m_Spray.m_RateScalar = m_Target ? 1.0f : 0.0f;
        m_Spray.Update(TICK_SECONDS);
    }
    if (m_Target && m_Layer && m_Layer->HasTerrain()) {
        const TMachineRates& rates = MachineRates();
        const TVector3& centre = m_Target->m_Centre;
        const float ex = centre.x - m_Position.x, ey = centre.y - m_Position.y;
        if (ex * ex + ey * ey > ARRIVED_DISTANCE_SQUARED) {
            SetDirection(ex, ey, 0.0f);
            m_Position.x += rates.speed * m_Direction.x;
            m_Position.y += rates.speed * m_Direction.y;
            // Past the centre: stop on it.
            if ((m_Position.x - centre.x) * m_Direction.x + (m_Position.y - centre.y) * m_Direction.y > 0.0f) {
                m_Position.x = centre.x;
                m_Position.y = centre.y;
            }
        }
        m_Position.z = m_Layer->GetHeightAt(m_Position.x, m_Position.y, nullptr, false);
        // Being over the target cell is enough to start work; the machine need not have reached
        // its centre. A groomer finishes in this one step, while a snowmaker stays until
        // ReduceWear returns false.
        if (EnterCellUnder()) {
            if (m_Kind == MACHINE_GROOMER) {
                m_Target->RemoveMoguls();
                m_Target->SetFlags(CF_GROOMABLE);
                m_Target = nullptr;
            } else if (m_Target->ReduceWear(rates.work, false)) {
                return true; // still worn this tick: keep working it
            } else {
                m_Target->SetFlags(CF_SNOWMAKEABLE);
                m_Target = nullptr;
            }
        } else {
            return true; // still driving
        }
    }
    // Reached with no target, or in the same tick that finished one. The new target is first
    // driven to on the next tick; an empty list leaves null, which turns the spray rate to 0.
    m_Target = PickNearestTarget();
    return true;
}

void CTerrainEquipment::DrawEffects(CMeshRenderer* renderContext) { m_Spray.Render(renderContext); }

int32_t CTerrainEquipment::AnimationFrame() const
{
    // At least one frame, so the remainder never divides by zero. With 8 frames, tick 37 shows
    // frame 5.
    const int32_t frames = m_Mesh ? std::max(1, m_Mesh->GetFramesPerDirection()) : 1;
    return static_cast<int32_t>(m_TickCounter % static_cast<uint32_t>(frames));
}

bool CTerrainEquipment::Draw(CMeshRenderer* renderContext)
{
    if (!m_Mesh || !m_Target)
        return false;
    if (renderContext)
        m_Mesh->RenderMesh(renderContext, m_Position, static_cast<float>(AnimationFrame()), m_Direction);
    // Marked even without a render context, so EndFrame treats the machine as visible and keeps
    // its engine running.
    m_Drawn = true;
    return true;
}

bool CTerrainEquipment::DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel)
{
    if (!m_Mesh || !m_Target)
        return false;
    if (renderContext && target) {
        const bool outline = m_Layer && m_Layer->GetHeldElement() == this;
        m_Mesh->RenderSprite(renderContext, m_ScreenPosition, *target, AnimationFrame(), m_Direction, shadeLevel,
                             outline, MACHINE_OUTLINE_COLOUR);
    }
    m_Drawn = true;
    return true;
}

bool CTerrainEquipment::EndFrame(bool zoomChanged)
{
    CSoundMan* sound = GetSoundMan();
    if (!m_Drawn) {
        if (m_SoundSlot >= 0 && sound)
            sound->Stop(m_SoundSlot);
        // Forgetting the slot lets the next drawn frame start the sound afresh.
        m_SoundSlot = -1;
        return true;
    }
    bool started = false;
    if (m_SoundSlot < 0 && sound) {
        const CSoundCueTable* cues = GetSoundCueTable();
        TPlayingRecord record;
        record.loop = 1;
        m_SoundSlot = cues ? sound->PlayAt(cues->GetCue(CUE_MACHINE_GROOMER), record) : -1;
        started = m_SoundSlot >= 0;
    }
    // The volume depends on zoom alone, so it is set when the sound starts or the zoom changes.
    // Without a ski world, level 1 is used, an offset of -666.
    if (m_SoundSlot >= 0 && sound && (started || zoomChanged)) {
        const int32_t zoom = m_Layer && m_Layer->GetSkiWorld() ? m_Layer->GetSkiWorld()->m_ZoomIndex : 1;
        if (TPlayingRecord* playing = sound->GetPlaying(m_SoundSlot)) {
            playing->volumeOffset = MachineEngineVolume(std::clamp(zoom, 0, 2));
            sound->UpdateSource(playing);
        }
    }
    return false;
}
