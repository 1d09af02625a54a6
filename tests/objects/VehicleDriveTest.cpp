// The vehicle drive: the torque split of each drive type, the controls read from the input actions, steering,
// boost, fuel, the force nodes' factors and pushes, and a car that stops dead at rest.
#include "tests/DebugCapture.h"
#include "tests/objects/VehicleScene.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

namespace {

using vehiclescene::CScene;
using vehiclescene::TICK;

class VehicleDriveTest : public ::testing::Test
{
protected:
    CScene m_Scene{""};

    std::unique_ptr<CVehicleModel> Model(int32_t drive, const std::string& extra = "")
    {
        std::string error;
        auto model = vehiclescene::ModelFromText(vehiclescene::CarRecipe(drive, extra), error);
        EXPECT_NE(model, nullptr) << error;
        return model;
    }

    // The vehicle becomes the local player's driven avatar.
    void Drive(CVehicle* vehicle)
    {
        CPlayer* player = m_Scene.LocalPlayer();
        ASSERT_NE(player, nullptr);
        player->AddAvatar(vehicle->m_Id);
        player->m_CurrentAvatar = int32_t(player->m_Avatars.size()) - 1;
        ASSERT_TRUE(vehicle->IsLocalPlayerAvatar());
    }
};

TEST_F(VehicleDriveTest, EachDriveTypeSplitsTheEngineTorqueOverItsWheels)
{
    struct TCase
    {
        int32_t drive;
        float wheels[4];
    };
    // Full throttle at rest: the default curve gives 3000; all-wheel drive sends (0.6 x 0 + 0.2) / 2 of it to each
    // front wheel at rest.
    const TCase cases[] = {
        {DRIVE_FRONT, {1500, 1500, 0, 0}},
        {DRIVE_REAR, {0, 0, 1500, 1500}},
        {DRIVE_ALL, {300, 300, 1200, 1200}},
        {DRIVE_NONE, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        auto model = Model(c.drive);
        CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 1});
        ASSERT_NE(vehicle, nullptr);
        ASSERT_EQ(vehicle->m_WheelCount, 4);
        float split[4];
        const float torque = model->EvaluateTorque(0.0f) * model->m_Drive.torqueFactor * 1.0f;
        vehicle->SplitWheelTorque(torque, split);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(split[i], c.wheels[i]) << "drive " << c.drive << " wheel " << i;
        vehicle->MarkDeleted();
        m_Scene.Tick();
    }
}

TEST_F(VehicleDriveTest, AllWheelDriveShiftsTorqueForwardWithSpeed)
{
    auto model = Model(DRIVE_ALL);
    CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 1});
    ASSERT_NE(vehicle, nullptr);
    // At 30 units a second forward g = 0.999: each front wheel takes (0.6 g + 0.2) / 2 of the torque.
    vehicle->m_State.m_Velocity = {30.0f, 0, 0};
    float split[4];
    vehicle->SplitWheelTorque(1000.0f, split);
    const float f = (0.6f * 0.999f + 0.2f) * 0.5f;
    EXPECT_NEAR(split[0], 1000.0f * f, 0.01f);
    EXPECT_NEAR(split[2], 1000.0f * (0.5f - f), 0.01f);
}

TEST_F(VehicleDriveTest, BoostStartsOnlyWithMoreThanOneTickLeftAndDrainsWhileHeld)
{
    auto model = Model(DRIVE_FRONT);
    CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 1});
    ASSERT_NE(vehicle, nullptr);
    vehicle->m_Boost = 0.02f;
    vehicle->HandleInput({34, 0, 0, 1});
    EXPECT_FALSE(vehicle->m_Boosting) << "0.02 s of boost is less than one 0.033 s tick";

    vehicle->m_Boost = 1.0f;
    vehicle->HandleInput({34, 0, 0, 1});
    ASSERT_TRUE(vehicle->m_Boosting);
    EXPECT_FLOAT_EQ(vehicle->GetTriggerValue(40), 1.0f);
    vehicle->UpdateDrive(TICK);
    EXPECT_NEAR(vehicle->m_Boost, 1.0f + TICK * model->m_Drive.boostRecharge - TICK, 1e-6f);
    for (int i = 0; i < 40 && vehicle->m_Boosting; ++i)
        vehicle->UpdateDrive(TICK);
    EXPECT_FALSE(vehicle->m_Boosting) << "an empty boost stops boosting";
    EXPECT_FLOAT_EQ(vehicle->m_Boost, 0.0f);

    vehicle->HandleInput({-34, 0, 0, 0});
    vehicle->m_Boost = model->m_Drive.boostCapacity;
    vehicle->UpdateDrive(TICK);
    EXPECT_FLOAT_EQ(vehicle->m_Boost, model->m_Drive.boostCapacity) << "recharging stops at the capacity";
}

