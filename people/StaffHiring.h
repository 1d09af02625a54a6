// Staff come in two ways: a building that employs staff hires a member of its kind, and a saved game recreates
// every member by its stored type; both through CreateStaffMember. Members are paid every tick from daily wages
// the staff table gives.
#pragma once

#include <cstdint>
#include <string>

class CCorvaneElement;
class CResortModel;

constexpr const char* STAFF_TABLE_FILE = "data\\scenery\\staff.ini";
constexpr float DEFAULT_STAFF_WAGE_PER_DAY = 20.0f;
// A daily wage above this in the table is no wage anyone meant; it counts as missing.
constexpr float MAX_STAFF_WAGE_PER_DAY = 1.0e6f;
constexpr float TICKS_PER_GAME_SECOND = 30.0f;

// Dollars per game day, one per key of the table's [STATS] section.
struct TStaffWages
{
    float patrol = DEFAULT_STAFF_WAGE_PER_DAY;
    float maintenance = DEFAULT_STAFF_WAGE_PER_DAY;
    float chopperPatrol = DEFAULT_STAFF_WAGE_PER_DAY;
    float sanitation = DEFAULT_STAFF_WAGE_PER_DAY;
    float instructor = DEFAULT_STAFF_WAGE_PER_DAY;
};

// Reads the table (a missing file or key gives 20 a day); at every level start and load.
void LoadStaffWages(const std::string& path = STAFF_TABLE_FILE);
const TStaffWages& GetStaffWages();
// One tick's share of a daily wage: per day / (seconds per game day x 30 ticks a second).
float WagePerTick(float perDay, float secondsPerDay);
// The wage of the layer's resort for one tick (its length of day; the default day without stats).
float WagePerTick(float perDay, const CResortModel* layer);

// The staff type a building of the structure kind hires (a ski school named "Ski School" in any case hires ski
// instructors, any other snowboard instructors); 0 for a kind that hires nobody.
int32_t HiredStaffType(int32_t structureKind, const std::string& buildingName);
// Whether members of the type walk and work (the others are kept as a head count of their building).
bool IsWorkingStaffType(int32_t staffType);
// One member for the building when it employs staff: placed at its free staff point, registered, ready.
void HireStaffForBuilding(CResortModel* layer, CCorvaneElement* building);
// Forgets the work the members claimed (the facilities, the cells); at every level start.
void ClearStaffClaims();
