// Scenery objects: the objects.ini table, placing one with the fluff tool (price, cash, marks, direction, the
// levelled cell), its record (golden layout, round trip, refusals) and the default data set's types.
#include "world/SkiObject.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "play/CorvaneLayer.h"
#include "render/SpriteFile.h"
#include "scene/AttachObjectCarrier.h"
#include "scene/AttachSprite.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "terrain/QuadBucket.h"
#include "tests/DebugCapture.h"
#include "tests/world/WorldFixture.h"
#include "world/ElementFactory.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// The grid has 17 height points a side and so 16 cells a side: valid columns and rows run from 0
// to 15, and a cell's index is its column plus 16 times its row.
constexpr int32_t SIZE = 17;
constexpr int32_t COLUMNS = SIZE - 1;

// Sections count from 1 but type numbers from 0, so [object1] is type 0. Each section leaves keys
// out on purpose, so that the defaults are tested too: Bench has no ratings_points and must get
// 1.0. The third name has 61 characters, enough to be cut.
const char* const TABLE = "[objects]\n"
                          "count=3\n"
                          "[object1]\n"
                          "name=Bench\n"
                          "cost=150\n"
                          "size=3,4,5\n"
                          "[object2]\n"
                          "name=Table\n"
                          "cost=250.5\n"
                          "quad_center=0.5\n"
                          "ratings_points=2.5\n"
                          "type_single_mesh=1\n"
                          "preview_zoom=2\n"
                          "[object3]\n"
                          "name=A name far longer than the forty-nine characters a type keeps\n";

// The loaded types are global. A failed ASSERT returns from the test at once, so the table is
// freed in a destructor, which runs on that path too; otherwise the next test would start with
// these types.
struct TTypesGuard
{
    ~TTypesGuard() { FreeSceneryObjectTypes(); }
};

TEST(SceneryObjectTypes, TheTableGivesOneTypePerSectionInOrder)
{
    TTypesGuard guard;
    CScratchFile table("objects.ini", TABLE);
    LoadSceneryObjectTypesFrom(table.Path(), nullptr);
    ASSERT_EQ(SceneryObjectTypes().size(), 3u);
    const CSceneryObjectType* bench = FindSceneryObjectType(0);
    ASSERT_NE(bench, nullptr);
    EXPECT_EQ(bench->m_Name, "Bench");
    EXPECT_EQ(bench->m_Cost, 150.0);
    EXPECT_FALSE(bench->m_Large);
    EXPECT_FALSE(bench->m_SingleMesh);
    EXPECT_FLOAT_EQ(bench->m_RatingsPoints, 1.0f);
    EXPECT_EQ(bench->m_Size[0], 3);
    EXPECT_EQ(bench->m_Size[1], 4);
    const CSceneryObjectType* table2 = FindSceneryObjectType(1);
    ASSERT_NE(table2, nullptr);
    EXPECT_TRUE(table2->m_Large) << "quad_center 0.5 is non-zero";
    EXPECT_TRUE(table2->m_SingleMesh);
    EXPECT_EQ(table2->m_PreviewZoom, 2);
    EXPECT_FLOAT_EQ(table2->m_RatingsPoints, 2.5f);
    // The name is cut to the limit, not refused. The result is dereferenced without a null check
    // because the size of 3 was asserted above.
    EXPECT_EQ(FindSceneryObjectType(2)->m_Name.size(), SCENERY_OBJECT_NAME_CHARS);
    EXPECT_EQ(FindSceneryObjectType(3), nullptr);

    // Each load must replace the table, not add to it: the three types from above have to be gone
    // after the first pass. A missing [objects] section and a negative count both read as no
    // types.
    for (const char* text : {"[objects]\ncount=0\n", "[other]\ncount=4\n", "[objects]\ncount=-3\n"}) {
        CScratchFile none("objects.ini", text);
        LoadSceneryObjectTypesFrom(none.Path(), nullptr);
        EXPECT_TRUE(SceneryObjectTypes().empty()) << text;
    }
}

