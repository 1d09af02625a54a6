// The staff member's saved record: the element base and position, the member's own fields by version, then the
// kind's own record.
#include "people/StaffMember.h"

#include "core/DebugPrintf.h"

#include <cmath>
#include <vector>

namespace {

constexpr int32_t OLDEST_STAFF_RECORD = 1;

bool IsFinite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <typename TArchive>
bool SerializeStaff(TArchive& ar, TArchived<TArchive, CStaffMember>& s, TArchived<TArchive, CResortModel>* layer,
                    int32_t& version)
{
    if (!CCorvaneElement::SerializeMoverPrologue(ar, s, layer, OLDEST_STAFF_RECORD, STAFF_RECORD_VERSION, version,
                                                 CLASS_ID_STAFF, "CStaffMember::Read", "staff record"))
        return false;
    auto& sm = s.m_StateMachine;
    if (version == 1) {
        // The record of a member that only stood: its quit flag sends it on its way out, working is its state.
        bool quit = false, working = false;
        if constexpr (TArchive::LOADING) {
            ar.I32(s.m_HomeId);
            ar.I32(s.m_TargetId);
            ar.Bool(quit);
            ar.Bool(working);
            ar.I32(sm.m_State);
            ar.I32(sm.m_SubState);
            ar.F32(sm.m_Timer);
            if (quit)
                s.m_Fired = true;
        }
        return ar.Ok();
    }
    if (version >= 3)
        ar.Vec3(s.m_HomePoint);
    for (auto* v :
         {&sm.m_State, &sm.m_PreviousState, &sm.m_MoveMode, &sm.m_SubState, &sm.m_PreviousSubState, &sm.m_Ticks})
        ar.I32(*v);
    ar.F32(sm.m_Timer);
    ar.I32(sm.m_MoveCounter);
    ar.I32(s.m_Countdown);
    auto& an = s.m_Animation;
    ar.I32(an.m_AnimationIndex);
    ar.F32(an.m_Time);
    ar.F32(an.m_FrameTicks);
    ar.I32(an.m_Frame);
    ar.F32(an.m_Direction);
    if constexpr (TArchive::LOADING)
        an.MendLoadedTiming();
    // The path's own target point is kept as saved (a member never planned has none); its points off the
    // terrain are dropped.
    ar.Vec3(s.m_Path.m_TargetPoint);
    int32_t points = static_cast<int32_t>(s.m_Path.m_Points.size());
    if (!ar.Count(points, MAX_MANEUVER_PATH_POINTS, 12)) {
        DebugPrintf("CStaffMember::Read: a path of %d points refused\n", points);
        return false;
    }
    if constexpr (TArchive::LOADING) {
        std::vector<TVector3> loaded(static_cast<size_t>(points));
        for (TVector3& p : loaded)
            ar.Vec3(p);
        if (!ar.Ok())
            return false;
        s.m_Path.m_Points.clear();
        AppendSavedPathPoints(s.m_Path.m_Points, loaded, layer, "CStaffMember::Read");
    } else {
        for (const TVector3& p : s.m_Path.m_Points)
            ar.Vec3(p);
    }
    ar.U8(s.m_Reserved);
    ar.I32(s.m_TargetId);
    ar.I32(s.m_SecondTargetId);
    ar.Vec3(s.m_TargetPoint);
    ar.Vec3(s.m_NextWaypoint);
    ar.I32(s.m_HomeId);
    ar.F32(s.m_Speed);
    ar.F32(s.m_TurnRate);
    for (auto* v : {&s.m_WaypointCache, &s.m_TargetCache, &s.m_LastHeading, &s.m_WaypointDelta, &s.m_Heading})
        ar.Vec3(*v);
    ar.Bool(s.m_CanDrop);
    ar.Bool(s.m_Fired);
    int32_t type = s.m_StaffType;
    ar.I32(type);
    if constexpr (TArchive::LOADING) {
        // The saved game's type word made this member: a record of another kind cannot be this one's.
        if (ar.Ok() && type != s.m_StaffType) {
            DebugPrintf("CStaffMember::Read: a staff record of type %d for a member of type %d\n", type, s.m_StaffType);
            ar.Fail();
        }
    }
    return ar.Ok();
}

} // namespace

bool CStaffMember::Write(CByteWriter& file, CResortModel* layer)
{
    CSaveArchive ar(file);
    int32_t version = STAFF_RECORD_VERSION;
    if (!SerializeStaff(ar, *this, layer, version))
        return false;
    WriteKind(file);
    return true;
}

bool CStaffMember::Read(CByteReader& file, CResortModel* layer)
{
    CLoadArchive ar(file);
    int32_t version = STAFF_RECORD_VERSION;
    if (!SerializeStaff(ar, *this, layer, version))
        return false;
    if (version >= 2 && !ReadKind(file, layer))
        return false;
    CStaffStateMachine& sm = m_StateMachine;
    // An unknown state or walk is kept as it was saved: the first tick forgets the target and starts again.
    for (TVector3* v : {&m_HomePoint, &m_TargetPoint, &m_NextWaypoint, &m_WaypointCache, &m_TargetCache, &m_LastHeading,
                        &m_WaypointDelta, &m_Heading})
        if (!IsFinite(*v))
            v->Set(0.0f, 0.0f, 0.0f);
    for (float* v : {&m_Speed, &m_TurnRate, &sm.m_Timer})
        if (!std::isfinite(*v))
            *v = 0.0f;
    if (!IsFinite(m_Position))
        m_Position.Set(0.0f, 0.0f, 0.0f); // off the grid: the first tick puts the member back
    Init(layer, 0.0f, 0.0f, true);
    // The stored motion again through the kind's name table (the new mesh's timing).
    CSkierAnimation& an = m_Animation;
    int32_t index = an.m_AnimationIndex;
    if (index < SKIER_ANIM_NONE || index >= SKIER_ANIMATION_SLOTS)
        index = SKIER_ANIM_NONE;
    const int32_t frame = an.m_Frame;
    const float time = an.m_Time;
    const float direction = an.m_Direction;
    an.SetAnimation(SKIER_ANIM_NONE);
    an.SetAnimation(index, true);
    if (index >= 0 && frame >= 0 && frame < an.GetLength() && std::isfinite(time) &&
        (direction == 1.0f || direction == -1.0f)) {
        an.m_Frame = frame;
        an.m_Time = time;
        an.m_Direction = direction;
    }
    return true;
}
