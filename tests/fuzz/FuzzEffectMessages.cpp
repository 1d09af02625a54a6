// Arbitrary bytes as creation messages of the combat effects (explosion 7, flame spurt 8, fire 9) delivered to a
// local world that holds a structure to burn on; whatever is made is then ticked, drawn without a context and
// asked for its state, as the game would.
#include "core/MessageHeader.h"
#include "hub/GameWorld.h"
#include "net/SessionLink.h"
#include "objects/EffectMessages.h"
#include "objects/EffectObjectTypes.h"
#include "objects/StructureBody.h"
#include "platform/DebugOutput.h"
#include "tests/scene/MeshTestUtil.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        PlatformSetDebugEcho(false);
        InstallSessionLink();
        RegisterEffectObjectTypes();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    static std::unique_ptr<CMesh> cube = meshtest::MakeCube(1.0f);
    CGameWorld world(nullptr, nullptr);
    world.SetNetworkMode(1);
    world.GetOctree().Init(TBox(TVector3(-100, -100, -100), TVector3(100, 100, 100)));
    world.m_Dt = 0.1f;
    auto* structure = new CStructureBody();
    structure->InitFromMesh(COrientation(), cube.get(), true, true, false, true);
    // Registered, so that fires find it by its id.
    structure->SetFlags(true, true, true, false, false, true, false);
    world.AddObject(structure, -1);

    // The first byte picks the object type; the rest is the message from its size field on, with the structure's
    // id where a fire names its target when the input asks for it.
    static const uint8_t TYPES[3] = {OBJECT_TYPE_EXPLOSION, OBJECT_TYPE_FLAME_SPURT, OBJECT_TYPE_FIRE};
    const uint8_t objectType = TYPES[data[0] % 3];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (bytes.size() < 14)
        bytes.resize(14, 0);
    const int32_t length = static_cast<int32_t>(bytes.size());
    const int32_t id = 77;
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, &id, 4);
    bytes[8] = (data[0] & 4) ? MSG_CREATE_QUIET : MSG_CREATE_ANNOUNCE;
    bytes[13] = (data[0] & 8) ? data[0] : objectType;
    if (objectType == OBJECT_TYPE_FIRE && (data[0] & 16) && bytes.size() >= 24)
        std::memcpy(bytes.data() + 20, &structure->m_Id, 4);
    world.ReceiveMessage(0, reinterpret_cast<TMessageHeader*>(bytes.data()));

    for (int step = 0; step < 12; ++step) {
        if (CGameObject* made = world.FindObject(id)) {
            made->GetStateMessage(true);
            if (auto* bounded = dynamic_cast<CBoundedObject*>(made))
                bounded->Render(nullptr);
        }
        world.Tick(0.1f);
    }
    return 0;
}

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    CGameWorld world(nullptr, nullptr);
    auto seed = [&](uint8_t first, const TMessageHeader* message) {
        std::vector<uint8_t> s(1, first);
        const auto* p = reinterpret_cast<const uint8_t*>(message);
        s.insert(s.end(), p, p + message->size);
        seeds.push_back(s);
    };
    TExplosionMessage explosion;
    explosion.header.ownerId = -1;
    explosion.normal = TVector3(0, 0, 1);
    explosion.timeLeft = 1.0f;
    explosion.damageRadius = 2.0f;
    explosion.forceRadius = 2.0f;
    explosion.damageLeft = 10.0f;
    explosion.force = 2000.0f;
    explosion.heat = 400.0f;
    seed(0, BuildEffectMessage(world, 77, MSG_CREATE_ANNOUNCE, explosion));
    TFlameSpurtMessage spurt;
    spurt.axes[0] = TVector3(1, 0, 0);
    spurt.axes[1] = TVector3(0, 1, 0);
    spurt.axes[2] = TVector3(0, 0, 1);
    spurt.speed = 10.0f;
    spurt.range = 20.0f;
    spurt.growth = 0.5f;
    spurt.damage = 50.0f;
    spurt.heat = 300.0f;
    seed(1, BuildEffectMessage(world, 77, MSG_CREATE_ANNOUNCE, spurt));
    TFireMessage fire;
    fire.targetId = 2;
    fire.heat = 300.0f;
    fire.radius = 4.0f;
    fire.burnTime = 4.0f;
    fire.falloff = 1.0f;
    fire.lightIntensity = 1.0f;
    seed(2 | 16, BuildEffectMessage(world, 77, MSG_CREATE_ANNOUNCE, fire));
}
