// Vehicles: made by the factory and by a player's avatar request from the project's buggy, faded in, wrecked and
// faded out, their state and control messages through the session codec (and the broken ones refused), the
// control dispute, and a scripted drive: throttle, steering, brakes, boost and fuel, the towed cart, and an AI
// controller that drives to a point.
#include "net/GameObjectFactory.h"
#include "objects/Explosion.h"
#include "objects/Inventory.h"
#include "scene/MeshNode.h"
#include "tests/DebugCapture.h"
#include "tests/objects/VehicleScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

using vehiclescene::CScene;
using vehiclescene::TICK;

// Exercises vehicles in a headless world stepped with a fixed 0.033 s tick, so a tick count
// translates directly into expected fade, fuel and boost values. One group uses a small car
// compiled from recipe text and needs no data folder. The other loads the buggy and its cart from
// a built game folder and is compiled where that folder's macro is defined. Message tests turn a
// vehicle's message into plain bytes, edit them and hand them to HandleMessage. Driving tests set
// the controls directly or install a controller, tick the scene, then compare position, speed and
// brakes.
std::unique_ptr<CVehicleModel> CarModel(int32_t drive = DRIVE_FRONT)
{
    std::string error;
    auto model = vehiclescene::ModelFromText(vehiclescene::CarRecipe(drive), error);
    EXPECT_NE(model, nullptr) << error;
    return model;
}

// Copies the whole message, header included, as counted by its size field. The copy can be cut,
// extended or overwritten without touching the vehicle that produced the message.
std::vector<uint8_t> Bytes(const TMessageHeader* message)
{
    const auto* p = reinterpret_cast<const uint8_t*>(message);
    return std::vector<uint8_t>(p, p + message->size);
}

// Writes the real byte count into the first four bytes, so a buffer that was lengthened or cut
// still carries a matching size. A refusal then comes from the content, not from a stale header.
// The result points into the vector, which must outlive it, must not be resized meanwhile and must
// hold at least four bytes.
TMessageHeader* AsMessage(std::vector<uint8_t>& bytes)
{
    const int32_t size = int32_t(bytes.size());
    std::memcpy(bytes.data(), &size, 4);
    return reinterpret_cast<TMessageHeader*>(bytes.data());
}

// Works without a scene, so it has to register the object types itself before the factory is
// called; the other tests get that from the CScene constructor.
TEST(VehicleFactoryTest, TypeFourMakesAVehicleThatDeletesWhole)
{
    RegisterObjectTypes();
    CGameObject* object = CreateGameObject(4);
    ASSERT_NE(object, nullptr);
    auto* vehicle = dynamic_cast<CVehicle*>(object);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_STREQ(object->GetName(), "<Vehicle>");
    EXPECT_EQ(vehicle->m_ModelResourceId, -1);
    // Starting at 100 makes the first press of action 19 count as long after a release:
    // PollControls ramps the throttle once the timer is past 0.5 s, and sets it at once below
    // that.
    EXPECT_FLOAT_EQ(vehicle->m_ThrottleTimer, 100.0f);
    EXPECT_TRUE(vehicle->m_IncrementalThrottle);
    const uint32_t flags =
        OBJECT_REPLICATED | OBJECT_PERIODIC | OBJECT_PLAYER_OWNED | OBJECT_NET_BIT_20 | OBJECT_SECOND_LIST;
    // The mask compares the low 16 bits alone, so a flag set above them does not affect the test.
    EXPECT_EQ(object->m_Flags & 0xFFFF, flags);
    delete object; // through the game-object part
    // A type number that the factory cannot make gives null instead of some default object.
    EXPECT_EQ(CreateGameObject(14), nullptr);
    EXPECT_EQ(CreateGameObject(0), nullptr);
}

// The empty folder leaves the library without data files, so the car comes from recipe text and is
// added with model id -1. GoogleTest builds a new fixture for each test, so no vehicle or damage
// carries over.
class VehicleTest : public ::testing::Test
{
protected:
    CScene m_Scene{""};
    std::unique_ptr<CVehicleModel> m_Model = CarModel();
};

TEST_F(VehicleTest, ANewVehicleFadesInOverTwoSeconds)
{
    CVehicle* vehicle = m_Scene.AddVehicle(*m_Model, {0, 0, 0.75f});
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(vehicle->m_MeshInstance, nullptr);
    m_Scene.Tick(30);
    EXPECT_NEAR(vehicle->m_MeshInstance->m_Alpha, 30 * TICK * 0.5f, 1e-4f);
    m_Scene.Tick(31);
    EXPECT_FLOAT_EQ(vehicle->m_MeshInstance->m_Alpha, 1.0f);
    m_Scene.Tick(10);
    EXPECT_FLOAT_EQ(vehicle->m_MeshInstance->m_Alpha, 1.0f);
}

