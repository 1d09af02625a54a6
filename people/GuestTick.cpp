// The guests' and staff's part of the logic layer's tick (world/LayerPeople.h): the guests' tick and their needs'
// averages, guest collisions and the sasquatch's abduction. A file of its own, so that the registry look-ups of
// the tick's walk are compiled into it as they were into the layer's tick.
#include "world/LayerPeople.h"

#include "core/Random.h"
#include "people/Skier.h"
#include "people/StaffMember.h"
#include "people/StaffStateMachine.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainVertex.h"
#include "world/LayerRegistries.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"

#include <algorithm>

namespace {

// How many guests ahead of the one updating the walk fetches the records of.
constexpr size_t GUEST_PREFETCH_AHEAD = 2;
// The same for the collision pass, which reads little of each guest.
constexpr size_t COLLISION_PREFETCH_AHEAD = 8;

void PrefetchRecord(const void* record, size_t bytes)
{
    const char* p = static_cast<const char*>(record);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(p + offset);
}

// The front of a guest's record, which holds what the tick reads of every guest (the record keeps it together
// there): everything before the thoughts.
size_t GuestTickBytes(const CSkier& guest)
{
    return static_cast<size_t>(reinterpret_cast<const char*>(&guest.m_Stats.m_Thoughts) -
                               reinterpret_cast<const char*>(&guest));
}

// The ground a guest moves over is read from the grid's vertices (its height ahead and where it steps), and the
// vertices are far more than the caches hold: the corners of the cell under the next moving guest are fetched while
// this one updates. A hint only: a guest that leaves its cell this tick reads another cell's corners.
struct TGroundGrid
{
    const CTerrainVertex* vertices;
    int32_t columns;
    int32_t rows;
    float invCellSize;
};

void PrefetchGroundUnder(const CSkier& guest, const TGroundGrid& grid)
{
    if (!(guest.m_Speed > 0.0f) || grid.columns <= 0 || grid.rows <= 0)
        return;
    const auto index = [&](float f, int32_t count) {
        return f >= 0.0f && f < static_cast<float>(count) ? static_cast<int32_t>(f) : 0;
    };
    const int32_t column = index((guest.m_Position.x - GRID_ORIGIN) * grid.invCellSize, grid.columns);
    const int32_t row = index((guest.m_Position.y - GRID_ORIGIN) * grid.invCellSize, grid.rows);
    const CTerrainVertex* corner = grid.vertices + row * (grid.columns + 1) + column;
    // gcc drops these hints as dead code once this is inlined into the walk (they have no effect it can see); the
    // empty statement, which emits nothing, keeps them.
    asm volatile("");
    __builtin_prefetch(corner);
    __builtin_prefetch(corner + 1);
    __builtin_prefetch(corner + grid.columns + 1);
    __builtin_prefetch(corner + grid.columns + 2);
}

} // namespace

void ListStaffForWalk(const TLayerRegistries& registries, TResidentWalk& walk)
{
    for (const auto& [id, staff] : registries.m_Staff)
        walk.emplace_back(id, staff);
}

