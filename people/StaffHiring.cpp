// The staff table, the wage conversion, the factory and hiring.
#include "people/StaffHiring.h"

#include "core/TextScanner.h"
#include "people/AvalancheControlGuy.h"
#include "people/ChopperPatrol.h"
#include "people/GuestFacilities.h"
#include "people/GuestHooks.h"
#include "people/MaintenanceGuy.h"
#include "people/Ram.h"
#include "people/SanitationGuy.h"
#include "people/Sasquatch.h"
#include "people/SecurityGuy.h"
#include "people/SkiInstructor.h"
#include "people/SkiNav.h"
#include "people/SkiPatrol.h"
#include "people/Skier.h"
#include "people/SnowmobilePatrol.h"
#include "people/SnowmobileTour.h"
#include "people/StaffMember.h"
#include "people/WildlifeControlGuy.h"
#include "platform/IniFile.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/StructureTypes.h"

#include <cctype>
#include <cmath>

namespace {

// Shared by every wage lookup here. Until LoadStaffWages runs, each field holds the default of 20,
// and a later load overwrites the fields in place.
TStaffWages g_Wages;

// A value that is negative, not finite or above the maximum falls back to 20, while 0 is accepted
// and means unpaid work: "-5" gives 20, "0" gives 0, "35" gives 35.
float ReadWage(const std::string& path, const char* key)
{
    const std::string text = IniReadString("STATS", key, "20", path);
    const float value = static_cast<float>(ParseFloatPrefix(text.c_str()));
    return std::isfinite(value) && value >= 0.0f && value <= MAX_STAFF_WAGE_PER_DAY ? value
                                                                                    : DEFAULT_STAFF_WAGE_PER_DAY;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    // The index outlives the loop because the lengths are compared afterwards. The casts matter:
    // std::tolower is undefined for a negative char, which an accented letter in a name can be.
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both strings must end together, so "ski school" matches "Ski School" but "Ski School 2" does
    // not.
    return i == a.size() && !b[i];
}

// The hook that calls this passes no layer, so the rate uses the default length of day, not the
// resort's own.
float PatrolWage() { return WagePerTick(g_Wages.patrol, DEFAULT_SECONDS_PER_DAY); }

} // namespace

void LoadStaffWages(const std::string& path)
{
    g_Wages.patrol = ReadWage(path, "patrol_wages_per_day");
    g_Wages.maintenance = ReadWage(path, "maintenance_wages_per_day");
    g_Wages.chopperPatrol = ReadWage(path, "chopperpatrol_wages_per_day");
    g_Wages.sanitation = ReadWage(path, "sanitation_wages_per_day");
    g_Wages.instructor = ReadWage(path, "instructor_wages_per_day");
    // A function is installed rather than a number, so the patrol rate is worked out from g_Wages
    // at each call and follows a later reload.
    GetGuestFacilityHooks().patrolWagePerTick = PatrolWage;
}

const TStaffWages& GetStaffWages() { return g_Wages; }

float WagePerTick(float perDay, float secondsPerDay)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative lengths,
    // which would otherwise give an infinite, negative or NaN wage.
    if (!(secondsPerDay > 0.0f))
        secondsPerDay = DEFAULT_SECONDS_PER_DAY;
    // With a wage of 20 and a day of 400 seconds, a tick costs 20 / (400 x 30), about 0.0017.
    return perDay / (secondsPerDay * TICKS_PER_GAME_SECOND);
}

float WagePerTick(float perDay, const CResortModel* layer)
{
    const CResortStats* stats = layer ? layer->GetStats() : nullptr;
    return WagePerTick(perDay, stats ? stats->m_SecondsPerDay : DEFAULT_SECONDS_PER_DAY);
}

// The name matters only for a ski school. Several kinds can share a staff type, as the three
// maintenance structures do, and a security building hires wildlife control, not
// STAFF_TYPE_SECURITY.
int32_t HiredStaffType(int32_t structureKind, const std::string& buildingName)
{
    switch (structureKind) {
    case STRUCTURE_MAINTENANCE:
    case STRUCTURE_GROOMER:
    case STRUCTURE_SNOWMAKER: return STAFF_TYPE_MAINTENANCE;
    case STRUCTURE_SKI_SCHOOL:
        return EqualsIgnoringCase(buildingName, "Ski School") ? STAFF_TYPE_SKI_INSTRUCTOR : STAFF_TYPE_BOARD_INSTRUCTOR;
    case STRUCTURE_SKI_PATROL: return STAFF_TYPE_SKI_PATROL;
    case STRUCTURE_CHOPPER_PATROL: return STAFF_TYPE_HELICOPTER_PATROL;
    case STRUCTURE_SANITATION: return STAFF_TYPE_SANITATION;
    case STRUCTURE_SNOWMOBILE_TOUR: return STAFF_TYPE_SNOWMOBILE_TOUR;
    case STRUCTURE_SECURITY: return STAFF_TYPE_WILDLIFE_CONTROL;
    case STRUCTURE_AVALANCHE_CONTROL: return STAFF_TYPE_AVALANCHE_CONTROL;
    case STRUCTURE_SNOWMOBILE_PATROL: return STAFF_TYPE_SNOWMOBILE_PATROL;
    default: return 0;
    }
}