// Follows a wreck from the fatal hit to its removal. The first 70 ticks, 2.31 s, let the fade-in
// finish, so the alpha read later comes from the wreck's fade-out alone.
TEST_F(VehicleTest, DamagePastTheMaximumWrecksOnceForFourSecondsThenTheVehicleGoes)
{
    CVehicle* vehicle = m_Scene.AddVehicle(*m_Model, {0, 0, 0.75f});
    ASSERT_NE(vehicle, nullptr);
    const int32_t id = vehicle->m_Id;
    m_Scene.Tick(70);
    // Created after the warm-up ticks, so the counts below cover just the lines written from the
    // fatal hit onwards.
    CDebugCapture debug;
    vehicle->m_Damage = 95.0f;
    vehicle->m_Throttle = 1.0f;
    vehicle->AddDamage(nullptr, 10.0f);
    EXPECT_EQ(debug.Count("CVehicle: Destroying Vehicle! (vehicle ID = " + std::to_string(id) +
                          " will remain for 4 seconds).\n"),
              1);
    // 95 + 10 would be 105; the damage is held at the car's maximum of 100, which makes the health
    // exactly 0 and not negative.
    EXPECT_FLOAT_EQ(vehicle->m_Damage, 100.0f);
    EXPECT_FLOAT_EQ(vehicle->m_WreckTimer, 4.0f);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, 0.0f) << "the controls are cleared";
    int32_t explosions = 0;
    // The registered ids also include objects of other kinds. The cast gives null for those, so
    // they add 0 and explosions add 1.
    for (int32_t objectId : m_Scene.m_World->GetRegisteredIds())
        explosions += dynamic_cast<CExplosion*>(m_Scene.m_World->FindObject(objectId)) != nullptr;
    EXPECT_EQ(explosions, 1) << "one explosion under the wreck";
    EXPECT_FLOAT_EQ(vehicle->GetHealth(), 0.0f);
    vehicle->AddDamage(nullptr, 10.0f);
    EXPECT_EQ(debug.Count("CVehicle: Destroying Vehicle!"), 1) << "a wreck is destroyed once";
    vehicle->HandleInput({34, 0, 0, 1});
    EXPECT_FALSE(vehicle->m_Boosting) << "a wreck ignores its controls";
    m_Scene.Tick(30);
    // The wreck fades over its four seconds: after 30 ticks 3.01 s remain, and 3.01 x 0.25 =
    // 0.7525.
    EXPECT_NEAR(vehicle->m_MeshInstance->m_Alpha, (4.0f - 30 * TICK) * 0.25f, 1e-4f);
    // 30 + 92 = 122 ticks are 4.026 s, while 121 are 3.993 s, so the timer runs out in the last of
    // them. The removal line is already written then, but the id still finds the vehicle; it is
    // gone after the two further ticks.
    m_Scene.Tick(92);
    ASSERT_EQ(m_Scene.m_World->FindObject(id), vehicle) << "still there at 4.026 s less one tick";
    EXPECT_EQ(debug.Count("CVehicle: Removing Object Completely (ID = " + std::to_string(id) + ")!\n"), 1);
    m_Scene.Tick(2);
    EXPECT_EQ(m_Scene.m_World->FindObject(id), nullptr);
}

// The scene's octree reaches 20 units below the ground mesh, so a height of -200 is far outside
// it. Three ticks with a single debug line show that the exit is handled once, not again in each
// tick.
TEST_F(VehicleTest, AVehicleBelowTheWorldIsDestroyedOnce)
{
    CVehicle* vehicle = m_Scene.AddVehicle(*m_Model, {0, 0, 0.75f});
    ASSERT_NE(vehicle, nullptr);
    CDebugCapture debug;
    COrientation below;
    below.m_Position = {0, 0, -200};
    vehicle->SetFrame(below, &m_Scene.m_World->GetOctree());
    m_Scene.Tick(3);
    EXPECT_EQ(debug.Count("Vehicle: Vehicle ID=" + std::to_string(vehicle->m_Id) +
                          " has exited environment bounds and will be destroyed!\n"),
              1);
    EXPECT_TRUE(vehicle->IsDestroyed());
}

