// Every facility the tutorial and the challenges wait for can be built from the default data set: each name
// start the scripts look up begins the name of a lift, jump, run marker or structure definition.
#include "facilities/JumpDefinition.h"
#include "facilities/LiftDefinition.h"
#include "facilities/RunMarker.h"
#include "facilities/StructureDefinition.h"
#include "world/SkiLogicLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ScenarioNames, EveryLookedUpFacilityIsDefined)
{
    const std::string game = VALMORA_TEST_GAME_DIR;
    LoadStructureDefinitionsFrom(game, 50.0f);
    LoadLiftDefinitionsFrom(game + "/data/scenery/lifts.ini", 50.0f, nullptr);
    LoadJumpDefinitionsFrom(game + "/data/scenery/jumps.ini", 50.0f, nullptr);
    LoadRunMarkerDefinitionsFrom(game + "/data/scenery/runmarker.ini", nullptr);
    std::vector<std::string> defined;
    for (const TStructureDefinition* d : AllStructureDefinitions())
        defined.push_back(d->m_Name);
    for (const auto& d : LiftDefinitions())
        defined.push_back(d->m_Name);
    for (const auto& d : JumpDefinitions())
        defined.push_back(d->m_Name);
    for (const auto& d : RunMarkerDefinitions())
        defined.push_back(d->m_Name);
    const std::vector<std::string> wanted = CSkiLogicLayer::ScenarioFacilityNames();
    ASSERT_FALSE(wanted.empty());
    for (const std::string& name : wanted) {
        bool found = false;
        for (const std::string& d : defined)
            found = found || d.rfind(name, 0) == 0;
        EXPECT_TRUE(found) << "no definition begins with \"" << name << "\"";
    }
    // The tutorial asks for them before any lodging stands, and its first steps fit its $20,000.
    for (const char* name : {"Generator", "Maintenance Shack", "Ski Rentals Hut", "Hot Dog Stand", "Portable Toilet",
                             "Small Warming Hut", "Small Cabin"}) {
        const TStructureDefinition* d = FindStructureDefinition(name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_TRUE(d->m_Predecessors.empty()) << name;
        EXPECT_LE(d->m_StructureCost, 8000.0) << name;
    }
    ClearStructureDefinitions();
    ClearLiftDefinitions();
    ClearJumpDefinitions();
    RunMarkerDefinitions().clear();
}

} // namespace
