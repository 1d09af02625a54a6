// The guest as the resort model sees it: the fields and operations that the tick, the cells and the facilities
// use. How guests decide and move is built on top of this by the guest simulation.
#pragma once

#include "core/Orientation.h"
#include "people/GuestStates.h"
#include "people/SkierAnimation.h"
#include "people/SkierAquireObjectPath.h"
#include "people/SkierManeuverPath.h"
#include "people/SkierStats.h"
#include "scene/ParticleSystem.h"
#include "world/CorvaneElement.h"
#include "world/LayerPeople.h"

#include <optional>
#include <string>
#include <vector>

#include <cstdint>

class CResortModel;
class CStaffMember;

constexpr int32_t SKIER_KIND_SKIER = 0;
constexpr int32_t SKIER_KIND_SNOWBOARDER = 1;
constexpr int32_t SKIER_KIND_SKI_PATROL = 2;
constexpr int32_t SKIER_KIND_ANGEL = 4;
constexpr int32_t SKIER_KIND_SKI_INSTRUCTOR = 5;
constexpr int32_t SKIER_KIND_BOARD_INSTRUCTOR = 6;
constexpr int32_t SKIER_MOTION_FALLEN = 3;
// Version 2 added the path, the targets and waypoints, the companions' links, the rest of the state machine,
// stats and animation; version 1 records load with those at their defaults.
constexpr int32_t SKIER_RECORD_VERSION = 2;
constexpr int32_t MAX_SKIER_PATH_POINTS = 65536;

// The propel states of a fall: the guest lies, gets up or is gone, and moves only as the fall says.
constexpr bool IsCrashPropel(int32_t propel)
{
    return propel == SELF_PROPEL_CRASH || propel == SELF_PROPEL_CRASHING || propel == SELF_PROPEL_DEAD ||
           propel == SELF_PROPEL_INJURED || propel == SELF_PROPEL_GETTING_UP;
}

// The player's own skier: its control modes, the command the play layer gives it each tick, and its sounds.
enum EPlayerControlMode : int32_t {
    PLAYER_MODE_PUSHING = 0,
    PLAYER_MODE_SKIING = 1,
    PLAYER_MODE_BRAKING = 2,
    PLAYER_MODE_FALLEN = 3,
    PLAYER_MODE_COUNT = 4
};

// One row of the control table: the motion of one control mode (units per second).
struct TPlayerSkiMode
{
    float pushAcceleration;
    float groundDrag;
    float airDrag;
    float pushSpeedLimit;
    float unused;
    float steeringAcceleration;
    float yawRateLimit;
    float frictionAlong;
    float frictionAcross;
};
// The row of a mode (mode 1's for a value outside the table).
const TPlayerSkiMode& PlayerSkiMode(int32_t mode);

// Steer -1 (left) .. +1 (right), push +1 (forward) .. -1 (brake), trick while held. A value outside [-1, 1] is cut
// to it and one that is not a number counts as 0, so no device can ask for more than the keys can.
struct TPlayerSkierCommand
{
    float steer = 0.0f;
    float push = 0.0f;
    bool trick = false;
};

enum EPlayerSkierSound : int32_t {
    PLAYER_SOUND_NONE = -1,
    PLAYER_SOUND_SKIING_LOOP = 0,
    PLAYER_SOUND_TURN = 1,
    PLAYER_SOUND_WALK_LOOP = 2,
    PLAYER_SOUND_CRASH = 3,
    PLAYER_SOUND_JUMP = 4,
    PLAYER_SOUND_COUNT = 5
};
constexpr int32_t PLAYER_SOUND_SILENT = -10000;
constexpr int32_t MAX_PLAYER_SOUND_CUES = 4;
// A one-shot sound of this tick: which and its volume offset (hundredths of a decibel).
struct TPlayerSkierCue
{
    int32_t sound = PLAYER_SOUND_NONE;
    int32_t volume = 0;
};
// The loop's volume offset for the mode and the speed: louder with speed, silent at rest and in the air.
int32_t PlayerLoopVolume(int32_t mode, const TVector3& velocity, bool airborne);

