// The level's events leave the model as data and become widgets only on the screens' side: a booking posts one
// cash-sign event and creates nothing, the event keeper turns it into the floating sign where the booking kind puts
// it, and within one pass of the layer stack the keeper comes after whatever posted.
#include "ui/screens/LevelEventKeeper.h"
#include "hub/GameActionLayer.h"
#include "platform/Window.h"
#include "terrain/QuadBucket.h"
#include "terrain/TerrainVertex.h"
#include "tests/world/WorldFixture.h"
#include "ui/kit/UILabel.h"
#include "ui/ski/SkiCashSign.h"
#include "world/CorvaneElement.h"
#include "world/LevelEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<CSkiCashSign*> CashSigns(CSkiWorld& world)
{
    std::vector<CSkiCashSign*> signs;
    for (CGameActionLayer* layer : world.GetLayers())
        if (auto* sign = dynamic_cast<CSkiCashSign*>(layer))
            signs.push_back(sign);
    return signs;
}

void MovePointer(int x, int y)
{
    PlatformInjectMouseMove(x, y);
    TWindowMessage m;
    while (PlatformPeekMessage(m, true)) {
    }
}

// A layer that books a purchase during its update, as a tray or the tick would.
class CBuyingLayer : public CGameActionLayer
{
public:
    explicit CBuyingLayer(CResortStats& stats) : m_Stats(stats) {}
    void Update(float) override { m_Stats.Spend(75.0f, 1, true); }

private:
    CResortStats& m_Stats;
};

} // namespace

TEST(LevelEventKeeper, ABookingPostsOneEventAndTheKeeperFloatsItWhereItsKindSays)
{
    CTestResort resort(9);
    CResortModel& L = resort.Layer();
    CSkiWorld& world = resort.World();
    L.CreateEntrance(0);
    ASSERT_NE(L.GetEntrance(), nullptr);
    L.GetEntrance()->m_Position = TVector3(1025.0f, 1035.0f, 1050.0f);
    L.UpdateElementCell(L.GetEntrance());
    ASSERT_NE(L.GetEntrance()->m_Cell, nullptr);
    // Earnings rise from corner vertex 1 of a cell, where the overhead view drew it.
    double shiftX = 0.0, shiftY = 0.0;
    L.OverheadScreenShift(shiftX, shiftY);
    auto placeCorner = [&](const CQuadBucket& cell, float x, float y) {
        CTerrainVertex& v = L.Vertices()[static_cast<size_t>(cell.GetCornerVertexIndex(1))];
        v.m_ScreenX = x - static_cast<float>(shiftX);
        v.m_ScreenY = y - static_cast<float>(shiftY);
    };
    placeCorner(*L.GetEntrance()->m_Cell, 123.0f, 45.0f);
    MovePointer(200, 150);
    auto* keeper = new CLevelEventKeeper();
    world.InsertLayerAtBottom(keeper);

    resort.Stats().Spend(50.0f, 1, true);
    ASSERT_EQ(L.GetEvents().Pending().size(), 1u) << "a purchase posts one event";
    EXPECT_TRUE(CashSigns(world).empty()) << "and the model itself makes no widget";
    resort.Stats().Earn(1.0e12f, 1, true); // beyond the int32 range: saturated
    resort.Stats().Spend(20.0f, 2, false);
    ASSERT_EQ(L.GetEvents().Pending().size(), 2u);

    keeper->Update(0.033f);
    EXPECT_TRUE(L.GetEvents().Pending().empty());
    const std::vector<CSkiCashSign*> signs = CashSigns(world);
    ASSERT_EQ(signs.size(), 2u);
    // Spendings float up from the pointer, earnings from the resort entrance.
    EXPECT_STREQ(signs[0]->m_Label->GetText(), "-$50");
    EXPECT_EQ(signs[0]->m_X, 200);
    EXPECT_EQ(signs[0]->m_Y, 150);
    EXPECT_STREQ(signs[1]->m_Label->GetText(), "$2.147 Bil.");
    EXPECT_EQ(signs[1]->m_X, 123);
    EXPECT_EQ(signs[1]->m_Y, 45);
    keeper->Update(0.033f);
    EXPECT_EQ(CashSigns(world).size(), 2u) << "each event makes one sign";

    // A booking that names its cell (a building pulled down) rises from that cell instead.
    CQuadBucket* other = L.GetCellAt(6, 5);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, L.GetEntrance()->m_Cell);
    placeCorner(*other, 310.0f, 220.0f);
    resort.Stats().SetCashSignCell(other->m_CellIndex);
    resort.Stats().Earn(40.0f, 1, true);
    resort.Stats().SetCashSignCell(-1);
    resort.Stats().Spend(30.0f, 1, true); // spendings still come from the pointer
    keeper->Update(0.033f);
    ASSERT_EQ(CashSigns(world).size(), 4u);
    EXPECT_EQ(CashSigns(world)[2]->m_X, 310);
    EXPECT_EQ(CashSigns(world)[2]->m_Y, 220);
    EXPECT_EQ(CashSigns(world)[3]->m_X, 200);

    // An earning with no entrance standing floats from the pointer.
    L.SetEntrance(nullptr);
    resort.Stats().Earn(5.0f, 1, true);
    keeper->Update(0.033f);
    ASSERT_EQ(CashSigns(world).size(), 5u);
    EXPECT_EQ(CashSigns(world)[4]->m_X, 200);
}

TEST(LevelEventKeeper, WhatALayerPostsIsASignBeforeThePassEnds)
{
    CTestResort resort(9);
    CSkiWorld& world = resort.World();
    MovePointer(30, 60);
    world.AddLayer(new CBuyingLayer(resort.Stats()));
    world.InsertLayerAtBottom(new CLevelEventKeeper());
    world.Tick(0.033f);
    const std::vector<CSkiCashSign*> signs = CashSigns(world);
    ASSERT_EQ(signs.size(), 1u) << "the keeper lies under the layer that bought and drains in the same pass";
    EXPECT_STREQ(signs[0]->m_Label->GetText(), "-$75");
    EXPECT_TRUE(resort.Layer().GetEvents().Pending().empty());
}

TEST(LevelEventKeeper, AnEndedLevelFloatsNothing)
{
    CTestResort resort(9);
    CSkiWorld& world = resort.World();
    auto* keeper = new CLevelEventKeeper();
    world.InsertLayerAtBottom(keeper);
    resort.Stats().Spend(10.0f, 1, true);
    resort.Layer().SetLevelEnded(true);
    keeper->Update(0.033f);
    EXPECT_TRUE(CashSigns(world).empty());
}
