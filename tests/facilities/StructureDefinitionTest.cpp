/*
 * Checks how structure definitions are read from ini text, how they are listed and looked up, and
 * whether the game's data set is complete. The first tests write one section into a scratch
 * directory and read it back as a single definition that the caller owns. The loading tests go
 * through the global definition tables: LoadStructureDefinitionsFrom fills them, the lookups hand
 * out plain pointers into them, and ClearStructureDefinitions empties them. The last two tests
 * look for the meshes, sounds and sprites in the game directory.
 */
#include "facilities/StructureDefinition.h"
#include "facilities/LiftMeshShapes.h"
#include "facilities/Structure.h"
#include "platform/Files.h"
#include "render/SpriteFile.h"
#include "scene/KeyframeController.h"
#include "scene/Mesh.h"
#include "terrain/TerrainEquipment.h"
#include "tests/TestScratchDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Clears the global definition tables when a test ends, also when a failed ASSERT returns early,
// so that no definition is left for the next test.
struct TDefinitionsGuard
{
    ~TDefinitionsGuard() { ClearStructureDefinitions(); }
};

// Puts the keys under [shop1] in a scratch ini file and reads that one section back as a retail
// structure with key 0. The caller owns the result, which is why the tests using it hold no guard.
// The default day of 50 seconds has 50 * 30 = 1500 ticks, the divisor behind the per-tick values
// expected below.
std::unique_ptr<TStructureDefinition> ReadOne(const std::string& keys, float secondsPerDay = 50.0f)
{
    CScratchDir dir("structdef");
    const std::string file = dir.Write("s.ini", "[shop1]\n" + keys);
    return ReadStructureDefinition(file, "shop1", STRUCTURE_RETAIL, 0, secondsPerDay);
}

} // namespace

// Pins how the price limits follow from the item cost. A missing minimum becomes half the cost and
// a missing maximum 1.5 times the cost plus 1, so 100 gives 50 to 151. A minimum above the cost
// becomes 0, and a maximum below it becomes the cost plus 1. The inverse is 1 / (maximum -
// minimum), or 1 when the two are equal.
TEST(StructureDefinition, PriceRangeTable)
{
    struct TCase
    {
        const char* keys;
        float min, max, inverse;
    } cases[] = {
        {"item_cost=100\n", 50.0f, 151.0f, 1.0f / 101.0f},
        {"item_cost=100\nitem_cost_max=10000.0\n", 50.0f, 151.0f, 1.0f / 101.0f}, // exactly 10000 counts as absent
        {"item_cost=100\nitem_cost_min=200\nitem_cost_max=300\n", 0.0f, 300.0f, 1.0f / 300.0f},
        {"item_cost=100\nitem_cost_min=80\nitem_cost_max=90\n", 80.0f, 101.0f, 1.0f / 21.0f}, // max below the price
        {"item_cost=5\nitem_cost_min=5\nitem_cost_max=5\n", 5.0f, 5.0f, 1.0f},                // no range
        {"item_cost=0\n", 0.0f, 1.0f, 1.0f},                                                  // a free structure
        {"item_cost=10\nitem_cost_min=4\nitem_cost_max=4.5\n", 4.0f, 11.0f, 1.0f / 7.0f},
    };
    for (const TCase& c : cases) {
        // Names the failing row by its keys, since the whole table shares these expectations.
        SCOPED_TRACE(c.keys);
        const auto d = ReadOne(c.keys);
        EXPECT_FLOAT_EQ(d->m_ItemCostMin, c.min);
        EXPECT_FLOAT_EQ(d->m_ItemCostMax, c.max);
        EXPECT_FLOAT_EQ(d->m_InversePriceRange, c.inverse);
    }
    // Equal minimum and maximum set after the rules never divide by zero.
    TStructureDefinition same;
    same.m_ItemCost = 3.0f;
    same.m_ItemCostMin = 3.0f;
    same.m_ItemCostMax = 3.0f;
    ApplyPriceRange(same);
    EXPECT_FLOAT_EQ(same.m_InversePriceRange, 1.0f);
}

