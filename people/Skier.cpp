// The guest: construction, naming and looks, arrival, leaving, the per-tick operation and the saved record.
#include "people/Skier.h"

#include "core/DebugPrintf.h"
#include "core/Random.h"
#include "core/ScratchVector.h"
#include "core/TickLength.h"
#include "core/WorldGrid.h"
#include "people/GuestHooks.h"
#include "people/SkiInstructor.h"
#include "people/StaffHiring.h"
#include "scene/Mesh.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "terrain/SpriteMeshRegistry.h"
#include "world/InfoDialogOpeners.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkierSettings.h"
#include "world/UISkiActionLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <utility>

// Carries a guest from the arrival roll to its removal. SpawnArrivingSkier rolls for a newcomer,
// lets it choose something to do and hands it to the layer. From then on UpdateGuest runs the
// tick: it puts waypoints on the ground, applies the needs, hands the guest to the handler of its
// top state, then settles money and map bounds. Handlers steer later ticks through SetState,
// SetSubState and SetPropelState. Meshes, hooks, counters and the selected guest are shared by the
// guests, so LoadSkierMeshes has to run for a level before its guests look up their animations.
CSkier* SelectedSkier = nullptr;
CSkier* DialogSkier = nullptr;
int32_t BoarderNameCounter = 0;
// Skiers and angels draw their numbers from this one counter, so an angel made right after Skier
// #7 is Angel #8. Snowboarders count on their own.
int32_t SkierNameCounter = 0;
// The serial the next constructed guest takes. Guests who are then turned away use one up too, so
// the serials of the guests in the resort have gaps.
int32_t SkierSerialCounter = 0;

namespace {

// Indexed by the state's number, so the order has to follow the state enumeration. A state past
// the end of the table is logged under the fallback text of GetTopStateName.
const char* const TOP_STATE_NAMES[] = {
    "TOP_LEVEL_SKIER_SPAWNING",
    "TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO",
    "TOP_LEVEL_SKIER_BUYING_LIFT_TICKET",
    "TOP_LEVEL_SKIER_RENTING_SKIES",
    "TOP_LEVEL_SKIER_GETTING_FOOD",
    "TOP_LEVEL_SKIER_USING_BATHROOM",
    "TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT",
    "TOP_LEVEL_SKIER_GETTING_CASH",
    "TOP_LEVEL_SKIER_IN_CLASS",
    "TOP_LEVEL_SKIER_GOING_TO_LIFT",
    "TOP_LEVEL_SKIER_WOUNDED",
    "TOP_LEVEL_SKIER_GETTING_FIRST_AID",
    "TOP_LEVEL_SKIER_SKIING",
    "TOP_LEVEL_SKIER_GETTING_WARMTH",
    "TOP_LEVEL_SKIER_GETTING_REST",
    "TOP_LEVEL_SKIER_LEAVING_PARK",
    "TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD",
    "TOP_LEVEL_SKI_PATROL_RESCUE_SKIER",
    "TOP_LEVEL_MAINTENANCE_FIX_STRUCTURE",
    "TOP_LEVEL_SKIER_GOING_TO_RUN",
    "TOP_LEVEL_SASQUATCH_LOGIC",
    "TOP_LEVEL_AQUIRE_OBJECT_DELETE",
    "TOP_LEVEL_LODGING_DELETE",
    "TOP_LEVEL_SKIER_GOING_TO_JUMP",
    "TOP_LEVEL_GOD_LET_YOU_GO",
    "TOP_LEVEL_SASQUATCH_ABDUCTION",
    "TOP_LEVEL_SKIER_BEGINNING_USER_CONTROL",
    "TOP_LEVEL_SKIER_UNDER_USER_CONTROL",
};

// The array size is fixed by PROPEL_STATES, so an entry left out would be a null pointer, and
// DumpState would pass it to a %s.
const char* const PROPEL_STATE_NAMES[PROPEL_STATES] = {
    "SELF_PROPEL_STARTING",     "SELF_PROPEL_DBL_POLE",     "SELF_PROPEL_SHUFFLE,",     "SELF_PROPEL_CRASH",
    "SELF_PROPEL_GLIDE,",       "SELF_PROPEL_WALK",         "SELF_PROPEL_CRASHING",     "SELF_PROPEL_MOGALS",
    "SELF_PROPEL_DEAD",         "SELF_PROPEL_GLIDE_SETUP",  "SELF_PROPEL_JUMP_START",   "SELF_PROPEL_JUMP_APROACH_RAMP",
    "SELF_PROPEL_JUMP_ON_RAMP", "SELF_PROPEL_JUMP_JUMPING", "SELF_PROPEL_JUMP_LANDING", "SELF_PROPEL_RUNNING",
    "SELF_PROPEL_SNOWPLOW",     "SELF_PROPEL_OFF_BALANCE",  "SELF_PROPEL_OFF_FALLING",  "SELF_PROPEL_INJURED",
    "SELF_PROPEL_GETTING_UP",   "SELF_PROPEL_ARRIVED",      "SELF_PROPEL_IN_PIPE",      "SLEF_PROPEL_PIPE_TRICK",
};

// The order is the slot numbering. The six skier colours come first and the four boarder colours
// follow as one block, because SelectMesh adds the colour number to the first slot of the block. A
// new colour needs a path inside its block, the slot numbers after it moved up, and the matching
// count in Init.
const char* const PEOPLE_MESH_PATHS[PEOPLE_MESHES] = {
    "data/scenery/people/skiers/skier_blue.mesh",
    "data/scenery/people/skiers/skier_red.mesh",
    "data/scenery/people/skiers/skier_green.mesh",
    "data/scenery/people/skiers/skier_yellow.mesh",
    "data/scenery/people/skiers/skier_orange.mesh",
    "data/scenery/people/skiers/skier_olive.mesh",
    "data/scenery/people/boarders/boarder_blue.mesh",
    "data/scenery/people/boarders/boarder_green.mesh",
    "data/scenery/people/boarders/boarder_orange.mesh",
    "data/scenery/people/boarders/boarder_olive.mesh",
    "data/scenery/people/ski_patrol/skipatrol.MESH",
    "data/scenery/people/ski_patrol/sled/sled.mesh",
    "data/scenery/people/mechanic/mechanic.mesh",
    "data/scenery/people/sasquatch/squatch.MESH",
    "data/scenery/people/angel/angel.MESH",
    "data/scenery/people/sanitation/sanitation.MESH",
    "data/scenery/people/avicontrol/avicontrol.MESH",
    "data/scenery/people/bear/bear.MESH",
    "data/scenery/people/catering/catering.MESH",
    "data/scenery/people/ram/ram.MESH",
    "data/scenery/people/yeti/yeti.MESH",
    "data/scenery/people/security/security.MESH",
    "data/scenery/people/shoveler/shoveler.MESH",
    "data/scenery/people/toddler/toddler.MESH",
    "data/scenery/people/wildlifecontrol/wildlifecontrol.MESH",
    "data/scenery/people/helicopter/sp_helicopter.MESH",
    "data/scenery/people/ac_snowmobile/ac_snowmobile.MESH",
    "data/scenery/people/mech_snowmobile/mech_snowmobile.MESH",
    "data/scenery/people/sp_snowmobile/sp_snowmobile.MESH",
    "data/scenery/people/tourbus/tourbus.mesh",
};

// Borrowed pointers, null until a mesh load or SetPeopleMeshSequences fills the slot. Guests take
// their animation timing from here and not from the mesh, so they can be animated without a
// registry.
const CAnimSequenceList* g_MeshSequences[PEOPLE_MESHES] = {};
// The registered meshes and the registry that owns them (the registry goes with its level).
CSpriteCachedMesh* g_PeopleMeshes[PEOPLE_MESHES] = {};
const CSpriteMeshRegistry* g_PeopleRegistry = nullptr;
// Direction sets: people turn freely, the angel floats; the registry's scale parameter.
constexpr int32_t PEOPLE_SPRITE_MODE = 4;
constexpr int32_t ANGEL_SPRITE_MODE = 2;
constexpr float PEOPLE_MESH_SCALE = 0.65f;

TGuestFacilityHooks g_Hooks;

// Tells UpdateNeeds which states use the BUILDING_VISIT sub-states, since the same sub-state
// number means something else in a lift visit.
bool IsBuildingVisit(int32_t state)
{
    // The range test leans on the order of the enumeration: a state inserted between buying a
    // ticket and getting cash would count as a building visit as well. Being in class comes after
    // the range and gets the normal rates instead.
    return (state >= TOP_LEVEL_SKIER_BUYING_LIFT_TICKET && state <= TOP_LEVEL_SKIER_GETTING_CASH) ||
           state == TOP_LEVEL_SKIER_GETTING_FIRST_AID || state == TOP_LEVEL_SKIER_GETTING_WARMTH ||
           state == TOP_LEVEL_SKIER_GETTING_REST;
}

// The last guest dumped and what it showed.
const CSkier* g_LastDumped = nullptr;
// Top state, propel state, sub-state and the sub-state's own state, in the order DumpState gathers
// them.
int32_t g_LastDump[4] = {};

} // namespace

