// Pickup items: who may collect them, what a full inventory leaves behind, the respawn of each mode, groups that
// move the active spot, the spin and fade, and the three messages through the codec with what a peer must not
// send.
#include "objects/PickupItem.h"
#include "objects/CombatMessages.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/Inventory.h"
#include "objects/ItemType.h"
#include "scene/MeshInstance.h"
#include "tests/DebugCapture.h"
#include "tests/objects/CombatTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using combattest::CCombatWorld;

constexpr float PI_F = 3.14159265358979f;

// Only Describe is overridden, so everything else the tests see from an item type is CItemType's
// own behaviour.
class CAmmo : public CItemType
{
public:
    void Describe(int32_t count, std::string& out) override { out = std::to_string(count) + " rounds"; }
};

// A bare object that carries nothing but an owner id, so an inventory can belong to a player, a
// team or nobody (-1) without building a creature.
class COwner : public CGameObject
{
public:
    explicit COwner(int32_t owner) { SetOwner(owner); }
};

class PickupItemTest : public ::testing::Test
{
protected:
    // The type registry, the group list and the active id are shared by all pickups, so each test
    // starts by emptying them; a spot left over from another test would otherwise take part in the
    // group draw.
    PickupItemTest()
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(m_Scene.Ok()) << m_Scene.m_Error;
        ClearItemTypes();
        CPickupItem::GroupList().clear();
        CPickupItem::GroupActiveId() = -1;
        // The radius tells the types apart: 0.5, 0.75 and 1.0 for types 0, 1 and 2. Valid item
        // types are therefore 0 to 2, and 3 is the first number out of range.
        for (int i = 0; i < 3; ++i) {
            auto type = std::make_unique<CAmmo>();
            type->m_PickupMesh = m_Scene.m_PickupMesh;
            type->m_PickupRadius = 0.5f + 0.25f * float(i);
            type->m_PickupMinimum = 2;
            type->m_PickupMaximum = 6;
            type->m_MaximumCount = 100;
            RegisterItemType(std::move(type));
        }
    }
    // A destructor's body runs before the members are destroyed, so the shared list and registry
    // are emptied while m_Scene still exists.
    ~PickupItemTest() override
    {
        CPickupItem::GroupList().clear();
        ClearItemTypes();
    }

    // The fields are set before AddObject, so the pickup enters the world with its mode and
    // respawn values in place. The world takes the pointer over; tests retire a pickup with
    // MarkDeleted and never delete it.
    CPickupItem* AddPickup(const TVector3& at, int32_t itemType, int32_t quantity, int32_t mode)
    {
        auto* pickup = new CPickupItem();
        COrientation frame;
        frame.m_Position = at;
        pickup->Place(frame, itemType, quantity, true);
        pickup->m_Mode = mode;
        pickup->m_FixedItemType = itemType;
        pickup->m_RespawnDelay = 3.0f;
        pickup->m_QuantityFraction = 0.5f;
        m_Scene.m_World->AddObject(pickup, -1);
        return pickup;
    }

    // The collector info of an inventory whose owner hangs from owner.
    struct TCollector
    {
        // Declared before the inventory, which keeps company with a raw pointer to it: members are
        // destroyed in reverse order, so the owner goes last.
        std::unique_ptr<COwner> owner;
        CInventory inventory;
        CDamageCollisionInfo info;
    };
    // Handed out on the heap because info.collector points at the inventory in the same struct; a
    // copied or moved TCollector would leave that pointer aimed at the old one.
    std::unique_ptr<TCollector> Collector(int32_t owner, float capacity = 100.0f)
    {
        auto c = std::make_unique<TCollector>();
        c->owner = std::make_unique<COwner>(owner);
        c->inventory.SetOwner(c->owner.get(), nullptr, capacity);
        c->info.kind = COLLISION_INFO_PICKUP_COLLECTOR;
        c->info.collector = &c->inventory;
        return c;
    }

    // Calls the contact handler directly, so no body has to overlap the pickup. The result says
    // whether the contact was handled, which is not the same as taken: a full inventory gives true
    // and takes nothing.
    bool Touch(CPickupItem* pickup, TCollector& c)
    {
        IntersectionHit hit;
        hit.point = pickup->m_Frame.m_Position;
        return pickup->HandleContact(&c.info, &hit);
    }

    // Declared ahead of m_Scene, so it is constructed first, destroyed last and present for the
    // scene's whole life.
    CDebugCapture m_Capture;
    CCombatWorld m_Scene;
};

