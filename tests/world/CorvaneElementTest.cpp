// The element base: ids, name, direction, the on-screen test and the element base block.
#include "world/CorvaneElement.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "tests/world/WorldFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(CorvaneElement, ConsecutiveIdsAndALevelStartBeginsAtOne)
{
    CCorvaneElement a;
    CCorvaneElement b;
    // Other tests in the same process may have drawn ids already, so only the step between the two
    // is checked. The counter holds the next id to hand out, not the last one given.
    EXPECT_EQ(b.GetElementId(), a.GetElementId() + 1);
    EXPECT_EQ(GetElementIdCounter(), b.GetElementId() + 1);
    CResortStats stats("/nonexistent/resort.ini");
    // Puts the shared counter back to 1, so an element made later can get an id that one made
    // before the load still holds.
    stats.LoadLevelSettings();
    CCorvaneElement first;
    EXPECT_EQ(first.GetElementId(), 1);
}

TEST(CorvaneElement, ConstructionDefaults)
{
    CCorvaneElement e;
    EXPECT_EQ(e.GetName(), "Nameless Object");
    EXPECT_EQ(e.m_HeapIndex, -1);
    EXPECT_EQ(e.m_SoundSlot, -1);
    EXPECT_EQ(e.GetClassId(), CLASS_ID_PLAIN);
    EXPECT_EQ(e.m_Cell, nullptr);
    EXPECT_FALSE(e.IsRemoved());
    e.Remove();
    EXPECT_TRUE(e.IsRemoved());
    // The base's defaults: nothing written or read, a tick that ends the element, a commit that succeeds.
    CByteWriter w;
    EXPECT_FALSE(e.Write(w, nullptr));
    EXPECT_EQ(w.Size(), 0u);
    EXPECT_FALSE(e.Tick(nullptr));
    EXPECT_TRUE(e.Commit(nullptr));
    e.SetName("Lodge");
    EXPECT_EQ(e.GetName(), "Lodge");
}

TEST(CorvaneElement, SetDirectionNormalisesExceptZero)
{
    struct TCase
    {
        TVector3 in, out;
    };
    // The second case has length 5, so 3 and 4 become 0.6 and 0.8; a vector shorter than 1 is
    // stretched in the same way. Zero has no length to divide by and stays zero.
    const TCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}}, {{0, 3, 4}, {0, 0.6f, 0.8f}}, {{-2, 0, 0}, {-1, 0, 0}}, {{0, 0, 0.5f}, {0, 0, 1}}};
    for (const TCase& c : cases) {
        CCorvaneElement e;
        e.SetDirection(c.in.x, c.in.y, c.in.z);
        EXPECT_FLOAT_EQ(e.m_Direction.x, c.out.x);
        EXPECT_FLOAT_EQ(e.m_Direction.y, c.out.y);
        EXPECT_FLOAT_EQ(e.m_Direction.z, c.out.z);
    }
}

TEST(CorvaneElement, CompareOrdersByTotalCostStrictly)
{
    CCorvaneElement a, b;
    a.SetTotalCost(1.0f);
    b.SetTotalCost(2.0f);
    EXPECT_TRUE(a.Compare(&b));
    EXPECT_FALSE(b.Compare(&a));
    b.SetTotalCost(1.0f);
    // Equal costs must answer false: with <= two equal nodes would each come before the other.
    EXPECT_FALSE(a.Compare(&b));
}

// A node of a class of its own, and a queueable object that is no node.
class CDerivedNode : public CCorvaneElement
{};
class CNotANode : public CQueueableObject
{
public:
    // Answers true to everything, so the false results below can only come from the node's own
    // check of what it is given.
    bool Compare(const CQueueableObject*) const override { return true; }
};

TEST(CorvaneElement, CompareSeesNodesOfEveryClassAndNothingElse)
{
    CCorvaneElement a;
    CDerivedNode cheaper, dearer;
    CNotANode other;
    a.SetTotalCost(2.0f);
    cheaper.SetTotalCost(1.0f);
    dearer.SetTotalCost(3.0f);
    // Twice each: the second comparison meets a class the first has already seen.
    for (int32_t pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(a.Compare(&dearer)) << pass;
        EXPECT_FALSE(a.Compare(&cheaper)) << pass;
        EXPECT_TRUE(cheaper.Compare(&a)) << pass;
        EXPECT_FALSE(dearer.Compare(&a)) << pass;
        // Whatever its order says, an object that is no node never comes after a node.
        EXPECT_FALSE(a.Compare(&other)) << pass;
        EXPECT_FALSE(cheaper.Compare(&other)) << pass;
        EXPECT_FALSE(a.Compare(nullptr)) << pass;
    }
}

