// The play layer's update and the simulation tick, in the fixed order the resort depends on.
#include "world/SkiLogicLayer.h"

#include "core/DebugPrintf.h"
#include "core/InputMan.h"
#include "core/MusicPlayer.h"
#include "core/Random.h"
#include "facilities/Lift.h"
#include "hub/CommandLine.h"
#include "hub/GameWorld.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "scene/Light.h"
#include "scene/LightSet.h"
#include "world/AvalancheManager.h"
#include "world/CorvaneElement.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <vector>

void CSkiLogicLayer::Update(float dt)
{
    // The contact effects update here once the world carries them.
    if (CMusicPlayer* music = GetMusicPlayer())
        music->Update(dt);
    m_MinimapMarker[0] *= 1.0f - dt * 0.5f;
    m_MinimapMarker[1] *= 1.0f - dt * 0.5f;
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

void CSkiLogicLayer::GatherRatingInput(TRatingInput& input) const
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
    for (auto& [id, staff] : m_Registries.m_Staff)
        walk.emplace_back(id, staff);
    const size_t staffCount = walk.size();
    for (auto& [id, equipment] : m_Registries.m_Equipment)
        walk.emplace_back(id, equipment);
    for (size_t i = 0; i < walk.size(); ++i) {
        const auto& [id, element] = walk[i];
        if (i < staffCount ? !still(m_Registries.m_Staff, id, element) : !still(m_Registries.m_Equipment, id, element))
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
    int32_t guests = 0;
    finished.clear();
    walk.clear();
    for (auto& [id, skier] : m_Registries.m_Skiers)
        walk.emplace_back(id, skier);
    for (const auto& [id, element] : walk) {
        if (!still(m_Registries.m_Skiers, id, element))
            continue;
        auto* skier = static_cast<CSkier*>(element);
        if (!skier->UpdateGuest(this, dt)) {
            finished.push_back(skier);
            continue;
        }
        const CSkierStats& v = skier->m_Stats;
        s.m_AvgHunger += v.m_Hunger;
        s.m_AvgEnergy += v.m_Energy;
        s.m_AvgInjury += v.m_Injury;
        s.m_AvgWarmth += v.m_Warmth;
        s.m_AvgBoredom += v.m_Boredom;
        s.m_AvgSafetyConcern += v.m_SafetyConcern;
        s.m_AvgCash += v.m_Cash;
        s.m_AvgBladder += v.m_Bladder;
        s.m_AvgHappiness += v.m_Satisfaction;
        s.m_AvgThriftiness += 1.0f - v.m_PriceTolerance;
        ++guests;
    }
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

void CSkiLogicLayer::CollideSkiers()
{
    auto isMovingSkier = [](const CCorvaneElement* e) {
        if (e->GetClassId() != CLASS_ID_SKIER)
            return false;
        const auto* s = static_cast<const CSkier*>(e);
        return s->m_Speed > 0.0f && (s->m_Kind == SKIER_KIND_SKIER || s->m_Kind == SKIER_KIND_SNOWBOARDER);
    };
    // The walk copies at most this many elements: room for them once, not as cells get busier.
    constexpr auto walkRoom = static_cast<size_t>(MAX_COLLISION_CELL_ELEMENTS);
    if (m_CollisionWalk.capacity() < walkRoom)
        m_CollisionWalk.reserve(walkRoom);
    for (auto& [id, a] : m_Registries.m_Skiers) {
        if (!isMovingSkier(a) || !a->m_Cell)
            continue;
        CQuadBucket* cell = a->m_Cell;
        if (cell->m_Elements.size() >= MAX_COLLISION_CELL_ELEMENTS)
            continue;
        // A copy: the push may not change the list, but a knock-down handler of the guests might.
        m_CollisionWalk.assign(cell->m_Elements.begin(), cell->m_Elements.end());
        for (CCorvaneElement* other : m_CollisionWalk) {
            if (other == a || !isMovingSkier(other))
                continue;
            auto* b = static_cast<CSkier*>(other);
            const TVector3 d = a->m_Position - b->m_Position;
            if (d.LengthSquared() >= COLLISION_DISTANCE_SQUARED)
                continue;
            const bool steep = cell->m_LowerNormal.z < STEEP_NORMAL_Z && cell->m_UpperNormal.z < STEEP_NORMAL_Z;
            if (a->m_Speed >= KNOCKDOWN_SPEED || (b->m_Speed >= KNOCKDOWN_SPEED && steep)) {
                for (CSkier* s : {a, b}) {
                    s->m_KnockedDown = true;
                    s->m_MotionState = SKIER_MOTION_FALLEN;
                }
                continue;
            }
            const TVector3 mid = (a->m_Position + b->m_Position) * 0.5f;
            TVector3 n(1.0f, 0.0f, 0.0f);
            if (!d.IsZero()) {
                float length = ApproxLength(d);
                if (length == 0.0f)
                    length = 1.0f;
                n = d * (1.0f / length);
            }
            const float x0 = static_cast<float>(cell->m_Column) * m_SavedValues.m_CellSize + GRID_ORIGIN;
            const float y0 = static_cast<float>(cell->m_Row) * m_SavedValues.m_CellSize + GRID_ORIGIN;
            auto place = [&](CSkier* s, const TVector3& p) {
                const float x = std::clamp(p.x, x0, x0 + m_SavedValues.m_CellSize);
                const float y = std::clamp(p.y, y0, y0 + m_SavedValues.m_CellSize);
                s->m_Position.Set(x, y, cell->GetHeightAt(m_Terrain.m_Vertices.data(), x, y, nullptr, false));
            };
            place(a, mid + n * COLLISION_PUSH);
            place(b, mid - n * COLLISION_PUSH);
        }
    }
}

void CSkiLogicLayer::CountStructureOccupants()
{
    // Structures keep their occupant counts; they recount them from the guests' states once they exist.
}

bool CSkiLogicLayer::TrySasquatchEncounter(float dt)
{
    CStaffMember* sasquatch = nullptr;
    for (auto& [id, staff] : m_Registries.m_Staff)
        if (staff->m_StaffType == STAFF_TYPE_SASQUATCH) {
            sasquatch = staff;
            break;
        }
    if (!sasquatch)
        return false;
    const int32_t r = GameRand();
    const int32_t odds = std::max(1, m_SasquatchOdds);
    if (!(static_cast<float>(r) * (1.0f / 32767.0f) <= 1.0f / static_cast<float>(odds)))
        return false;
    // Ready, or at work but not yet on an errand of its own.
    const CStaffStateMachine& sm = sasquatch->m_StateMachine;
    if (sm.m_State != STAFF_STATE_READY && !(sm.m_State == STAFF_STATE_WORKING && sm.m_SubState <= SASQUATCH_WAITING))
        return false;
    for (auto& [id, skier] : m_Registries.m_Skiers) {
        if (skier->m_Kind != SKIER_KIND_SKIER && skier->m_Kind != SKIER_KIND_SNOWBOARDER)
            continue;
        if (!skier->m_Cell)
            continue;
        const int32_t top = skier->m_StateMachine.m_TopState;
        const int32_t sub = skier->m_StateMachine.m_SubState;
        const bool toBuilding = (top >= TOP_LEVEL_SKIER_RENTING_SKIES && top <= TOP_LEVEL_SKIER_IN_CLASS) ||
                                top == TOP_LEVEL_SKIER_GETTING_FIRST_AID || top == TOP_LEVEL_SKIER_GETTING_WARMTH ||
                                top == TOP_LEVEL_SKIER_GETTING_REST;
        const bool skiing = (toBuilding && sub == BUILDING_VISIT_WALKING) ||
                            (top == TOP_LEVEL_SKIER_GOING_TO_LIFT && sub == LIFT_VISIT_WALKING);
        const bool toJump = top == TOP_LEVEL_SKIER_GOING_TO_JUMP && sub == JUMP_VISIT_WALKING;
        if (!skiing && !toJump)
            continue;
        CQuadBucket* tree = FindTreeCellNear(skier->m_Cell);
        if (!tree)
            continue;
        skier->m_StateMachine.SetState(TOP_LEVEL_SASQUATCH_ABDUCTION, 0, true);
        sasquatch->m_Position = tree->m_Centre;
        UpdateElementCell(sasquatch);
        sasquatch->m_StateMachine.SetSubState(SASQUATCH_FETCH, true);
        sasquatch->m_TargetId = skier->GetElementId();
        return true;
    }
    return false;
}