// Sets values that a new vehicle would not have, so a match on the copy must come from the
// message. Damage, steering, wheel spin and owner are taken over at once, while the position and
// axes arrive as a target frame.
TEST_F(VehicleTest, StateMessagesRoundTripIntoAnotherVehicle)
{
    CVehicle* source = m_Scene.AddVehicle(*m_Model, {3, 4, 0.75f}, 0.5f);
    ASSERT_NE(source, nullptr);
    m_Scene.Tick(20);
    source->m_Damage = 42.0f;
    source->m_SteeringAngle = 0.25f;
    source->m_Wheels[2].m_Spin = 7.0f;
    source->m_OwnerId = 77;
    std::vector<uint8_t> bytes = Bytes(source->GetStateMessage(true));
    // 104 fixed bytes plus a 12-byte record for each of the four wheels, 152 in all.
    ASSERT_EQ(bytes.size(), 104u + 12u * 4u);

    CVehicle* copy = m_Scene.AddVehicle(*m_Model, {-5, 0, 0.75f});
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->HandleMessage(-1, AsMessage(bytes)));
    EXPECT_FLOAT_EQ(copy->m_Damage, 42.0f);
    EXPECT_FLOAT_EQ(copy->m_SteeringAngle, 0.25f);
    EXPECT_FLOAT_EQ(copy->m_Wheels[2].m_Spin, 7.0f);
    EXPECT_EQ(copy->m_OwnerId, 77);
    EXPECT_TRUE(copy->m_State.m_TargetSet != 0);
    EXPECT_NEAR(copy->m_State.m_TargetFrame.m_Position.x, source->m_State.m_Frame.m_Position.x, 1e-5f);
    // The source was turned by 0.5 radians, so its x axis has a y part of about 0.48; a rotation
    // lost on the way would leave 0 here.
    EXPECT_NEAR(copy->m_State.m_TargetFrame.GetXAxis().y, source->m_State.m_Frame.GetXAxis().y, 1e-5f);

    // A damage update past the maximum destroys the copy once.
    TControllerUpdate update;
    update.damage = 150.0f;
    std::vector<uint8_t> damage = WritePayload(update);
    // WritePayload gives the body without a header, so nine bytes go in front: the size in bytes 0
    // to 3, filled in by AsMessage, and the message type in byte 8. Those between stay zero.
    damage.insert(damage.begin(), 9, 0);
    damage[8] = CONTROL_MSG_CONTROLLER_UPDATE;
    ASSERT_EQ(damage.size(), CONTROLLER_UPDATE_SIZE);
    CDebugCapture debug;
    ASSERT_TRUE(copy->HandleMessage(-1, AsMessage(damage)));
    EXPECT_TRUE(copy->IsDestroyed());
    EXPECT_EQ(debug.Count("CVehicle: Destroying Vehicle!"), 1);
}

