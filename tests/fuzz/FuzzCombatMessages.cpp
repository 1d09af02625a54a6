// Arbitrary bytes as the messages of shields, pickups, creatures, projectiles (shells, bullets, missiles, mines) and
// turrets: state messages to fresh and to built objects, pickup taken/back messages, a creature's control state and
// controller update, on a host, in local mode and on a client. The objects are then ticked, so that whatever a message
// let through is used as the game would use it.
#include "core/MessageHeader.h"
#include "core/ResourceLibrary.h"
#include "hub/GameWorld.h"
#include "net/Player.h"
#include "net/SessionLink.h"
#include "net/SessionManager.h"
#include "net/SessionMessages.h"
#include "objects/Bullet.h"
#include "objects/CombatMessages.h"
#include "objects/Creature.h"
#include "objects/ItemType.h"
#include "objects/Mine.h"
#include "objects/Missile.h"
#include "objects/MortarShell.h"
#include "objects/PickupItem.h"
#include "objects/Shield.h"
#include "objects/Turret.h"
#include "physics/MeshResourceLoader.h"
#include "platform/DebugOutput.h"
#include "scene/Mesh.h"
#include "tools/meshcompiler/MeshCompiler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Each input builds a small world with one object of each kind, becomes a single message, and is
// handed either to one of those objects or to a fresh one that the world does not hold yet. The
// meshes and the session link are static and serve all inputs, while the world, its objects and
// the item types are made anew. The world is in mode 1 while it is filled, in the picked mode
// during delivery, and in mode 1 again for the ticks. Seeds share the layout the harness reads:
// the pick byte, the message header, then the payload.
class CNullTransport : public INetTransport
{
public:
    void Send(int32_t, TMessageHeader*, bool, bool) override {}
    void Update(uint32_t) override {}
    void Shutdown() override {}
    // Writes all four counters, so a caller's array holds no unset value afterwards.
    void GetByteCounts(uint32_t out[4]) const override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = 0;
    }
};

class CFuzzLink : public CSessionLink
{
public:
    // Both arguments are ignored: whatever is asked for gets a new silent transport, so input
    // reaches an object only through the direct HandleMessage call.
    INetTransport* CreateTransport(int32_t, CGameWorld*) override { return new CNullTransport(); }
};

// The walker's and the turret's meshes, compiled once from their recipes into a library every input's world uses
// (the turret's under data/objects/turret/, where the turret looks it up by name).
struct TMeshes
{
    // The library is given this loader's address. Members are destroyed in reverse order, so
    // declaring the loader first keeps it alive until the library is gone.
    CMeshResourceLoader loader;
    CResourceLibrary library;
    // Stays -1 when the recipe does not compile.
    int32_t creature = -1;
    int32_t turret = -1;
    std::filesystem::path folder;

    TMeshes()
    {
        library.SetLoader(RESOURCE_MESH, &loader);
        folder = std::filesystem::temp_directory_path() / "valmora_fuzz_combat";
        std::filesystem::create_directories(folder);
        creature = Compile("creature", folder);
        turret = Compile("mortarturret", folder / "data/objects/turret");
    }

    // Turns a recipe into mesh files on disk and adds the first of them to the library, returning
    // its id, or -1 when the recipe does not compile. A recipe that cannot be opened arrives at
    // the compiler as empty text.
    int32_t Compile(const std::string& name, const std::filesystem::path& into)
    {
        std::ifstream in(std::string(VALMORA_SOURCE_DIR) + "/assets/meshes/combat/" + name + ".recipe");
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto mesh = CompileMeshRecipe(text.str(), name + ".recipe", error);
        if (!mesh)
            return -1;
        std::string root;
        for (const TCompiledMeshFile& file : WriteCompiledMesh(*mesh, name + ".mesh")) {
            const std::filesystem::path path = into / file.m_FileName;
            // Made for each file, since a file name may carry a subfolder of its own.
            std::filesystem::create_directories(path.parent_path());
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.m_Bytes.data()), std::streamsize(file.m_Bytes.size()));
            // Only the first file written is kept as the root, so this relies on WriteCompiledMesh
            // listing the mesh's main file first.
            if (root.empty())
                root = path.string();
        }
        return library.Add(root.c_str());
    }
};