TEST_F(PickupItemTest, OnlyAnInventoryOfAPlayingTeamCollects)
{
    struct TCase
    {
        const char* who;
        int32_t owner;
        bool handled, taken;
    };
    const TCase cases[] = {
        {"a player of team 1", m_Scene.m_PlayerA->m_Id, true, true},
        {"team 2 itself", m_Scene.TeamId(2), true, true},
        {"the neutral team", m_Scene.TeamId(0), false, false},
        {"nobody", -1, false, false},
    };
    for (const TCase& c : cases) {
        CPickupItem* pickup = AddPickup(TVector3(10, 10, 1), 1, 4, 1);
        ASSERT_FLOAT_EQ(pickup->m_Radius, 0.75f) << "the item type's pickup radius";
        ASSERT_NE(pickup->m_MeshInstance, nullptr) << "the item type's pickup mesh";
        auto collector = Collector(c.owner);
        EXPECT_EQ(Touch(pickup, *collector), c.handled) << c.who;
        EXPECT_EQ(pickup->m_PickedUp, c.taken) << c.who;
        EXPECT_EQ(collector->inventory.GetCount(1), c.taken ? 4 : 0) << c.who;
        // The collidable flag must be clear exactly when the pickup was taken, so a taken one
        // cannot be touched again while it is away.
        EXPECT_EQ((pickup->CCollisionObject::m_Flags & COLLIDE_COLLIDABLE) == 0, c.taken) << c.who;
        pickup->MarkDeleted();
    }
    // Two of the four cases take the pickup, but all four reach the pickup handling, hence 2 and
    // 4. The counts are read here because the touches below could add to them.
    EXPECT_EQ(m_Capture.Count("Powerup: Adding Item to Inventory\n"), 2);
    EXPECT_EQ(m_Capture.Count("Powerup: Handling Pickup Effect\n"), 4);

    // Other infos get the sphere's own handling; a full inventory leaves the pickup where it is.
    CPickupItem* pickup = AddPickup(TVector3(10, 10, 1), 1, 4, 1);
    CDamageCollisionInfo damage = CDamageCollisionInfo::Damage(10.0f);
    IntersectionHit hit;
    EXPECT_FALSE(pickup->HandleContact(&damage, &hit));
    // A cost of 1 against a capacity of 0 leaves no room for even one round. The cost is changed
    // on the registered type itself, so it also holds for the client case below.
    auto full = Collector(m_Scene.m_PlayerA->m_Id, 0.0f);
    GetItemType(1)->m_Cost = 1.0f;
    EXPECT_TRUE(Touch(pickup, *full));
    EXPECT_FALSE(pickup->m_PickedUp);
    // A client never collects: the host tells it.
    m_Scene.m_World->m_NetworkMode = 4;
    // Capacity 100 has room for four rounds at cost 1 and the pickup is still out, so only the
    // network mode can be the reason for the refusal.
    auto client = Collector(m_Scene.m_PlayerA->m_Id);
    EXPECT_FALSE(Touch(pickup, *client));
    EXPECT_FALSE(pickup->m_PickedUp);
    m_Scene.m_World->m_NetworkMode = 1;
}

TEST_F(PickupItemTest, TakenPickupsComeBackAfterTheirDelayOrGoForGood)
{
    CPickupItem* fixed = AddPickup(TVector3(10, 10, 1), 2, 4, 1);
    CPickupItem* once = AddPickup(TVector3(12, 10, 1), 0, 4, PICKUP_MODE_REMOVED_WHEN_TAKEN);
    // The id is copied while the object exists; after the ticks the pointer may no longer be read.
    const int32_t onceId = once->m_Id;
    auto collector = Collector(m_Scene.m_PlayerA->m_Id);
    ASSERT_TRUE(Touch(fixed, *collector));
    ASSERT_TRUE(Touch(once, *collector));
    m_Scene.Tick(2);
    EXPECT_EQ(m_Scene.m_World->FindObject(onceId), nullptr) << "removed when taken";
    EXPECT_TRUE(fixed->m_PickedUp);

    // Back after three seconds with the fixed type and min + (max - min) x 0.5 of it, fading in over two.
    int ticks = 2;
    // The count starts at 2 because two ticks of the delay have already passed. At 0.033 s a tick
    // the return is due after about 91; the limit of 200 keeps a pickup that never returns from
    // hanging the test.
    while (fixed->m_PickedUp && ticks < 200) {
        m_Scene.Tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks * combattest::TICK, 3.0f, 2.0f * combattest::TICK);
    EXPECT_EQ(fixed->m_ItemType, 2);
    EXPECT_EQ(fixed->m_Quantity, 4);
    EXPECT_FLOAT_EQ(fixed->m_Radius, 1.0f);
    EXPECT_TRUE(fixed->m_FadingIn);
    EXPECT_NE(fixed->CCollisionObject::m_Flags & COLLIDE_COLLIDABLE, 0u);
    m_Scene.Tick(31);
    EXPECT_TRUE(fixed->m_FadingIn);
    // The tick that brought it back faded it too.
    EXPECT_NEAR(fixed->m_Timer, 2.0f - 32 * combattest::TICK, 1e-3f);
    // Together with the returning tick this makes 63 ticks, about 2.08 s, just past the two
    // seconds of fading. The timer must then stand at exactly 0, not below it.
    m_Scene.Tick(31);
    EXPECT_FALSE(fixed->m_FadingIn);
    EXPECT_FLOAT_EQ(fixed->m_Timer, 0.0f);

    // The random mode takes any registered type; with none registered nothing changes.
    CPickupItem* random = AddPickup(TVector3(14, 10, 1), 0, 4, PICKUP_MODE_RANDOM);
    for (int i = 0; i < 20; ++i) {
        random->ChooseItem();
        EXPECT_GE(random->m_ItemType, 0);
        EXPECT_LT(random->m_ItemType, GetItemTypeCount());
    }
    ClearItemTypes();
    // 7 was never a registered type, so finding it unchanged shows that ChooseItem wrote nothing.
    random->m_ItemType = 7;
    random->ChooseItem();
    EXPECT_EQ(random->m_ItemType, 7);
}