// A small sloped resort with the three types of TABLE loaded, the fluff tool switched to scenery
// objects and 1000 in cash, so that a single Click can buy something.
class ObjectPlacement : public ::testing::Test
{
protected:
    // Kind 3 is the fluff kind under which PlaceFluff makes a CSkiObject. No index is set, and the
    // tests that click straight away get type 0, the bench.
    ObjectPlacement() : m_Table("objects.ini", TABLE), m_Resort(SIZE, &m_Heights)
    {
        LoadSceneryObjectTypesFrom(m_Table.Path(), nullptr);
        L().SetMode(MODE_FLUFF);
        L().SetFluffKind(3);
        m_Resort.Stats().m_Cash = 1000.0;
    }
    // A destructor's body runs before the members are destroyed, so the types go while m_Resort
    // and the objects placed in it still exist.
    ~ObjectPlacement() override { FreeSceneryObjectTypes(); }
    CSkiLogicLayer& L() { return m_Resort.PlayLayer(); }
    // The pointer is dereferenced unchecked, so both numbers must lie on the grid, 0 to 15.
    CQuadBucket& Cell(int32_t c, int32_t r) { return *L().GetCellAt(c, r); }
    // Plays one click of the tool: the hover cell comes first because PlaceFluff takes its target
    // from there, then the click flag is raised for just this one call. Lowering it again keeps a
    // later call from seeing the same click.
    void Click(int32_t column, int32_t row)
    {
        L().Play().SetHoverColumn(column);
        L().Play().SetHoverRow(row);
        m_Resort.World().m_LeftClick = 1;
        L().PlaceFluff(0);
        m_Resort.World().m_LeftClick = 0;
    }
    // Returns the first scenery object in the cell's element list, passing over elements of other
    // classes, or null when there is none. The tests use null as the sign that nothing was placed.
    CSkiObject* ObjectOn(int32_t column, int32_t row)
    {
        for (CCorvaneElement* e : Cell(column, row).m_Elements)
            if (auto* object = dynamic_cast<CSkiObject*>(e))
                return object;
        return nullptr;
    }

    // Must stay declared above m_Resort, whose constructor takes its address. The slope makes the
    // corners of every cell differ: cell (2,5) has 46, 49, 48 and 51, so the levelling of a cell
    // can be seen.
    std::vector<double> m_Heights = MakeHeights(SIZE, [](int32_t c, int32_t r) { return 30.0 + 3.0 * c + 2.0 * r; });
    CScratchFile m_Table;
    CTestResort m_Resort;
};

