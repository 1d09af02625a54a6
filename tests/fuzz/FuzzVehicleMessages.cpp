// Arbitrary bytes as state (2, 3), controller update (4) and control state (5) messages to a towing car, a plain
// car and a fresh vehicle that has no model yet, on a host, in local mode and on a client; the cars are then
// stepped and their own messages built, as the game would.
#include "core/MessageHeader.h"
#include "hub/GameWorld.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "objects/ObjectTypes.h"
#include "objects/Vehicle.h"
#include "physics/VehicleModel.h"
#include "platform/DebugOutput.h"
#include "scene/Mesh.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sends one fuzzed message to a vehicle in a small world and then steps the vehicle to see whether
// the state it took in can be worked with. The first input byte picks the network mode, the kind
// of vehicle, the driven flag and the message type; the rest is the message. The null transport
// drops whatever the vehicle sends, so nothing leaves the process. The two car models are compiled
// from text recipes once and shared by the seeds and the runs. The seeds are messages that the
// cars build themselves, behind a matching first byte.
class CNullTransport : public INetTransport
{
public:
    void Send(int32_t, TMessageHeader*, bool, bool) override {}
    void Update(uint32_t) override {}
    void Shutdown() override {}
    void GetByteCounts(uint32_t out[4]) const override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = 0;
    }
};

// Gives the world a silent transport in every mode, so host and client behaviour can be reached
// without sockets.
class CFuzzLink : public CSessionLink
{
public:
    INetTransport* CreateTransport(int32_t, CGameWorld*) override { return new CNullTransport(); }
};

// Writes a mesh recipe for a four-wheeled car. With towing set it adds a trailer as a sub-mesh
// that has its own drive record, hitch and wheel.
std::string Car(bool towing)
{
    std::string text = "mesh car\nmaterial paint ffc0c0c0\nbox paint -1 -0.6 0.3 1 0.6 0.8\n"
                       "physics mass 500\nmass 1 0.7 0 0 0.55\nvehicle drive 2\n"
                       "force 1 0 0.5 100 24 0 wing -1 1 0.1 0.2\nforce 0 0 0.5 100 27 6\n";
    const char* corners[4] = {"0.8 0.7 0.1", "0.8 -0.7 0.1", "-0.8 0.7 0.1", "-0.8 -0.7 0.1"};
    // The array counts from 0 but the wheel names from 1, so the corners become wheel1 to wheel4.
    for (int i = 0; i < 4; ++i)
        text += std::string("submesh m") + std::to_string(i) + " " + corners[i] + "\nname wheel" +
                std::to_string(i + 1) + "\nbox paint -0.3 -0.1 -0.3 0.3 0.1 0.3\nwheel 0 0 0.3\nend\n";
    // The wheel is nested in the trailer: the first "end" closes t1 and the second closes the
    // hitch sub-mesh.
    if (towing)
        text += "submesh hitch -2 0 0.35\nname trailer\nbox paint -0.8 -0.6 0 0.8 0.6 0.5\nphysics mass 150\n"
                "mass 1 0.6 0 0 0.25\nvehicle drive 3\nhitch 0.9 0 0.25\nsubmesh t1 0 0.7 0\nname wheel1\n"
                "box paint -0.25 -0.1 -0.25 0.25 0.1 0.25\nwheel 0 0 0.25\nend\nend\n";
    return text;
}

