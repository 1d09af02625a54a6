// The base of every member of staff and of the roaming animals: the per-tick driver, walking along a path,
// leaving the resort, the player's hand, drawing and the saved record. What a member does at work is its kind's.
#pragma once

#include "people/GuestStates.h"
#include "people/SkierAnimation.h"
#include "people/SkierManeuverPath.h"
#include "people/StaffStateMachine.h"
#include "world/CorvaneElement.h"

#include <cstdint>
#include <string>

class CResortModel;
class CSkier;

constexpr int32_t STAFF_TYPE_SKI_PATROL = 1;
constexpr int32_t STAFF_TYPE_MAINTENANCE = 2;
constexpr int32_t STAFF_TYPE_SASQUATCH = 3;
constexpr int32_t STAFF_TYPE_HELICOPTER_PATROL = 4;
constexpr int32_t STAFF_TYPE_SKI_INSTRUCTOR = 6;
constexpr int32_t STAFF_TYPE_BOARD_INSTRUCTOR = 7;
constexpr int32_t STAFF_TYPE_AVALANCHE_CONTROL = 8;
constexpr int32_t STAFF_TYPE_SANITATION = 9;
constexpr int32_t STAFF_TYPE_SECURITY = 11;
constexpr int32_t STAFF_TYPE_RAM = 13;
constexpr int32_t STAFF_TYPE_WILDLIFE_CONTROL = 14;
constexpr int32_t STAFF_TYPE_FIRST = 1;
constexpr int32_t STAFF_TYPE_LAST = 14;
// Version 1 is the record before members walked (home, target, quit and working flags, state, sub-state, timer);
// version 2 is version 3 without the home point. From version 2 on the kind's own record follows.
constexpr int32_t STAFF_RECORD_VERSION = 3;
// The newest record without path points and without the kind's own record: version, element base block, position,
// home point, state machine, countdown, animation, path target and count, reserved byte, the two targets, target
// point and waypoint, home, speed, turn rate, five vectors, two flags and the type.
constexpr size_t STAFF_BASE_RECORD_BYTES = 4 + ELEMENT_BASE_BLOCK_BYTES + 12 + 12 + 32 + 4 +
                                           SKIER_ANIMATION_RECORD_BYTES + 16 + 1 + 8 + 24 + 4 + 8 + 60 + 2 + 4;
static_assert(STAFF_BASE_RECORD_BYTES == 366);

// Walking modes of the state machine's move mode.
enum EStaffMoveMode : int32_t {
    STAFF_MOVE_STAND = 0,
    STAFF_MOVE_SKI_WALK_UP = 1,
    STAFF_MOVE_GLIDE = 2,
    STAFF_MOVE_WALK = 3,
    STAFF_MOVE_GLIDE_DOWN = 5,
    STAFF_MOVE_SKI = 10,
    STAFF_MOVE_FALLING = 11,
    STAFF_MOVE_START_FALL = 12,
    STAFF_MOVE_LYING = 13,
    STAFF_MOVE_PAUSE = 20
};

// Where a member off the grid is put back, and where a waypoint off the grid is moved.
constexpr TVector3 STAFF_OFF_GRID_RETURN{1020.0f, 1020.0f, 0.0f};
constexpr TVector3 STAFF_OFF_GRID_WAYPOINT{1061.0f, 1061.0f, 1000.0f};
// The tick length the base Tick runs its kinds' work with (milliseconds).
constexpr float STAFF_TICK_MS = 33.0f;

class CStaffMember : public CCorvaneElement
{
public:
    explicit CStaffMember(int32_t staffType);
    ~CStaffMember() override;

    // The staff record (the saved game stores the staff type before it): the base record, then the kind's own.
    bool Write(CByteWriter& file, CResortModel* layer) override;
    bool Read(CByteReader& file, CResortModel* layer) override;
    void PlaceAt(CResortModel* layer, float x, float y) override;
    bool Draw(CMeshRenderer* renderContext) override;
    bool DrawOverlay(CMeshRenderer* renderContext, SurfaceInfo* target, int32_t shadeLevel) override;
    // The per-tick driver; false when the member has left and must be deleted.
    bool Tick(CResortModel* layer) override;
    CSpriteCachedMesh* GetMesh() override;
    void UpdatePlacement(CResortModel* layer) override;
    bool Commit(CResortModel* layer) override;