TEST_F(VehicleDriveTest, AnEmptyTankStopsTheThrottleAndTheEngineInThatStep)
{
    auto model = Model(DRIVE_FRONT);
    CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 1});
    ASSERT_NE(vehicle, nullptr);
    vehicle->m_Fuel = 0.01f;
    vehicle->m_FuelUse = 1.0f;
    vehicle->m_Throttle = 1.0f;
    vehicle->m_EngineVoice = 3; // no sound manager here: the voice is forgotten all the same
    vehicle->UpdateEngine(TICK);
    EXPECT_FLOAT_EQ(vehicle->m_Fuel, 0.0f);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, 0.0f);
    EXPECT_EQ(vehicle->m_EngineVoice, -1);

    // Half throttle burns half as fast; reversing puts fuel back, never past the capacity.
    vehicle->m_Fuel = 10.0f;
    vehicle->m_Throttle = 0.5f;
    vehicle->UpdateEngine(1.0f);
    EXPECT_FLOAT_EQ(vehicle->m_Fuel, 9.5f);
    vehicle->m_Throttle = -1.0f;
    vehicle->m_Fuel = vehicle->m_FuelCapacity - 0.1f;
    vehicle->UpdateEngine(1.0f);
    EXPECT_FLOAT_EQ(vehicle->m_Fuel, vehicle->m_FuelCapacity);
}

TEST_F(VehicleDriveTest, ControlsComeFromTheInputActions)
{
    auto model = Model(DRIVE_FRONT);
    CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 1});
    ASSERT_NE(vehicle, nullptr);
    TVehicleActionValues values{};
    // Incremental mode (the start): action 23 raises the throttle by 0.7 a second.
    values[23] = 1.0f;
    vehicle->PollControls(0.5f, values, true);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, 0.35f);
    EXPECT_TRUE(vehicle->m_IncrementalThrottle);
    // Direct mode: action 19 sets the throttle at once, unless it was pressed again more than 0.5 s after its
    // release, when it ramps up by the model's rate.
    values = {};
    values[19] = 1.0f;
    vehicle->HandleInput({-19, 0, 0, 0});
    vehicle->PollControls(0.1f, values, true);
    EXPECT_FALSE(vehicle->m_IncrementalThrottle);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, 1.0f) << "pressed 0.1 s after the release";
    vehicle->m_Throttle = 0.0f;
    vehicle->PollControls(0.5f, values, true);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, 0.5f * model->m_Drive.throttleRamp) << "held on past 0.5 s: ramping";
    values[19] = 0.0f;
    values[20] = 1.0f;
    vehicle->PollControls(TICK, values, true);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, -1.0f);

    // The axes and the brakes.
    values = {};
    values[22] = 1.0f;
    values[35] = 1.0f;
    values[26] = 1.0f;
    values[29] = 1.0f;
    values[27] = 0.5f;
    values[32] = 1.0f;
    vehicle->PollControls(TICK, values, true);
    EXPECT_FLOAT_EQ(vehicle->m_SideAxis, 1.0f);
    EXPECT_FLOAT_EQ(vehicle->m_SteerInput, 1.0f);
    EXPECT_FLOAT_EQ(vehicle->m_VerticalAxis, 1.0f);
    EXPECT_FLOAT_EQ(vehicle->m_RollAxis, -1.0f);
    EXPECT_FLOAT_EQ(vehicle->m_TurnAxis, -1.0f);
    EXPECT_FLOAT_EQ(vehicle->m_PitchAxis, 0.5f);
    EXPECT_FLOAT_EQ(vehicle->m_Lever, 0.5f);
    EXPECT_TRUE(vehicle->m_Handbrake);
    EXPECT_FALSE(vehicle->m_Brake);
    vehicle->PollControls(TICK, values, false);
    EXPECT_FLOAT_EQ(vehicle->m_Lever, -1.0f) << "no joystick binding for the lever";

    // Reversing at speed pulls the handbrake and keeps the throttle forward.
    values = {};
    values[20] = 1.0f;
    vehicle->m_State.m_Velocity = {6.0f, 0, 0};
    vehicle->PollControls(TICK, values, true);
    EXPECT_TRUE(vehicle->m_Handbrake);
    EXPECT_FLOAT_EQ(vehicle->m_Throttle, 1.0f);
}