constexpr const char* SKIER_SPRAY_PSYS = "data/particles/SkierSnowParticles.psys";

// The names the state dump prints ("UNKNOWN_STATE_NAME" and "[BADSTATENAME!!]" outside the tables).
const char* GetTopStateName(int32_t state);
const char* GetPropelStateName(int32_t propel);

class CSkierStateMachine
{
public:
    // The previous state takes the current one; ticks in state and the substate-state start again.
    void SetState(int32_t state, int32_t subState, bool resetPropel);
    void SetSubState(int32_t subState, bool resetPropel);
    // Returns the propel state it replaces.
    int32_t SetPropelState(int32_t propel);

    int32_t m_TopState = 0;
    int32_t m_PreviousState = 0;
    int32_t m_PropelState = 0;
    int32_t m_PreviousPropelState = 0;
    int32_t m_SubState = 0;
    int32_t m_PreviousSubState = 0;
    // Ticks since the last SetState or SetSubState.
    int32_t m_SubStateTicks = 0;
    int32_t m_SubStateState = 0;
    int32_t m_Timer = 0;
    int32_t m_PropelCounter = 0;
};

class CSkier : public CCorvaneElement
{
public:
    CSkier();
    // Reports the thoughts toward the news and lets go of everything the guest holds.
    ~CSkier() override;

    // The guest's record in a saved game: the element base block and position, then the guest's own fields.
    bool Write(CByteWriter& file, CResortModel* layer) override;
    bool Read(CByteReader& file, CResortModel* layer) override;

    // Colour, placement (x, y relative to the grid), mesh and name; keep (loading) only brings the colour into
    // range and selects the mesh.
    void Init(CResortModel* layer, float x, float y, bool keep);
    // The mesh and animation names for the kind.
    void SelectMesh();
    // The guest's per-tick operation; false when the guest is finished and must be deleted.
    virtual bool UpdateGuest(CResortModel* layer, float dt);
    // The per-tick need changes of the guest's state and substate.
    void UpdateNeeds(CResortModel* layer);
    // Whether the guest would stay; with commit, one who would not leaves.
    bool DecideWhatToDo(CResortModel* layer, bool commit);
    // The run marker, lift or jump to ski next (its element id, 0 for nothing).
    int32_t ChooseActivity(CResortModel* layer);
    CCorvaneElement* GetTargetElement(CResortModel* layer) const;
    // The run marker or jump the guest is heading for; null when the target is gone or of another class.
    CCorvaneElement* GetTargetRunMarker() const;
    CCorvaneElement* GetTargetJump() const;
    // The line the interface shows for the guest: what it is doing now, or (thought mode) its thought at the index,
    // newest first, in its own words or (kind text) in the general words of the thought's kind. An index past the
    // thoughts gives "Wandering...". Changes nothing.
    std::string GetStatusText(bool thoughtMode, int32_t index, bool kindText) const;
    TVector3 GetFacing() const;
    void LeavePark();
    void ReleaseHeldTargets(bool keepStatsLinks);
    void FallOffLift(int32_t liftId);
    void InjureBadly() { m_Stats.m_Injury = 1.3f; }
    // The state line of the debug output, written when it changed since the last dump of this guest.
    void DumpState(const char* text);

    // Drawing (SkierDraw.cpp): the mesh in the perspective view, the sprite in the overhead view.
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    // The snow spray behind a guest skiing at speed.
    void DrawEffects(CMeshRenderer* renderContext) override;
    bool HasEffects() const override { return m_Spray.GetLiveCount() > 0; }
    void UpdateSpray();
    const CParticleSystem& GetSpray() const { return m_Spray; }
    // The icon of the newest thought while it shows, over the guest in the overhead view.
    void DrawThoughtIcon(CMeshRenderer* renderContext, const SurfaceInfo& target) const;
    // The people mesh of the guest's slot registered for its layer's level, or null.
    CSpriteCachedMesh* GetMesh() override;
    // The player's hand (SkierHand.cpp): follow the pointer, whether the guest may be dropped, drop every held guest.
    void PlaceAt(CResortModel* layer, float x, float y) override;
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;
    bool IsPickableOnCell() const override;
    // The guest's dialog (its id kept in m_DialogId): opened through the interface's opener, closed with the guest.
    void OpenInfoDialog() override;
    void HideInfoDialog() override;
    void ShowInfoDialog() override;
    void CloseInfoDialog() override;
    void HitByAvalanche() override;