TEST_F(ObjectPlacement, AnObjectIsBoughtPlacedFacingTheToolAndItsCellLevelled)
{
    struct TCase
    {
        int32_t direction;
        TVector3 facing;
        uint8_t bit0, bit1;
    };
    // The two rotation bits are the direction in binary: 1 sets bit 0, 2 sets bit 1 and 3 sets
    // both. Each step turns the facing by a quarter.
    const TCase cases[] = {{0, TVector3(0.0f, -1.0f, 0.0f), 0, 0},
                           {1, TVector3(-1.0f, 0.0f, 0.0f), 1, 0},
                           {2, TVector3(0.0f, 1.0f, 0.0f), 0, 1},
                           {3, TVector3(1.0f, 0.0f, 0.0f), 1, 1}};
    double cash = 1000.0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.direction);
        // Columns 2, 5, 8 and 11: each case gets a cell of its own, away from the others and from
        // the rim.
        const int32_t column = 2 + 3 * c.direction;
        Cell(column, 5).SetTreeKind(4); // a tree is no free cell
        Click(column, 5);
        // The refused click must also be free of charge. The cash check further down shows it, as
        // only one price has gone off by then.
        EXPECT_EQ(ObjectOn(column, 5), nullptr);
        Cell(column, 5).RemoveTrees();
        // The direction is set before the click, since the object takes its facing while it is
        // being placed.
        L().Play().SetFluffDirection(c.direction);
        Click(column, 5);
        CSkiObject* object = ObjectOn(column, 5);
        ASSERT_NE(object, nullptr);
        // Four benches at 150 bring 1000 down to 400, so no case runs short of cash. These amounts
        // are exact in a double, which allows the plain comparison.
        cash -= 150.0;
        EXPECT_EQ(m_Resort.Stats().m_Cash, cash);
        EXPECT_EQ(object->m_Direction, c.facing);
        EXPECT_EQ(object->m_RotationBit0, c.bit0);
        EXPECT_EQ(object->m_RotationBit1, c.bit1);
        EXPECT_EQ(object->m_State, SCENERY_OBJECT_PLACED);
        EXPECT_EQ(object->GetName(), "Bench");
        EXPECT_EQ(L().FindElement(object->GetElementId()), object);
        // The object stands in the middle of its cell: the grid starts at 1000 and a cell is 10
        // wide, so column 2 gives 1025.
        EXPECT_FLOAT_EQ(object->m_Position.x, 1000.0f + column * 10.0f + 5.0f);
        // The mask leaves the cell's other flags out of the comparison; within it exactly these
        // four may be set.
        EXPECT_EQ(Cell(column, 5).m_Flags & 0x6841u, CF_OBJECT | CF_OCCUPIED | CF_BUILT | CF_SMALL_OBJECT);
        // The four corners share one height now.
        const double h = L().Height(column, 5);
        EXPECT_EQ(L().Height(column + 1, 5), h);
        EXPECT_EQ(L().Height(column, 6), h);
        EXPECT_EQ(L().Height(column + 1, 6), h);
        // The cell is taken: a second click buys nothing.
        Click(column, 5);
        EXPECT_EQ(m_Resort.Stats().m_Cash, cash);
    }
}

TEST_F(ObjectPlacement, ALargeObjectBlocksItsNeighboursAndShortCashOrAnUnknownTypeBuysNothing)
{
    // The resort keeps its rim off limits: free the corner to try an object there.
    for (int32_t r = COLUMNS - 2; r < COLUMNS; ++r)
        for (int32_t c = 0; c <= 2; ++c)
            Cell(c, r).AssignFlags(CF_NEW_CELL);
    // Type 1 is the table, which counts as large because its quad_center is not zero.
    L().SetFluffIndex(1);
    Click(0, COLUMNS - 1); // at the corner: the cells past the edge are the border cells
    CSkiObject* table = ObjectOn(0, COLUMNS - 1);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(Cell(0, COLUMNS - 1).HasFlags(CF_LARGE_OBJECT));
    EXPECT_TRUE(Cell(1, COLUMNS - 1).HasFlags(CF_OCCUPIED));
    EXPECT_TRUE(Cell(1, COLUMNS - 2).HasFlags(CF_OCCUPIED));
    EXPECT_TRUE(Cell(0, COLUMNS - 2).HasFlags(CF_OCCUPIED));
    // The block reaches one cell only. Column 2 was freed together with the corner, so the flag
    // could come from nowhere but the object.
    EXPECT_FALSE(Cell(2, COLUMNS - 1).HasFlags(CF_OCCUPIED));
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, 1000.0 - 250.5);
    // An occupied neighbour is no free cell: no object, nothing paid.
    Click(1, COLUMNS - 1);
    EXPECT_EQ(ObjectOn(1, COLUMNS - 1), nullptr);
    EXPECT_DOUBLE_EQ(m_Resort.Stats().m_Cash, 1000.0 - 250.5);

    // 100 is less than the bench's 150, so the click must fail for want of cash and leave the
    // amount as it was.
    m_Resort.Stats().m_Cash = 100.0;
    L().SetFluffIndex(0);
    Click(8, 8);
    EXPECT_EQ(ObjectOn(8, 8), nullptr);
    EXPECT_EQ(m_Resort.Stats().m_Cash, 100.0);
    L().SetFreeEditing(true); // the editor places for nothing
    Click(8, 8);
    EXPECT_NE(ObjectOn(8, 8), nullptr);
    EXPECT_EQ(m_Resort.Stats().m_Cash, 100.0);
    // Only types 0 to 2 exist. Free editing is still on, so the refusal cannot be a matter of
    // price.
    L().SetFluffIndex(7);
    Click(9, 9);
    EXPECT_EQ(ObjectOn(9, 9), nullptr);
}