TEST(CorvaneElement, OnScreenBoundsAreInclusiveAndBehindTheViewIsOff)
{
    // View-projection: depth = x, screen column = 320 - y, row = 240 - z (scale 1).
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct TCase
    {
        TVector3 p;
        bool on;
    };
    // Depth does not shrink the offsets here: at depth 10, y = 320 still gives column 320 - 320 =
    // 0. One unit past an edge is off: y = -321 gives column 641, z = -241 gives row 481.
    const TCase cases[] = {
        {{10, 0, 0}, true},       {{10, 320, 240}, true}, // column 0, row 0
        {{10, -320, -240}, true},                         // column 640, row 480: the right and bottom edges count
        {{10, -321, 0}, false},   {{10, 0, -241}, false}, {{0, 0, 0}, false}, // depth 0 is behind
        {{-5, 0, 0}, false},
    };
    for (const TCase& c : cases) {
        CCorvaneElement e;
        e.m_Position = c.p;
        EXPECT_EQ(e.IsOnScreen(m, 320, 240, 1.0f, 640, 480), c.on) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

class BaseBlock : public ::testing::Test
{
protected:
    // The block stores a cell as an index, so writing and reading need a layer with a grid. Eight
    // vertices a side make 7 x 7 cells, numbered 0 to 48.
    CTestResort m_Resort{8};
};

// Two vectors take 24 bytes, the cell index 4, the spares 12, the removed flag 1, the name 100,
// the sound slot 4, the step flag 1, the two ids 8 and the drawn flag 1: 155. The position is not
// part of the block.
TEST_F(BaseBlock, RoundTripsEveryFieldIn155Bytes)
{
    CResortModel& layer = m_Resort.Layer();
    CCorvaneElement a;
    a.SetDirection(0, 1, 0);
    a.m_ScreenPosition.Set(1, 2, 3);
    a.m_Cell = layer.GetCell(9);
    a.m_Spare[0] = 7;
    a.m_Spare[2] = -3;
    a.SetName("Quad Chair");
    a.m_SoundSlot = 4;
    a.m_StepFlag = true;
    a.m_ClassId = CLASS_ID_LIFT;
    a.m_Drawn = true;
    CByteWriter w;
    a.WriteBaseBlock(w, &layer);
    ASSERT_EQ(w.Size(), ELEMENT_BASE_BLOCK_BYTES);
    CCorvaneElement b;
    CByteReader r(w.Bytes());
    ASSERT_TRUE(b.ReadBaseBlock(r, &layer));
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(b.m_Direction, a.m_Direction);
    EXPECT_EQ(b.m_ScreenPosition, a.m_ScreenPosition);
    EXPECT_EQ(b.m_Cell, a.m_Cell);
    EXPECT_EQ(b.m_Spare[0], 7);
    EXPECT_EQ(b.m_Spare[2], -3);
    EXPECT_EQ(b.GetName(), "Quad Chair");
    EXPECT_EQ(b.m_SoundSlot, 4);
    EXPECT_TRUE(b.m_StepFlag);
    // b drew an id of its own when it was made; the read replaces it with the saved one.
    EXPECT_EQ(b.GetElementId(), a.GetElementId());
    EXPECT_EQ(b.GetClassId(), CLASS_ID_LIFT);
    EXPECT_TRUE(b.m_Drawn);
}

TEST_F(BaseBlock, ALongNameIsCutSoItStaysTerminated)
{
    CCorvaneElement a;
    // The name field is 100 bytes, so 99 of the 150 characters are kept and the last byte ends the
    // string.
    a.SetName(std::string(150, 'x'));
    CByteWriter w;
    a.WriteBaseBlock(w, &m_Resort.Layer());
    ASSERT_EQ(w.Size(), ELEMENT_BASE_BLOCK_BYTES);
    CCorvaneElement b;
    CByteReader r(w.Bytes());
    ASSERT_TRUE(b.ReadBaseBlock(r, &m_Resort.Layer()));
    EXPECT_EQ(b.GetName(), std::string(99, 'x'));
}

TEST_F(BaseBlock, BrokenBlocksFail)
{
    CResortModel& layer = m_Resort.Layer();
    CCorvaneElement a;
    CByteWriter good;
    a.WriteBaseBlock(good, &layer);
    struct TCase
    {
        const char* what;
        int32_t cellIndex;
        size_t length;
    };
    // The two length cases carry the valid index -1, so only the missing bytes can make them fail.
    const TCase cases[] = {
        {"cell past the grid", 49, ELEMENT_BASE_BLOCK_BYTES},
        {"cell far away", 1 << 30, ELEMENT_BASE_BLOCK_BYTES},
        {"negative cell", -2, ELEMENT_BASE_BLOCK_BYTES},
        {"short", -1, ELEMENT_BASE_BLOCK_BYTES - 1},
        {"empty", -1, 0},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = good.Bytes();
        CByteWriter index;
        index.WriteI32(c.cellIndex);
        // The cell index follows six floats, at byte 6 x 4 = 24. It is patched in before the
        // resize, because the empty case leaves no bytes to write over.
        std::copy(index.Bytes().begin(), index.Bytes().end(), bytes.begin() + 24);
        bytes.resize(c.length);
        CCorvaneElement b;
        CByteReader r(bytes);
        EXPECT_FALSE(b.ReadBaseBlock(r, &layer)) << c.what;
        // A refused index marks the reader as failed too, even though no bytes were missing.
        EXPECT_FALSE(r.IsOk()) << c.what;
    }
    // The last cell of the 7 x 7 grid and "no cell" are fine.
    for (int32_t index : {48, -1}) {
        std::vector<uint8_t> bytes = good.Bytes();
        CByteWriter w;
        w.WriteI32(index);
        std::copy(w.Bytes().begin(), w.Bytes().end(), bytes.begin() + 24);
        CCorvaneElement b;
        CByteReader r(bytes);
        EXPECT_TRUE(b.ReadBaseBlock(r, &layer)) << index;
    }
}

} // namespace