// Handed out by reference so that other code can install its functions. A hook may be null: each
// use in UpdateNeeds, LeavePark and UpdateGuest tests it first and has a fallback, and a new use
// has to do the same.
TGuestFacilityHooks& GetGuestFacilityHooks() { return g_Hooks; }

namespace {
TThoughtIconSource g_ThoughtIconSource = nullptr;
}
void SetThoughtIconSource(TThoughtIconSource source) { g_ThoughtIconSource = source; }
TThoughtIconSource GetThoughtIconSource() { return g_ThoughtIconSource; }

const char* GetTopStateName(int32_t state)
{
    return state >= 0 && state < static_cast<int32_t>(std::size(TOP_STATE_NAMES)) ? TOP_STATE_NAMES[state]
                                                                                  : "UNKNOWN_STATE_NAME";
}

const char* GetPropelStateName(int32_t propel)
{
    return propel >= 0 && propel < PROPEL_STATES ? PROPEL_STATE_NAMES[propel] : "[BADSTATENAME!!]";
}

const char* GetPeopleMeshPath(int32_t slot)
{
    return slot >= 0 && slot < PEOPLE_MESHES ? PEOPLE_MESH_PATHS[slot] : nullptr;
}

// A slot outside the table is ignored. Guests that already exist keep the list they were given,
// because SelectMesh fetches it only once, during Init.
void SetPeopleMeshSequences(int32_t slot, const CAnimSequenceList* sequences)
{
    if (slot >= 0 && slot < PEOPLE_MESHES)
        g_MeshSequences[slot] = sequences;
}

const CAnimSequenceList* GetPeopleMeshSequences(int32_t slot)
{
    return slot >= 0 && slot < PEOPLE_MESHES ? g_MeshSequences[slot] : nullptr;
}

CSpriteCachedMesh* GetPeopleMesh(const CResortModel* layer, int32_t slot)
{
    // The mesh pointers are good only for the registry they were loaded into. A layer with another
    // registry gets null here instead of a pointer that may belong to a level already gone.
    if (!layer || slot < 0 || slot >= PEOPLE_MESHES || !g_PeopleRegistry ||
        layer->GetSpriteMeshRegistry() != g_PeopleRegistry)
        return nullptr;
    return g_PeopleMeshes[slot];
}

void LoadSkierMeshes(CResortModel* layer)
{
    // Cleared before anything else, so that a null layer or one without a registry leaves no
    // pointers from the level before.
    std::fill(std::begin(g_PeopleMeshes), std::end(g_PeopleMeshes), nullptr);
    g_PeopleRegistry = layer ? layer->GetSpriteMeshRegistry() : nullptr;
    if (CSpriteMeshRegistry* registry = layer ? layer->GetSpriteMeshRegistry() : nullptr) {
        for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot) {
            const int32_t mode = slot == PEOPLE_MESH_ANGEL ? ANGEL_SPRITE_MODE : PEOPLE_SPRITE_MODE;
            // The helicopter keeps its modelled size; the other meshes are shrunk to 0.65.
            const float scale = slot == PEOPLE_MESH_HELICOPTER ? 1.0f : PEOPLE_MESH_SCALE;
            CSpriteCachedMesh* mesh =
                registry->AddMesh(PEOPLE_MESH_PATHS[slot], nullptr, false, mode, scale, true, false, false, 0);
            g_PeopleMeshes[slot] = mesh;
            // A mesh that did not load leaves the sequences the guests had (tests install their own).
            if (CMesh* source = mesh ? mesh->GetSourceMeshObject() : nullptr)
                if (const CAnimSequenceList* sequences = source->GetSequenceList())
                    SetPeopleMeshSequences(slot, sequences);
        }
    }
    // The tuning is read again at every level start so that edits to the file show.
    ReadSkierSettings();
    LoadStaffWages();
    ClearStaffClaims();
}

// Enters a top state and starts its sub-state clock at zero. There is no test for entering the
// state already held: doing so makes the previous state equal to the current one and starts the
// sub-state over.
void CSkierStateMachine::SetState(int32_t state, int32_t subState, bool resetPropel)
{
    m_PreviousState = m_TopState;
    m_SubState = subState;
    m_TopState = state;
    m_SubStateTicks = 0;
    m_SubStateState = 0;
    // Written directly and not through SetPropelState, so the previous propel state and the propel
    // counter stay as they were. A reset also halts the guest, because UpdateGuest sets the speed
    // to 0 while the propel state is STARTING.
    if (resetPropel)
        m_PropelState = SELF_PROPEL_STARTING;
    if (state == TOP_LEVEL_SKIER_WOUNDED)
        DebugPrintf("wounded\n");
}

// Moves on inside the current top state. Only this method records the sub-state it leaves;
// SetState overwrites the sub-state without keeping it.
void CSkierStateMachine::SetSubState(int32_t subState, bool resetPropel)
{
    m_PreviousSubState = m_SubState;
    m_SubState = subState;
    m_SubStateTicks = 0;
    m_SubStateState = 0;
    if (resetPropel)
        m_PropelState = SELF_PROPEL_STARTING;
}

// Returns the state being left, so a caller can go back to it. It also keeps that state in
// m_PreviousPropelState, which the litter test in UpdateGuest reads, and starts the counter again
// at -1.
int32_t CSkierStateMachine::SetPropelState(int32_t propel)
{
    const int32_t old = m_PropelState;
    m_PreviousPropelState = m_PropelState;
    m_PropelState = propel;
    m_PropelCounter = -1;
    return old;
}

namespace {
// The guest's recycled buffers, one kind each.
struct TPathBuffers;
// The route and the second list are both vectors of int32_t. Separate tags make separate recycler
// types, so the two do not draw on the same buffers.
struct TRouteBuffers;
struct TSecondListBuffers;
} // namespace