// Damages the source by 10 but leaves the target at 0, so a message that was applied even in part
// before its refusal would show in the target's damage or target flag.
TEST_F(VehicleTest, BrokenStateMessagesAreRefusedAndChangeNothing)
{
    CVehicle* source = m_Scene.AddVehicle(*m_Model, {3, 4, 0.75f});
    CVehicle* target = m_Scene.AddVehicle(*m_Model, {-3, 4, 0.75f});
    ASSERT_TRUE(source && target);
    source->m_Damage = 10.0f;
    const std::vector<uint8_t> good = Bytes(source->GetStateMessage(true));
    struct TCase
    {
        const char* what;
        size_t offset; // of a float to overwrite, 0 none
        float value;
        int32_t extraBytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Offsets count from the start of the message: damage at 24, position at 68, velocity at 80,
    // angular momentum at 92, and the first wheel record at 104 with its spin 8 bytes in. 1.0e30
    // and 3.0e38 are still finite floats, so a test for NaN and infinity alone would let them
    // through. The length cases make five wheels, three wheels, a record cut by 5 bytes and none.
    const TCase cases[] = {
        {"NaN damage", 24, nan, 0},
        {"huge position", 20 + 12 + 36, 1.0e30f, 0},
        {"infinite velocity", 20 + 12 + 48, std::numeric_limits<float>::infinity(), 0},
        {"huge angular momentum", 20 + 12 + 60, 3.0e38f, 0},
        {"huge wheel spin", 104 + 8, 1.0e20f, 0},
        {"a wheel record past the model's", 0, 0, 12},
        {"a wheel record short", 0, 0, -12},
        {"a cut record", 0, 0, -5},
        {"no wheels at all", 0, 0, -48},
    };
    CDebugCapture debug;
    for (const TCase& c : cases) {
        // Starts again from the good bytes, so one case's damage cannot cause the next case's
        // refusal.
        std::vector<uint8_t> bytes = good;
        if (c.offset)
            std::memcpy(bytes.data() + c.offset, &c.value, 4);
        if (c.extraBytes > 0)
            bytes.insert(bytes.end(), size_t(c.extraBytes), 0);
        else if (c.extraBytes < 0)
            bytes.erase(bytes.end() - (-c.extraBytes), bytes.end());
        EXPECT_FALSE(target->HandleMessage(-1, AsMessage(bytes))) << c.what;
        EXPECT_FLOAT_EQ(target->m_Damage, 0.0f) << c.what;
        EXPECT_EQ(target->m_State.m_TargetSet, 0) << c.what;
    }
    // One line per refused message, nine in total; a message dropped silently or reported twice
    // would change the count.
    EXPECT_EQ(debug.Count("CVehicle: state message of "), int(std::size(cases)));
}

// Sends the same bytes twice, before and after the avatar flag is set, so the flag is what decides
// between refusal and acceptance.
TEST_F(VehicleTest, AControlStateForAVehicleNobodyDrivesIsADispute)
{
    CVehicle* vehicle = m_Scene.AddVehicle(*m_Model, {0, 0, 0.75f});
    ASSERT_NE(vehicle, nullptr);
    vehicle->m_SteeringAngle = 0.3f;
    vehicle->m_Inventory->m_Aim = {1, 2, 3};
    std::vector<uint8_t> bytes = Bytes(vehicle->GetControlStateMessage());
    ASSERT_EQ(bytes.size(), 104u + 12u * 4u);
    // Cleared after the message was built, so a steering angle of 0.3 can return only by way of
    // the message.
    vehicle->m_SteeringAngle = 0.0f;
    {
        CDebugCapture debug;
        EXPECT_FALSE(vehicle->HandleMessage(-1, AsMessage(bytes)));
        EXPECT_EQ(debug.Count("CVehicle: Client / Server dispute over control..."), 1);
        EXPECT_FLOAT_EQ(vehicle->m_SteeringAngle, 0.0f);
    }
    // Marks the vehicle as driven by a player without a player or avatar request, which is enough
    // for the control state to be accepted.
    vehicle->CGameObject::m_Flags |= OBJECT_PLAYER_AVATAR;
    vehicle->m_Inventory->m_Aim = {};
    ASSERT_TRUE(vehicle->HandleMessage(-1, AsMessage(bytes)));
    EXPECT_FLOAT_EQ(vehicle->m_SteeringAngle, 0.3f);
    EXPECT_FLOAT_EQ(vehicle->m_Inventory->m_Aim.y, 2.0f);
    EXPECT_TRUE(vehicle->m_Inventory->m_AimValid);
    // Control states with broken floats are refused like state messages.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(bytes.data() + 16, &nan, 4);
    EXPECT_FALSE(vehicle->HandleMessage(-1, AsMessage(bytes)));
}

// A positive action number is a press and its negative the release. The cases run in order on one
// vehicle, so each release undoes the press before it.
TEST_F(VehicleTest, InputsReachTheTriggerValuesAndTheTowedVehicle)
{
    CVehicle* vehicle = m_Scene.AddVehicle(*m_Model, {0, 0, 0.75f});
    ASSERT_NE(vehicle, nullptr);
    struct TCase
    {
        int32_t action;
        int32_t trigger;
        float value;
    };
    const TCase cases[] = {
        {40, 44, 1.0f}, {-40, 44, 0.0f}, {41, 45, 1.0f}, {-41, 45, 0.0f}, {45, 0, 1.0f},
    };
    for (const TCase& c : cases) {
        vehicle->HandleInput({c.action, 0, 0, 1});
        EXPECT_FLOAT_EQ(vehicle->GetTriggerValue(c.trigger), c.value) << "action " << c.action;
    }
    // Items 45..48 fire item 0..3; their release stops.
    vehicle->HandleInput({47, 0, 0, 1});
    EXPECT_TRUE(vehicle->m_Fire);
    // The item index is the action less 45: 47 - 45 = 2.
    EXPECT_EQ(vehicle->m_ItemIndex, 2);
    vehicle->HandleInput({-47, 0, 0, 0});
    EXPECT_FALSE(vehicle->m_Fire);
    vehicle->m_Throttle = -0.5f;
    // The trigger is on or off, not proportional: a throttle of -0.5 gives a full 1 on 42 and
    // nothing on 41.
    EXPECT_FLOAT_EQ(vehicle->GetTriggerValue(42), 1.0f);
    EXPECT_FLOAT_EQ(vehicle->GetTriggerValue(41), 0.0f);
    vehicle->m_Handbrake = true;
    EXPECT_FLOAT_EQ(vehicle->GetTriggerValue(43), 1.0f);
    EXPECT_FLOAT_EQ(vehicle->GetTriggerValue(5), 0.0f) << "the body's values below";
    // Release of action 19 restarts the throttle timer.
    vehicle->HandleInput({-19, 0, 0, 0});
    EXPECT_FLOAT_EQ(vehicle->m_ThrottleTimer, 0.0f);
}

// The scene is not ticked between the calls, so the three targets are judged from the same spot,
// heading along +x and at rest.
TEST_F(VehicleTest, TheAIStopsAndSteersTowardsAPoint)
{
    CVehicle* vehicle = m_Scene.AddVehicle(*m_Model, {0, 0, 0.75f});
    ASSERT_NE(vehicle, nullptr);
    // A target ahead and to the left turns the wheels to the left (negative steering) at the given throttle.
    vehicle->SteerTowards({10, 5, 0.75f}, 0, 0.8f, 2.0f);
    EXPECT_LT(vehicle->m_SteeringAngle, 0.0f);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, 0.8f);
    EXPECT_FALSE(vehicle->m_Brake);
    // Straight behind, standing: full lock, reversing.
    vehicle->SteerTowards({-10, -0.01f, 0.75f}, 0, 0.8f, 2.0f);
    EXPECT_FLOAT_EQ(std::fabs(vehicle->m_SteeringAngle), m_Model->m_Drive.maxSteerAngle);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, -0.8f);
    // Within the arrival radius: stop.
    vehicle->SteerTowards({1, 0, 0.75f}, 0, 0.8f, 2.0f);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, 0.0f);
    EXPECT_TRUE(vehicle->m_Brake && vehicle->m_Handbrake);
    // Clears what the arrival set, so that Stop has to apply both brakes by itself.
    vehicle->m_Brake = vehicle->m_Handbrake = false;
    vehicle->Stop();
    EXPECT_TRUE(vehicle->m_Brake && vehicle->m_Handbrake);
    EXPECT_FLOAT_EQ(vehicle->GetHealth(), 1.0f);
    EXPECT_GT(vehicle->GetRadius(), 0.5f);
}

