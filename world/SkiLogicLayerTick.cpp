// The play layer's update and the simulation tick, in the fixed order the resort depends on.
#include "world/SkiLogicLayer.h"

#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/MusicPlayer.h"
#include "hub/CommandLine.h"
#include "hub/GameWorld.h"
#include "scene/Light.h"
#include "scene/LightSet.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/LayerFacilities.h"
#include "world/LayerPeople.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <vector>

void CSkiLogicLayer::Update(float dt)
{
    // The contact effects update here once the world carries them.
    if (CMusicPlayer* music = GetMusicPlayer())
        music->Update(dt);
    m_Play.m_MinimapMarker[0] *= 1.0f - dt * 0.5f;
    m_Play.m_MinimapMarker[1] *= 1.0f - dt * 0.5f;
    if (m_World) {
        if (m_World->m_WheelBack) {
            m_World->ZoomOut();
            m_World->m_WheelBack = 0;
        }
        if (m_World->m_WheelForward) {
            m_World->ZoomIn();
            m_World->m_WheelForward = 0;
        }
    }
    if (m_JustAdded)
        m_NoDrawYet = false;
    CInputMan* input = m_World ? m_World->GetInputMan() : nullptr;
    if (MenuOpenFlag) {
        if (input)
            input->SetActionsSuspended(true);
        Tick(dt);
    } else {
        if (input)
            input->SetActionsSuspended(TextEntryFlag == 1);
        Tick(dt);
        UpdateViewRotation();
        if (m_World)
            m_World->UpdateCamera(dt);
    }
    m_JustAdded = false;
    if (m_Play.m_OpenTrays == 0)
        m_Play.m_CloseTrays = 0;
    // The key pair lifts the building prerequisites: every building is then offered whatever else stands.
    const CInputMan& keys = InputOf(m_World);
    if (keys.IsKeyDown(PREREQUISITE_KEYS[0]) && keys.IsKeyDown(PREREQUISITE_KEYS[1])) {
        m_RequireBuildings = false;
        g_RequireBuildings = 0;
    }
    CheckWorldParamsKeys();
}

void CSkiLogicLayer::CheckWorldParamsKeys()
{
    const CInputMan& keys = InputOf(m_World);
    if (keys.IsKeyDown(VK_CONTROL) && keys.IsKeyDown('K') && m_SavedValues.m_WorldParams.m_EditLock == 0 &&
        LevelScreens().openWorldParams)
        LevelScreens().openWorldParams(*this);
}

void CResortModel::GatherRatingInput(TRatingInput& input) const
{
    input.specialCells = static_cast<int32_t>(GetSpecialCells().size());
    input.guests = GetGuestCount();
    GatherLiftRatingInput(*this, input);
    // Lifts, run markers and structures report their ratings points, occupancy and seats by their own classes.
}