CSkier::CSkier()
{
    m_ClassId = CLASS_ID_SKIER;
    m_StateMachine.SetState(TOP_LEVEL_SKIER_SPAWNING, 0, true);
    // SetState has just copied the old top state here, so the previous state is set by hand to
    // make a new guest start with both the same.
    m_StateMachine.m_PreviousState = TOP_LEVEL_SKIER_SPAWNING;
    m_Stats.m_PriceTolerance = 1.0f;
    // The counter comes back from saved games; past the largest number it starts again rather than overflow.
    m_Serial = SkierSerialCounter;
    SkierSerialCounter = SkierSerialCounter < INT32_MAX ? SkierSerialCounter + 1 : 0;
    // Guests come and go all day: a newcomer walks with the buffers a departed guest grew.
    TVectorRecycler<TVector3, TPathBuffers>::Take(m_Path.m_Points);
    TVectorRecycler<int32_t, TRouteBuffers>::Take(m_Route.m_Route);
    TVectorRecycler<int32_t, TSecondListBuffers>::Take(m_Route.m_SecondList);
}

// Unhooks the guest from everything that may still point at it: its dialog, its partner and the
// shared guest pointers. The layer must still be alive unless m_Layer is null.
CSkier::~CSkier()
{
    StopPlayerSounds();
    CloseInfoDialog();
    // A guest never given a layer, or one the layer refused and SpawnArrivingSkier detached, has
    // no thoughts to report and no partner to look up.
    if (m_Layer) {
        ReportThoughts(m_Stats, m_Layer->GetStats());
        ReleaseHeldTargets(false);
    }
    if (SelectedSkier == this)
        SelectedSkier = nullptr;
    if (DialogSkier == this)
        DialogSkier = nullptr;
    // Storage is used again for later guests, so a newcomer can have this very address. Left in
    // place, the pointer would make its first dump look like a repeat of the old guest's.
    if (g_LastDumped == this)
        g_LastDumped = nullptr;
    // The buffers go back last, since ReleaseHeldTargets still clears the path and the route.
    TVectorRecycler<TVector3, TPathBuffers>::Give(m_Path.m_Points);
    TVectorRecycler<int32_t, TRouteBuffers>::Give(m_Route.m_Route);
    TVectorRecycler<int32_t, TSecondListBuffers>::Give(m_Route.m_SecondList);
}

// Sets up a guest whose m_Kind is already chosen, as colours, mesh and name all follow from it.
// With keep, for a loaded record, the position, the name and the name counters are left alone and
// x and y are not used.
void CSkier::Init(CResortModel* layer, float x, float y, bool keep)
{
    m_Layer = layer;
    // These counts match the blocks of skier and boarder paths. Kinds other than those two also
    // get a colour out of four, but SelectMesh does not look at it.
    const int32_t colours = m_Kind == SKIER_KIND_SKIER ? 6 : 4;
    if (!keep) {
        m_ColourVariant = GameRand() % colours;
        // The caller's x and y count from the map's corner, while positions and height lookups
        // include GRID_ORIGIN. Without a layer the guest stands at height 0.
        const float h = layer ? layer->GetHeightAt(x + GRID_ORIGIN, y + GRID_ORIGIN, nullptr, false) : 0.0f;
        m_Position.Set(x + GRID_ORIGIN, y + GRID_ORIGIN, h);
    } else {
        // A stored colour is wrapped into range, not refused, because SelectMesh uses it as a
        // table offset. For a skier 7 becomes 1; for a boarder -1 stays -1 after the remainder and
        // the added 4 makes it 3.
        m_ColourVariant %= colours;
        if (m_ColourVariant < 0)
            m_ColourVariant += colours;
    }
    SelectMesh();
    if (keep)
        return;
    // Patrollers and instructors get no name here and leave the counters untouched.
    if (m_Kind == SKIER_KIND_SKIER)
        SetName("Skier #" + std::to_string(SkierNameCounter++));
    else if (m_Kind == SKIER_KIND_SNOWBOARDER)
        SetName("Boarder #" + std::to_string(BoarderNameCounter++));
    else if (m_Kind == SKIER_KIND_ANGEL)
        SetName("Angel #" + std::to_string(SkierNameCounter++));
}

// Turns kind and colour into a mesh slot, then gives the animation that slot's names and
// sequences. It depends on m_ColourVariant being in range already, which Init sees to.
void CSkier::SelectMesh()
{
    const TAnimationNames* names = nullptr;
    switch (m_Kind) {
    case SKIER_KIND_SKIER:
        m_MeshSlot = m_ColourVariant;
        names = &SKIER_ANIMATION_NAMES;
        break;
    case SKIER_KIND_SNOWBOARDER:
        m_MeshSlot = PEOPLE_MESH_FIRST_BOARDER + m_ColourVariant;
        names = &BOARDER_ANIMATION_NAMES;
        break;
    // Patrollers and ski instructors share one mesh and one set of animation names, so a change to
    // either shows on both.
    case SKIER_KIND_SKI_PATROL:
    case SKIER_KIND_SKI_INSTRUCTOR:
        m_MeshSlot = PEOPLE_MESH_SKI_PATROL;
        names = &SKI_PATROL_ANIMATION_NAMES;
        break;
    case SKIER_KIND_ANGEL:
        m_MeshSlot = PEOPLE_MESH_ANGEL;
        names = &ANGEL_ANIMATION_NAMES;
        break;
    case SKIER_KIND_BOARD_INSTRUCTOR:
        m_MeshSlot = PEOPLE_MESH_FIRST_BOARDER;
        names = &BOARDER_ANIMATION_NAMES;
        break;
    // An unknown kind, which a loaded record can hold, keeps the slot and the animation it had.
    default: return;
    }
    m_Animation.SetNames(names);
    m_Animation.SetSequenceList(GetPeopleMeshSequences(m_MeshSlot));
}

// An id of 0 means no target. The id can also outlive the thing it names, so callers have to
// expect null even when a target is set.
CCorvaneElement* CSkier::GetTargetElement(CResortModel* layer) const
{
    return m_TargetId != 0 && layer ? layer->FindAny(m_TargetId) : nullptr;
}

// Picks the vector that holds the facing in the current state: the heading when skiing, the
// player's own facing under user control, otherwise the direction of movement laid flat.
TVector3 CSkier::GetFacing() const
{
    if (m_StateMachine.m_TopState == TOP_LEVEL_SKIER_SKIING)
        return m_Heading;
    if (m_StateMachine.m_TopState == TOP_LEVEL_SKIER_UNDER_USER_CONTROL)
        return m_PlayerFacing;
    TVector3 d = m_Direction;
    // Flattened but not brought back to unit length: a climbing direction of (0.6, 0, 0.8) gives
    // (0.6, 0, 0). Callers that need a unit vector have to normalize it.
    d.z = 0.0f;
    return d;
}

// Drops what the guest is heading for and whom it is tied to. With keepStatsLinks the structure in
// use and the employer survive, for a guest that only changes its plans.
void CSkier::ReleaseHeldTargets(bool keepStatsLinks)
{
    // The link between partners is held at both ends. The other end is cleared first, while the id
    // to find it by is still known.
    if (m_Layer && m_PartnerId != 0) {
        if (CSkier* partner = m_Layer->FindAnySkier(m_PartnerId))
            partner->m_PartnerId = 0;
    }
    m_FellFromLiftId = 0;
    m_Path.Clear();
    m_Route.Clear();
    m_TargetId = 0;
    m_PartnerId = 0;
    if (!keepStatsLinks) {
        m_Stats.m_UsedStructure = 0;
        m_Stats.m_EmployerId = 0;
    }
}