#ifdef VALMORA_OBJECTS_TEST_GAME_DIR

// The buggy of the default data set in a world, with the names its sound table uses registered.
class BuggyTest : public ::testing::Test
{
protected:
    CScene m_Scene{VALMORA_OBJECTS_TEST_GAME_DIR};
    int32_t m_BuggyId = -1;
    CTeam* m_Team = nullptr;

    // A failed ASSERT here keeps the test body from running, so a missing mesh is reported by its
    // path and not as a null vehicle later.
    void SetUp() override
    {
        const std::string mesh = std::string(VALMORA_OBJECTS_TEST_GAME_DIR) + "/data/meshes/buggy.mesh";
        ASSERT_TRUE(std::filesystem::exists(mesh)) << mesh;
        m_BuggyId = m_Scene.Register("data/meshes/buggy.mesh");
        // The names must be known to the library before the buggy is initialised, because its
        // sound table is resolved to their ids; the spawn test expects ids of 0 or more.
        for (const char* sound : {"buggy_engine.wav", "glass_break.wav", "rubber_slide.wav", "shock_jolt.wav",
                                  "clunk.wav", "smash.wav", "chink.wav", "scrape.wav"})
            m_Scene.RegisterName(std::string("data/sounds/") + sound);
        CPlayer* player = m_Scene.LocalPlayer();
        ASSERT_NE(player, nullptr);
        // The player's owner id is the team's object id, and the start position has to be in that
        // team's list before an avatar is requested.
        m_Team = dynamic_cast<CTeam*>(m_Scene.m_World->FindObject(player->m_OwnerId));
        ASSERT_NE(m_Team, nullptr);
        TStartPosition start;
        start.position = {0, 0, 0.7f};
        m_Team->m_StartPositions.push_back(start);
    }

    // A buggy of the library's model in the world, driven by the test (not the local player's avatar).
    CVehicle* Place(const TVector3& at)
    {
        auto* model = static_cast<const CVehicleModel*>(m_Scene.m_Library.Get(m_BuggyId));
        return model ? m_Scene.AddVehicle(*model, at) : nullptr;
    }

