// The record groups of placed elements in saved games, and the factory that says which group an element is saved
// in and makes the element for a record being read. The facility classes plug in by installing their factory.
#pragma once

#include <cstdint>

class CCorvaneElement;
class CResortModel;

// Record groups, in the order a saved game holds them.
enum EElementGroup : int32_t {
    ELEMENT_GROUP_STRUCTURES,
    ELEMENT_GROUP_CHAIR_LIFTS,
    ELEMENT_GROUP_ROPE_TOWS,
    ELEMENT_GROUP_GONDOLAS,
    ELEMENT_GROUP_RUN_MARKERS,
    ELEMENT_GROUP_JUMPS,
    ELEMENT_GROUP_HALF_PIPES,
    ELEMENT_GROUP_RACE_COURSES,
    ELEMENT_GROUP_SCENERY_OBJECTS,
    ELEMENT_GROUPS
};

// An element that has no record of its own (the entrance, lift parts and jump pieces, which their owners write).
constexpr int32_t ELEMENT_NO_RECORD = -1;
// An element that no group can hold: saving it would lose it, so the save fails.
constexpr int32_t ELEMENT_UNSAVEABLE = -2;

// The saved game stores ten counts; each group's count sits at its own slot, and one slot is always 0.
constexpr int32_t ELEMENT_COUNT_SLOTS = 10;
constexpr int32_t ELEMENT_UNUSED_COUNT_SLOT = 5;
constexpr int32_t ELEMENT_COUNT_SLOT[ELEMENT_GROUPS] = {0, 1, 3, 4, 2, 6, 7, 9, 8};

// The group's name for debug lines.
const char* ElementGroupName(int32_t group);

// Jump kinds that pick a group (the lift kinds are the lifts' own).
constexpr int32_t JUMP_KIND_JUMP = 0;
constexpr int32_t JUMP_KIND_HALF_PIPE = 1;
constexpr int32_t JUMP_KIND_RACE_COURSE = 2;

// Without facility classes this knows the element base alone: structures, run markers and scenery objects by
// their class ids, lift parts and jump pieces as records of their owners; lifts and jumps need their kinds, which
// only their classes know, so they are unsaveable here. It makes scenery objects only, so a file with other placed
// elements fails to load cleanly until their classes exist.
class CElementFactory
{
public:
    virtual ~CElementFactory() = default;

    // The group the element is saved in, ELEMENT_NO_RECORD or ELEMENT_UNSAVEABLE.
    virtual int32_t GroupOf(const CCorvaneElement& element) const;
    // A new element of the group, ready for its Read; null when nothing can be made for it.
    virtual CCorvaneElement* Create(int32_t group, CResortModel& layer) const;
    // After every record is read: turn the element's saved ids back into references (CResortModel::ID2Pointer;
    // an id it cannot find becomes no reference).
    virtual void ResolveReferences(CCorvaneElement& element, CResortModel& layer) const {}
};

// The factory the saved games use: the one installed, or the element-base one above.
const CElementFactory& GetElementFactory();
// Installs a factory (null goes back to the element-base one). The caller keeps it alive while it is installed.
void SetElementFactory(const CElementFactory* factory);