void CSkiLogicLayer::Tick(float dt)
{
    // 1. Scenario.
    if (RunScenario())
        return;
    // 2. Menu hold.
    if (m_World && m_World->IsMenuOpen()) {
        m_Play.m_PrevPointerX = m_Play.m_PointerX;
        m_Play.m_PrevPointerY = m_Play.m_PointerY;
        for (auto& [id, element] : m_Registries.m_PlacedElements)
            element->m_Drawn = false;
        return;
    }
    // 3. Debug keys.
    DebugKeys();
    // 4. Avalanche danger.
    m_AvalancheManager->AddDanger(this, dt);
    // 5. Autosave (simulation time), a slice per tick.
    TickAutosave();
    // 6. Follow view.
    if (m_World && m_World->IsPerspectiveView())
        m_World->UpdatePerspectiveView();
    // 7. Calendar.
    m_Stats->UpdateCalendar(dt);
    // 8. News countdown.
    if (m_Stats->m_NewsCountdown > 0)
        --m_Stats->m_NewsCountdown;
    // 9. Day phase.
    UpdateDayPhase();
    // 10. Tick counter.
    SetSimulationTickCounter(GetSimulationTickCounter() + 1);
    ++m_FrameCounter;
    // 11. Pointer.
    if (m_World) {
        const int32_t w = std::max(1, m_World->GetViewWidth());
        const int32_t h = std::max(1, m_World->GetViewHeight());
        m_Play.m_PointerX = std::clamp(m_World->m_PointerX, 0, w - 1);
        m_Play.m_PointerY = std::clamp(m_World->m_PointerY, 0, h - 1);
    }
    // 12. Occupants.
    CountStructureOccupants();
    // 13. Orbit.
    if (m_World && m_World->m_OrbitDirty) {
        m_World->PlaceOrbitCamera();
        m_World->RefreshCamera();
    }
    // 14. Hover and click selection.
    UpdateHoverSelection();
    // 15. Mode work.
    const int32_t tick = GetSimulationTickCounter();
    if (m_Play.m_Mode == MODE_TERRAIN) {
        UpdateTerrainTool(tick);
    } else if (m_Play.m_Mode == MODE_SLOPE) {
        if (m_World && !m_World->m_MouseOverUI && m_World->m_LeftClick) {
            if (m_Play.m_SlopeState == 1)
                BeginSlopeMeasure();
            else if (m_Play.m_SlopeState == 2)
                EndSlopeMeasure();
        }
    } else if (m_Play.m_Mode == MODE_FLUFF) {
        if (!m_World || !m_World->m_MouseOverUI)
            PlaceFluff(tick);
    } else {
        UpdateHeldElement(tick);
        if (m_Play.m_View.m_SelectionState > 0)
            ClearSelection();
    }
    // 16. Collisions.
    CollideSkiers();
    // 17. Pointer history.
    m_Play.m_PrevPointerX = m_Play.m_PointerX;
    m_Play.m_PrevPointerY = m_Play.m_PointerY;
    // 18. Elements.
    m_Stats->m_AssetValue = 0.0f;
    // The walks go over snapshots in id order: a ticking element may register new elements (a hire, a spawn),
    // which wait for the next tick, and one that another removed during the walk is skipped.
    auto still = [](const auto& registry, int32_t id, const CCorvaneElement* element) {
        return registry.Find(id) == element;
    };
    std::vector<std::pair<int32_t, CCorvaneElement*>>& walk = m_TickWalk;
    std::vector<CCorvaneElement*>& finished = m_TickFinished;
    walk.clear();
    finished.clear();
    // Room for as many elements finishing in one tick as the walk holds, so a tick in which several guests leave
    // together does not grow the list.
    if (finished.capacity() < walk.capacity())
        finished.reserve(walk.capacity());
    for (auto& [id, element] : m_Registries.m_PlacedElements)
        walk.emplace_back(id, element);
    for (const auto& [id, element] : walk) {
        if (!still(m_Registries.m_PlacedElements, id, element))
            continue;
        if (!element->Tick(this)) {
            finished.push_back(element);
            continue;
        }
        const int32_t cls = element->GetClassId();
        if (cls == CLASS_ID_STRUCTURE || cls == CLASS_ID_RUN_MARKER || cls == CLASS_ID_LIFT)
            m_Stats->m_AssetValue += GetBookValue(element);
    }
    walk.clear();
    ListStaffForWalk(m_Registries, walk);
    const size_t staffCount = walk.size();
    for (auto& [id, equipment] : m_Registries.m_Equipment)
        walk.emplace_back(id, equipment);
    for (size_t i = 0; i < walk.size(); ++i) {
        const auto& [id, element] = walk[i];
        if (i < staffCount ? AsElement(m_Registries.m_Staff.Find(id)) != element
                           : !still(m_Registries.m_Equipment, id, element))
            continue;
        if (!element->Tick(this))
            finished.push_back(element);
    }
    // Deleting after the walk keeps the registries' iterators valid.
    for (CCorvaneElement* element : finished)
        DeleteElement(element);
    // 19. Arrivals.
    SpawnArrivingSkier(this, dt);
    // 20. Guests.
    CResortStats& s = *m_Stats;
    s.m_AvgHunger = s.m_AvgEnergy = s.m_AvgInjury = s.m_AvgWarmth = s.m_AvgBoredom = s.m_AvgSafetyConcern =
        s.m_AvgThriftiness = s.m_AvgCash = s.m_AvgBladder = s.m_AvgHappiness = 0.0f;
    const int32_t guests = TickGuests(*this, dt, walk, finished, s);
    for (CCorvaneElement* skier : finished)
        DeleteElement(skier);
    if (guests > 0) {
        const float inv = 1.0f / static_cast<float>(guests);
        for (float* avg :
             {&s.m_AvgHunger, &s.m_AvgEnergy, &s.m_AvgInjury, &s.m_AvgWarmth, &s.m_AvgBoredom, &s.m_AvgSafetyConcern,
              &s.m_AvgCash, &s.m_AvgBladder, &s.m_AvgHappiness, &s.m_AvgThriftiness})
            *avg *= inv;
    } else {
        s.ResetGuestAverages();
    }
    // 21. Rollovers.
    TRatingInput input;
    GatherRatingInput(input);
    s.RunRollovers(input, guests);
    // 22. Weather.
    s.m_PrecipitationFactor = m_SavedValues.m_WorldParams.m_PrecipitationFactor;
    const CInputMan& keys = InputOf(m_World);
    const EWeatherKey weatherKey = !keys.IsKeyDown('Q')         ? EWeatherKey::None
                                   : keys.IsKeyDown(VK_CONTROL) ? EWeatherKey::Thaw
                                                                : EWeatherKey::Snow;
    s.UpdateWeather(dt, m_AvalancheManager.get(), this, weatherKey);
    // 23. Sasquatch.
    TrySasquatchEncounter(dt);
    // 24. Slope read-out.
    SlopeText();
    // 25. The mouse cursor follows once the cursor service is part of the world.
}