    // The local player asks for a buggy and gets it as its avatar.
    CVehicle* Spawn()
    {
        CPlayer* player = m_Scene.LocalPlayer();
        const size_t before = player->m_Avatars.size();
        player->SendAvatarRequest(m_BuggyId, AVATAR_KIND_VEHICLE);
        m_Scene.Tick();
        if (player->m_Avatars.size() != before + 1)
            return nullptr;
        return dynamic_cast<CVehicle*>(m_Scene.m_World->FindObject(player->m_Avatars.back()));
    }
};

TEST_F(BuggyTest, AnAvatarRequestSpawnsTheBuggyWithItsCartAtTheStartPosition)
{
    CVehicle* buggy = Spawn();
    ASSERT_NE(buggy, nullptr);
    EXPECT_EQ(buggy->m_OwnerId, m_Scene.LocalPlayer()->m_Id);
    EXPECT_EQ(buggy->m_ModelResourceId, m_BuggyId);
    EXPECT_EQ(buggy->m_WheelCount, 4);
    EXPECT_FLOAT_EQ(buggy->m_MaxDamage, 150.0f);
    EXPECT_FLOAT_EQ(buggy->m_Fuel, 40.0f);
    ASSERT_NE(buggy->m_Inventory, nullptr);
    EXPECT_EQ(buggy->m_ForceNodes.size(), 1u);
    EXPECT_NEAR(buggy->m_State.m_Frame.m_Position.x, 0.0f, 0.1f);
    ASSERT_NE(buggy->m_Towed, nullptr);
    EXPECT_EQ(buggy->m_Towed->m_WheelCount, 2);
    // The hitch points meet.
    const TVector3 hitch = buggy->m_State.m_Frame.LocalToWorld(buggy->m_HitchPoint);
    // The towing vehicle keeps both hitch points: m_HitchPoint in its own frame and
    // m_TowedHitchPoint in the cart's frame. Each has to be transformed by its own body before the
    // two can be compared.
    const TVector3 towedHitch =
        buggy->m_Towed->m_State.m_Frame.LocalToWorld(buggy->m_Towed->m_HitchPoint * 0.0f + buggy->m_TowedHitchPoint);
    EXPECT_LT((hitch - towedHitch).Length(), 0.01f);
    // The sound table's names resolve; the cart is in the octree beside it.
    EXPECT_GE(buggy->m_GlassSound, 0);
    EXPECT_GE(buggy->m_SlideSoundId, 0);
    EXPECT_GE(buggy->m_JoltSound, 0);
    EXPECT_GE(buggy->m_ClunkSound, 0);
    EXPECT_TRUE(buggy->m_Towed->IsInOctree());

    // Driven by this machine, it settles on its wheels with its cart behind it (its own control states, which the
    // local session delivers back to it, do not pull it about).
    m_Scene.Tick(60);
    EXPECT_TRUE(buggy->AnyWheelOnGround());
    EXPECT_LT(buggy->m_State.m_Velocity.Length(), 0.5f);
    // An upward part of 0.95 allows a tilt of about 18 degrees.
    EXPECT_GT(buggy->m_State.m_Frame.GetZAxis().z, 0.95f) << "upright";
    // The joint may give a little while the bodies settle, hence 0.3 here against 0.01 right after
    // the spawn.
    EXPECT_LT((buggy->m_State.m_Frame.LocalToWorld(buggy->m_HitchPoint) -
               buggy->m_Towed->m_State.m_Frame.LocalToWorld(buggy->m_TowedHitchPoint))
                  .Length(),
              0.3f);
    // Its state message carries the cart's record and makes a buggy of its own on a fresh vehicle.
    std::vector<uint8_t> bytes = Bytes(buggy->GetStateMessage(true));
    // 208 fixed bytes, 104 more than for a vehicle without a cart, plus 12 for each of the 4 + 2
    // wheels: 280.
    EXPECT_EQ(bytes.size(), 208u + 12u * (4u + 2u));
    CDebugCapture debug;
    // Made by the factory alone, it has no model yet; the first state message sets it up, cart
    // included, from the model id it carries. It is never added to the world, so the test deletes
    // it.
    auto* copy = static_cast<CVehicle*>(CreateGameObject(4));
    ASSERT_TRUE(copy->HandleMessage(-1, AsMessage(bytes)));
    EXPECT_EQ(debug.Count("CVehicle: Initializing in State Message...\n"), 1);
    ASSERT_NE(copy->m_Towed, nullptr);
    EXPECT_NEAR(copy->m_Towed->m_State.m_TargetFrame.m_Position.x, buggy->m_Towed->m_State.m_Frame.m_Position.x, 1e-4f);
    // A model id that names no vehicle model makes nothing.
    auto* stray = static_cast<CVehicle*>(CreateGameObject(4));
    // The id is valid but belongs to a sound. Written over the model id at offset 20, it makes the
    // otherwise good message refer to something that is not a vehicle.
    int32_t wrong = m_Scene.RegisterName("data/sounds/clunk.wav");
    std::memcpy(bytes.data() + 20, &wrong, 4);
    EXPECT_FALSE(stray->HandleMessage(-1, AsMessage(bytes)));
    delete stray;
    delete copy;
}