    // The kind's operations. A kind whose work is not built yet stands where it was placed and is paid nothing.
    virtual int32_t FindWork() { return 0; }
    virtual void PayWages(CResortModel* layer);
    virtual bool Work(CResortModel* layer, float tickMs) { return true; }
    virtual void GetFlatHeading(TVector3& out) const { out.Set(m_Direction.x, m_Direction.y, 0.0f); }
    // Where the member works on a facility (the path planner asks it when a member heads for a lift); the
    // base takes the element's position.
    virtual void GetWorkPoint(TVector3& out, CCorvaneElement* element) const
    {
        out = element ? *element->GetPosition() : m_Position;
    }
    virtual std::string GetStatusText(int32_t line) const;
    // The member's dialog (its id kept in m_DialogId), opened through the interface's opener.
    void OpenInfoDialog() override;
    // Resumes work when the member still has a home the resort can pay for, else gives the home up and leaves.
    virtual void Quit();
    virtual void Init(CResortModel* layer, float x, float y, bool loading);
    virtual bool LeaveResort(CResortModel* layer);
    virtual void SetHome(int32_t id) { m_HomeId = id; }
    virtual void ReleaseClaim() {}
    // The member's wage per tick at the layer's length of day (0 for kinds that are paid nothing).
    virtual float GetWagePerTick(const CResortModel* layer) const { return 0.0f; }
    // The kind's own record after the base record: written at the newest version, read by its version.
    virtual void WriteKind(CByteWriter& file) const {}
    virtual bool ReadKind(CByteReader& file, CResortModel* layer) { return true; }

    // The base set-up, then the kind's mesh and motions and its numbered name ("<prefix> #n"; a loaded member
    // keeps its saved name, but the number is drawn all the same).
    void InitKind(CResortModel* layer, float x, float y, bool loading, int32_t meshSlot, const TAnimationNames* names,
                  const char* namePrefix, int32_t& nameCounter);
    // Steers the vehicle from its heading toward the drive point and moves it step units; at the drive point the
    // next point of the path is taken. True when the path's end is nearer than radius.
    bool DriveAlongPath(TVector3& drivePoint, float step, float radius);
    // For the kinds seen through a companion guest: a held member carries its companion along, and the
    // companion's status is the member's ("Leaving..." once it has gone).
    void CarryCompanion(CResortModel* layer, CSkier* companion);
    static std::string CompanionStatusText(const CSkier* companion, int32_t line);
    CCorvaneElement* GetTarget(CResortModel* layer) const;
    TVector3 GetFacing() const;
    // Empties the path and forgets both targets; unless keepHome, gives the home building its staff point back
    // and leaves it.
    void ClearPath(bool keepHome);
    bool MoveAlongPath(CResortModel* layer, float radius, bool followTarget);
    // The start of a walking step: the heading re-aimed every few ticks and the cell found; false without a
    // layer or off the grid.
    bool StartStep(CResortModel* layer);
    // On a path or building ground, where walkers go faster.
    bool OnWalkingGround() const;
    void UpdateHeading();
    int32_t GetPreviewFrame() const { return m_PreviewFrame; }

    // The length the staff steer by: the largest component plus a quarter of the other two.
    static float EstimateLength(const TVector3& v);
    // The flat unit vector from one point to another; none when they stand on one spot.
    static TVector3 FlatUnit(const TVector3& from, const TVector3& to);
    static float FlatDistance(const TVector3& a, const TVector3& b);
    // A one-shot sound of the data set, played flat; its voice, -1 when none plays.
    static int32_t PlayOneShot(const char* name);

    CStaffStateMachine m_StateMachine;
    TVector3 m_TargetPoint;
    TVector3 m_NextWaypoint;
    int32_t m_Countdown = 0;
    TVector3 m_HomePoint;
    CSkierManeuverPath m_Path;
    CSkierAnimation m_Animation;
    int32_t m_FidgetIndex = 0;
    int32_t m_TargetId = -1;
    int32_t m_SecondTargetId = -1;
    // The people mesh slot drawn (none: -1).
    int32_t m_MeshSlot = -1;
    uint8_t m_Reserved = 0;
    float m_Speed = 0.0f;
    float m_TurnRate = 0.0f;
    TVector3 m_WaypointCache;
    TVector3 m_TargetCache;
    TVector3 m_LastHeading{1.0f, 0.0f, 0.0f};
    TVector3 m_WaypointDelta{1.0f, 0.0f, 0.0f};
    TVector3 m_Heading;
    int32_t m_DialogId = 0;
    int32_t m_StaffType = 0;
    bool m_CanDrop = true;
    int32_t m_HomeId = -1;
    int32_t m_PreviewFrame = -1;
    bool m_OnSkis = false;
    bool m_Fired = false;
    CResortModel* m_Layer = nullptr;
};

// A new staff member of the type (1 .. 14 but 10; both instructor variants store 6), or null for another number.
CStaffMember* CreateStaffMember(int32_t staffType);