// Sends the guest home. A patroller with an employer goes back to its base instead as long as the
// resort's cash covers one tick of its wage; without a wage hook the wage counts as 0, so cash
// that is not negative is enough.
void CSkier::LeavePark()
{
    if (m_Kind == SKIER_KIND_SKI_PATROL && m_Stats.m_EmployerId != 0 && m_Layer && m_Layer->GetStats()) {
        const float wage = g_Hooks.patrolWagePerTick ? g_Hooks.patrolWagePerTick() : 0.0f;
        if (m_Layer->GetStats()->m_Cash >= wage) {
            m_StateMachine.SetState(TOP_LEVEL_SKI_PATROL_RESCUE_SKIER, RESCUE_RETURN_TO_BASE, true);
            return;
        }
    }
    // Asking again while the guest is already on its way out must not restart the walk or its
    // visit clock.
    if (m_StateMachine.m_TopState != TOP_LEVEL_SKIER_LEAVING_PARK) {
        m_StateMachine.SetState(TOP_LEVEL_SKIER_LEAVING_PARK, LEAVING_HEAD_FOR_ENTRANCE, true);
        // A leaver walks out: it keeps no place in a line on the way.
        LeaveAllLines(m_Layer);
        // This also clears the employer, and it has to: UpdateGuest sends a leaving patroller that
        // still has one back to its base, so it would never reach the entrance.
        ReleaseHeldTargets(false);
        m_VisitTicks = 0;
    }
    // A player's guest does not walk out but goes at once, even if it was already leaving.
    if (m_PlayerGuest)
        Remove();
}

// Runs the way out in three sub-states: plan the path, walk it, be removed. It returns false only
// once the guest has been removed.
bool CSkier::DoLeaving(CResortModel* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    CCorvaneElement* entrance = layer ? layer->GetEntrance() : nullptr;
    if (!entrance) {
        // Nowhere to walk out to: the leaver is gone at once.
        Remove();
        return false;
    }
    switch (m.m_SubState) {
    case LEAVING_HEAD_FOR_ENTRANCE:
        // Sent out from any state: no line keeps a place for a guest on its way out.
        LeaveAllLines(layer);
        m_TargetId = entrance->GetElementId();
        m_TargetPoint = entrance->m_Position;
        RefreshTargetPoint(layer, entrance);
        PlanPathToTarget(layer);
        // When no path was found the guest makes straight for the entrance, so a blocked map
        // cannot keep it in the resort for want of a waypoint.
        m_NextWaypoint = m_Path.IsEmpty() ? m_TargetPoint : m_Path.PopNextPoint();
        m.SetSubState(LEAVING_WALK_TO_ENTRANCE, true);
        return true;
    case LEAVING_WALK_TO_ENTRANCE:
        if (SelfPropel(layer, 5.0f, true))
            m.SetSubState(LEAVING_GONE, true);
        return true;
    case LEAVING_GONE: Remove(); return false;
    // A sub-state that does not belong to leaving, for instance one from a saved record, starts
    // the walk from the beginning.
    default: m.SetSubState(LEAVING_HEAD_FOR_ENTRANCE, true); return true;
    }
}

// Changes only how the guest moves. The top state stays as it is, and the lift's id is kept until
// ReleaseHeldTargets clears it.
void CSkier::FallOffLift(int32_t liftId)
{
    m_FellFromLiftId = liftId;
    m_StateMachine.SetPropelState(SELF_PROPEL_CRASHING);
}

// Works in two steps: the state and sub-state select one group of rates, then that group is
// applied. The common part after it, for slopes, speed and weather, is for guests in the open and
// is skipped on lifts and inside buildings.
void CSkier::UpdateNeeds(CResortModel* layer)
{
    const TSkierSettings& t = GetSkierSettings();
    CSkierStats& s = m_Stats;
    const int32_t state = m_StateMachine.m_TopState;
    const int32_t sub = m_StateMachine.m_SubState;
    // None stays in force for states not named below, such as wounded, leaving or under user
    // control: their needs stand still and are only clamped.
    enum class Group { None, Normal, InLine, Tour, Lift, Provisions } group = Group::None;
    if (state == TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO || state == TOP_LEVEL_SKIER_IN_CLASS ||
        state == TOP_LEVEL_SKIER_SKIING) {
        group = Group::Normal;
    } else if (IsBuildingVisit(state)) {
        if (sub == BUILDING_VISIT_JOIN_QUEUE || sub == BUILDING_VISIT_BEHIND_QUEUE || sub == BUILDING_VISIT_AT_FRONT ||
            sub == BUILDING_VISIT_ON_QUEUE)
            group = Group::InLine;
        else if (sub == BUILDING_VISIT_INSIDE)
            group = Group::Provisions;
        else if (sub == BUILDING_VISIT_ON_TOUR)
            group = Group::Tour;
        else
            group = Group::Normal;
    } else if (state == TOP_LEVEL_SKIER_GOING_TO_LIFT) {
        if (sub == LIFT_VISIT_JOIN_QUEUE || sub == LIFT_VISIT_BEHIND_QUEUE || sub == LIFT_VISIT_AT_FRONT ||
            sub == LIFT_VISIT_ON_QUEUE)
            group = Group::InLine;
        else if (sub == LIFT_VISIT_RIDING)
            group = Group::Lift;
        else
            group = Group::Normal;
    }

    auto apply = [&](const TNeedRates& r) {
        s.m_Energy += r.energy;
        s.m_Warmth += r.warmth;
        s.m_Boredom += r.boredom;
        s.m_Bladder += r.bladder;
        s.m_Hunger += r.hunger;
    };
    bool common = false;
    if (group == Group::Provisions) {
        CCorvaneElement* target = GetTargetElement(layer);
        TProvisions p;
        // The building may have been torn down, or offer nothing any more. The guest then decides
        // anew in this same tick, because the state changes before UpdateGuest dispatches on it,
        // and it pays the normal rates for the tick.
        if (!target || target->GetClassId() != CLASS_ID_STRUCTURE || !g_Hooks.provisions ||
            !g_Hooks.provisions(layer, target, p)) {
            m_StateMachine.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
            group = Group::Normal;
        } else {
            // Energy and warmth are good when high, so they are added to. Boredom, bladder, hunger
            // and injury are bad when high, so what the building provides is taken off.
            s.m_Energy += p.rest;
            s.m_Warmth += p.warmth;
            s.m_Boredom -= p.entertainment;
            s.m_Bladder -= p.bathroom;
            s.m_Hunger -= p.food;
            s.m_Cash += p.cash;
            s.m_Injury -= p.health;
            s.m_Cash -= p.costPerTick;
            // What the guest has just paid is what the resort earns, booked as lodging or as
            // sales. A free service makes no entry.
            if (layer && layer->GetStats() && p.costPerTick != 0.0f)
                layer->GetStats()->Earn(p.costPerTick, p.lodging ? MONEY_LODGING : MONEY_SALES, false);
        }
    }
    switch (group) {
    case Group::Normal:
        apply(t.normal);
        common = true;
        break;
    case Group::InLine:
        apply(t.inLine);
        common = true;
        break;
    case Group::Tour: {
        // A copy, so the shared settings stay as they are. A tour costs what waiting in line
        // costs, except that boredom falls by 0.001 a tick, or 0.1 over 100 ticks.
        TNeedRates r = t.inLine;
        r.boredom = -0.001f;
        apply(r);
        common = true;
        break;
    }
    case Group::Lift: {
        CCorvaneElement* lift = GetTargetElement(layer);
        // Without a lift or a hook the kind is NONE. The warmth test below compares by order, so
        // enclosed lifts have to stay numbered from the gondola upward to get its warmth rate.
        const int32_t kind = lift && g_Hooks.liftKind ? g_Hooks.liftKind(lift) : GUEST_LIFT_NONE;
        s.m_Energy += kind == GUEST_LIFT_ROPE_TOW ? t.energyTickOnRopetow : t.onLift.energy;
        s.m_Warmth += kind >= GUEST_LIFT_GONDOLA ? t.warmthTickOnGondola : t.onLift.warmth;
        s.m_Boredom += t.onLift.boredom;
        s.m_Bladder += t.onLift.bladder;
        s.m_Hunger += t.onLift.hunger;
        break;
    }
    default: break;
    }
    if (common) {
        if (m_Direction.z > 0.2f && m_Speed > 2.0f / 67.5f)
            s.m_Energy += t.energyTickUphill;
        // An ability outside the table, possible in a loaded record, is treated as level 0 so that
        // the speed lookup stays in bounds.
        const int32_t level = s.m_Ability >= 0 && s.m_Ability < ABILITY_LEVELS ? s.m_Ability : 0;
        if (m_Speed >= COMFORT_SPEED[level] && m_StateMachine.m_PropelState == SELF_PROPEL_GLIDE_SETUP)
            s.m_Boredom += t.boredomTickFast;
        if (const CResortStats* r = layer ? layer->GetStats() : nullptr) {
            // A weather station takes a quarter off both the boredom of bad weather and the effect
            // of cold.
            const float f = g_Hooks.hasWeatherStation && g_Hooks.hasWeatherStation(layer) ? 0.75f : 1.0f;
            if (r->m_PrecipitationKind == PRECIPITATION_RAIN || r->m_Temperature > 32.0f)
                s.m_Boredom += t.badWeatherBoredomTick * f;
            // Scales the cold by where the temperature lies between the resort's extremes. With a
            // minimum of 10 and a maximum of 40, 10 gives the full rate, 25 gives half and 40
            // gives none; a weather station turns the half into 0.375. Equal extremes would divide
            // by zero, so the range becomes 1.
            float range = r->m_MaxTemperature - r->m_MinTemperature;
            if (!(range > 0.0f))
                range = 1.0f;
            s.m_Warmth += (1.0f - (r->m_Temperature - r->m_MinTemperature) / range) * t.coldWeatherWarmthTick * f;
        }
    }
    // Needs set from outside the rates (injuries, events, a loaded record) come back in range in every state.
    s.ClampNeeds();
}