// Drives the buggy through the AI interface: full throttle and a steering target, then brakes.
class CScriptedDriver : public CAIController
{
public:
    CScriptedDriver(CVehicle* vehicle, TVector3 target) : m_Vehicle(vehicle), m_Target(target) {}
    void Update(float) override { m_Vehicle->SteerTowards(m_Target, 0, m_Throttle, 3.0f); }
    CVehicle* m_Vehicle;
    TVector3 m_Target;
    float m_Throttle = 1.0f;
};

// Runs the stages on one buggy in sequence, each starting from the speed the last one left. Place
// keeps the buggy out of the player's avatars, so the controls are the ones set here.
TEST_F(BuggyTest, TheBuggyDrivesSteersBrakesBoostsAndTowsItsCart)
{
    CVehicle* buggy = Place({0, 0, 0.7f});
    ASSERT_NE(buggy, nullptr);
    // 45 ticks, about 1.5 s, let it drop from 0.7 and settle before the start positions are taken,
    // so the fall does not count as driving.
    m_Scene.Tick(45);
    ASSERT_TRUE(buggy->AnyWheelOnGround()) << "settled on its wheels";
    const TVector3 start = buggy->m_State.m_Frame.m_Position;
    const TVector3 cartStart = buggy->m_Towed->m_State.m_Frame.m_Position;

    // Straight ahead on the throttle: it moves forward and burns fuel.
    buggy->m_Throttle = 1.0f;
    buggy->m_IncrementalThrottle = true;
    const float fuel = buggy->m_Fuel;
    m_Scene.Tick(45);
    const float speed = buggy->ForwardSpeed();
    EXPECT_GT(speed, 2.0f);
    EXPECT_GT(buggy->m_State.m_Frame.m_Position.x - start.x, 3.0f);
    EXPECT_LT(std::fabs(buggy->m_State.m_Frame.m_Position.y - start.y), 1.5f) << "straight";
    EXPECT_LT(buggy->m_Fuel, fuel);
    EXPECT_GT(buggy->m_Towed->m_State.m_Frame.m_Position.x - cartStart.x, 3.0f) << "the cart follows";
    const TVector3 hitch = buggy->m_State.m_Frame.LocalToWorld(buggy->m_HitchPoint);
    const TVector3 towed = buggy->m_Towed->m_State.m_Frame.LocalToWorld(buggy->m_TowedHitchPoint);
    EXPECT_LT((hitch - towed).Length(), 0.5f) << "and stays on its hitch";

    // Boost: it drains and pushes harder than the plain throttle did.
    buggy->m_Boost = 2.0f;
    buggy->HandleInput({34, 0, 0, 1});
    ASSERT_TRUE(buggy->m_Boosting);
    const float before = buggy->ForwardSpeed();
    m_Scene.Tick(10);
    EXPECT_LT(buggy->m_Boost, 2.0f);
    EXPECT_GT(buggy->ForwardSpeed(), before);
    buggy->HandleInput({-34, 0, 0, 0});

    // Steering towards a point on the left turns it to the left.
    auto driver = std::make_unique<CScriptedDriver>(buggy, buggy->m_State.m_Frame.m_Position + TVector3(15, 25, 0));
    // Taken before the move, because SetController becomes the owner. It may be used until the
    // controller is replaced, which is why the throttle is changed before SetController(nullptr).
    CScriptedDriver* raw = driver.get();
    raw->m_Throttle = 0.3f;
    buggy->SetController(std::move(driver));
    const float headingBefore = std::atan2(buggy->m_State.m_Frame.GetXAxis().y, buggy->m_State.m_Frame.GetXAxis().x);
    m_Scene.Tick(10);
    const float headingAfter = std::atan2(buggy->m_State.m_Frame.GetXAxis().y, buggy->m_State.m_Frame.GetXAxis().x);
    // Brings the difference into -pi to pi, so crossing the half-turn does not spoil it: from 3.1
    // to -3.1 the plain difference is -6.2, the wrapped one about 0.08 to the left.
    const float turned = std::remainder(headingAfter - headingBefore, 2.0f * 3.14159265f);
    EXPECT_GT(turned, 0.3f) << "turned left";

    // Brakes: stopping from speed.
    raw->m_Throttle = 0.0f;
    buggy->SetController(nullptr);
    buggy->m_Throttle = 0.0f;
    // Comes after the controller is gone, so no further SteerTowards call from the driver replaces
    // the brakes set here.
    buggy->Stop();
    const float moving = buggy->m_State.m_Velocity.Length();
    ASSERT_GT(moving, 4.0f);
    m_Scene.Tick(150);
    // The speed was above 4, so a quarter of it is above 1 and the limit that applies is 1.0.
    EXPECT_LT(buggy->m_State.m_Velocity.Length(), std::min(1.0f, 0.25f * moving));
    EXPECT_FALSE(buggy->IsDestroyed());
}