    // Player control (SkierPlayerControl.cpp): the start (state 26) and the tick (state 27) of the player's own
    // skier, a small rigid body in units per second driven by the command the play layer gives it.
    void BeginPlayerControl(CResortModel* layer);
    bool UpdateUnderPlayerControl(CResortModel* layer, float dt);
    void SetPlayerCommand(const TPlayerSkierCommand& command);
    void UpdatePlayerControl(float dt);
    void IntegratePlayerMotion(float dt);
    void ApplyGroundFriction(float dt);
    void AlignToGround(float dt);
    void ChoosePlayerAnimation(float dt);
    // The ground point and normal under the body, taken at the start of every tick.
    void TakeGroundUnderBody();
    // The frame at the element's position, level along its direction; the body still.
    void ResetPlayerBody();
    void StopPlayerSounds();

    // Decisions (SkierDecisions.cpp): the expected wait at an element, the building for a need state, routes.
    float GetWaitCost(CResortModel* layer, CCorvaneElement* element);
    int32_t FindStructureForNeed(CResortModel* layer, int32_t needState);
    bool RouteTo(CResortModel* layer, int32_t id);
    bool RouteToNextElement(CResortModel* layer);
    bool ChooseAndRouteActivity(CResortModel* layer);
    int32_t FindInstructorFor(CResortModel* layer, int32_t schoolId);
    // Plans the maneuver path to the target element (the path is left empty when none is found).
    void PlanPathToTarget(CResortModel* layer);
    // The final target point from the target element: the join point of its line (the entrance's gate).
    void RefreshTargetPoint(CResortModel* layer, CCorvaneElement* target);

    // Motion (SkierMotion.cpp).
    void UpdateHeading();
    bool SelfPropel(CResortModel* layer, float arriveRadius, bool followPath);
    bool ShuffleTo(CResortModel* layer, float speed);
    bool MoveOnJump(CResortModel* layer, float step);

    // Visits (SkierVisits.cpp): the handlers of the building, lift and jump states; the tick's result.
    bool DoStructureVisit(CResortModel* layer);
    bool DoLiftVisit(CResortModel* layer);
    bool DoJumpVisit(CResortModel* layer);

    // Wounds and rescue (SkierRescue.cpp). A wounded guest lies still and calls every 20 ticks
    // until a rescuer comes; alone for more than 5000 ticks it dies and rises as an angel (false once risen).
    bool DoWounded(CResortModel* layer);
    // Gives the guest to the first free rescuer: a helicopter, then a snowmobile patrol, then a ski patroller.
    bool CallForRescue(CResortModel* layer);
    bool IsRescueAssigned(CResortModel* layer) const;
    // The patrol companion's fetch: reach the patient, load it on the sled, bring it to the base and treat it.
    void DoPatrolRescue(CResortModel* layer);
    // Where the hand dropped the guest: the start of a jump near a skier or boarder, an injured guest near a
    // patroller (its element id; 0 for nothing within 50 units).
    int32_t FindDropTarget(CResortModel* layer) const;
    // Just dropped by the hand: the patroller takes the guest it was dropped beside, a guest heads for the jump it
    // was dropped at, an injured one lies down wounded.
    void DoDropped(CResortModel* layer);

    // The ski school (SkierSchool.cpp): the instructor companion's cycle (states 28 to 34: wait at the school,
    // find a lift, teach on its slope, go back) and the student's part in a class (state 35).
    bool DoInstructorCycle(CResortModel* layer);
    bool DoStudent(CResortModel* layer);
    // Walking out through the entrance (state 15); false once out.
    bool DoLeaving(CResortModel* layer);

