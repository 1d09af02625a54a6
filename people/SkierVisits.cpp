// A guest's visits to the resort's facilities: the building visit (queue, pay, stay inside until the need is
// met), the lift visit (choose, queue, ride, get off) and the jump visit (queue, run the course).
#include "core/Random.h"
#include "people/GuestFacilities.h"
#include "people/Skier.h"
#include "people/SkierMotion.h"
#include "world/ResortStats.h"
#include "world/SkiLogicLayer.h"

#include <algorithm>

namespace {

float Fraction() { return static_cast<float>(GameRand()) / static_cast<float>(GAME_RAND_MAX); }

constexpr int32_t RENTING_TICKS = 80;
constexpr float CASH_MACHINE_TARGET = 500.0f;

// One tick of moving up in a line: behind the marked part the guest closes up on the one ahead, on it the guest
// shuffles from spot to spot; the spot it heads for is where the line sends it.
void MoveUpInLine(CSkier& guest, CSkiLogicLayer* layer, CSkierLine& line)
{
    bool arrived;
    if (!IsOnLineWaypoints(line, &guest) && guest.m_LineSpot != static_cast<int32_t>(LineWaypointCount(line)))
        arrived = guest.SelfPropel(layer, 3.0f, false);
    else
        arrived = guest.ShuffleTo(layer, SPEED_SHUFFLE);
    TVector3 spot = NextLineSpot(line, &guest, arrived);
    spot.z = layer->GetHeightAt(spot.x, spot.y, nullptr, false);
    guest.m_NextWaypoint = spot;
    guest.m_TargetPoint = spot;
}

// A guest inside (or admitted into) a building no longer counts among its users.
void LeaveBuilding(CStructure* s)
{
    if (s)
        RemoveStructureOccupant(*s);
}

} // namespace