TEST_F(PickupItemTest, AGroupKeepsOneSpotOutAndMovesItWhenTaken)
{
    std::vector<CPickupItem*> spots;
    for (int i = 0; i < 3; ++i) {
        auto* pickup = new CPickupItem();
        COrientation frame;
        frame.m_Position = TVector3(20.0f + 5.0f * float(i), 20, 1);
        pickup->Place(frame, 0, 3, false);
        // Set before AddObject, so the spot is already in group mode when it enters the world. The
        // first one added becomes the active spot and the later ones wait as taken.
        pickup->m_Mode = PICKUP_MODE_GROUP;
        m_Scene.m_World->AddObject(pickup, -1);
        spots.push_back(pickup);
    }
    ASSERT_EQ(CPickupItem::GroupList().size(), 3u);
    EXPECT_EQ(CPickupItem::GroupActiveId(), spots[0]->m_Id);
    EXPECT_FALSE(spots[0]->m_PickedUp);
    EXPECT_TRUE(spots[1]->m_PickedUp);
    EXPECT_TRUE(spots[2]->m_PickedUp);

    auto collector = Collector(m_Scene.m_PlayerB->m_Id);
    for (int round = 0; round < 6; ++round) {
        // Looked up by id in every round, since either of the other two spots may have been drawn.
        CPickupItem* out = nullptr;
        for (CPickupItem* p : spots)
            if (p->m_Id == CPickupItem::GroupActiveId())
                out = p;
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(Touch(out, *collector));
        // Checked before any tick: the hand-over happens inside the contact itself.
        EXPECT_NE(CPickupItem::GroupActiveId(), out->m_Id) << "another spot is out";
        int active = 0;
        for (CPickupItem* p : spots)
            active += p->m_PickedUp ? 0 : 1;
        EXPECT_EQ(active, 1);
        // A group pickup never comes back by its own timer.
        m_Scene.Tick(200);
        EXPECT_TRUE(out->m_PickedUp);
    }
    // Six rounds at three a pickup: 6 x 3 = 18.
    EXPECT_EQ(collector->inventory.GetCount(0), 18);

    // A spot that is gone is dropped from the list when it is drawn; the last one left keeps nothing to hand on.
    spots[1]->MarkDeleted();
    spots[2]->MarkDeleted();
    m_Scene.Tick();
    // The tick has removed the two marked spots, so their pointers are dropped before anything
    // reads them.
    spots.resize(1);
    // The last draw may have chosen one of the removed spots. In that case the survivor is put out
    // by hand, flag and active id together, so that the touch below has something to take.
    if (CPickupItem::GroupActiveId() != spots[0]->m_Id) {
        spots[0]->SetActive(true);
        CPickupItem::GroupActiveId() = spots[0]->m_Id;
    }
    ASSERT_TRUE(Touch(spots[0], *collector));
    EXPECT_EQ(CPickupItem::GroupList().size(), 1u);
    EXPECT_TRUE(spots[0]->m_PickedUp);
}

TEST_F(PickupItemTest, AnOutPickupSpinsHalfATurnASecond)
{
    CPickupItem* pickup = AddPickup(TVector3(10, 10, 1), 0, 4, 1);
    m_Scene.m_World->Tick(0.5f);
    // Half a second at half a turn a second is a quarter turn: the X axis ends at a right angle to
    // where it began, with cosine 0 and |y| = 1. The absolute value leaves the direction of the
    // spin open.
    EXPECT_NEAR(pickup->m_Frame.m_XAxis.Dot(TVector3(1, 0, 0)), std::cos(0.5f * PI_F), 1e-4f);
    EXPECT_NEAR(std::fabs(pickup->m_Frame.m_XAxis.y), 1.0f, 1e-4f);
    pickup->SetActive(false);
    // Far longer than the next half second, so the pickup stays away and its frame must not change
    // at all.
    pickup->m_RespawnDelay = 100.0f;
    const TVector3 before = pickup->m_Frame.m_XAxis;
    m_Scene.m_World->Tick(0.5f);
    EXPECT_EQ(pickup->m_Frame.m_XAxis, before);
}