    // Queues and links (SkierQueue.cpp).
    bool CheckQueue(CResortModel* layer, bool leave);
    void ResetRoute(CResortModel* layer);
    void LeaveAllLines(CResortModel* layer);
    int32_t FindNearbyLift(CResortModel* layer) const;
    CStaffMember* FindInstructor(CResortModel* layer) const;

    // The record is laid out for the tick, which walks thousands of guests and so reads each record from memory:
    // what it reads of every guest comes first, together, and what only a few guests or the loading and drawing
    // use (the spray's particles, player control) comes last.
    // The collision pass reads these two of every guest, beside the element's class and cell.
    int32_t m_Kind = SKIER_KIND_SKIER;
    float m_Speed = 0.0f;
    // The resort this guest lives in (set by arrival, Init and loading), for the destructor's releases.
    CResortModel* m_Layer = nullptr;
    CSkierStateMachine m_StateMachine;
    int32_t m_DialogId = 0;
    int32_t m_TargetId = 0;
    int32_t m_PartnerId = 0;
    float m_Turn = 0.0f;
    float m_QueueOffset = 0.0f;
    int32_t m_LineSpot = 0;
    int32_t m_QueueWait = 0;
    int32_t m_VisitTicks = 0;
    // Kept by the resort model: the motion state the cell collisions set, the avalanche's burial, the second
    // target and the lift ridden.
    int32_t m_MotionState = 0;
    int32_t m_LiftId = 0;
    int32_t m_SecondTargetId = 0;
    bool m_Buried = false;
    bool m_KnockedDown = false;
    bool m_SprayTried = false;
    // Set where the spray may have been bound (the first skiing, the start of player control): until then the
    // tick need not read the spray, which lies far back in the record.
    bool m_SprayMayBeBound = false;
    bool m_HasSled = false;
    bool m_CanDrop = false;
    bool m_ReadyForClass = false;
    bool m_Enrolled = false;
    // The player's own skier (created into the hand for player control).
    bool m_PlayerGuest = false;
    TVector3 m_NextWaypoint{1000.0f, 1050.0f, 1000.0f};
    TVector3 m_TargetPoint{1000.0f, 1050.0f, 1000.0f};
    TVector3 m_WaypointCache{-1.0f, -1.0f, -1.0f};
    TVector3 m_TargetCache{-1.0f, -1.0f, -1.0f};
    TVector3 m_Heading{1.0f, 0.0f, 0.0f};
    TVector3 m_PreviousHeading{1.0f, 0.0f, 0.0f};
    TVector3 m_WaypointDelta;
    TVector3 m_Velocity;
    CSkierAnimation m_Animation;
    // The walking or skiing path (consumed from the back) and the route of facilities to the target.
    CSkierManeuverPath m_Path;
    CSkierAquireObjectPath m_Route;
    // Last of what the tick reads: the needs lead the stats, and the thoughts behind them are read now and then.
    CSkierStats m_Stats;
    int32_t m_OwnSpare = 0;
    int32_t m_ControlMode = 1;
    // The people mesh slot (see GetPeopleMeshPath), -1 before SelectMesh.
    int32_t m_MeshSlot = -1;
    int32_t m_ColourVariant = 0;
    int32_t m_FellFromLiftId = 0;
    int32_t m_CrashVariant = 0;
    int32_t m_JumpVariant = 0;
    int32_t m_Serial = 0;
    int32_t m_SoundVoice = -1;
    // Bound when the guest first skis and the data has it; not saved (it is only drawn).
    CParticleSystem m_Spray;
    // Player control; not saved (a loaded game leaves player control, see UpdateUnderPlayerControl).
    // The frame's rows: forward, left, up.
    COrientation m_Frame;
    TVector3 m_BodyPosition;
    float m_YawRate = 0.0f;
    TVector3 m_GroundPoint;
    TVector3 m_GroundNormal{0.0f, 0.0f, 1.0f};
    bool m_Airborne = false;
    bool m_Landed = false;
    float m_ModeTime = 0.0f;
    float m_SteerInput = 0.0f;
    float m_PushInput = 0.0f;
    bool m_TrickButton = false;
    float m_StraightTime = 0.0f;
    // The facing along the ground, kept while the skier is in the air or fallen.
    TVector3 m_PlayerFacing{1.0f, 0.0f, 0.0f};
    // The loop the control asks for and its volume; the loop m_SoundVoice plays.
    int32_t m_LoopSound = PLAYER_SOUND_NONE;
    int32_t m_LoopVolume = 0;
    int32_t m_PlayingLoop = PLAYER_SOUND_NONE;
    // This tick's one-shots, played at the end of the tick.
    TPlayerSkierCue m_Cues[MAX_PLAYER_SOUND_CUES];
    int32_t m_CueCount = 0;
};