// Logs the guest's state only when it differs from the last dump. There is one memory for all
// guests, so two guests dumping in turn count as changed every time.
void CSkier::DumpState(const char* text)
{
    const CSkierStateMachine& m = m_StateMachine;
    const int32_t now[4] = {m.m_TopState, m.m_PropelState, m.m_SubState, m.m_SubStateState};
    if (g_LastDumped == this && std::equal(now, now + 4, g_LastDump))
        return;
    g_LastDumped = this;
    std::copy(now, now + 4, g_LastDump);
    DebugPrintf("%s,State=%s,PropelState=%s,SubState=%i,SubStateState=%i.\n", text, GetTopStateName(now[0]),
                GetPropelStateName(now[1]), now[2], now[3]);
}

// One tick of a guest. The order matters: changes of state made before the dispatch take effect in
// this tick, those made by a handler in the next.
bool CSkier::UpdateGuest(CResortModel* layer, float dt)
{
    m_Layer = layer;
    bool result = true;
    if (m_DialogId != 0)
        DumpState("At Start Of Tick =");
    // A removed guest does nothing more, but its layer has already been stored, which the
    // destructor uses to report its thoughts.
    if (m_Removed)
        return false;
    UpdateSpray();
    CSkierStateMachine& m = m_StateMachine;
    if (m.m_PropelState == SELF_PROPEL_STARTING)
        m_Speed = 0.0f;

    // Litter and yellow snow where walkers and polers pass through powered (built-up) cells.
    const int32_t prevPropel = m.m_PreviousPropelState;
    if ((prevPropel == SELF_PROPEL_DBL_POLE || prevPropel == SELF_PROPEL_SHUFFLE || prevPropel == SELF_PROPEL_WALK) &&
        m_Kind != SKIER_KIND_SKI_PATROL && m_Cell && m_Cell->HasFlags(CF_POWERED)) {
        const TSkierSettings& t = GetSkierSettings();
        // An interval below 1 turns litter off. Otherwise the chance is one in ticks per unit of
        // time times the interval: with dt 0.25 and an interval of 30, one tick in 4 x 30 = 120.
        if (t.litterInterval >= 1.0f && dt > 0.0f) {
            // In 64 bits: a huge interval from the file must not wrap to a zero or negative modulus.
            const double product = std::trunc(1.0 / dt) * std::trunc(static_cast<double>(t.litterInterval));
            // The upper bound keeps the cast within range and the modulus within what the
            // generator can return. An interval beyond it means no litter at all.
            if (product > 0.0 && product <= static_cast<double>(GAME_RAND_MAX) + 1.0 &&
                GameRand() % static_cast<int32_t>(product) == 0)
                m_Cell->SetFlags(CF_LITTER);
        }
        // Whatever the guest was about to do is given up along with the need, and the dispatch
        // below already finds it deciding.
        if (m_Stats.m_Bladder > 0.99f && t.peeOnSnow) {
            m_Stats.m_Bladder = 0.0f;
            m_Cell->SetFlags(CF_YELLOW_SNOW);
            m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        }
    }

    // Waypoints take the ground height under them once each time they move (not on a jump run, whose points
    // carry their own heights).
    if (layer && !(m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_JUMP &&
                   (m.m_SubState == JUMP_VISIT_APPROACH || m.m_SubState == JUMP_VISIT_COURSE))) {
        // Each point is paired with a copy of itself as last grounded. The copy is taken after the
        // height is set, so a point at rest compares equal and costs no lookup.
        for (auto [point, cache] : {std::pair{&m_NextWaypoint, &m_WaypointCache}, {&m_TargetPoint, &m_TargetCache}}) {
            if (point->x != cache->x || point->y != cache->y || point->z != cache->z) {
                point->z = layer->GetHeightAt(point->x, point->y, nullptr, false);
                *cache = *point;
            }
        }
    }
    // A waypoint below the map's low corner cannot be walked to. The guest gets a fixed point on
    // the map and, through the state set here, a fresh route. Guests still spawning or hurt beyond
    // 0.3 are left alone.
    if (m.m_TopState != TOP_LEVEL_SKIER_SPAWNING && m_Stats.m_Injury <= 0.3f &&
        (m_NextWaypoint.x < GRID_ORIGIN || m_NextWaypoint.y < GRID_ORIGIN)) {
        m_NextWaypoint.Set(1061.0f, 1061.0f, 1000.0f);
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    }
    // Counted before the handlers run, so a sub-state set by a handler reads 1 on its own first
    // tick.
    ++m.m_SubStateTicks;
    m_Animation.Advance();
    UpdateNeeds(layer);
    // An icon stays through 200 counted ticks and goes on the 201st. With no icon the count stands
    // still, because the increment is not reached.
    if (m_Stats.m_Icon != -1 && ++m_Stats.m_IconTicks > 200)
        m_Stats.m_Icon = -1;
    m_StepFlag = false;

    switch (m.m_TopState) {
    // These states have no handler of their own: the guest passes through them in one tick and
    // decides in the next.
    case TOP_LEVEL_SKIER_SPAWNING:
    case TOP_LEVEL_SKIER_BUYING_LIFT_TICKET:
    case TOP_LEVEL_SKIER_SKIING: m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true); break;
    case TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO:
        if (m_Kind != SKIER_KIND_SKI_INSTRUCTOR && m_Kind != SKIER_KIND_BOARD_INSTRUCTOR)
            DecideWhatToDo(layer, true);
        break;
    case TOP_LEVEL_SKIER_LEAVING_PARK:
        // Reached when a patroller was put into this state without LeavePark having cleared its
        // employer: it still has a job, so it returns to base.
        if (m_Kind == SKIER_KIND_SKI_PATROL && m_Stats.m_EmployerId != 0)
            m.SetState(TOP_LEVEL_SKI_PATROL_RESCUE_SKIER, RESCUE_RETURN_TO_BASE, true);
        else
            result = DoLeaving(layer);
        break;
    case TOP_LEVEL_SKIER_WOUNDED: result = DoWounded(layer); break;
    case TOP_LEVEL_SKI_PATROL_RESCUE_SKIER: DoPatrolRescue(layer); break;
    case TOP_LEVEL_GOD_LET_YOU_GO: DoDropped(layer); break;
    case TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD:
        if (m_PartnerId != 0 && layer) {
            // A guest held by the hand is taken from its partner. The partner is unlinked and sent
            // through the state that plans a new route, so it does not go on waiting or following.
            if (CSkier* partner = layer->FindAnySkier(m_PartnerId)) {
                partner->m_PartnerId = 0;
                partner->m_StateMachine.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            }
        }
        m_PartnerId = 0;
        break;
    case TOP_LEVEL_AQUIRE_OBJECT_DELETE:
        if (m_Kind == SKIER_KIND_SKI_INSTRUCTOR || m_Kind == SKIER_KIND_BOARD_INSTRUCTOR) {
            // An instructor's companion never decides for itself: it teaches the class it has, else goes back to
            // the school to wait for one.
            const auto* instructor = dynamic_cast<const CSkiInstructor*>(FindInstructor(layer));
            // The cast gives null when no instructor is found or it is of another type, and null
            // leads back to school, as does a class not started, already over or with students
            // missing.
            m.SetState(instructor && instructor->m_ClassStarted && !instructor->m_ClassEnded &&
                               instructor->AllStudentsReady()
                           ? TOP_LEVEL_INSTRUCTOR_FINDING_LIFT
                           : TOP_LEVEL_INSTRUCTOR_BACK_TO_SCHOOL,
                       0, true);
            break;
        }
        // Despite its name, this state deletes nothing: the guest's route is reset and it decides
        // again next tick.
        ResetRoute(layer);
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    case TOP_LEVEL_INSTRUCTOR_WALKING_TO_LIFT:
    case TOP_LEVEL_INSTRUCTOR_FINDING_LIFT:
    case TOP_LEVEL_INSTRUCTOR_HEADING_FOR_LIFT:
    case TOP_LEVEL_INSTRUCTOR_TEACHING:
    case TOP_LEVEL_INSTRUCTOR_BACK_TO_SCHOOL:
    case TOP_LEVEL_INSTRUCTOR_WALKING_TO_SCHOOL:
    case TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS: result = DoInstructorCycle(layer); break;
    case TOP_LEVEL_STUDENT: result = DoStudent(layer); break;
    case TOP_LEVEL_SKIER_RENTING_SKIES:
    case TOP_LEVEL_SKIER_GETTING_FOOD:
    case TOP_LEVEL_SKIER_USING_BATHROOM:
    case TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT:
    case TOP_LEVEL_SKIER_GETTING_CASH:
    case TOP_LEVEL_SKIER_IN_CLASS:
    case TOP_LEVEL_SKIER_GETTING_FIRST_AID:
    case TOP_LEVEL_SKIER_GETTING_WARMTH:
    case TOP_LEVEL_SKIER_GETTING_REST: result = DoStructureVisit(layer); break;
    case TOP_LEVEL_SKIER_GOING_TO_LIFT: result = DoLiftVisit(layer); break;
    case TOP_LEVEL_SKIER_GOING_TO_RUN:
        if (SelfPropel(layer, 5.0f, true))
            m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    case TOP_LEVEL_SKIER_GOING_TO_JUMP: result = DoJumpVisit(layer); break;
    // LeavePark only sets the leaving state; the walk itself begins with the next tick.
    case TOP_LEVEL_LODGING_DELETE: LeavePark(); break;
    case TOP_LEVEL_SKIER_BEGINNING_USER_CONTROL: BeginPlayerControl(layer); break;
    case TOP_LEVEL_SKIER_UNDER_USER_CONTROL: result = UpdateUnderPlayerControl(layer, dt); break;
    case TOP_LEVEL_SASQUATCH_ABDUCTION:
        m_Animation.SetAnimation(m_Stats.m_NeedsRentals ? SKIER_ANIM_IDLE_NO_SKIS : SKIER_ANIM_IN_LINE_IDLE2);
        break;
    default:
        // Visits, rescue and school are carried out by their own handlers; any other state,
        // including one outside the machine, does nothing.
        break;
    }

    // After the handlers, so that satisfaction reflects what this tick did to the needs.
    m_Stats.UpdateSatisfaction();
    CResortStats* resort = layer ? layer->GetStats() : nullptr;
    // Charged only while there is cash, but the fee is not cut to what is left: with 0.01 in hand
    // and a fee of 0.05 the guest ends at -0.04 and pays no more admission after that.
    if (resort && m_Stats.m_Cash > 0.0f && layer->GetEntrance() && g_Hooks.entranceCostPerTick) {
        const float fee = g_Hooks.entranceCostPerTick(layer);
        m_Stats.m_Cash -= fee;
        resort->Earn(fee, MONEY_ADMISSIONS, false);
    }
    // Wages are paid through the working guest: what the resort spends is what the guest gains. A
    // staff record that mirrors such a guest must not book this wage a second time.
    if (resort &&
        (m_Kind == SKIER_KIND_SKI_PATROL || m_Kind == SKIER_KIND_SKI_INSTRUCTOR ||
         m_Kind == SKIER_KIND_BOARD_INSTRUCTOR) &&
        g_Hooks.patrolWagePerTick) {
        const float wage = g_Hooks.patrolWagePerTick();
        resort->Spend(wage, MONEY_WAGES, false);
        m_Stats.m_Cash += wage;
    }
    if (layer) {
        // The far edge is the map's width past GRID_ORIGIN: 100 columns of size 10 end at
        // GRID_ORIGIN + 1000. Positions include the origin, so the limit has to as well.
        const float maxX = static_cast<float>(layer->GetColumns()) * layer->GetCellSize() + GRID_ORIGIN;
        const float maxY = static_cast<float>(layer->GetRows()) * layer->GetCellSize() + GRID_ORIGIN;
        if (m_Position.x < GRID_ORIGIN || m_Position.x > maxX || m_Position.y < GRID_ORIGIN || m_Position.y > maxY) {
            // A guest outside the map is set down at a fixed point, not at the nearest edge, where
            // the same move could carry it out again.
            m_Position.Set(1020.0f, 1020.0f, layer->GetHeightAt(1020.0f, 1020.0f, nullptr, false));
            if (m.m_TopState != TOP_LEVEL_SKIER_UNDER_USER_CONTROL) {
                m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            } else {
                // Under user control the guest must not fall back to deciding for itself. It keeps
                // its state and only gets a plain direction and a fresh body, so the motion that
                // took it off the map ends.
                SetDirection(1.0f, 1.0f, 0.0f);
                ResetPlayerBody();
            }
        }
    }
    return result;
}