TEST_F(VehicleDriveTest, TheDriversSteeringTurnsAtTheModelsRateAndReturnsToCentre)
{
    auto model = Model(DRIVE_FRONT);
    CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 1});
    ASSERT_NE(vehicle, nullptr);
    Drive(vehicle);
    const float rate = model->SteerRate(0.0f);
    const float maximum = model->m_Drive.maxSteerAngle;
    vehicle->m_SteerInput = 1.0f;
    vehicle->UpdateDrive(TICK);
    EXPECT_FLOAT_EQ(vehicle->m_SteeringAngle, TICK * rate);
    EXPECT_FLOAT_EQ(vehicle->m_Wheels[0].m_SteeringAngle, vehicle->m_SteeringAngle);
    EXPECT_FLOAT_EQ(vehicle->m_Wheels[3].m_SteeringAngle, 0.0f) << "no rear steering";
    for (int i = 0; i < 100; ++i)
        vehicle->UpdateDrive(TICK);
    EXPECT_FLOAT_EQ(vehicle->m_SteeringAngle, maximum);
    vehicle->m_SteerInput = 0.0f;
    vehicle->UpdateDrive(TICK);
    EXPECT_FLOAT_EQ(vehicle->m_SteeringAngle, maximum - TICK * model->ReturnRate(0.0f));
    for (int i = 0; i < 100; ++i)
        vehicle->UpdateDrive(TICK);
    EXPECT_FLOAT_EQ(vehicle->m_SteeringAngle, 0.0f) << "returns without passing the centre";
    // An analog input with the lever at its end: D x maximum + 1 x (D x 0.02 - D x maximum) = D x 0.02.
    vehicle->m_SteerInput = 0.5f;
    vehicle->m_Lever = 1.0f;
    vehicle->UpdateDrive(TICK);
    EXPECT_NEAR(vehicle->m_SteeringAngle, 0.5f * model->m_Drive.analogMinFactor, 1e-6f);
    vehicle->m_Lever = -1.0f;
    vehicle->UpdateDrive(TICK);
    EXPECT_NEAR(vehicle->m_SteeringAngle, 0.5f * maximum, 1e-6f);

    // Brake locks the front pair, the handbrake the rear pair.
    vehicle->m_Brake = true;
    vehicle->UpdateDrive(TICK);
    EXPECT_TRUE(vehicle->m_Wheels[0].m_Locked && vehicle->m_Wheels[1].m_Locked);
    EXPECT_FALSE(vehicle->m_Wheels[2].m_Locked || vehicle->m_Wheels[3].m_Locked);
    vehicle->m_Brake = false;
    vehicle->m_Handbrake = true;
    vehicle->UpdateDrive(TICK);
    EXPECT_FALSE(vehicle->m_Wheels[0].m_Locked);
    EXPECT_TRUE(vehicle->m_Wheels[2].m_Locked && vehicle->m_Wheels[3].m_Locked);
}

TEST_F(VehicleDriveTest, ForceNodeFactorsFollowTheirControls)
{
    auto model = Model(DRIVE_NONE);
    CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 1});
    ASSERT_NE(vehicle, nullptr);
    struct TCase
    {
        int32_t kind;
        float throttle, vertical, turn, roll;
        bool boosting;
        float factor;
    };
    const TCase cases[] = {
        {0, 0, 0, 0, 0, false, 1.0f},      {1, -0.5f, 0, 0, 0, false, 0.0f},  {2, -0.5f, 0, 0, 0, false, 0.5f},
        {1, 0.25f, 0, 0, 0, false, 0.25f}, {3, 0, 0.4f, 0, 0, false, 0.4f},   {4, 0, 0.4f, 0, 0, false, 0.0f},
        {4, 0, -0.4f, 0, 0, false, 0.4f},  {7, 0, 0, -0.6f, 0, false, 0.6f},  {8, 0, 0, -0.6f, 0, false, 0.0f},
        {13, 1, 1, 1, 1, true, 0.0f},      {14, 0, 0, 0, 0, true, 1.0f},      {14, 0, 0, 0, 0, false, 0.0f},
        {15, 0, 0, 0, 0, false, 1.0f},     {15, 0, 0, 0.1f, 0, false, 0.0f},  {28, 0, 0, -0.5f, 0, false, 0.25f},
        {29, 0, 0, -0.5f, 0, false, 0.0f}, {32, 0, 0, 0, 0.5f, false, 0.25f}, {33, 0, 0, 0, 0.5f, false, 0.0f},
        {20, 0, 0, 0, 0, false, 1.0f},     {19, 0, 0, 0, 0, false, 0.0f},
    };
    for (const TCase& c : cases) {
        vehicle->m_Throttle = c.throttle;
        vehicle->m_VerticalAxis = c.vertical;
        vehicle->m_TurnAxis = c.turn;
        vehicle->m_RollAxis = c.roll;
        vehicle->m_Boosting = c.boosting;
        TForceNode node;
        node.record.controlKind = c.kind;
        EXPECT_FLOAT_EQ(vehicle->ForceNodeFactor(node, {1, 0, 0}), c.factor) << "kind " << c.kind;
    }
    // The speed kinds along and across the node axis.
    vehicle->m_State.m_Velocity = {3, 4, 0};
    TForceNode node;
    node.record.controlKind = 25;
    EXPECT_FLOAT_EQ(vehicle->ForceNodeFactor(node, {1, 0, 0}), 16.0f);
    node.record.controlKind = 26;
    EXPECT_FLOAT_EQ(vehicle->ForceNodeFactor(node, {1, 0, 0}), 9.0f);
    node.record.controlKind = 27;
    EXPECT_FLOAT_EQ(vehicle->ForceNodeFactor(node, {0, -1, 0}), -4.0f);
    // Health: half damaged gives 0.5 both ways.
    vehicle->m_Damage = 0.5f * vehicle->m_MaxDamage;
    node.record.controlKind = 19;
    EXPECT_FLOAT_EQ(vehicle->ForceNodeFactor(node, {1, 0, 0}), 0.5f);
}