// Clears before registering, so repeated inputs do not pile up types. The built pickup and the
// pickup seed both use item type 1, so keep enough types here for that number.
void RegisterTypes()
{
    ClearItemTypes();
    for (int i = 0; i < 2; ++i) {
        auto type = std::make_unique<CItemType>();
        type->m_PickupRadius = 0.5f;
        type->m_PickupMinimum = 1;
        type->m_PickupMaximum = 5;
        RegisterItemType(std::move(type));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzLink link;
    // The initialiser runs on the first call only, and ahead of the meshes below, so compiling
    // them is already quiet.
    static bool quiet = [] {
        PlatformSetDebugEcho(false);
        return true;
    }();
    (void)quiet;
    static TMeshes meshes;
    // One pick byte and at least one message byte are needed; data[0] is read without a further
    // check below.
    if (size < 2)
        return 0;
    SetSessionLink(&link);
    RegisterTypes();
    {
        // The world lives in this inner block so that it and its objects are destroyed before
        // ClearItemTypes() runs at the end.
        CGameWorld world(nullptr, nullptr);
        world.SetResourceLibrary(&meshes.library);
        world.SetNetworkMode(1);
        // The built objects all start inside this box; a message may still carry positions far
        // outside it.
        world.GetOctree().Init(TBox(TVector3(-10, -10, -10), TVector3(100, 100, 100)));
        CSessionManager* session = world.GetSessionManager();
        session->Setup(3, 4, true, true, false, "fuzz", "", false);
        session->JoinLocalPlayer("local", 1000, 1);
        const int32_t owner = session->GetLocalPlayer() ? session->GetLocalPlayer()->m_Id : -1;

        auto* shield = new CShield();
        // Bit 0x40 sets the shield's last argument. It is read even when the message goes to
        // another object, so it also varies the world around that target.
        shield->Init(TVector3(20, 20, 5), 4.0f, 50.0f, 1.0f, session->GetTeamId(1), true, (data[0] & 0x40) != 0);
        world.AddObject(shield, -1);
        auto* pickup = new CPickupItem();
        COrientation at;
        at.m_Position = TVector3(30, 30, 1);
        pickup->Place(at, 1, 3, true);
        world.AddObject(pickup, -1);
        auto* creature = new CCreature();
        at.m_Position = TVector3(40, 40, 1);
        creature->Init(meshes.creature, at);
        creature->SetOwner(owner);
        world.AddObject(creature, -1);
        auto* shell = new CMortarShell();
        at.m_Position = TVector3(10, 10, 20);
        shell->LaunchAt(at, TVector3(5, 0, 5), 0);
        world.AddObject(shell, -1);
        auto* bullet = new CBullet();
        bullet->Fire(TVector3(10, 20, 20), TVector3(50, 0, 0), 0);
        world.AddObject(bullet, -1);
        auto* missile = new CMissile();
        // Reads the creature's id, so the creature has to be in the world before the missile is
        // launched.
        missile->Launch(TVector3(10, 30, 20), TVector3(20, 0, 0), 0, 30.0f, 1.0f, 0.5f, creature->m_Id);
        world.AddObject(missile, -1);
        auto* mine = new CMine();
        mine->Place(TVector3(10, 40, 20), TVector3(), 0);
        world.AddObject(mine, -1);
        auto* turret = new CTurret();
        at.m_Position = TVector3(50, 50, 0);
        turret->Init(at, session->GetTeamId(2), 2);
        world.AddObject(turret, -1);

        // The first byte picks the mode, the target (a built or a fresh object of each kind) and the type; the
        // rest is the message, its size field made the real length as the transports guarantee. With the top bit
        // the target is a projectile or the turret.
        const uint8_t pick = data[0];
        // The low two bits 0 and 1 give modes 1 and 2, while 2 and 3 both give mode 4. Pick 0x11
        // ends in 1 and so runs in mode 2.
        world.SetNetworkMode((pick & 3) == 0 ? 1 : (pick & 3) == 1 ? 2 : 4);
        std::vector<uint8_t> bytes(data + 1, data + size);
        // A short input is padded with zeros to a full header, so the header fields can be read
        // and written inside the buffer. The length is taken after the padding for the same
        // reason.
        if (bytes.size() < MESSAGE_PAYLOAD_OFFSET)
            bytes.resize(MESSAGE_PAYLOAD_OFFSET, 0);
        const int32_t length = static_cast<int32_t>(bytes.size());
        std::memcpy(bytes.data(), &length, 4);
        // The message is a view into bytes, so the vector must not be resized from here on.
        auto* message = reinterpret_cast<TMessageHeader*>(bytes.data());
        const bool fresh = (pick & 0x20) != 0;
        std::unique_ptr<CGameObject> made;
        CGameObject* target = nullptr;
        if (pick & 0x80) {
            // The order here must match the switch below and the kinds the seeds use.
            CGameObject* built[5] = {shell, bullet, missile, mine, turret};
            // Three bits give 0 to 7 and everything from 4 up means the turret. Pick 0x90 gives
            // (0x90 >> 2) & 7 = 4.
            const int kind = std::min((pick >> 2) & 7, 4);
            if (fresh) {
                switch (kind) {
                case 0: made = std::make_unique<CMortarShell>(); break;
                case 1: made = std::make_unique<CBullet>(); break;
                case 2: made = std::make_unique<CMissile>(); break;
                case 3: made = std::make_unique<CMine>(); break;
                default: made = std::make_unique<CTurret>(); break;
                }
            }
            target = fresh ? made.get() : built[kind];
        } else {
            // Without the top bit 0 and 1 mean the shield, 2 and 3 the pickup, and 4 to 7 the
            // creature. Pick 0x28 gives 2 with the fresh bit set, so a new pickup.
            switch ((pick >> 2) & 7) {
            case 0:
            case 1:
                if (fresh)
                    made = std::make_unique<CShield>();
                target = fresh ? made.get() : shield;
                break;
            case 2:
            case 3:
                if (fresh)
                    made = std::make_unique<CPickupItem>();
                target = fresh ? made.get() : pickup;
                break;
            default:
                if (fresh)
                    made = std::make_unique<CCreature>();
                target = fresh ? made.get() : creature;
                break;
            }
        }
        // Overwrites whatever target the input held: 0 for a fresh object, which has not been
        // added to the world, and the real id for a built one.
        message->target = target == made.get() ? 0 : target->m_Id;
        const bool handled = target->HandleMessage(0, message);
        // A fresh object that accepted the message passes to the world, which then owns it. A
        // refused one is deleted by the reset, so target must not be used after this.
        if (made && handled)
            world.AddObject(made.release(), -1);
        made.reset();

        // The ticks run in mode 1 whatever mode the message came in, so its effects are played out
        // in the same way for each input.
        world.SetNetworkMode(1);
        for (int step = 0; step < 4; ++step)
            world.Tick(0.033f);
        // Walks ids rather than pointers and looks each one up again, skipping an id that no
        // longer has an object.
        for (int32_t id : world.GetRegisteredIds())
            if (CGameObject* object = world.FindObject(id))
                object->GetStateMessage(true);
        creature->GetControlStateMessage();
    }
    ClearItemTypes();
    return 0;
}

extern "C" void FuzzSeedInputs(std::vector<std::vector<uint8_t>>& seeds)
{
    // Builds one input: the pick byte, a zeroed header with only the type set, and the payload.
    // Size and target can stay zero because the harness fills them in.
    auto seed = [&](uint8_t pick, uint8_t type, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> s(1 + MESSAGE_PAYLOAD_OFFSET, 0);
        s[0] = pick;
        // The type is byte 8 of the message, one further along here because of the pick byte.
        s[1 + 8] = type;
        s.insert(s.end(), payload.begin(), payload.end());
        seeds.push_back(s);
    };
    TShieldState shield;
    shield.centre[0] = shield.centre[1] = 10.0f;
    shield.radius = 3.0f;
    shield.collapseThreshold = 20.0f;
    shield.efficiency = 1.0f;
    shield.remainder = 4.0f;
    // Pick 0x20 sends the state to a fresh shield and 0x00 to the built one, both in mode 1.
    seed(0x20, MSG_CREATE_QUIET, WriteCombatPayload(shield));
    seed(0x00, MSG_CREATE_ANNOUNCE, WriteCombatPayload(shield));
    TPickupState pickup;
    pickup.position[0] = 5.0f;
    pickup.itemType = 1;
    pickup.quantity = 2;
    pickup.active = 1;
    seed(0x28, MSG_CREATE_QUIET, WriteCombatPayload(pickup));
    // Pick 0x08 is the built pickup in mode 1; 0x09 below is the same pickup in mode 2, with a
    // message that is all header.
    seed(0x08, PICKUP_MSG_BACK, WriteCombatPayload(TPickupBack{0, 4}));
    seed(0x09, PICKUP_MSG_TAKEN, {});
    TCreatureState creature;
    creature.meshId = 0;
    creature.motion.position[0] = creature.motion.position[1] = 50.0f;
    creature.motion.position[2] = 2.0f;
    creature.motion.state = 18;
    creature.motion.velocity[2] = -3.0f;
    seed(0x30, MSG_CREATE_QUIET, WriteCombatPayload(creature));
    // Pick 0x12 is the built creature in mode 4 and 0x11 the same creature in mode 2.
    seed(0x12, CONTROL_MSG_CONTROL_STATE, WriteCombatPayload(TCreatureControlState{0, creature.motion}));
    seed(0x11, CONTROL_MSG_CONTROLLER_UPDATE, WriteCombatPayload(TCreatureControllerUpdate{0, 150.0f}));
    // Projectiles and the turret: one state of each kind, to a fresh and to a built object.
    const uint8_t kinds[4] = {STATE_OBJECT_MORTAR_SHELL, STATE_OBJECT_BULLET, STATE_OBJECT_MISSILE, STATE_OBJECT_MINE};
    for (uint8_t k = 0; k < 4; ++k) {
        TProjectileState projectile;
        projectile.objectType = kinds[k];
        projectile.position[0] = projectile.position[1] = 20.0f;
        projectile.position[2] = 3.0f;
        projectile.velocity[2] = -10.0f;
        projectile.seekerRange = 30.0f;
        projectile.turnRate = 1.0f;
        projectile.seekerAngle = 0.4f;
        projectile.targetId = 3;
        projectile.landed = 1;
        projectile.armingTimer = 0.1f;
        // k lands in the three kind bits: for the mine, k = 3, this is 0xAC for a fresh object,
        // and the next line gives 0x8C for the built one.
        seed(uint8_t(0x80 | 0x20 | (k << 2)), MSG_CREATE_QUIET, WriteCombatPayload(projectile));
        seed(uint8_t(0x80 | (k << 2)), MSG_CREATE_ANNOUNCE, WriteCombatPayload(projectile));
    }
    TTurretState turret;
    turret.position[0] = turret.position[1] = 30.0f;
    turret.damage = 120.0f;
    turret.targetId = 3;
    // Kind 4 is the turret, so the picks are 0xB0 for a fresh one and 0x90 for the built one.
    seed(0x80 | 0x20 | (4 << 2), MSG_CREATE_QUIET, WriteCombatPayload(turret));
    seed(0x80 | (4 << 2), MSG_CREATE_QUIET, WriteCombatPayload(turret));
}