namespace {

// The arrival roll passes many times a day for guests who are then turned away. The storage of the last one is
// kept for the next, so a guest turned away costs no allocation; an admitted guest leaves with its storage, which
// the layer frees with delete, so the storage comes from the same operator new a plain new CSkier uses.
static_assert(alignof(CSkier) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "guest storage from plain operator new");
void* g_SpareGuestStorage = nullptr;

// The exchange empties the spare slot as it takes the storage, so one block never serves two
// guests.
CSkier* MakeArrivingSkier()
{
    void* storage = g_SpareGuestStorage ? std::exchange(g_SpareGuestStorage, nullptr) : ::operator new(sizeof(CSkier));
    return new (storage) CSkier();
}

// Only for guests from MakeArrivingSkier that no layer holds. The destructor is called by hand so
// that the memory outlives the guest; one block is kept and a second is freed.
void TurnAway(CSkier* skier)
{
    skier->~CSkier();
    if (g_SpareGuestStorage)
        ::operator delete(skier);
    else
        g_SpareGuestStorage = skier;
}

} // namespace

void InitArrivingSkier(CResortModel* layer, CSkier& skier)
{
    // The kind comes before Init, which picks colour, mesh and name by it. The setting is a
    // fraction: at 0.7, rolls above 0.7 become snowboarders.
    skier.m_Kind = GameRandFraction() > GetSkierSettings().percentSkiers ? SKIER_KIND_SNOWBOARDER : SKIER_KIND_SKIER;
    // Near the map's low corner; a spread or cell size below 1 (from the level file) puts every guest on the
    // corner's line instead of dividing by zero.
    const int32_t cell = static_cast<int32_t>(layer->GetCellSize());
    const int32_t spread = static_cast<int32_t>(layer->GetHeightScale());
    // Both numbers are drawn in separate statements and whether or not they are used, so x and y
    // come in a fixed order and each arrival uses up the same count of random numbers.
    const int32_t rx = GameRand();
    const int32_t ry = GameRand();
    // With a cell size of 10 and a roll of 37 this gives 7 + 20 = 27; Init adds GRID_ORIGIN. The
    // two cells of margin keep newcomers off the map's edge.
    const float x = static_cast<float>(cell > 0 ? rx % cell : 0) + 2.0f * layer->GetCellSize();
    const float y = static_cast<float>(spread > 0 ? ry % spread : 0) + 2.0f * layer->GetCellSize();
    skier.Init(layer, x, y, false);
    if (layer->GetEntrance())
        skier.m_Stats.AddThought(THOUGHT_ARRIVAL);
    ChooseAbility(skier.m_Stats);
}