bool CSkier::DoStructureVisit(CSkiLogicLayer* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    CSkierStats& s = m_Stats;
    CCorvaneElement* target = GetTargetElement(layer);
    CStructure* building = AsStructure(target);
    const bool usable = building && IsFacilityUsable(building);
    auto targetGone = [&] {
        if (building)
            LeaveLine(StructureLine(*building), this);
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    };
    switch (m.m_SubState) {
    case 0:
        if (!RouteTo(layer, 0))
            m.SetState(TOP_LEVEL_SKIER_LEAVING, 0, true);
        break;
    case 3:
        m_StepFlag = true;
        if (SelfPropel(layer, 5.0f, true))
            m.SetSubState(5, true);
        break;
    case 5:
        m_QueueWait = 0;
        if (usable) {
            JoinLine(StructureLine(*building), this);
            m.SetSubState(6, true);
        } else {
            targetGone();
        }
        break;
    case 6:
        if (CheckQueue(layer, false))
            break;
        if (!usable) {
            targetGone();
        } else if (LineLength(StructureLine(*building)) != 0) {
            if (IsOnLineWaypoints(StructureLine(*building), this)) {
                m.SetSubState(11, true);
                m.SetPropelState(SELF_PROPEL_STARTING);
            } else {
                MoveUpInLine(*this, layer, StructureLine(*building));
            }
        }
        break;
    case 11:
        if (CheckQueue(layer, false))
            break;
        if (!usable) {
            targetGone();
        } else if (LineLength(StructureLine(*building)) != 0) {
            MoveUpInLine(*this, layer, StructureLine(*building));
            if (IsAtLineFront(StructureLine(*building), this))
                m.SetSubState(7, true);
        }
        break;
    case 7:
        if (CheckQueue(layer, false))
            break;
        if (!usable) {
            targetGone();
        } else {
            m_NextWaypoint = LineFirstPoint(StructureLine(*building));
            ShuffleTo(layer, SPEED_SHUFFLE);
        }
        break;
    case 8: {
        m_QueueWait = 0;
        if (!building) {
            targetGone();
            break;
        }
        if (StructurePriceLevel(*building) > s.m_PriceTolerance) {
            // Turned away at the door: nothing paid, and the place it took inside is free again.
            LeaveBuilding(building);
            s.AddThought(THOUGHT_PRICES_TOO_HIGH);
            m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
            break;
        }
        const float price = StructurePrice(*building);
        s.m_Cash -= price;
        AddStructureRevenue(*building, price);
        if (CResortStats* resort = layer ? layer->GetStats() : nullptr)
            resort->Earn(price, StructureType(*building) == STRUCTURE_LODGING ? MONEY_LODGING : MONEY_SALES, false);
        if (StructureTakesGuestsInside(*building))
            m_Animation.SetAnimation(-1);
        else
            m_Animation.SetAnimation(s.m_NeedsRentals ? 56 : 55);
        if (m.m_TopState == TOP_LEVEL_SKIER_RENTING_SKIES)
            m.m_Timer = RENTING_TICKS;
        m.SetSubState(StructureType(*building) == STRUCTURE_SNOWMOBILE_TOUR ? 12 : 9, true);
        break;
    }
    case 9: {
        if (!usable) {
            LeaveBuilding(building);
            targetGone();
            break;
        }
        bool done = false;
        switch (m.m_TopState) {
        case TOP_LEVEL_SKIER_RENTING_SKIES:
            if (--m.m_Timer <= 0) {
                s.m_NeedsRentals = false;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_FOOD:
            if (s.m_Hunger <= 0.0f) {
                s.m_Hunger = 0.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_USING_BATHROOM:
            if (s.m_Bladder <= 0.0f) {
                s.m_Bladder = 0.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT:
            if (s.m_Boredom <= 0.0f) {
                s.m_Boredom = 0.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_CASH: done = s.m_Cash >= CASH_MACHINE_TARGET && GameRand() % 60 == 0; break;
        case TOP_LEVEL_SKIER_IN_CLASS: {
            s.m_Skill += 0.00001f;
            const int32_t level = std::clamp(s.m_Ability, 0, 3);
            if (s.m_Skill > 0.25f * static_cast<float>(level + 1)) {
                done = true;
                s.m_Ability = std::min(level + 1, 3);
                s.m_Skill = std::min(s.m_Skill, 1.0f);
            }
            break;
        }
        case TOP_LEVEL_SKIER_GETTING_FIRST_AID:
            if (s.m_Injury <= 0.0f) {
                s.m_Energy = 1.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_WARMTH:
            if (s.m_Warmth >= 1.0f) {
                s.m_Warmth = 1.0f;
                done = true;
            }
            break;
        case TOP_LEVEL_SKIER_GETTING_REST:
            if (s.m_Energy >= 1.0f) {
                s.m_Energy = 1.0f;
                done = true;
            }
            break;
        default: break;
        }
        if (done)
            m.SetSubState(10, true);
        break;
    }
    case 10:
        if (building) {
            TVector3 out = LineLastPoint(StructureLine(*building));
            out.z = layer->GetHeightAt(out.x, out.y, nullptr, false);
            m_Position = out;
            LeaveBuilding(building);
            layer->UpdateElementCell(this);
        }
        m_Route.m_Route.clear();
        m_Path.m_Points.clear();
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    case 13: m_Animation.SetAnimation(-1, true); break;
    default: break;
    }
    return true;
}

bool CSkier::DoLiftVisit(CSkiLogicLayer* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    CCorvaneElement* target = GetTargetElement(layer);
    CLift* lift = AsLift(target);
    const bool usable = lift && IsFacilityUsable(lift);
    auto targetGone = [&] {
        if (lift)
            LeaveLine(LiftLine(*lift), this);
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    };
    switch (m.m_SubState) {
    case 0:
    case 1:
        if (ChooseAndRouteActivity(layer))
            m.SetSubState(3, true);
        else
            m.SetState(TOP_LEVEL_SKIER_LEAVING, 0, true);
        break;
    case 3:
        m_StepFlag = true;
        if (SelfPropel(layer, 5.0f, true)) {
            if (lift)
                m.SetSubState(6, true);
            else if (target && target->GetClassId() == CLASS_ID_JUMP)
                m.SetState(TOP_LEVEL_SKIER_GOING_TO_JUMP, 0, true);
            else
                m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
        }
        break;
    case 6:
        m_Path.m_Points.clear();
        m_QueueWait = 0;
        if (lift) {
            JoinLine(LiftLine(*lift), this);
            m.SetSubState(7, true);
            m_TargetPoint = m_NextWaypoint = LineJoinPoint(LiftLine(*lift));
        } else {
            targetGone();
        }
        break;
    case 7:
        if (CheckQueue(layer, false))
            break;
        if (!usable) {
            targetGone();
        } else if (IsOnLineWaypoints(LiftLine(*lift), this)) {
            m.SetSubState(14, true);
            m.SetPropelState(SELF_PROPEL_STARTING);
        } else {
            MoveUpInLine(*this, layer, LiftLine(*lift));
        }
        break;
    case 14:
        if (CheckQueue(layer, false))
            break;
        if (!usable) {
            targetGone();
        } else {
            MoveUpInLine(*this, layer, LiftLine(*lift));
            if (IsAtLineFront(LiftLine(*lift), this))
                m.SetSubState(8, true);
        }
        break;
    case 8:
        if (CheckQueue(layer, false))
            break;
        if (!usable) {
            targetGone();
        } else {
            m_NextWaypoint = LineFirstPoint(LiftLine(*lift));
            ShuffleTo(layer, SPEED_SHUFFLE);
        }
        break;
    case 10: m_Path.m_Points.clear(); break;
    case 11:
        if (lift) {
            TVector3 at = LiftTopPosition(*lift);
            at.z = layer->GetHeightAt(at.x, at.y, nullptr, false);
            m_Position = at;
            TVector3 exit = LiftExitPoint(*lift);
            exit.x += 3.0f * Fraction();
            exit.y += 3.0f * Fraction();
            exit.z = layer->GetHeightAt(exit.x, exit.y, nullptr, false);
            m_NextWaypoint = m_TargetPoint = exit;
            UpdateHeading();
        }
        m.SetSubState(12, m_FellFromLiftId == 0);
        break;
    case 12:
        if (SelfPropel(layer, 5.0f, true))
            m.SetSubState(13, true);
        break;
    case 13:
        m_Path.m_Points.clear();
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    default: m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true); break;
    }
    if (layer)
        layer->UpdateElementCell(this);
    return true;
}

bool CSkier::DoJumpVisit(CSkiLogicLayer* layer)
{
    CSkierStateMachine& m = m_StateMachine;
    CCorvaneElement* target = GetTargetElement(layer);
    TGuestJump jump;
    const bool exists = GetGuestJump(target, jump) && jump.line;
    const bool usable = exists && !jump.closed && !jump.broken;
    auto targetGone = [&] {
        if (exists)
            LeaveLine(*jump.line, this);
        m.SetState(TOP_LEVEL_AQUIRE_OBJECT_DELETE, 0, true);
    };
    const int32_t sub = m.m_SubState;
    if (sub >= 5 && sub <= 11 && !exists) {
        targetGone();
        return true;
    }
    auto point = [](const std::vector<TVector3>* points, int32_t i) {
        return points && i >= 0 && i < static_cast<int32_t>(points->size()) ? (*points)[static_cast<size_t>(i)]
                                                                            : TVector3();
    };
    auto count = [](const std::vector<TVector3>* points) { return points ? static_cast<int32_t>(points->size()) : 0; };
    switch (sub) {
    case 0:
        m_StepFlag = true;
        if (SelfPropel(layer, 15.0f, true))
            m.SetSubState(1, true);
        break;
    case 1:
        m_QueueWait = 0;
        if (usable) {
            JoinLine(*jump.line, this);
            m.SetSubState(2, true);
        } else {
            targetGone();
        }
        break;
    case 2:
        if (CheckQueue(layer, false))
            break;
        if (!usable) {
            targetGone();
        } else if (LineLength(*jump.line) != 0) {
            if (IsOnLineWaypoints(*jump.line, this)) {
                m.SetSubState(3, true);
                m.SetPropelState(SELF_PROPEL_STARTING);
            } else {
                MoveUpInLine(*this, layer, *jump.line);
            }
        }
        break;
    case 3:
        if (CheckQueue(layer, false))
            break;
        if (!usable) {
            targetGone();
        } else if (LineLength(*jump.line) != 0) {
            MoveUpInLine(*this, layer, *jump.line);
            if (IsAtLineFront(*jump.line, this))
                m.SetSubState(4, true);
        }
        break;
    case 4:
        if (CheckQueue(layer, false))
            break;
        m.m_Timer = 0;
        m.m_PropelCounter = 45;
        if (!usable) {
            targetGone();
        } else {
            m_NextWaypoint = LineFirstPoint(*jump.line);
            ShuffleTo(layer, SPEED_SHUFFLE);
        }
        break;
    case 5:
        m.m_Timer = 0;
        m_NextWaypoint = point(jump.approach, 0);
        if (count(jump.approach) == 0 || MoveOnJump(layer, 5.0f))
            m.SetSubState(6, true);
        break;
    case 6:
        if (MoveOnJump(layer, jump.kind == 2 ? 2.0f : 5.0f) || count(jump.approach) == 0) {
            ++m.m_Timer;
            if (m.m_Timer < count(jump.approach)) {
                m_NextWaypoint = point(jump.approach, m.m_Timer);
            } else {
                m.m_Timer = 0;
                m_NextWaypoint = m_TargetPoint = count(jump.course) > 0 ? point(jump.course, 0) : jump.exit;
                m.SetSubState(7, true);
            }
        }
        break;
    case 7:
        if (MoveOnJump(layer, 2.0f)) {
            ++m.m_Timer;
            if (m.m_Timer < count(jump.course))
                m_NextWaypoint = m_TargetPoint = point(jump.course, m.m_Timer);
            else
                m.SetSubState(8, true);
        }
        break;
    case 8:
        if (MoveOnJump(layer, 2.0f)) {
            TVector3 exit = jump.exit;
            exit.z = layer->GetHeightAt(exit.x, exit.y, nullptr, false);
            m_NextWaypoint = m_TargetPoint = exit;
            m_Path.m_Points.clear();
            m.SetSubState(11, true);
        }
        break;
    case 11:
        if (MoveOnJump(layer, 2.0f)) {
            m_Path.m_Points.clear();
            m.SetSubState(12, true);
        }
        break;
    case 12:
        m_Path.m_Points.clear();
        m_Route.m_Route.clear();
        m.SetState(TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO, 0, true);
        break;
    default: break;
    }
    return true;
}