int32_t TickGuests(CResortModel& layer, float dt, TResidentWalk& walk, std::vector<CCorvaneElement*>& finished,
                   CResortStats& s)
{
    int32_t guests = 0;
    finished.clear();
    walk.clear();
    const CIdRegistry<CSkier>& skiers = layer.GetSkiers();
    for (const auto& [id, skier] : skiers)
        walk.emplace_back(id, skier);
    // Until a guest leaves the registry during the walk, every entry of the copy is still registered.
    const uint64_t removals = skiers.Removals();
    // Every entry is registered before the walk begins, so the first one's record gives the front's length.
    const size_t tickBytes = walk.empty() ? 0 : GuestTickBytes(*static_cast<const CSkier*>(walk[0].second));
    const TGroundGrid grid{layer.Vertices().data(), layer.GetColumns(), layer.GetRows(), layer.GetInvCellSize()};
    const bool haveGrid = layer.Vertices().size() == static_cast<size_t>(grid.columns + 1) * (grid.rows + 1);
    for (size_t i = 0; i < walk.size(); ++i) {
        // A guest's update reads the front of its record, and thousands of records are far more than the caches
        // hold: the fronts of the guests a few places on are fetched while this one updates. A hint only (a
        // removed guest's address is never read through).
        if (i + GUEST_PREFETCH_AHEAD < walk.size())
            PrefetchRecord(walk[i + GUEST_PREFETCH_AHEAD].second, tickBytes);
        // The next guest's record was fetched a guest ago; read through only while every entry is registered.
        if (haveGrid && i + 1 < walk.size() && skiers.Removals() == removals)
            PrefetchGroundUnder(*static_cast<const CSkier*>(walk[i + 1].second), grid);
        const auto& [id, element] = walk[i];
        // One that another removed during the walk is skipped.
        if (skiers.Removals() != removals && skiers.Find(id) != element)
            continue;
        auto* skier = static_cast<CSkier*>(element);
        if (!skier->UpdateGuest(&layer, dt)) {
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
    return guests;
}

void CollideGuests(CResortModel& layer)
{
    auto isMovingSkier = [](const CCorvaneElement* e) {
        if (e->GetClassId() != CLASS_ID_SKIER)
            return false;
        const auto* s = static_cast<const CSkier*>(e);
        return s->m_Speed > 0.0f && (s->m_Kind == SKIER_KIND_SKIER || s->m_Kind == SKIER_KIND_SNOWBOARDER);
    };
    // The same test for a registered guest, its motion read before its class: most guests stand in lines, ride or
    // sit inside, and are passed over without the virtual call.
    auto isMovingGuest = [](const CSkier* s) {
        return s->m_Speed > 0.0f && (s->m_Kind == SKIER_KIND_SKIER || s->m_Kind == SKIER_KIND_SNOWBOARDER) &&
               s->GetClassId() == CLASS_ID_SKIER;
    };
    // Nothing below reshapes the grid: its cell size and vertices are read once.
    const float cellSize = layer.GetCellSize();
    const CTerrainVertex* vertices = layer.Vertices().data();
    const auto& guests = layer.GetSkiers().InIdOrder();
    for (size_t i = 0; i < guests.size(); ++i) {
        // The fields read of every guest, fetched a few guests ahead (the records lie far apart).
        if (i + COLLISION_PREFETCH_AHEAD < guests.size()) {
            const CSkier* next = guests[i + COLLISION_PREFETCH_AHEAD].second;
            // The class and cell lie just before the guest's own fields: one line, at most two.
            __builtin_prefetch(&next->m_Cell);
            __builtin_prefetch(&next->m_Speed);
        }
        CSkier* a = guests[i].second;
        if (!isMovingGuest(a) || !a->m_Cell)
            continue;
        CQuadBucket* cell = a->m_Cell;
        if (cell->m_Elements.size() >= MAX_COLLISION_CELL_ELEMENTS)
            continue;
        // Read in place: a push moves guests within the cell and a fall only marks them, so nothing here changes
        // the cell's list.
        for (CCorvaneElement* other : cell->m_Elements) {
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
            const float x0 = static_cast<float>(cell->m_Column) * cellSize + GRID_ORIGIN;
            const float y0 = static_cast<float>(cell->m_Row) * cellSize + GRID_ORIGIN;
            auto place = [&](CSkier* s, const TVector3& p) {
                const float x = std::clamp(p.x, x0, x0 + cellSize);
                const float y = std::clamp(p.y, y0, y0 + cellSize);
                s->m_Position.Set(x, y, cell->GetHeightAt(vertices, x, y, nullptr, false));
            };
            place(a, mid + n * COLLISION_PUSH);
            place(b, mid - n * COLLISION_PUSH);
        }
    }
}

bool TrySasquatchAbduction(CResortModel& layer, int32_t sasquatchOdds)
{
    CStaffMember* sasquatch = nullptr;
    for (const auto& [id, staff] : layer.GetStaff())
        if (staff->m_StaffType == STAFF_TYPE_SASQUATCH) {
            sasquatch = staff;
            break;
        }
    if (!sasquatch)
        return false;
    const int32_t r = GameRand();
    const int32_t odds = std::max(1, sasquatchOdds);
    if (!(static_cast<float>(r) * (1.0f / 32767.0f) <= 1.0f / static_cast<float>(odds)))
        return false;
    // Ready, or at work but not yet on an errand of its own.
    const CStaffStateMachine& sm = sasquatch->m_StateMachine;
    if (sm.m_State != STAFF_STATE_READY && !(sm.m_State == STAFF_STATE_WORKING && sm.m_SubState <= SASQUATCH_WAITING))
        return false;
    for (const auto& [id, skier] : layer.GetSkiers()) {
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
        CQuadBucket* tree = layer.FindTreeCellNear(skier->m_Cell);
        if (!tree)
            continue;
        skier->m_StateMachine.SetState(TOP_LEVEL_SASQUATCH_ABDUCTION, 0, true);
        sasquatch->m_Position = tree->m_Centre;
        layer.UpdateElementCell(sasquatch);
        sasquatch->m_StateMachine.SetSubState(SASQUATCH_FETCH, true);
        sasquatch->m_TargetId = skier->GetElementId();
        return true;
    }
    return false;
}