TEST_F(ObjectPlacement, TheAnimationFrameRunsByQuarters)
{
    CSkiObject object(&L());
    // BindType takes its place relative to the grid origin: 20 and 30 become 1020 and 1030, and z
    // is set to the ground height there.
    ASSERT_TRUE(object.BindType(&L(), 0, 20.0f, 30.0f));
    EXPECT_FLOAT_EQ(object.m_Position.z, static_cast<float>(L().GetHeightAt(1020.0f, 1030.0f, nullptr, false)));
    // Without a mesh there is one frame: 0.25, 0.5, 0.75, then back to 0.
    const float expected[] = {0.25f, 0.5f, 0.75f, 0.0f, 0.25f};
    for (float e : expected) {
        ASSERT_TRUE(object.Tick(&L()));
        EXPECT_FLOAT_EQ(object.m_AnimationFrame, e);
    }
    // Tick's result says whether the object lives on: once it is marked as removed, the answer is
    // false.
    object.m_Removed = true;
    EXPECT_FALSE(object.Tick(&L()));
}

// The check is an EXPECT because GoogleTest's ASSERT macros need a function that returns void. If
// writing fails, the bytes come back as far as they got.
std::vector<uint8_t> RecordOf(CSkiObject& object, CSkiLogicLayer& layer)
{
    CByteWriter out;
    EXPECT_TRUE(object.Write(out, &layer));
    return out.Bytes();
}

TEST_F(ObjectPlacement, TheRecordHasItsLayoutReadsBackAndRefusesBrokenInput)
{
    // Direction 3 sets both rotation bits and faces along +x, so the bytes checked at 4, 5 and 17
    // are all non-zero and cannot be mistaken for padding.
    L().Play().SetFluffDirection(3);
    Click(4, 6);
    CSkiObject* object = ObjectOn(4, 6);
    ASSERT_NE(object, nullptr);
    const std::vector<uint8_t> bytes = RecordOf(*object, L());
    ASSERT_EQ(bytes.size(), SCENERY_OBJECT_RECORD_BYTES);
    // The literal is checked besides the constant: if somebody changes the record and the constant
    // together, this still shows that the stored size has changed.
    ASSERT_EQ(bytes.size(), 150u);
    // The record is packed, with fields at offsets such as 5, so values are copied out with
    // memcpy; reading through a cast pointer would be misaligned.
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(i32(0), 1);
    EXPECT_EQ(bytes[4], 1);  // rotation bit 1
    EXPECT_EQ(f32(5), 1.0f); // direction x
    EXPECT_EQ(bytes[17], 1); // rotation bit 0
    // The name field takes 100 bytes, 18 to 117, and the position follows at 118. A zero in the
    // field's last byte means that a string read from it ends inside the field.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 18), "Bench");
    EXPECT_EQ(bytes[18 + 99], 0);
    EXPECT_EQ(f32(118), object->m_Position.x);
    // The cell is stored twice, as an index and as column and row: 4 + 6 * 16 = 100.
    EXPECT_EQ(i32(130), 4 + 6 * COLUMNS);
    EXPECT_EQ(i32(134), 4);
    EXPECT_EQ(i32(138), 6);
    EXPECT_EQ(i32(142), object->GetElementId());
    EXPECT_EQ(i32(146), 0);

    // A record read back writes the same bytes and joins its cell.
    {
        CSkiObject back(&L());
        CByteReader in(bytes.data(), bytes.size());
        ASSERT_TRUE(back.Read(in, &L()));
        // All 150 bytes must be used up, or whatever follows the record in a stream would be read
        // from the wrong place.
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(RecordOf(back, L()), bytes);
        EXPECT_EQ(back.m_Cell, &Cell(4, 6));
        EXPECT_EQ(back.m_State, SCENERY_OBJECT_PLACED);
    }
    // The default name becomes the type's.
    std::vector<uint8_t> nameless = bytes;
    std::memset(nameless.data() + 18, 0, 100);
    // The 15 characters need no terminator of their own, since the whole field has just been
    // zeroed.
    std::memcpy(nameless.data() + 18, "Nameless Object", 15);
    {
        CSkiObject back(&L());
        CByteReader in(nameless.data(), nameless.size());
        ASSERT_TRUE(back.Read(in, &L()));
        EXPECT_EQ(back.GetName(), "Bench");
    }
    // Returns a copy of the good record with one 32-bit field replaced, so that a refusal can only
    // be due to that field.
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const float nan = std::nanf("");
    std::vector<uint8_t> badPosition = bytes;
    // The position starts at 118 with x, so 122 is its y.
    std::memcpy(badPosition.data() + 122, &nan, 4);
    const std::vector<std::vector<uint8_t>> refused = {
        patched(0, 2),         // another version
        patched(146, 9),       // a type that is not loaded
        patched(134, COLUMNS), // a cell off the grid
        patched(138, -1),
        badPosition,
        std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), // short
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
    };
    for (size_t k = 0; k < refused.size(); ++k) {
        CSkiObject back(&L());
        CByteReader in(refused[k].data(), refused[k].size());
        EXPECT_FALSE(back.Read(in, &L())) << k;
        // Refusal leaves no trace: an object whose record was turned down must not have joined a
        // cell. The column of 16 is the nearest miss, one past the last valid 15.
        EXPECT_EQ(back.m_Cell, nullptr) << k;
    }
}

