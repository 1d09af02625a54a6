// What the two forest animals share: they hide in forest cells, are sighted when their trees go, walk or run
// along planned paths of their own, and leave through the entrance when told to quit. They are members of the
// staff registry that nobody hires or pays.
#pragma once

#include "people/StaffMember.h"

#include <cstdint>
#include <string>

class CQuadBucket;

// Both animals' motions by slot.
constexpr int32_t ANIMAL_ANIM_IDLE = 7;
constexpr int32_t ANIMAL_ANIM_WALK = 12;
constexpr int32_t ANIMAL_ANIM_RUN = 34;
constexpr int32_t ANIMAL_ANIM_YELL = 58;
// Where an animal goes with no forest on the map.
constexpr float ANIMAL_NO_FOREST_X = 1500.0f;
constexpr float ANIMAL_NO_FOREST_Y = 1500.0f;
constexpr float ANIMAL_ARRIVAL = 6.0f;
// The move counter a sighted animal starts its outing with.
constexpr int32_t ANIMAL_SIGHTED_MOVE_COUNTER = 66;
// Every this many outings an animal hides in another forest.
constexpr int32_t ANIMAL_RELOCATE_OUTINGS = 5;

// A wooded cell (trees, of a kind other than 8) with more than 2 wooded neighbours inside the grid.
bool IsForestCell(const CResortModel& layer, const CQuadBucket& cell);

class CWildAnimal : public CStaffMember
{
public:
    explicit CWildAnimal(int32_t staffType) : CStaffMember(staffType) {}

    // The staff record; an animal saved off the map is hidden again in a random forest.
    bool Read(CByteReader& file, CResortModel* layer) override;
    void PayWages(CResortModel* layer) override {}
    void Quit() override;
    std::string GetStatusText(int32_t line) const override;

    // Wildlife control chases what answers true here and frightens it into hiding.
    virtual bool IsWildlife() const { return false; }
    virtual bool IsHidden() const { return false; }
    virtual void SetHidden(bool hidden) {}

    // The centre of the forest cell nearest the animal (nearest), or of a random one; with no forest the
    // point (1500, 1500) on the ground and none set.
    TVector3 ChooseHidingPlace(bool nearest, bool& none) const;
    // Step toward the target point at walking or (three times as fast) running pace; true on arrival.
    bool AnimalWalkTo(CResortModel* layer, float radius) { return AnimalMove(layer, radius, false); }
    bool AnimalRunTo(CResortModel* layer, float radius) { return AnimalMove(layer, radius, true); }
    // A path to where the animal stands (the planner's answer for no target), its first point the waypoint.
    void PlanToTargetPoint(CResortModel* layer);

    // Sightings so far (not saved).
    int32_t m_Outings = 0;

protected:
    // With its trees gone the animal stands in the open and is seen.
    bool InTheOpen() const;
    // Counts the outing and puts the sighting in the news.
    void NoteSighting(CResortModel* layer, int32_t news);
    // Aims at the nearest forest cell; false when no forest is left.
    bool AimAtCover();
    // The way into cover; true once there, the animal standing on its last waypoint.
    bool WalkIntoCover(CResortModel* layer);
    // Out of sight; every few outings moved to another forest; turned round for its next look out.
    void HideInCover();
    // The end of every tick: on the ground and in its cell.
    void SettleOnGround(CResortModel* layer);

private:
    bool AnimalMove(CResortModel* layer, float radius, bool run);
};

// The animals a new free-play level starts with: five sasquatches, then seven rams, each hidden in a random
// forest (the layer's spawners call these).
void SpawnSasquatchInForest(CResortModel& layer);
void SpawnRamInForest(CResortModel& layer);
// Lets new levels create their animals.
void RegisterCreatureSpawners();