// A section without keys still gives a definition and not a failure. The type comes from the
// caller and not from the file.
TEST(StructureDefinition, MissingKeysGiveTheDefaults)
{
    const auto d = ReadOne("");
    EXPECT_EQ(d->m_Name, "NAME UNKNOWN");
    EXPECT_EQ(d->m_Description, "DESCRIPTION UNKNOWN");
    EXPECT_FLOAT_EQ(d->m_StructureCost, 1000.0f);
    EXPECT_FLOAT_EQ(d->m_RatingsPoints, 1.0f);
    EXPECT_EQ(d->m_SizeX, 0);
    EXPECT_EQ(d->m_SizeY, 0);
    EXPECT_EQ(d->m_GuestOccupancy, 0);
    EXPECT_EQ(d->m_StaffCount, 0);
    EXPECT_FALSE(d->m_GoInside);
    EXPECT_FALSE(d->m_UsesElectricity);
    EXPECT_FALSE(d->m_Upgradeable);
    EXPECT_FALSE(d->m_IsAnUpgrade);
    EXPECT_EQ(d->m_Provides, 0u);
    EXPECT_TRUE(d->m_Predecessors.empty());
    for (const std::string& mesh : d->m_Meshes)
        EXPECT_TRUE(mesh.empty());
    for (float rate : d->m_TickRates)
        EXPECT_EQ(rate, 0.0f);
    EXPECT_EQ(d->m_Type, STRUCTURE_RETAIL);
    // The count is not an ini key. It starts at 0 and stands at 1 once the first structure of this
    // definition is built.
    EXPECT_EQ(d->m_Count, 0);
}

// Gives a value to many keys at once and checks the field each one ends up in. Costs and wear are
// written per day and stored per tick, while tick_food and tick_health are kept as written.
TEST(StructureDefinition, KeysAndPerDayRates)
{
    const auto d = ReadOne("name=Cafe\nsize=3, 2\nwear_and_tear=1.5\noperations_cost=300\nreacuring_cost_per_day=15\n"
                           "guest_occupancy=7\nstaff_count=2\ngo_inside=1\nuses_electricity=1\nutility_coverage=40\n"
                           "provides_food=1\nprovides_health=3\nprovides_cash=0\ntick_food=0.25\ntick_health=-0.5\n"
                           "predecessors=Ski_Lodge,Any Powerplant\nupgradeable=1\nupgrade_name=Big Cafe\n"
                           "mesh=a.mesh\nnightlightsnowmesh=f.mesh\nmenu_sound=bell\npreview_zoom=2\n"
                           "structure_cost=1234.5\nmaintenance_cost=7\n");
    EXPECT_EQ(d->m_Name, "Cafe");
    EXPECT_EQ(d->m_SizeX, 3);
    EXPECT_EQ(d->m_SizeY, 2);
    // 1.5 a day over 50 s days of 30 ticks each.
    EXPECT_FLOAT_EQ(d->m_WearPerTick, 0.001f);
    // 300 / 1500 = 0.2 a tick, and the recurring charge below is 15 / 1500 = 0.01.
    EXPECT_FLOAT_EQ(d->m_OperationsCostPerTick, 0.2f);
    EXPECT_FLOAT_EQ(d->m_RecurringChargePerTick, 0.01f);
    EXPECT_EQ(d->m_GuestOccupancy, 7);
    EXPECT_EQ(d->m_StaffCount, 2);
    EXPECT_TRUE(d->m_GoInside);
    EXPECT_TRUE(d->m_UsesElectricity);
    EXPECT_EQ(d->m_UtilityCoverage, 40);
    // Each provides key turns into one bit: 3 sets it just as 1 does, and provides_cash=0 leaves
    // its bit out, so the mask holds exactly two flags.
    EXPECT_EQ(d->m_Provides, PROVIDES_FOOD | PROVIDES_HEALTH);
    EXPECT_FLOAT_EQ(d->m_TickRates[RATE_FOOD], 0.25f);
    EXPECT_FLOAT_EQ(d->m_TickRates[RATE_HEALTH], -0.5f);
    // ASSERT stops the test here, because the index accesses below need both entries. The space in
    // "Any Powerplant" does not split the name.
    ASSERT_EQ(d->m_Predecessors.size(), 2u);
    EXPECT_EQ(d->m_Predecessors[0], "Ski_Lodge");
    EXPECT_EQ(d->m_Predecessors[1], "Any Powerplant");
    EXPECT_TRUE(d->m_Upgradeable);
    EXPECT_EQ(d->m_UpgradeName, "Big Cafe");
    EXPECT_EQ(d->m_Meshes[STRUCTURE_MESH_DAY], "a.mesh");
    EXPECT_EQ(d->m_Meshes[STRUCTURE_MESH_NIGHT_LIGHT_SNOW], "f.mesh");
    // A mesh slot without a key stays empty and does not borrow the day mesh; falling back to
    // another look is left to the structure.
    EXPECT_TRUE(d->m_Meshes[STRUCTURE_MESH_SNOW].empty());
    EXPECT_EQ(d->m_MenuSound, "bell");
    EXPECT_EQ(d->m_PreviewZoom, 2);
    EXPECT_FLOAT_EQ(d->m_StructureCost, 1234.5f);
    EXPECT_FLOAT_EQ(d->m_MaintenanceCost, 7.0f);

    // A day of no length would divide by zero; the rates stay finite.
    const auto zero = ReadOne("wear_and_tear=3\noperations_cost=3\n", 0.0f);
    // 3 / 30 = 0.1, so a day of 0 seconds gives the same rate as a day of 1 second.
    EXPECT_FLOAT_EQ(zero->m_WearPerTick, 0.1f);
    // A name is cut to 50 characters, an empty predecessor ends the list.
    const auto longName = ReadOne("name=" + std::string(70, 'n') + "\npredecessors=A,,B\n");
    EXPECT_EQ(longName->m_Name.size(), STRUCTURE_NAME_CHARS);
    ASSERT_EQ(longName->m_Predecessors.size(), 1u);
    EXPECT_EQ(longName->m_Predecessors[0], "A");
}