// The 30 people meshes in registration order (skiers in six colours, boarders in four, then patrol, sled,
// staff, animals and vehicles), and the sequence list each mesh supplies once the mesh is loaded.
constexpr int32_t PEOPLE_MESHES = 30;
constexpr int32_t PEOPLE_MESH_FIRST_BOARDER = 6;
constexpr int32_t PEOPLE_MESH_SKI_PATROL = 10;
constexpr int32_t PEOPLE_MESH_SLED = 11;
constexpr int32_t PEOPLE_MESH_ANGEL = 14;
constexpr int32_t PEOPLE_MESH_HELICOPTER = 25;
const char* GetPeopleMeshPath(int32_t slot);
// The sprite-cached mesh of a slot as LoadSkierMeshes registered it with the layer's sprite mesh registry; null for
// another layer's registry (or none) and for a mesh that did not register.
CSpriteCachedMesh* GetPeopleMesh(const CResortModel* layer, int32_t slot);
void SetPeopleMeshSequences(int32_t slot, const CAnimSequenceList* sequences);
const CAnimSequenceList* GetPeopleMeshSequences(int32_t slot);
// At level start: the people meshes, then the tuning table.
void LoadSkierMeshes(CResortModel* layer);

// A companion guest of the kind at the building's line end, with a member of staff's stats, in the state (and
// motion) given and registered with the layer; null without a building or when the layer refuses it.
CSkier* AddCompanionSkier(CResortModel* layer, CStaffMember* member, CCorvaneElement* building, int32_t kind,
                          int32_t topState, std::optional<int32_t> animation);

// The patroller's companion guest beside the building (the guest the player sees skiing for the patroller),
// registered with the layer; null without a building or when the layer refuses it.
CSkier* SpawnPatrolCompanionSkier(CResortModel* layer, CStaffMember* member, CCorvaneElement* building);

// The instructor's companion guest beside the school (kind 5 for a ski instructor, type 6, else kind 6), waiting for
// students; null without a building or when the layer refuses it.
CSkier* SpawnInstructorCompanionSkier(CResortModel* layer, CStaffMember* member, CCorvaneElement* building,
                                      int32_t type);
constexpr float LESSON_FEE = 85.0f;
// A student whose class is called off before it began gets the fee back (from the resort's sales and the school's
// takings) and decides again.
void RefundLesson(CResortModel* layer, CSkier& student, int32_t schoolId);
// Where a lesson goes next on the slope of a lift from station a to station b, from three random draws: a point
// between the stations (r1), off to one side by up to about a quarter of their distance (r2, the side by r3).
TVector3 TeachingSpot(const TVector3& a, const TVector3& b, int32_t r1, int32_t r2, int32_t r3);

// The next serial number of a guest.
extern int32_t SkierSerialCounter;

// An arriving guest's kind, spot near the map's low corner, set-up, arrival thought and ability, drawn at random.
void InitArrivingSkier(CResortModel* layer, CSkier& skier);

// The player's own skier of the explore button: a guest drawn as an arriving one is (but with skis, a stay of
// 4800 ticks and no admission), registered and put into the player's hand; null when the layer refuses it.
CSkier* CreatePlayerSkier(CResortModel* layer);
