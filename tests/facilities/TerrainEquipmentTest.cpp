// Terrain machines: their target lists, the nearest-target rule, driving and working, the service buildings'
// rates, the engine volume, the grooming and snowmaking orders and the shops that make the machines.
#include "terrain/TerrainEquipment.h"
#include "core/Random.h"
#include "facilities/Structure.h"
#include "terrain/QuadBucket.h"
#include "tests/TestScratchDir.h"
#include "tests/world/WorldFixture.h"
#include "world/ResortStats.h"
#include "world/SaveGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A building the machines look for by name.
class CNamedBuilding final : public CCorvaneElement
{
public:
    explicit CNamedBuilding(const char* name) { SetName(name); }
    bool Tick(CResortModel*) override { return true; }
};

class TerrainEquipmentTest : public ::testing::Test
{
protected:
    TerrainEquipmentTest() : m_Resort(40) { MachineRates() = TMachineRates{}; }
    ~TerrainEquipmentTest() override { MachineRates() = TMachineRates{}; }

    CResortModel& Model() { return m_Resort.Layer(); }
    CQuadBucket* Cell(int32_t column, int32_t row) { return Model().GetCellChecked(column, row); }
    // A machine the layer owns.
    CTerrainEquipment* Machine(int32_t kind)
    {
        auto* machine = new CTerrainEquipment(kind, &Model());
        EXPECT_TRUE(Model().AddEquipment(machine));
        return machine;
    }
    void AddBuilding(const char* name) { EXPECT_TRUE(Model().AddElement(new CNamedBuilding(name))); }

    CTestResort m_Resort;
};

TEST_F(TerrainEquipmentTest, TargetsAreKeptSortedOnceEachAndLeaveTheTools)
{
    CTerrainEquipment* groomer = Machine(MACHINE_GROOMER);
    CQuadBucket* a = Cell(5, 5);
    CQuadBucket* b = Cell(2, 3);
    CQuadBucket* c = Cell(9, 1);
    for (CQuadBucket* cell : {a, b, c})
        EXPECT_TRUE(groomer->AddTarget(cell));
    ASSERT_EQ(groomer->Targets().size(), 3u);
    for (size_t k = 1; k < groomer->Targets().size(); ++k)
        EXPECT_LT(groomer->Targets()[k - 1]->m_CellIndex, groomer->Targets()[k]->m_CellIndex);
    EXPECT_FALSE(a->HasFlags(CF_GROOMABLE));
    EXPECT_TRUE(a->HasFlags(CF_SNOWMAKEABLE));
    // Listed already: refused, and the flag the test puts back stays as it is.
    a->SetFlags(CF_GROOMABLE);
    EXPECT_FALSE(groomer->AddTarget(a));
    EXPECT_TRUE(a->HasFlags(CF_GROOMABLE));
    EXPECT_EQ(groomer->Targets().size(), 3u);
    EXPECT_FALSE(groomer->AddTarget(nullptr));

    CTerrainEquipment* snowmaker = Machine(MACHINE_SNOWMAKER);
    EXPECT_TRUE(snowmaker->AddTarget(b));
    EXPECT_FALSE(b->HasFlags(CF_SNOWMAKEABLE));
    EXPECT_EQ(groomer->GetName(), "Grooming Machine");
    EXPECT_EQ(snowmaker->GetName(), "Snowmaking Machine");
    EXPECT_EQ(groomer->GetClassId(), CLASS_ID_TERRAIN_EQUIPMENT);
}