// Loads a small data set from three files. The full list is grouped by type and not by file: Inn
// and Dorm come from the same file, yet Dorm is last. The service and maintenance tables are
// absent here, and the load carries on without them.
TEST(StructureDefinition, LoadsEveryTableIntoTypeListsAndLooksUp)
{
    TDefinitionsGuard guard;
    CScratchDir dir("structdef");
    dir.Write("data/scenery/structures.ini", "[Structures]\nrestaurant=2\nentrance=1\nresort=1\n"
                                             "[resort1]\nname=Lodge\n[restaurant1]\nname=Diner\n"
                                             "[restaurant2]\nname=Diner\n[entrance1]\nname=Gate\n");
    // The lodges file is named in two letter cases; both prefixes read this one file.
    dir.Write("data/scenery/LODGES.INI", "[Structures]\nlodging=1\nstaff_housing=1\n[lodging1]\nname=Inn\n"
                                         "[staff_housing1]\nname=Dorm\n");
    dir.Write("data/scenery/structures_utility.ini", "[Structures]\npower_plant=1\n[power_plant1]\nname=Plant\n");
    LoadStructureDefinitionsFrom(dir.Path(), 50.0f);

    const auto& all = AllStructureDefinitions();
    std::vector<std::string> names;
    for (const TStructureDefinition* d : all)
        names.push_back(d->m_Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Lodge", "Inn", "Diner", "Diner", "Gate", "Plant", "Dorm"}));
    ASSERT_EQ(StructureDefinitionsOfType(STRUCTURE_RESTAURANT).size(), 2u);
    EXPECT_EQ(FindStructureDefinitionByType(STRUCTURE_RESTAURANT, 1), StructureDefinitionsOfType(2)[1].get());
    // Keys count from 0 while the ini sections count from 1, so [restaurant2] has key 1 and key 2
    // finds nothing.
    EXPECT_EQ(FindStructureDefinitionByType(STRUCTURE_RESTAURANT, 1)->m_Key, 1);
    EXPECT_EQ(FindStructureDefinitionByType(STRUCTURE_RESTAURANT, 2), nullptr);
    EXPECT_EQ(FindStructureDefinitionByType(STRUCTURE_ENTRANCE, 0)->m_Name, "Gate");
    EXPECT_EQ(FindStructureDefinitionByType(STRUCTURE_STAFF_HOUSING, 0)->m_Name, "Dorm");
    // Type numbers without a definition, even a negative one, give null here and an empty list
    // below.
    EXPECT_EQ(FindStructureDefinitionByType(31, 0), nullptr);
    EXPECT_EQ(FindStructureDefinitionByType(-1, 0), nullptr);
    EXPECT_TRUE(StructureDefinitionsOfType(98).empty());
    // The first in load order, by exact name.
    EXPECT_EQ(FindStructureDefinition("Diner"), StructureDefinitionsOfType(2)[0].get());
    EXPECT_EQ(FindStructureDefinition("diner"), nullptr);
    EXPECT_EQ(FindStructureDefinition("Din"), nullptr);

    // Pointers handed out before this call must not be used after it. The guard clears a second
    // time when the test ends, so clearing empty tables has to work too.
    ClearStructureDefinitions();
    EXPECT_TRUE(AllStructureDefinitions().empty());
    EXPECT_EQ(FindStructureDefinition("Plant"), nullptr);
}

// Walks through the definitions of the game's data set and checks their texts, sizes, meshes,
// sounds and links by name to other definitions. A misspelled name in an ini file shows up here.
// `types` collects the types that occur and is compared with STRUCTURE_TABLE after the loop.
TEST(StructureDefinition, DefaultDataSetHasEveryTypeAndTheNamesLookedUp)
{
    TDefinitionsGuard guard;
    LoadStructureDefinitionsFrom(VALMORA_TEST_GAME_DIR, 50.0f);
    std::set<int32_t> types;
    int32_t withLamps = 0;
    for (const TStructureDefinition* d : AllStructureDefinitions()) {
        SCOPED_TRACE(d->m_Name);
        types.insert(d->m_Type);
        EXPECT_NE(d->m_Name, "NAME UNKNOWN");
        EXPECT_NE(d->m_Description, "DESCRIPTION UNKNOWN");
        EXPECT_GT(d->m_SizeX, 0);
        EXPECT_GT(d->m_SizeY, 0);
        // Every look is a mesh of the data set with the points guests, mechanics and staff go to.
        for (const std::string& name : d->m_Meshes) {
            ASSERT_FALSE(name.empty());
            CMesh mesh;
            // ASSERT leaves the whole test at the first mesh that does not load, because the
            // checks after it need a loaded mesh.
            ASSERT_TRUE(mesh.Load(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/structures/" + name, nullptr, 0,
                                  false, false))
                << name;
            EXPECT_GT(mesh.m_FaceCount, 0u) << name;
            // Looks up just staff0 and staff9 on each mesh; the full run up to
            // STRUCTURE_STAFF_POINTS - 1 is checked on the day mesh below.
            for (const char* point : {"string,pt0", "string,maint0", "string,staff0", "string,staff9"})
                EXPECT_NE(mesh.FindNamedNode(point), nullptr) << name << " " << point;
        }
        // A building takes its points from its day look, which holds each of the staff points it asks for.
        {
            CMesh day;
            ASSERT_TRUE(day.Load(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/structures/" +
                                     d->m_Meshes[STRUCTURE_MESH_DAY],
                                 nullptr, 0, false, false));
            for (int32_t k = 0; k < STRUCTURE_STAFF_POINTS; ++k) {
                const std::string point = "string,staff" + std::to_string(k);
                EXPECT_NE(day.FindNamedNode(point), nullptr) << d->m_Meshes[STRUCTURE_MESH_DAY] << " " << point;
            }
        }
        // A night look with lamps carries their lights, which the building enters in its cells after dark.
        {
            CMesh night;
            ASSERT_TRUE(night.Load(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/structures/" +
                                       d->m_Meshes[STRUCTURE_MESH_NIGHT],
                                   nullptr, 0, false, false));
            // A mesh with a node light0 must yield at least one light and a mesh without it none;
            // the comparison covers both directions.
            const bool lamps = night.FindNamedNode("light0") != nullptr;
            EXPECT_EQ(!LiftLightMarkers(night).empty(), lamps) << d->m_Meshes[STRUCTURE_MESH_NIGHT];
            withLamps += lamps ? 1 : 0;
        }
        // The ambient sound is a sound file of the data set.
        if (!d->m_MenuSound.empty()) {
            EXPECT_TRUE(FileExists(std::string(VALMORA_TEST_GAME_DIR) + "/" + d->m_MenuSound)) << d->m_MenuSound;
        }
        // The upgrade is found by exact name, must be marked as an upgrade itself and must have
        // the type of the structure it replaces.
        if (d->m_Upgradeable) {
            const TStructureDefinition* next = FindStructureDefinition(d->m_UpgradeName);
            ASSERT_NE(next, nullptr) << d->m_UpgradeName;
            EXPECT_TRUE(next->m_IsAnUpgrade);
            EXPECT_EQ(next->m_Type, d->m_Type);
        }
        for (const std::string& name : d->m_Predecessors) {
            // This entry is accepted without a definition of that name.
            if (name == "Any Powerplant")
                continue;
            // rfind with position 0 can match only at the start, so a predecessor is a name
            // prefix: "Diner" would also be met by "Diner Deluxe".
            bool found = false;
            for (const TStructureDefinition* other : AllStructureDefinitions())
                found = found || other->m_Name.rfind(name, 0) == 0;
            EXPECT_TRUE(found) << name;
        }
    }
    // The other direction: each type in the table needs at least one definition in the data set.
    for (const TStructureTableEntry& entry : STRUCTURE_TABLE)
        EXPECT_TRUE(types.count(entry.type)) << entry.prefix;
    EXPECT_GT(withLamps, 0) << "lamps by the doors light the resort at night";
    for (const char* name : {"Service Station", "Maintenance Garage", "Snow Maker/Groomer Shop", "Ski School",
                             "Avalanche Control Building"})
        EXPECT_NE(FindStructureDefinition(name), nullptr) << name;
    // A missing type is only recorded as a failure above, so this list could still be empty; at(0)
    // then throws instead of reading past the end.
    const TStructureDefinition* plant = StructureDefinitionsOfType(STRUCTURE_POWER_PLANT).at(0).get();
    EXPECT_GT(plant->m_UtilityCoverage, 0);
}

// Checks the two machine meshes against their sprite files in generatedsprites. The sprite name is
// derived from the mesh path, so the two files have to be renamed together.
TEST(StructureDefinition, DefaultDataSetHasTheAnimatedMachinesAndTheirSprites)
{
    // The terrain machines' meshes move (their frames differ) and are baked for all 16 directions.
    for (const char* path : {GROOMER_MESH, SNOWMAKER_MESH}) {
        SCOPED_TRACE(path);
        CMesh mesh;
        ASSERT_TRUE(mesh.Load(std::string(VALMORA_TEST_GAME_DIR) + "/" + path, nullptr, 0, false, false));
        EXPECT_GT(mesh.m_FaceCount, 0u);
        ASSERT_NE(mesh.m_Keyframes, nullptr);
        std::vector<uint8_t> bytes;
        const std::string sprite =
            std::string(VALMORA_TEST_GAME_DIR) + "/generatedsprites/" + SpriteNameFromResourceName(path) + ".spr";
        ASSERT_TRUE(ReadWholeFile(sprite, bytes)) << sprite;
        TSpriteFileHead head;
        std::string error;
        ASSERT_TRUE(ReadSpriteFileHead(bytes.data(), bytes.size(), bytes.size(), 16, head, error)) << error;
        EXPECT_GT(head.framesPerDirection, 1);
        // The frame count must fit the head exactly: 2 frames per direction would need 3 * 16 * 2
        // = 96.
        EXPECT_EQ(head.frameCount, 3 * 16 * head.framesPerDirection);
    }
}