void SpawnArrivingSkier(CResortModel* layer, float dt)
{
    if (!layer || !layer->GetStats())
        return;
    const TSkierSettings& t = GetSkierSettings();
    // The chance of one arrival in this call. A rate of 0.5 with dt 0.02 and a factor of 1 gives
    // 0.01, one call in a hundred. A call adds at most one guest, however high the product.
    const float p = layer->GetStats()->GetArrivalRate(*layer) * dt * layer->GetWorldParams().m_ArrivalFactor;
    if (GameRandFraction() >= p)
        return;
    CSkier* skier = MakeArrivingSkier();
    InitArrivingSkier(layer, *skier);
    CSkierStats& s = skier->m_Stats;
    const int32_t level = s.m_Ability >= 0 && s.m_Ability < ABILITY_LEVELS ? s.m_Ability : 0;
    s.m_NeedsRentals = GameRandFraction() <= t.levels[level].probabilityNeedSkis;
    // The variance is the full width of the spread, centred on the normal value: 2 days with a
    // variance of 1 gives 1.5 to 2.5 days. The starting cash is rolled the same way.
    const float days = GameRandFraction() * t.normalVarianceDays - 0.5f * t.normalVarianceDays + t.normalVisitDays;
    skier->m_VisitTicks = static_cast<int32_t>(days * layer->GetStats()->m_SecondsPerDay * TICKS_PER_SECOND);
    s.m_Cash = GameRandFraction() * t.normalVarianceCash - 0.5f * t.normalVarianceCash + t.normalStartingCash;
    s.m_StartingCash = s.m_Cash;
    s.m_PriceTolerance = 0.1f + 0.9f * GameRandFraction();
    skier->m_Direction.Set(0.0f, 1.0f, 0.0f);
    // Both need the ability, cash and price tolerance rolled above. A guest that finds nothing to
    // do, with activity 0, is turned away before it pays or appears on the map.
    if (!skier->DecideWhatToDo(layer, false) || skier->ChooseActivity(layer) == 0) {
        TurnAway(skier);
        return;
    }
    if (layer->GetEntrance()) {
        const float price = static_cast<float>(layer->GetEntrancePrice());
        s.m_Cash -= price;
        layer->GetStats()->Earn(price, MONEY_ADMISSIONS, false);
    }
    // The trial decision may have moved the state on. Set back to spawning, the guest decides
    // again on its first ticks in the resort.
    skier->m_StateMachine.SetState(TOP_LEVEL_SKIER_SPAWNING, 0, true);
    if (!layer->AddSkier(skier)) {
        // Detached so that the destructor leaves the resort's statistics alone and looks up no
        // partner for a guest that was never in.
        skier->m_Layer = nullptr;
        TurnAway(skier);
        return;
    }
    layer->UpdateElementCell(skier);
}