TEST_F(ObjectPlacement, TheSavedGameMakesSceneryObjectsForTheirRecords)
{
    // The factory hands the new element over to the caller, hence the delete below. The check
    // after it goes the other way, from an object to its group number.
    CCorvaneElement* made = GetElementFactory().Create(ELEMENT_GROUP_SCENERY_OBJECTS, L());
    ASSERT_NE(dynamic_cast<CSkiObject*>(made), nullptr);
    delete made;
    Click(3, 3);
    ASSERT_NE(ObjectOn(3, 3), nullptr);
    EXPECT_EQ(GetElementFactory().GroupOf(*ObjectOn(3, 3)), ELEMENT_GROUP_SCENERY_OBJECTS);
}

TEST_F(ObjectPlacement, ASavedObjectWhoseTypeIsGoneIsDroppedAndTheRestLoads)
{
    Click(3, 3); // a bench (type 0)
    L().SetFluffIndex(1);
    Click(8, 8); // a table (type 1)
    ASSERT_NE(ObjectOn(3, 3), nullptr);
    ASSERT_NE(ObjectOn(8, 8), nullptr);
    CByteWriter saved;
    ASSERT_TRUE(CSaveGame::Write(L(), saved));
    // The table has gone from objects.ini since.
    CScratchFile shorter("objects.ini", "[objects]\ncount=1\n[object1]\nname=Bench\n");
    // From here on only the saved bytes count. They still name type 1, which the table no longer
    // has.
    LoadSceneryObjectTypesFrom(shorter.Path(), nullptr);
    CTestResort other(SIZE, &m_Heights);
    // The capture has to exist before the read, as the messages counted below are written while it
    // runs.
    CDebugCapture log;
    CByteReader in(saved.Bytes());
    ASSERT_TRUE(CSaveGame::Read(other.PlayLayer(), in));
    int32_t objects = 0;
    for (const auto& [id, element] : other.PlayLayer().GetPlacedElements())
        if (auto* object = dynamic_cast<CSkiObject*>(element)) {
            ++objects;
            EXPECT_EQ(object->m_Name, "Bench");
            EXPECT_EQ(object->m_Cell, other.PlayLayer().GetCellAt(3, 3));
        }
    EXPECT_EQ(objects, 1);
    // The drop is reported once, by the object. Silence from CSaveGame::Read shows that the reader
    // still found its way to the data behind the dropped record.
    EXPECT_EQ(log.Count("CSkiObject::Read: object type 1 is not loaded"), 1);
    EXPECT_EQ(log.Count("CSaveGame::Read"), 0) << "the rest of the game loads";
}