// Narrower than what CreateStaffMember can build: the sasquatch, the ram and the security guard
// have classes there but are not listed here, so HireStaffForBuilding never creates them.
bool IsWorkingStaffType(int32_t staffType)
{
    return staffType == STAFF_TYPE_MAINTENANCE || staffType == STAFF_TYPE_AVALANCHE_CONTROL ||
           staffType == STAFF_TYPE_SANITATION || staffType == STAFF_TYPE_WILDLIFE_CONTROL ||
           staffType == STAFF_TYPE_SNOWMOBILE_TOUR || staffType == STAFF_TYPE_SKI_PATROL ||
           staffType == STAFF_TYPE_SNOWMOBILE_PATROL || staffType == STAFF_TYPE_HELICOPTER_PATROL ||
           staffType == STAFF_TYPE_SKI_INSTRUCTOR || staffType == STAFF_TYPE_BOARD_INSTRUCTOR;
}

// The caller owns the new object. It has no layer or position until Init and belongs to no resort
// until AddStaff accepts it.
CStaffMember* CreateStaffMember(int32_t staffType)
{
    switch (staffType) {
    case STAFF_TYPE_MAINTENANCE: return new CMaintenanceGuy();
    case STAFF_TYPE_AVALANCHE_CONTROL: return new CAvalancheControlGuy();
    case STAFF_TYPE_SANITATION: return new CSanitationGuy();
    case STAFF_TYPE_SASQUATCH: return new CSasquatch();
    case STAFF_TYPE_RAM: return new CRam();
    case STAFF_TYPE_SECURITY: return new CSecurityGuy();
    case STAFF_TYPE_SNOWMOBILE_TOUR: return new CSnowmobileTour();
    case STAFF_TYPE_WILDLIFE_CONTROL: return new CWildlifeControlGuy();
    case STAFF_TYPE_SKI_PATROL: return new CSkiPatrol();
    case STAFF_TYPE_SNOWMOBILE_PATROL: return new CSnowmobilePatrol();
    case STAFF_TYPE_HELICOPTER_PATROL: return new CChopperPatrol();
    case STAFF_TYPE_SKI_INSTRUCTOR: return new CSkiInstructor(false);
    case STAFF_TYPE_BOARD_INSTRUCTOR: return new CSkiInstructor(true);
    default:
        // Types outside the range, and 10 within it, give null, so callers must check the result.
        // Any other type without a class of its own becomes a plain CStaffMember.
        if (staffType < STAFF_TYPE_FIRST || staffType > STAFF_TYPE_LAST || staffType == 10)
            return nullptr;
        return new CStaffMember(staffType);
    }
}

// The staff point is reserved first, then the member is built, placed and registered, and only
// then is it tied to the building. Each failure after the reservation has to undo exactly what was
// done before it.
void HireStaffForBuilding(CResortModel* layer, CCorvaneElement* building)
{
    if (!layer || !building || StructureStaffCount(building) == 0)
        return;
    CStructure* structure = AsStructure(building);
    // The kind of school is in its definition's name (a placed building's own name carries a number).
    const int32_t type = structure ? HiredStaffType(StructureType(*structure), StructureName(*structure)) : 0;
    TVector3 point;
    // Without a staff point to take, nothing has been changed yet and the building hires nobody.
    if (!TakeStaffPoint(building, point))
        return;
    CStaffMember* member = IsWorkingStaffType(type) ? CreateStaffMember(type) : nullptr;
    if (!member) {
        // Kinds whose members do not walk yet are a head count of their building.
        ChangeStaffCounter(building, 1);
        return;
    }
    // ClearPath hands this same point back to the building when the member gives up its home, so
    // it must stay the point that was taken.
    member->m_HomePoint = point;
    const TVector3& facing = *building->GetDirection();
    CSkier* companion = nullptr;
    const bool instructor = type == STAFF_TYPE_SKI_INSTRUCTOR || type == STAFF_TYPE_BOARD_INSTRUCTOR;
    if (type == STAFF_TYPE_SKI_PATROL || instructor) {
        // The patroller is seen through its companion guest, who starts beside the building; the instructor's
        // waits beside the school for a class.
        companion = instructor ? SpawnInstructorCompanionSkier(layer, member, building, type)
                               : SpawnPatrolCompanionSkier(layer, member, building);
        // Nothing is registered at this stage, so handing back the point and deleting the member
        // undoes the whole hire.
        if (!companion) {
            ReleaseStaffPoint(building, point);
            delete member;
            return;
        }
        member->Init(layer, companion->m_Position.x, companion->m_Position.y, false);
        companion->SetDirection(facing.x, facing.y, facing.z);
    } else {
        // Truncation drops the fraction toward zero: 12.7 becomes 12 and -12.7 becomes -12. The
        // exact point stays in m_HomePoint for the release.
        member->Init(layer, std::trunc(point.x), std::trunc(point.y), false);
        member->SetDirection(facing.x, facing.y, facing.z);
    }
    // A refused member still belongs to this function, which deletes it. The companion was spawned
    // earlier and has to go too, or it would stay behind without its member.
    if (!layer->AddStaff(member)) {
        ReleaseStaffPoint(building, point);
        if (companion)
            companion->Remove();
        delete member;
        return;
    }
    // Home and head count are set together, and only after registration, because ClearPath lowers
    // the count once for a member that has a home.
    member->SetHome(building->GetElementId());
    ChangeStaffCounter(building, 1);
    // Skips the new state: the next Tick turns ready into working, and the one after that makes
    // the first Work call.
    member->m_StateMachine.SetState(STAFF_STATE_READY, 0);
    layer->UpdateElementCell(member);
}

// The claims belong to the classes, not to single members, so they outlive the members and would
// otherwise carry over into the next level.
void ClearStaffClaims()
{
    CMaintenanceGuy::ClearClaims();
    CAvalancheControlGuy::ClearClaims();
    CWildlifeControlGuy::ClearClaims();
}