namespace {

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// One routine both saves and loads, so the order of the calls is the file format. A new field goes
// at the end of the version block under a raised version number, or older records would be read
// out of step.
template <typename TArchive>
bool SerializeGuest(TArchive& ar, TArchived<TArchive, CSkier>& s, TArchived<TArchive, CResortModel>* layer)
{
    int32_t version = SKIER_RECORD_VERSION;
    if (!CCorvaneElement::SerializeMoverPrologue(ar, s, layer, 1, SKIER_RECORD_VERSION, version, CLASS_ID_SKIER,
                                                 "CSkier::Read", "guest record"))
        return false;
    ar.I32(s.m_Kind);
    ar.F32(s.m_Speed);
    ar.Bool(s.m_KnockedDown);
    ar.I32(s.m_MotionState);
    ar.Bool(s.m_Buried);
    ar.Bool(s.m_PlayerGuest);
    for (auto* v : {&s.m_LineSpot, &s.m_TargetId, &s.m_SecondTargetId, &s.m_FellFromLiftId, &s.m_LiftId})
        ar.I32(*v);
    auto& sm = s.m_StateMachine;
    for (auto* v : {&sm.m_TopState, &sm.m_PropelState, &sm.m_SubState, &sm.m_PreviousSubState, &sm.m_SubStateTicks,
                    &sm.m_SubStateState})
        ar.I32(*v);
    auto& st = s.m_Stats;
    for (auto* v : {&st.m_Hunger, &st.m_Energy, &st.m_Injury, &st.m_Warmth, &st.m_Boredom, &st.m_SafetyConcern,
                    &st.m_Cash, &st.m_Bladder, &st.m_Satisfaction, &st.m_PriceTolerance})
        ar.F32Unchecked(*v); // a need that is not a number loads as 0 (below)
    ar.I32(st.m_Ability);
    ar.I32(st.m_UsedStructure);
    // Records of version 1 end here. The fields below then keep what the constructor gave them.
    if (version >= 2) {
        ar.Bool(s.m_ReadyForClass);
        ar.Bool(s.m_Enrolled);
        int32_t points = static_cast<int32_t>(s.m_Path.m_Points.size());
        // The count is checked against a maximum, and with the 12 bytes each point takes, before
        // the vector grows, so a damaged record cannot ask for a huge allocation.
        if (!ar.Count(points, MAX_SKIER_PATH_POINTS, 12))
            return false;
        ar.Resize(s.m_Path.m_Points, static_cast<size_t>(points));
        for (auto& p : s.m_Path.m_Points)
            ar.Vec3(p);
        for (auto* v : {&s.m_CrashVariant, &s.m_JumpVariant})
            ar.I32(*v);
        ar.F32(s.m_QueueOffset);
        ar.Vec3(s.m_TargetPoint);
        ar.I32(s.m_ColourVariant);
        ar.Bool(s.m_HasSled);
        for (auto* v : {&s.m_PartnerId, &s.m_OwnSpare, &s.m_QueueWait, &s.m_VisitTicks, &s.m_Serial})
            ar.I32(*v);
        ar.Bool(s.m_CanDrop);
        for (auto* v : {&sm.m_PreviousState, &sm.m_PreviousPropelState, &sm.m_Timer, &sm.m_PropelCounter})
            ar.I32(*v);
        ar.F32Unchecked(st.m_StartingCash);
        ar.I32(st.m_EmployerId);
        ar.Bool(st.m_NeedsRentals);
        ar.F32Unchecked(st.m_Skill);
        ar.I32(st.m_IconTicks);
        auto& an = s.m_Animation;
        ar.I32(an.m_AnimationIndex);
        // An unusable frame timing starts the animation again (below).
        ar.F32Unchecked(an.m_Time);
        ar.F32Unchecked(an.m_FrameTicks);
        ar.I32(an.m_Frame);
        ar.F32Unchecked(an.m_Direction);
        for (auto* v : {&s.m_Velocity, &s.m_WaypointDelta, &s.m_NextWaypoint, &s.m_PreviousHeading, &s.m_Heading})
            ar.Vec3(*v);
    }
    if constexpr (TArchive::LOADING) {
        if (!ar.Ok())
            return false;
        // Values from the file that would poison the averages or the clamps: a need that is not a number
        // loads as 0 (the next tick's clamp brings finite ones into range); an animation outside the slot table
        // loads as none, and one whose frame timing is unusable starts again.
        for (float* v :
             {&st.m_Hunger, &st.m_Energy, &st.m_Injury, &st.m_Warmth, &st.m_Boredom, &st.m_SafetyConcern, &st.m_Cash,
              &st.m_Bladder, &st.m_Satisfaction, &st.m_PriceTolerance, &st.m_StartingCash, &st.m_Skill})
            *v = FiniteOrZero(*v);
        // Counts the ticks step up or down by one: a year of play's worth of ticks either way is far past any the
        // game reaches, and leaves the count room to run without overflowing.
        constexpr int32_t TICK_COUNT_LIMIT = 1 << 30;
        for (int32_t* v :
             {&sm.m_SubStateTicks, &sm.m_Timer, &sm.m_PropelCounter, &s.m_QueueWait, &s.m_VisitTicks, &st.m_IconTicks})
            *v = std::clamp(*v, -TICK_COUNT_LIMIT, TICK_COUNT_LIMIT);
        auto& an = s.m_Animation;
        if (an.m_AnimationIndex < SKIER_ANIM_NONE || an.m_AnimationIndex >= SKIER_ANIMATION_SLOTS)
            an.m_AnimationIndex = SKIER_ANIM_NONE;
        an.MendLoadedTiming();
        s.m_Layer = layer;
        // With keep set, the zeros are not used as a position. The call wraps the stored colour
        // and attaches the mesh's sequences, which have to be in place before the animation is set
        // again below.
        s.Init(layer, 0.0f, 0.0f, true);
        // The stored animation again, with the timing of the (new) mesh's sequence; it runs on the way it ran (a
        // ping-pong sequence may be on its way back).
        const int32_t index = an.m_AnimationIndex;
        const float time = an.m_Time;
        const int32_t frame = an.m_Frame;
        const float direction = an.m_Direction;
        an.m_AnimationIndex = SKIER_ANIM_NONE;
        an.SetAnimation(index, true);
        an.m_AnimationIndex = index;
        an.m_Time = time;
        an.m_Frame = frame;
        an.m_Direction = direction;
        // Past the loaded serial, so that no two guests share one.
        if (s.m_Serial >= SkierSerialCounter)
            SkierSerialCounter = s.m_Serial < INT32_MAX ? s.m_Serial + 1 : 0;
    }
    return ar.Ok();
}

} // namespace

bool CSkier::Write(CByteWriter& file, CResortModel* layer)
{
    CSaveArchive ar(file);
    return SerializeGuest(ar, *this, layer);
}

// Fields are read straight into the guest, so a false result can leave it partly filled, and the
// caller has to discard it.
bool CSkier::Read(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    return SerializeGuest(ar, *this, layer);
}

bool CSkier::IsPickableOnCell() const
{
    const int32_t state = m_StateMachine.m_TopState;
    // Only these three states rule out picking. A guest in another building visit, such as getting
    // food, can still be picked.
    return state != TOP_LEVEL_SKIER_BUYING_LIFT_TICKET && state != TOP_LEVEL_SKIER_USING_BATHROOM &&
           state != TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT;
}

// Buries only guests who are spawning or deciding; others are untouched. The top state stays the
// same here, and the injury goes straight to 1.
void CSkier::HitByAvalanche()
{
    const int32_t state = m_StateMachine.m_TopState;
    if (state == TOP_LEVEL_SKIER_SPAWNING || state == TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO) {
        m_Buried = true;
        m_MotionState = SKIER_MOTION_FALLEN;
        m_Stats.m_Injury = 1.0f;
    }
}

void CSkier::OpenInfoDialog() { m_DialogId = OpenInfoDialogFor(this, m_DialogId); }

void CSkier::HideInfoDialog()
{
    // The dialog is held by id and looked up each time, so one that has closed in the meantime is
    // simply not found. Showing and closing work the same way.
    if (CUISkiActionLayer* dialog = m_DialogId ? FindDialogById(m_DialogId) : nullptr)
        dialog->Hide();
}

void CSkier::ShowInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_DialogId ? FindDialogById(m_DialogId) : nullptr)
        dialog->Show();
}

void CSkier::CloseInfoDialog()
{
    if (CUISkiActionLayer* dialog = m_DialogId ? FindDialogById(m_DialogId) : nullptr)
        dialog->Close();
    // Cleared even when no dialog was found, which also ends the state dump at the start of each
    // tick.
    m_DialogId = 0;
}