TEST_F(PickupItemTest, MessagesRoundTripAndWhatAPeerMustNotSendIsRefused)
{
    CPickupItem* pickup = AddPickup(TVector3(10, 11, 1.5f), 2, 5, 1);
    pickup->m_Frame.RotateAboutZ(0.7f);
    TMessageHeader* message = pickup->GetStateMessage(true);
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->size, int32_t(PICKUP_STATE_SIZE));
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    EXPECT_EQ(bytes[13], STATE_OBJECT_PICKUP);
    int32_t minusOne = 0;
    // Copied out with memcpy because offset 14 is not aligned for a 32-bit read.
    std::memcpy(&minusOne, bytes + 14, 4);
    EXPECT_EQ(minusOne, -1);
    EXPECT_EQ(bytes[74], 1);
    const std::vector<uint8_t> good(bytes, bytes + message->size);

    // The wire is taken by value, so each call hands over its own buffer and the caller's bytes
    // stay as they were.
    auto receive = [](std::vector<uint8_t> wire, CPickupItem& into) {
        return into.HandleMessage(0, reinterpret_cast<TMessageHeader*>(wire.data()));
    };
    CPickupItem copy;
    ASSERT_TRUE(receive(good, copy));
    EXPECT_TRUE(copy.m_Frame.IsNear(pickup->m_Frame, 1e-6f, 1e-6f));
    EXPECT_EQ(copy.m_ItemType, 2);
    EXPECT_EQ(copy.m_Quantity, 5);
    EXPECT_FALSE(copy.m_PickedUp);
    EXPECT_FLOAT_EQ(copy.m_Radius, 1.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct TCase
    {
        size_t offset;
        int32_t asInt;
        float asFloat;
        bool isFloat;
    };
    // The first three put NaN or infinity into floats of the state. The word at 66 is the item
    // type, refused at 3 (one past the last) and at -1; the word at 70 is refused when negative.
    const TCase bad[] = {{18, 0, nan, true}, {50, 0, std::numeric_limits<float>::infinity(), true},
                         {58, 0, nan, true}, {66, 3, 0, false},
                         {66, -1, 0, false}, {70, -4, 0, false}};
    for (const TCase& c : bad) {
        std::vector<uint8_t> wire = good;
        if (c.isFloat)
            std::memcpy(wire.data() + c.offset, &c.asFloat, 4);
        else
            std::memcpy(wire.data() + c.offset, &c.asInt, 4);
        CPickupItem fresh;
        EXPECT_FALSE(receive(wire, fresh)) << c.offset;
        // Still -1, as in a new pickup: a refused message must not be applied in part.
        EXPECT_EQ(fresh.m_ItemType, -1) << c.offset;
    }
    std::vector<uint8_t> shortWire(good.begin(), good.end() - 1);
    // The size byte is lowered to match, so header and buffer agree and the refusal comes from the
    // length being wrong for this message.
    shortWire[0] = uint8_t(shortWire.size());
    EXPECT_FALSE(receive(shortWire, copy));

    // Taken (14) and back (15).
    std::vector<uint8_t> taken = {9, 0, 0, 0, 0, 0, 0, 0, PICKUP_MSG_TAKEN};
    EXPECT_TRUE(receive(taken, copy));
    EXPECT_TRUE(copy.m_PickedUp);
    const std::vector<uint8_t> back = WriteCombatPayload(TPickupBack{1, 3});
    // The size in the first byte counts the header too: nine bytes up to and including the kind,
    // then two 32-bit values, 9 + 8 = 17.
    std::vector<uint8_t> backWire = {17, 0, 0, 0, 0, 0, 0, 0, PICKUP_MSG_BACK};
    backWire.insert(backWire.end(), back.begin(), back.end());
    ASSERT_EQ(backWire.size(), size_t(PICKUP_BACK_SIZE));
    EXPECT_TRUE(receive(backWire, copy));
    EXPECT_FALSE(copy.m_PickedUp);
    EXPECT_EQ(copy.m_ItemType, 1);
    EXPECT_EQ(copy.m_Quantity, 3);
    std::vector<uint8_t> unknown = backWire;
    // Byte 9 is the low byte of the item type, which turns 1 into the unregistered 9; the copy
    // must keep the type it had.
    unknown[9] = 9;
    EXPECT_FALSE(receive(unknown, copy));
    EXPECT_EQ(copy.m_ItemType, 1);
    std::vector<uint8_t> other = taken;
    other[8] = 16;
    EXPECT_FALSE(receive(other, copy));
}

} // namespace