// The target lies about 23 units away to the right. The loop ends on arrival, with 600 ticks,
// about 20 s, as its limit.
TEST_F(BuggyTest, AnAIControllerDrivesTheBuggyToAPoint)
{
    CVehicle* buggy = Place({0, 0, 0.7f});
    ASSERT_NE(buggy, nullptr);
    m_Scene.Tick(30);
    const TVector3 target = buggy->m_State.m_Frame.m_Position + TVector3(20, -12, 0);
    buggy->SetController(std::make_unique<CScriptedDriver>(buggy, target));
    float nearest = 1e9f;
    bool braked = false;
    for (int i = 0; i < 600 && !braked; ++i) {
        m_Scene.Tick();
        TVector3 d = target - buggy->m_State.m_Frame.m_Position;
        // Height is left out, so the body's ride on its springs does not count as distance.
        d.z = 0;
        nearest = std::min(nearest, d.Length());
        braked = buggy->m_Brake && buggy->m_Throttle == 0.0f;
    }
    // The driver stops at a radius of 3; the extra half unit allows for where a tick happens to
    // end.
    EXPECT_LT(nearest, 3.5f);
    EXPECT_TRUE(braked) << "arrived: it stopped";
}

// Reads the built mesh file through the library and checks the nodes that the driving tests depend
// on.
TEST_F(BuggyTest, TheMeshCompilerWroteTheBuggysLightsSoundsForceNodeAndHitch)
{
    auto* model = static_cast<CVehicleModel*>(m_Scene.m_Library.Get(m_BuggyId));
    ASSERT_NE(model, nullptr);
    // The static_cast above checks nothing at run time, so the resource type is confirmed before
    // the model is used.
    ASSERT_EQ(m_Scene.m_Library.GetType(m_BuggyId), RESOURCE_VEHICLE);
    const CMesh& mesh = *model->m_Body.m_Mesh;
    const int32_t table = mesh.FindNodeIndex(MESH_NODE_SOUND_TABLE);
    ASSERT_GE(table, 0);
    // Eight entries, as many as the sound names registered in SetUp.
    EXPECT_EQ(mesh.m_Nodes[size_t(table)].GetDataLength(), 8u * SOUND_TABLE_ENTRY_BYTES);
    const int32_t lamp = mesh.FindNodeIndex(MESH_NODE_TEXTURE_ANIMATION);
    ASSERT_GE(lamp, 0);
    EXPECT_EQ(mesh.m_Nodes[size_t(lamp)].GetDataString(), "brake_lights");
    const int32_t force = mesh.FindNodeIndex(MESH_NODE_FORCE);
    ASSERT_GE(force, 0);
    TForceNodeRecord record;
    ASSERT_TRUE(ReadForceNodeRecord(mesh.m_Nodes[size_t(force)].GetData(), mesh.m_Nodes[size_t(force)].GetDataLength(),
                                    record));
    // Kind 14 is the boost node: its factor is 1 while the vehicle is boosting and 0 otherwise.
    EXPECT_EQ(record.controlKind, 14);
    ASSERT_NE(model->m_Towed, nullptr);
    EXPECT_GE(model->m_Towed->m_Body.m_Mesh->FindNodeIndex(MESH_NODE_HITCH), 0);
    EXPECT_TRUE(std::filesystem::exists(std::string(VALMORA_OBJECTS_TEST_GAME_DIR) + "/data/meshes/buggy_lamp_on.bin"));
}

#endif

} // namespace