void CSkiLogicLayer::TickAutosave()
{
    if (GetAutosaveInFlight()) {
        if (!ContinueAutosave())
            DebugPrintf("CSkiLogicLayer::Tick: the autosave failed; the previous one is kept\n");
        return;
    }
    if (TidyAutosave())
        return;
    const int32_t now = GetSimulationTickCounter();
    const uint32_t since = static_cast<uint32_t>(now) - static_cast<uint32_t>(GetLastAutosaveTick());
    if (since > AUTOSAVE_INTERVAL_TICKS && m_Stats->m_GameSeconds > AUTOSAVE_MIN_GAME_SECONDS) {
        SetLastAutosaveTick(now);
        if (!BeginAutosave())
            DebugPrintf("CSkiLogicLayer::Tick: the autosave failed; the previous one is kept\n");
    }
}

void CSkiLogicLayer::DebugKeys()
{
    const CInputMan& keys = InputOf(m_World);
    const bool ctrl = keys.IsKeyDown(VK_CONTROL);
    const bool shift = keys.IsKeyDown(VK_SHIFT);
    if (keys.IsKeyDown('M')) {
        AdvanceBoxGeneration();
        for (CTerrainVertex& v : m_Terrain.m_Vertices)
            v.UpdateAfterHeightChange(m_Terrain.m_Cells.data());
    }
    if (ctrl && shift && keys.IsKeyDown('4')) {
        m_Stats->m_Cash += 10000.0;
        m_Stats->m_Rating += 20.0f;
    }
    if (ctrl && shift && keys.IsKeyDown('X'))
        m_AvalancheManager->TryRelease(*this, FORCED_RELEASE);
    if (ctrl && shift && keys.IsKeyDown('S')) {
        for (int32_t i = 0; i < static_cast<int32_t>(m_Terrain.m_Cells.size()); ++i)
            m_Terrain.m_SelQuads.push_back(i);
        SmoothTerrain(true);
        m_Terrain.m_SelQuads.clear();
    }
    if (keys.IsKeyDown('L') && m_World && m_World->GetLightSet()) {
        CLightSet& lights = *m_World->GetLightSet();
        lights.ActivateAll();
        const auto& entries = lights.GetEntries();
        DebugPrintf("%i lights in scene, %i lights total.\n", static_cast<int>(lights.GetActive().size()),
                    static_cast<int>(entries.size()));
        if (ctrl)
            for (size_t i = 1; i < entries.size(); ++i) {
                const CLight& light = *entries[i].m_Light;
                const TVector3& p = light.m_Frame.m_Position;
                // The shadow status is the light's last computed strength; the sequence its place in the set.
                DebugPrintf("LightType = %i,LightFlags=%i,Position=%f,%f,%f,ShadowStatus=%f,Priority=%f,Flags=%i,"
                            "RenderFrameValid=%i,Sequence=%i.\n",
                            static_cast<int>(light.m_Kind), static_cast<int>(light.m_LightFlags),
                            static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z),
                            static_cast<double>(light.m_Intensity), static_cast<double>(light.m_Priority),
                            static_cast<int>(light.m_Flags), 0, static_cast<int>(i));
            }
    }
}

void CSkiLogicLayer::CollideSkiers() { CollideGuests(*this); }

void CSkiLogicLayer::CountStructureOccupants()
{
    // Structures keep their occupant counts; they recount them from the guests' states once they exist.
}

bool CResortModel::TrySasquatchEncounter(float dt) { return TrySasquatchAbduction(*this, m_SasquatchOdds); }