TEST(SceneryObjectTypes, SectionsPastTheCountAreLeftOutWithOneLine)
{
    TTypesGuard guard;
    // Four promised, the second missing: the others load in their places.
    CScratchFile table("objects.ini", "[objects]\ncount=4\n[object1]\nname=Bench\n[object3]\nname=Sign\n"
                                      "[OBJECT4]\nname=Table\n");
    CDebugCapture log;
    LoadSceneryObjectTypesFrom(table.Path(), nullptr);
    // Three types are held although number 3 is in use, so the lookup goes by type number and not
    // by position. A gap must not shift the later types: Sign stays number 2. [OBJECT4] shows that
    // section names match in either case.
    ASSERT_EQ(SceneryObjectTypes().size(), 3u);
    EXPECT_EQ(FindSceneryObjectType(0)->m_Name, "Bench");
    EXPECT_EQ(FindSceneryObjectType(1), nullptr);
    EXPECT_EQ(FindSceneryObjectType(2)->m_Name, "Sign");
    EXPECT_EQ(FindSceneryObjectType(3)->m_Name, "Table");
    EXPECT_EQ(log.Count("objects.ini: no section [object2]"), 1);
}

TEST(SceneryObjectData, TheLampPostLightsItsCellsAtNight)
{
    TTypesGuard guard;
    CMesh night;
    ASSERT_TRUE(night.Load(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/objects/lamppostn.mesh", nullptr, 0,
                           false, false));
    CTestResort resort(17);
    CSkiLogicLayer& L = resort.PlayLayer();
    {
        // The lamp lives in an inner block so that it is destroyed while the layer still exists
        // and the cell's light list can be looked at afterwards.
        CSkiObject lamp(&L);
        // With the grid starting at 1000 and cells 10 wide, 1085 is the middle of column and row
        // 8, the cell whose list is checked.
        lamp.m_Position = TVector3(1085.0f, 1085.0f, 1050.0f);
        lamp.AddMeshLightsFrom(night);
        ASSERT_EQ(lamp.m_Lights.size(), 1u);
        const CQuadBucket* cell = L.GetCellAt(8, 8);
        // The cell lists the very light the lamp holds, by pointer, so the lamp has to take it off
        // the list when it goes or makes its lights anew.
        EXPECT_NE(std::find(cell->m_Lights.begin(), cell->m_Lights.end(), lamp.m_Lights[0]), cell->m_Lights.end());
        // Again: the lights are made afresh, not added twice.
        lamp.AddMeshLightsFrom(night);
        EXPECT_EQ(lamp.m_Lights.size(), 1u);
        EXPECT_EQ(std::count(cell->m_Lights.begin(), cell->m_Lights.end(), lamp.m_Lights[0]), 1);
    }
    // Gone with the object.
    EXPECT_TRUE(L.GetCellAt(8, 8)->m_Lights.empty());
    // A day look has no lamps.
    CMesh day;
    ASSERT_TRUE(
        day.Load(std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/objects/lamppost.mesh", nullptr, 0, false, false));
    CSkiObject plain(&L);
    plain.AddMeshLightsFrom(day);
    EXPECT_TRUE(plain.m_Lights.empty());
}

TEST(SceneryObjectData, TheLampPostsNightLookCarriesTheLanternsGlow)
{
    // The night look is drawn only while it is dark, and its attach objects with it: the glow is how the lamp
    // switches on. The day look carries none.
    const std::string folder = std::string(VALMORA_TEST_GAME_DIR) + "/data/scenery/objects/";
    CMesh night, day;
    ASSERT_TRUE(night.Load(folder + "lamppostn.mesh", nullptr, 0, false, false));
    ASSERT_TRUE(day.Load(folder + "lamppost.mesh", nullptr, 0, false, false));
    CMeshInstance nightInstance, dayInstance;
    nightInstance.Init(&night);
    dayInstance.Init(&day);
    CAttachObjectCarrier lit, unlit;
    AttachMeshObjects(&lit, &nightInstance);
    AttachMeshObjects(&unlit, &dayInstance);
    EXPECT_TRUE(unlit.m_AttachObjects.empty());
    ASSERT_EQ(lit.m_AttachObjects.size(), 1u);
    const auto* glow = dynamic_cast<const CAttachSprite*>(lit.m_AttachObjects[0]);
    ASSERT_NE(glow, nullptr);
    // On for a scenery carrier (event type 0), in a colour that shows.
    EXPECT_FLOAT_EQ(glow->GetActivation(), 1.0f);
    // The top byte of the colour is its alpha: fully on, the glow must be visible, and at 0 it
    // must have faded out entirely.
    EXPECT_GT(glow->ColorAt(1.0f) >> 24, 0u);
    EXPECT_EQ(glow->ColorAt(0.0f) >> 24, 0u);
    // Round the lantern.
    TBox bounds;
    lit.m_AttachObjects[0]->GetBounds(bounds);
    EXPECT_NEAR(0.5f * (bounds.min.z + bounds.max.z), 4.6f, 1e-4f);
}

TEST(SceneryObjectData, EveryDefaultTypeHasItsMeshAndSprite)
{
    TTypesGuard guard;
    const std::string game = VALMORA_TEST_GAME_DIR;
    LoadSceneryObjectTypesFrom(game + "/data/scenery/objects.ini", nullptr);
    ASSERT_GE(SceneryObjectTypes().size(), 4u);
    for (const auto& type : SceneryObjectTypes()) {
        SCOPED_TRACE(type->m_Name);
        EXPECT_FALSE(type->m_Name.empty());
        EXPECT_GT(type->m_Cost, 0.0);
        // The first mesh name is required. The other places may stay empty, and the loop skips
        // those.
        ASSERT_FALSE(type->m_MeshNames[0].empty());
        for (const std::string& name : type->m_MeshNames) {
            if (name.empty())
                continue;
            CMesh mesh;
            ASSERT_TRUE(mesh.Load(game + "/data/scenery/objects/" + name, nullptr, 0, false, false)) << name;
            EXPECT_GT(mesh.m_FaceCount, 0u) << name;
            // The baker names a sprite after the mesh's resource path in the game folder.
            const std::string sprite =
                game + "/" + SpriteFilePathFromName(SpriteNameFromResourceName("data/scenery/objects/" + name));
            EXPECT_TRUE(std::ifstream(sprite).good()) << sprite;
        }
    }
    // One object moves: the flag pole's sprite holds its waving flag, eight frames for each of its four turns.
    auto flag = std::find_if(SceneryObjectTypes().begin(), SceneryObjectTypes().end(),
                             [](const auto& type) { return type->m_Name == "Flag Pole"; });
    // The iterator is dereferenced below, so a missing Flag Pole has to end the test here. The
    // type is looked up by name, which lets the order of objects.ini change.
    ASSERT_NE(flag, SceneryObjectTypes().end());
    std::ifstream in(
        game + "/" +
            SpriteFilePathFromName(SpriteNameFromResourceName("data/scenery/objects/" + (*flag)->m_MeshNames[0])),
        std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them C++ would take this
    // line for a function declaration.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TSpriteFileHead head;
    std::string error;
    ASSERT_TRUE(ReadSpriteFileHead(file.data(), file.size(), file.size(), 4, head, error)) << error;
    EXPECT_EQ(head.framesPerDirection, 8);
}

} // namespace