TEST_F(TerrainEquipmentTest, NearestTargetJumpsFarCellsDrivesNearOnesAndBreaksTiesByIndex)
{
    CTerrainEquipment* machine = Machine(MACHINE_GROOMER);
    // Put the machine on cell (10, 10) by giving it that cell as a target first.
    CQuadBucket* home = Cell(10, 10);
    machine->AddTarget(home);
    machine->Tick(&Model());
    EXPECT_EQ(machine->GetTarget(), home);
    EXPECT_FLOAT_EQ(machine->m_Position.x, home->m_Centre.x);
    machine->Tick(&Model());
    ASSERT_EQ(machine->m_Cell, home);

    struct TCase
    {
        int32_t dc, dr;
        bool jumps;
    };
    const TCase cases[] = {{2, 0, true}, {0, -2, true}, {2, 2, true}, {1, 1, false}, {-1, 0, false}, {1, -1, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dc << "," << c.dr);
        const TVector3 before = machine->m_Position;
        CQuadBucket* target = Cell(10 + c.dc, 10 + c.dr);
        ASSERT_TRUE(machine->AddTarget(target));
        EXPECT_EQ(machine->PickNearestTarget(), target);
        EXPECT_TRUE(machine->Targets().empty());
        if (c.jumps) {
            EXPECT_FLOAT_EQ(machine->m_Position.x, target->m_Centre.x);
            EXPECT_FLOAT_EQ(machine->m_Position.y, target->m_Centre.y);
        } else {
            EXPECT_FLOAT_EQ(machine->m_Position.x, before.x);
            EXPECT_FLOAT_EQ(machine->m_Position.y, before.y);
        }
        machine->m_Position = before;
    }
    // Equal distances (3 each way round): the lower cell index wins; a strictly nearer one beats both.
    CQuadBucket* low = Cell(13, 10);
    CQuadBucket* high = Cell(10, 13);
    ASSERT_LT(low->m_CellIndex, high->m_CellIndex);
    machine->AddTarget(high);
    machine->AddTarget(low);
    EXPECT_EQ(machine->PickNearestTarget(), low);
    EXPECT_EQ(machine->PickNearestTarget(), high);
    EXPECT_EQ(machine->PickNearestTarget(), nullptr);
}

TEST_F(TerrainEquipmentTest, DrivenTargetIsReachedStepByStepAtTheSharedSpeed)
{
    CTerrainEquipment* machine = Machine(MACHINE_GROOMER);
    CQuadBucket* home = Cell(10, 10);
    machine->AddTarget(home);
    machine->Tick(&Model());
    machine->Tick(&Model());
    CQuadBucket* next = Cell(11, 11);
    next->AddMoguls();
    ASSERT_TRUE(next->HasFlags(CF_MOGULS));
    machine->AddTarget(next);
    machine->Tick(&Model()); // picks it: one cell off diagonally, so it drives
    ASSERT_EQ(machine->GetTarget(), next);
    const float distance =
        std::hypot(next->m_Centre.x - machine->m_Position.x, next->m_Centre.y - machine->m_Position.y);
    int32_t ticks = 0;
    while (machine->GetTarget() && ticks < 1000) {
        machine->Tick(&Model());
        ++ticks;
    }
    // 0.2 units a tick along the diagonal; the work starts once the cell under the machine (a unit behind its
    // position) is the target, six units on in y from the old centre.
    const float reach = 6.0f * std::sqrt(2.0f);
    EXPECT_GE(ticks, static_cast<int32_t>(reach / MACHINE_BASE_SPEED) - 1);
    EXPECT_LE(ticks, static_cast<int32_t>(distance / MACHINE_BASE_SPEED) + 2);
    EXPECT_FALSE(next->HasFlags(CF_MOGULS));
    EXPECT_TRUE(next->HasFlags(CF_GROOMABLE));
    EXPECT_EQ(machine->m_Cell, next);
    EXPECT_TRUE(next->ContainsElement(machine));
    EXPECT_FALSE(home->ContainsElement(machine));
    EXPECT_FLOAT_EQ(machine->m_Position.z,
                    Model().GetHeightAt(machine->m_Position.x, machine->m_Position.y, nullptr, false));
}

TEST_F(TerrainEquipmentTest, SnowmakingTicksFollowTheServiceBuildings)
{
    struct TCase
    {
        const char* building;
        int32_t workingTicks;
        float speed;
    };
    const TCase cases[] = {{nullptr, 100, 0.2f},
                           {"Maintenance Garage 1", 50, 0.4f},
                           {"Service Station 1", 25, 0.8f},
                           // Both: the service station's rates.
                           {"Maintenance Garage 2", 25, 0.8f}};
    int32_t row = 5;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.building ? c.building : "none");
        if (c.building)
            AddBuilding(c.building);
        CTerrainEquipment::ReadRates(&Model());
        EXPECT_FLOAT_EQ(MachineRates().speed, c.speed);
        CTerrainEquipment* machine = Machine(MACHINE_SNOWMAKER);
        CQuadBucket* cell = Cell(20, row++);
        cell->m_SnowWear = MAX_SNOW_WEAR;
        cell->UpdateWearTexture();
        ASSERT_TRUE(machine->AddTarget(cell));
        machine->Tick(&Model()); // picks it and jumps there
        int32_t working = 0;
        while (cell->m_SnowWear > 0.0f && working < 1000) {
            machine->Tick(&Model());
            ++working;
        }
        EXPECT_EQ(working, c.workingTicks);
        // Marked done on the tick after the last working one.
        EXPECT_FALSE(cell->HasFlags(CF_SNOWMAKEABLE));
        machine->Tick(&Model());
        EXPECT_TRUE(cell->HasFlags(CF_SNOWMAKEABLE));
        EXPECT_EQ(machine->GetTarget(), nullptr);
    }
    // A cell without wear is done on the first working tick.
    CTerrainEquipment* machine = Machine(MACHINE_SNOWMAKER);
    CQuadBucket* clean = Cell(25, 25);
    machine->AddTarget(clean);
    machine->Tick(&Model());
    machine->Tick(&Model());
    EXPECT_TRUE(clean->HasFlags(CF_SNOWMAKEABLE));
    EXPECT_EQ(machine->GetTarget(), nullptr);
}

