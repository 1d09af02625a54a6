// The element-base factory and the installed one.
#include "world/ElementFactory.h"

#include "world/CorvaneElement.h"
#include "world/SkiObject.h"

namespace {
const CElementFactory g_BaseFactory;
const CElementFactory* g_Factory = nullptr;
} // namespace

const char* ElementGroupName(int32_t group)
{
    // Indexed by group number, so the order must follow EElementGroup.
    static const char* const NAMES[ELEMENT_GROUPS] = {"structures", "chair lifts",  "rope tows",
                                                      "gondolas",   "run markers",  "jumps",
                                                      "half-pipes", "race courses", "scenery objects"};
    return group >= 0 && group < ELEMENT_GROUPS ? NAMES[group] : "no group";
}

int32_t CElementFactory::GroupOf(const CCorvaneElement& element) const
{
    // Decides by class id alone. An id without a case, such as a lift's, falls to the default and
    // counts as unsaveable instead of being silently skipped.
    switch (element.GetClassId()) {
    case CLASS_ID_STRUCTURE: return ELEMENT_GROUP_STRUCTURES;
    case CLASS_ID_RUN_MARKER: return ELEMENT_GROUP_RUN_MARKERS;
    case CLASS_ID_PLAIN: return ELEMENT_GROUP_SCENERY_OBJECTS;
    case CLASS_ID_LIFT_PART:
    case CLASS_ID_JUMP_PIECE: return ELEMENT_NO_RECORD;
    default: return ELEMENT_UNSAVEABLE;
    }
}

CCorvaneElement* CElementFactory::Create(int32_t group, CResortModel& layer) const
{
    // Narrower than GroupOf: a structure is given group 0 there, yet Create returns null for group
    // 0 here.
    return group == ELEMENT_GROUP_SCENERY_OBJECTS ? new CSkiObject(&layer) : nullptr;
}

// The choice is made on each call, so a reference fetched earlier keeps naming the old factory
// after SetElementFactory.
const CElementFactory& GetElementFactory() { return g_Factory ? *g_Factory : g_BaseFactory; }
void SetElementFactory(const CElementFactory* factory) { g_Factory = factory; }