TEST_F(VehicleDriveTest, ForceNodesPushAtTheirPointOrTurnTheBody)
{
    // Three nodes at the nose, pushing up, and a pure torque about z.
    auto model = Model(DRIVE_NONE, "force 1 0 0 100 0 0 axis 0 0 1 up 1 0 0\n"
                                   "force 1 0 0 100 0 1 axis 0 0 1 up 1 0 0\n"
                                   "force 0 0 0 50 0 8 axis 0 0 1 up 1 0 0\n");
    ASSERT_NE(model, nullptr);
    CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 1});
    ASSERT_NE(vehicle, nullptr);
    ASSERT_EQ(vehicle->m_ForceNodes.size(), 3u);
    vehicle->m_State.ClearForces();
    vehicle->ApplyForceNodes(TICK);
    EXPECT_NEAR(vehicle->m_State.m_Force.z, 200.0f, 1e-3f) << "modes 0 and 1 each push up by 100";
    // Only the push at the nose (mode 0) turns the body: about -y by 100 x 1 (the point lies 1 ahead of the
    // centre, which the model moved), plus the mode-8 torque of 50 about z.
    EXPECT_NEAR(vehicle->m_State.m_Torque.z, 50.0f, 1e-3f);
    EXPECT_LT(vehicle->m_State.m_Torque.y, -50.0f);
    EXPECT_NEAR(vehicle->m_State.m_Torque.x, 0.0f, 1e-3f);

    // A node record out of range or short is left out with a debug line.
    CDebugCapture debug;
    TForceNodeRecord bad;
    bad.controlKind = 34;
    auto bytes = WriteForceNodeRecord(bad);
    TForceNodeRecord out;
    EXPECT_FALSE(ReadForceNodeRecord(bytes.data(), bytes.size(), out));
    bad.controlKind = 0;
    bad.applyMode = 9;
    bytes = WriteForceNodeRecord(bad);
    EXPECT_FALSE(ReadForceNodeRecord(bytes.data(), bytes.size(), out));
    bytes = WriteForceNodeRecord(TForceNodeRecord());
    EXPECT_FALSE(ReadForceNodeRecord(bytes.data(), bytes.size() - 1, out));
    EXPECT_TRUE(ReadForceNodeRecord(bytes.data(), bytes.size(), out));
    // Numbers past what a drive can use are refused, not only non-numbers.
    for (float huge : {1.0e30f, -2.0e7f, std::numeric_limits<float>::quiet_NaN()}) {
        TForceNodeRecord far;
        far.strength = huge;
        bytes = WriteForceNodeRecord(far);
        EXPECT_FALSE(ReadForceNodeRecord(bytes.data(), bytes.size(), out)) << huge;
        far = TForceNodeRecord();
        far.upperBound = huge;
        bytes = WriteForceNodeRecord(far);
        EXPECT_FALSE(ReadForceNodeRecord(bytes.data(), bytes.size(), out)) << huge;
    }
    EXPECT_EQ(debug.Count("Force node"), 9);
}

TEST_F(VehicleDriveTest, ACarOnTheGroundWithoutThrottleStopsDeadBelowTheRestSpeed)
{
    auto model = Model(DRIVE_FRONT);
    CVehicle* vehicle = m_Scene.AddVehicle(*model, {0, 0, 0.75f});
    ASSERT_NE(vehicle, nullptr);
    m_Scene.Tick(60);
    ASSERT_TRUE(vehicle->AnyWheelOnGround());
    vehicle->m_State.m_Velocity.x = 0.2f;
    vehicle->m_State.m_Velocity.y = 0.1f;
    vehicle->m_Throttle = 0.0f;
    vehicle->Simulate(TICK);
    EXPECT_FLOAT_EQ(vehicle->m_State.m_Velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(vehicle->m_State.m_Velocity.y, 0.0f);
    // Faster than the rest speed it rolls on.
    vehicle->m_State.m_Velocity.x = 2.0f;
    vehicle->Simulate(TICK);
    EXPECT_GT(vehicle->m_State.m_Velocity.x, 1.0f);
}

} // namespace