TEST_F(TerrainEquipmentTest, EngineVolumeAndIdleMachinesNeitherDrawnNorHeard)
{
    EXPECT_EQ(MachineEngineVolume(0), 0);
    EXPECT_EQ(MachineEngineVolume(1), -666);
    EXPECT_EQ(MachineEngineVolume(2), -1333);

    CTerrainEquipment* machine = Machine(MACHINE_GROOMER);
    EXPECT_FALSE(machine->Draw(nullptr));
    EXPECT_FALSE(machine->DrawOverlay(nullptr, nullptr, 0));
    EXPECT_FALSE(machine->m_Drawn);
    EXPECT_TRUE(machine->EndFrame(false)); // not drawn
    EXPECT_EQ(machine->m_SoundSlot, -1);
    // Working, it is drawn (once it has a mesh); without one it still draws nothing.
    machine->AddTarget(Cell(3, 3));
    machine->Tick(&Model());
    ASSERT_NE(machine->GetTarget(), nullptr);
    EXPECT_EQ(machine->GetMesh(), nullptr);
    EXPECT_FALSE(machine->DrawOverlay(nullptr, nullptr, 0));
    EXPECT_EQ(machine->AnimationFrame(), 0);
}

TEST_F(TerrainEquipmentTest, OrdersGoToTheLeastBusyMachineOfTheirKind)
{
    // Without machines nothing is handed over and no cell changes.
    CQuadBucket* a = Cell(4, 4);
    CQuadBucket* b = Cell(5, 4);
    CQuadBucket* c = Cell(6, 4);
    a->AddMoguls();
    b->AddMoguls();
    c->m_SnowWear = 60.0f;
    c->UpdateWearTexture();
    ASSERT_TRUE(a->NeedsGrooming());
    ASSERT_TRUE(c->NeedsSnowmaking());
    Model().SetSelection({a->m_CellIndex, b->m_CellIndex, c->m_CellIndex});
    EXPECT_EQ(Model().OrderGrooming(), 0);
    EXPECT_TRUE(a->HasFlags(CF_GROOMABLE));

    CTerrainEquipment* busy = Machine(MACHINE_GROOMER);
    busy->AddTarget(Cell(30, 30));
    CTerrainEquipment* idle = Machine(MACHINE_GROOMER);
    CTerrainEquipment* snow = Machine(MACHINE_SNOWMAKER);
    EXPECT_EQ(Model().FindLeastBusyMachine(MACHINE_GROOMER), idle);
    EXPECT_EQ(Model().OrderGrooming(), 2);
    EXPECT_EQ(idle->Targets().size(), 2u);
    EXPECT_EQ(busy->Targets().size(), 1u);
    EXPECT_FALSE(a->NeedsGrooming());
    // A second order finds nothing left to hand over.
    EXPECT_EQ(Model().OrderGrooming(), 0);
    EXPECT_EQ(Model().OrderSnowmaking(), 1);
    ASSERT_EQ(snow->Targets().size(), 1u);
    EXPECT_EQ(snow->Targets()[0], c);
    Model().ClearSelection();
}

TEST_F(TerrainEquipmentTest, CellsReadBackFromAFileAreWorkableAgain)
{
    CQuadBucket* cell = Cell(7, 7);
    CTerrainEquipment* machine = Machine(MACHINE_GROOMER);
    cell->AddMoguls();
    machine->AddTarget(cell);
    ASSERT_FALSE(cell->NeedsGrooming());
    CByteWriter writer;
    ASSERT_TRUE(cell->Write(writer));
    CByteReader reader(writer.Bytes().data(), writer.Bytes().size());
    ASSERT_TRUE(cell->Read(reader));
    EXPECT_TRUE(cell->NeedsGrooming());
}

} // namespace