// Compiles a model on its first use and keeps it for the life of the process, as compiling for
// each input would be slow. Vehicles get a borrowed pointer.
const CVehicleModel* Model(bool towing)
{
    static std::unique_ptr<CVehicleModel> models[2];
    std::unique_ptr<CVehicleModel>& model = models[towing ? 1 : 0];
    if (!model) {
        std::string error;
        auto compiled = CompileMeshRecipe(Car(towing), "fuzz.recipe", error);
        // Stored even when the recipe does not compile, so the result is not null and the compile
        // is not tried again; InitFromModel then decides whether the vehicle can be used.
        model = std::make_unique<CVehicleModel>();
        if (compiled)
            model->Init(std::move(compiled));
    }
    return model.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzLink link;
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        RegisterObjectTypes();
        return true;
    }();
    (void)quiet;
    // One byte for the mode and at least one for the message.
    if (size < 2)
        return 0;
    SetSessionLink(&link);
    {
        CGameWorld world(nullptr, nullptr);
        // The session, the local player and the vehicle are set up in mode 1; the mode under test
        // is set just before the message is handled.
        world.SetNetworkMode(1);
        world.m_Dt = 0.033f;
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 4, true, true, false, "fuzz", "", false);
        session->JoinLocalPlayer("local", 1000, 0);
        TBox room;
        room.min = {-50, -50, -20};
        room.max = {50, 50, 40};
        world.GetOctree().Init(room);

        // The first byte picks the mode, the target, the message type and whether the target is driven.
        const uint8_t mode = data[0];
        // 0 is the towing car, 1 the plain car, and both 2 and 3 the fresh vehicle. As a whole
        // example, 0x35 means mode 2, the plain car, driven, with MSG_CREATE_QUIET.
        const int which = (mode >> 2) & 3;
        COrientation frame;
        frame.m_Position = {0, 0, 2};
        auto* vehicle = new CVehicle();
        // A fresh vehicle skips InitFromModel and so meets the message without a model. On failure
        // the vehicle has not been added to the world yet, so it is deleted here.
        if (which < 2 && !vehicle->InitFromModel(frame, -1, Model(which == 0))) {
            delete vehicle;
            return 0;
        }
        world.AddObject(vehicle, -1);
        if (mode & 0x10)
            vehicle->CGameObject::m_Flags |= OBJECT_PLAYER_AVATAR;
        // The two low bits map 0 to mode 1, 1 to mode 2, and both 2 and 3 to mode 4.
        world.SetNetworkMode((mode & 3) == 0 ? 1 : (mode & 3) == 1 ? 2 : 4);
        std::vector<uint8_t> bytes(data + 1, data + size);
        // Short input is padded with zeros up to the payload, because the header fields are
        // written and read below.
        if (bytes.size() < MESSAGE_PAYLOAD_OFFSET)
            bytes.resize(MESSAGE_PAYLOAD_OFFSET, 0);
        const int32_t length = static_cast<int32_t>(bytes.size());
        // The size and the target are overwritten with true values, so the fuzzing goes into the
        // payload and not into a header that disagrees with its buffer.
        std::memcpy(bytes.data(), &length, 4);
        std::memcpy(bytes.data() + 4, &vehicle->m_Id, 4);
        static const uint8_t TYPES[4] = {MSG_CREATE_ANNOUNCE, MSG_CREATE_QUIET, CONTROL_MSG_CONTROLLER_UPDATE,
                                         CONTROL_MSG_CONTROL_STATE};
        bytes[8] = TYPES[(mode >> 5) & 3];
        vehicle->HandleMessage(-1, reinterpret_cast<TMessageHeader*>(bytes.data()));

        // A bad value taken from the message may show only when the physics uses it or when it is
        // written out again, so both are done for three steps.
        for (int step = 0; step < 3; ++step) {
            vehicle->m_Throttle = 0.5f;
            vehicle->Update(0.033f);
            vehicle->GetStateMessage(true);
            vehicle->GetControlStateMessage();
            vehicle->GetControllerUpdateMessage();
        }
        world.SetNetworkMode(1);
    }
    return 0;
}

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    // The messages the cars send themselves, one per target and type.
    RegisterObjectTypes();
    static CFuzzLink link;
    SetSessionLink(&link);
    CGameWorld world(nullptr, nullptr);
    world.SetNetworkMode(1);
    for (int towing = 0; towing < 2; ++towing) {
        CVehicle vehicle;
        COrientation frame;
        frame.m_Position = {1, 2, 3};
        if (!vehicle.InitFromModel(frame, 5, Model(towing == 1)))
            continue;
        vehicle.m_Damage = 20.0f;
        const uint8_t which = towing ? 0 : 1;
        auto add = [&](const TMessageHeader* message, uint8_t typeIndex, bool driven) {
            if (!message)
                return;
            const auto* p = reinterpret_cast<const uint8_t*>(message);
            // Must mirror how the entry point unpacks its first byte. The plain car's control
            // state gives 1 | 1 << 2 | 0x10 | 3 << 5 = 0x75: host mode, plain car, driven, type
            // index 3.
            std::vector<uint8_t> seed(1, uint8_t(1 | which << 2 | (driven ? 0x10 : 0) | typeIndex << 5));
            seed.insert(seed.end(), p, p + message->size);
            seeds.push_back(seed);
        };
        add(vehicle.GetStateMessage(true), 1, false);
        add(vehicle.GetControllerUpdateMessage(), 2, false);
        add(vehicle.GetControlStateMessage(), 3, true);
        add(vehicle.GetStateMessage(true), 1, false);
    }
}
