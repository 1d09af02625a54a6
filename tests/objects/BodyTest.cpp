// Free bodies: the sound table, damage from impacts, heat and area records, the impact sounds and their interval,
// the trigger values, fading in and out, falling out of the world, and the project's drum falling onto the ground.
#include "core/SoundMan.h"
#include "objects/DamageCollisionInfo.h"
#include "objects/Fire.h"
#include "platform/NullAudio.h"
#include "scene/MeshNode.h"
#include "tests/DebugCapture.h"
#include "tests/objects/VehicleScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

using vehiclescene::CScene;
using vehiclescene::TICK;

// Tests CBody mostly by handing made-up contact records to HandleContact, and otherwise by ticking
// a small world. DrumModel compiles a recipe text into a rigid body model, and the fixture builds
// bodies from that model and gives them to the scene's world. Contact records change damage,
// forces, the fire and the sound timer at once, while falling, fading and removal need ticks.
// Pointers to bodies and fires therefore hold only until a tick that may delete them, and the
// tests look such objects up by id afterwards.
std::unique_ptr<CRigidBodyModel> DrumModel(const std::string& extra = "")
{
    std::string error;
    auto mesh = vehiclescene::CompileText("mesh drum\nmaterial steel ff3a6a9a\ncylinder steel 0 0 0 0.3 0.9 12\n"
                                          "physics mass 60 material METAL_SOLID restspeed 0.4\nmass 1 0.3 0 0 0.45\n"
                                          "sphere 0.3 0 0 0.2\nsphere 0.3 0 0 0.7\n" +
                                              extra,
                                          error);
    // A function that returns a value cannot use ASSERT, so a failed compile is reported here and
    // the caller gets a model that was never built.
    EXPECT_NE(mesh, nullptr) << error;
    auto model = std::make_unique<CRigidBodyModel>();
    if (mesh)
        model->BuildFromMesh(std::move(mesh));
    return model;
}

// Lays out each entry as a zero-filled block with the name at its start and the file name at
// SOUND_TABLE_NAME_BYTES. The zeros of the fill end the strings, so a name as long as its field
// has no terminator. Nothing checks lengths: a longer name would be overwritten by the file name,
// and a file name too long for the rest of the entry would write past the block.
CMeshNode SoundTable(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<uint8_t> bytes;
    for (const auto& [name, file] : entries) {
        std::vector<uint8_t> entry(SOUND_TABLE_ENTRY_BYTES, 0);
        std::memcpy(entry.data(), name.data(), name.size());
        std::memcpy(entry.data() + SOUND_TABLE_NAME_BYTES, file.data(), file.size());
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    CMeshNode node;
    node.m_Type = MESH_NODE_SOUND_TABLE;
    node.SetData(bytes.data(), uint32_t(bytes.size()));
    return node;
}

TEST(LoadMeshSoundTest, NamesAreMatchedExactlyAndFilesMustBeRegistered)
{
    CResourceLibrary library;
    // The table holds bare file names while the library holds the path below data/sounds, so the
    // lookup has to bridge the two.
    const int32_t clunk = library.Add("data/sounds/knock.wav");
    const CMeshNode table = SoundTable({{"clunk", "knock.wav"}, {"Smash", "knock.wav"}, {"chink", "missing.wav"}});
    EXPECT_EQ(LoadMeshSound(&table, "clunk", &library), clunk);
    EXPECT_EQ(LoadMeshSound(&table, "smash", &library), -1) << "case counts";
    EXPECT_EQ(LoadMeshSound(&table, "Smash", &library), clunk);
    EXPECT_EQ(LoadMeshSound(&table, "chink", &library), -1) << "file not registered";
    EXPECT_EQ(LoadMeshSound(&table, "slide", &library), -1);
    EXPECT_EQ(LoadMeshSound(nullptr, "clunk", &library), -1);
    // An entry whose name fills its field without a zero is read to the field's end only.
    CMeshNode full = SoundTable({{std::string(64, 'x'), "knock.wav"}});
    // With the name field full, the file name follows without a zero between them. A reader that
    // ran on would see the x's joined with knock.wav and find no match.
    EXPECT_EQ(LoadMeshSound(&full, std::string(64, 'x').c_str(), &library), clunk);
    // A table cut inside an entry has only its whole entries.
    CMeshNode cut = table;
    // One byte short of the first entry, so no whole entry is left, although the bytes of its name
    // are all still there.
    cut.SetData(table.GetData(), SOUND_TABLE_ENTRY_BYTES - 1);
    EXPECT_EQ(LoadMeshSound(&cut, "clunk", &library), -1);
}

class BodyTest : public ::testing::Test
{
protected:
    CScene m_Scene{""};
    std::unique_ptr<CRigidBodyModel> m_Model = DrumModel();

    // Returns null when the model is refused, after deleting the body, so callers assert on the
    // result. Once added, the body is in the world's hands and tests remove it with MarkDeleted.
    // The damage argument is a fraction, where 1 means destroyed, unlike m_Damage, which counts
    // points.
    CBody* AddBody(const TVector3& at, float damage = 0.0f)
    {
        auto* body = new CBody();
        COrientation frame;
        frame.m_Position = at;
        if (!body->InitFromModel(-1, m_Model.get(), frame, {}, {}, damage)) {
            delete body;
            return nullptr;
        }
        m_Scene.m_World->AddObject(body, -1);
        return body;
    }
};

TEST_F(BodyTest, ABodyMadeDestroyedIsDestroyedFromTheStart)
{
    CBody* body = AddBody({0, 0, 5}, 1.0f);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->IsDestroyed());
    // Type 5 answers 1 at full damage but 0 at 0.6 in the next test.
    EXPECT_FLOAT_EQ(body->GetTriggerValue(5), 1.0f);
    EXPECT_FLOAT_EQ(body->GetTriggerValue(1), 0.0f);
    EXPECT_STREQ(body->GetName(), "<Body>");
}

TEST_F(BodyTest, TriggerValuesFollowTheDamageFraction)
{
    CBody* body = AddBody({0, 0, 5}, 0.6f);
    ASSERT_NE(body, nullptr);
    // At 0.6 only types 0, 4, 7 and 8 answer 1. The index is the trigger type, so the order of the
    // values matters.
    const float expected[] = {1, 0, 0, 0, 1, 0, 0, 1, 1}; // types 0..8 at 0.6
    for (int32_t type = 0; type <= 8; ++type)
        EXPECT_FLOAT_EQ(body->GetTriggerValue(type), expected[type]) << "type " << type;
    EXPECT_FLOAT_EQ(body->GetTriggerValue(31), 1.0f) << "not fixed";
    EXPECT_FLOAT_EQ(body->GetTriggerValue(33), 1.0f) << "touching nothing yet";
    EXPECT_FLOAT_EQ(body->GetTriggerValue(21), 0.0f) << "no collision sound for 0 s";
}

TEST_F(BodyTest, ImpactsDamageAboveTheThresholdAndSoundOncePerInterval)
{
    CBody* body = AddBody({0, 0, 5});
    ASSERT_NE(body, nullptr);
    // Fixed, the body stays at its height through the ticks below, so the damage counted comes
    // from the records made here.
    body->m_State.m_Fixed = true;
    // One second is past the sound interval, so the first impact may sound. A timer left at 0
    // would keep it silent, as the second impact shows after 0.198 s.
    body->m_SinceCollisionSound = 1.0f;
    IntersectionHit hit;
    hit.point = {0, 0, 4.5f};
    hit.normal = {0, 0, 1};
    CCollisionInfo report;
    report.kind = COLLISION_INFO_IMPACT;
    report.SetImpact(40000.0f, {0, 0, -10}, {0, 0, 1});
    body->HandleContact(&report, &hit);
    EXPECT_FLOAT_EQ(body->m_Damage, 1.0f) << "(40000 - 30000) x 0.0001";
    EXPECT_FLOAT_EQ(body->m_SinceCollisionSound, 0.0f) << "the sound went";
    EXPECT_FLOAT_EQ(body->GetTriggerValue(9), 1.0f) << "just hit";
    EXPECT_FLOAT_EQ(body->GetTriggerValue(20), 1.0f);
    m_Scene.Tick(6); // 0.198 s
    body->HandleContact(&report, &hit);
    EXPECT_FLOAT_EQ(body->m_Damage, 2.0f) << "the second impact damages";
    // The silent impact must not restart the timer, or a body that is hit again and again would
    // never sound a second time.
    EXPECT_NEAR(body->m_SinceCollisionSound, 6 * TICK, 1e-5f) << "but makes no sound and keeps the interval";
    // Below the threshold: no damage.
    report.SetImpact(100.0f, {0, 0, -1}, {0, 0, 1});
    body->HandleContact(&report, &hit);
    EXPECT_FLOAT_EQ(body->m_Damage, 2.0f);
}

TEST_F(BodyTest, HeatAboveTheThresholdHurtsAndStartsOneFire)
{
    CBody* body = AddBody({0, 0, 5});
    ASSERT_NE(body, nullptr);
    IntersectionHit hit;
    hit.point = body->m_State.m_Frame.m_Position;
    // The threshold itself does no harm; only the excess over 256 counts.
    CDamageCollisionInfo heat = CDamageCollisionInfo::Heat(256.0f);
    body->HandleContact(&heat, &hit);
    EXPECT_FLOAT_EQ(body->m_Damage, 0.0f);
    EXPECT_EQ(body->m_FireId, -1) << "256 is not above the threshold";
    heat = CDamageCollisionInfo::Heat(257.0f);
    body->HandleContact(&heat, &hit);
    // One unit above the threshold for one tick: 1 x 0.033 x 0.2 = 0.0066.
    EXPECT_NEAR(body->m_Damage, 1.0f * TICK * 0.2f, 1e-6f);
    ASSERT_NE(body->m_FireId, -1);
    const int32_t first = body->m_FireId;
    EXPECT_NE(dynamic_cast<CFire*>(m_Scene.m_World->FindObject(first)), nullptr);
    body->HandleContact(&heat, &hit);
    EXPECT_EQ(body->m_FireId, first) << "no second fire while the first burns";
    // Marking alone leaves the fire in the world; the tick takes it out. The body still holds the
    // old id, which must no longer count as a burning fire.
    m_Scene.m_World->FindObject(first)->MarkDeleted();
    m_Scene.Tick();
    body->HandleContact(&heat, &hit);
    EXPECT_NE(body->m_FireId, first) << "burnt out: a new fire";
    EXPECT_NE(dynamic_cast<CFire*>(m_Scene.m_World->FindObject(body->m_FireId)), nullptr);
    // The body's force node kind 21 and its trigger see the fire: a body that burns.
    const int32_t id = body->m_Id;
    body->MarkDeleted();
    // Both ids are read before the tick, because the body may not be touched after it.
    const int32_t fire = body->m_FireId;
    m_Scene.Tick();
    ASSERT_EQ(m_Scene.m_World->FindObject(id), nullptr);
    CGameObject* left = m_Scene.m_World->FindObject(fire);
    // The fire may already be gone or only be marked, depending on when in the tick it was
    // reached, and either is accepted.
    EXPECT_TRUE(left == nullptr || left->IsPendingDelete()) << "the body's fire goes with it";
}

TEST_F(BodyTest, DamageAndForceRecordsReachTheBody)
{
    CBody* body = AddBody({0, 0, 5});
    ASSERT_NE(body, nullptr);
    IntersectionHit hit;
    // The contact lies 0.4 above the body's position, so a push along x has a lever arm along z
    // and turns the body about y.
    hit.point = body->m_State.m_Frame.m_Position + TVector3(0, 0, 0.4f);
    hit.normal = {1, 0, 0};
    CDamageCollisionInfo damage = CDamageCollisionInfo::Damage(30.0f);
    body->HandleContact(&damage, &hit);
    EXPECT_FLOAT_EQ(body->m_Damage, 30.0f);
    // An area record at its centre delivers its whole amount, times the tick for damage.
    TVector3 centre = body->m_State.m_Frame.m_Position;
    CDamageCollisionInfo area = CDamageCollisionInfo::Area(COLLISION_INFO_AREA_DAMAGE, &centre, 100.0f, 10.0f, 1.0f);
    body->HandleContact(&area, &hit);
    // At the centre the distance takes nothing off: 100 x 0.033 = 3.3 points, which makes 33.3
    // with the 30 from before.
    EXPECT_NEAR(body->m_Damage, 30.0f + 100.0f * TICK, 1e-4f);
    // Forces: at the contact point (turning the body) or at its centre.
    body->m_State.ClearForces();
    CDamageCollisionInfo push = CDamageCollisionInfo::Force({10, 0, 0}, true);
    body->HandleContact(&push, &hit);
    EXPECT_FLOAT_EQ(body->m_State.m_Force.x, 10.0f);
    EXPECT_NE(body->m_State.m_Torque.y, 0.0f);
    // Forces add up until they are cleared and no tick runs in this test, so each record needs a
    // clean start to be seen alone.
    body->m_State.ClearForces();
    push.atContact = 0;
    body->HandleContact(&push, &hit);
    EXPECT_FLOAT_EQ(body->m_State.m_Torque.y, 0.0f);
    // A blast pushes along minus the contact normal, scaled by the distance.
    body->m_State.ClearForces();
    CDamageCollisionInfo blast = CDamageCollisionInfo::Area(COLLISION_INFO_AREA_FORCE, &centre, 50.0f, 10.0f, 0.0f);
    body->HandleContact(&blast, &hit);
    // The normal is +x and the distance zero, so the full 50 acts along -x. Unlike area damage,
    // the force is not multiplied by the tick.
    EXPECT_FLOAT_EQ(body->m_State.m_Force.x, -50.0f);
    // On a client nothing damages.
    m_Scene.m_World->SetNetworkMode(4);
    body->HandleContact(&damage, &hit);
    // The same record that gave 30 points above now leaves the total at 33.3.
    EXPECT_NEAR(body->m_Damage, 30.0f + 100.0f * TICK, 1e-4f);
    m_Scene.m_World->SetNetworkMode(1);
}

TEST_F(BodyTest, AFreeBodyFallsFadesInAndFadesOutWhenDestroyed)
{
    CBody* body = AddBody({0, 0, 3});
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->m_MeshInstance, nullptr);
    EXPECT_FLOAT_EQ(body->m_MeshInstance->m_Alpha, 0.0f);
    // 15 ticks are about half a second, enough for a free fall of over a metre from height 3.
    m_Scene.Tick(15);
    EXPECT_LT(body->m_State.m_Frame.m_Position.z, 3.0f - 0.5f) << "falling";
    m_Scene.Tick(60);
    EXPECT_FLOAT_EQ(body->m_MeshInstance->m_Alpha, 1.0f);
    // The box is checked rather than the position, since the lowest point tells that the body lies
    // on the ground however it came to rest.
    EXPECT_NEAR(body->m_Box.min.z, 0.0f, 0.1f) << "lying on the ground";
    EXPECT_FLOAT_EQ(body->GetTriggerValue(32), 1.0f) << "touching it";
    // Kept because the pointer is dead once the fade has ended and the body is deleted.
    const int32_t id = body->m_Id;
    body->AddDamage(nullptr, 200.0f);
    EXPECT_TRUE(body->IsDestroyed());
    m_Scene.Tick(30);
    ASSERT_EQ(m_Scene.m_World->FindObject(id), body);
    // The fade lasts 2 s: after 30 ticks, 0.99 s, the alpha is (2 - 0.99) x 0.5 = 0.505.
    EXPECT_NEAR(body->m_MeshInstance->m_Alpha, (2.0f - 30 * TICK) * 0.5f, 1e-4f);
    // 62 ticks in all are 2.046 s, just past the end of the fade.
    m_Scene.Tick(32);
    EXPECT_EQ(m_Scene.m_World->FindObject(id), nullptr) << "faded out and deleted";
}

TEST_F(BodyTest, ABodyLeavingTheWorldIsDestroyedOnceAndNotAtTheEdge)
{
    CBody* body = AddBody({0, 0, 5});
    ASSERT_NE(body, nullptr);
    const float bottom = m_Scene.m_World->GetOctree().GetRootBox().min.z;
    // Without this, gravity would carry the body over the edge during the tick that checks the
    // edge itself.
    body->m_State.m_Fixed = true;
    CDebugCapture debug;
    COrientation frame = body->m_State.m_Frame;
    // Shifts the frame by the gap between the box's top and the world's bottom, so the two meet
    // exactly. With a top at 6 and a bottom at -20 the shift would be -26.
    frame.m_Position.z += bottom - body->m_Box.max.z;
    body->SetFrame(frame, &m_Scene.m_World->GetOctree());
    ASSERT_FLOAT_EQ(body->m_Box.max.z, bottom);
    m_Scene.Tick();
    EXPECT_FALSE(body->IsDestroyed()) << "at the edge";
    frame.m_Position.z -= 0.01f;
    body->SetFrame(frame, &m_Scene.m_World->GetOctree());
    // Several ticks outside, so that a message repeated on each tick would show in the count
    // below.
    m_Scene.Tick(3);
    EXPECT_TRUE(body->IsDestroyed());
    EXPECT_EQ(debug.Count("<Body> has exited environment ("), 1);
}

#ifdef VALMORA_OBJECTS_TEST_GAME_DIR

TEST(DrumTest, TheDataSetDrumFallsAndKnocksWithItsOwnSounds)
{
    const std::string game = VALMORA_OBJECTS_TEST_GAME_DIR;
    ASSERT_TRUE(std::filesystem::exists(game + "/data/meshes/drum.mesh"));
    ASSERT_TRUE(std::filesystem::exists(game + "/data/sounds/clunk.wav"));
    CScene scene(game);
    // Filled in the order clunk, smash, chink, scrape; the checks on the body's sound fields rely
    // on these positions.
    std::vector<int32_t> ids;
    for (const char* sound : {"clunk.wav", "smash.wav", "chink.wav", "scrape.wav"})
        ids.push_back(scene.Register(std::string("data/sounds/") + sound));
    const int32_t drum = scene.Register("data/meshes/drum.mesh");
    auto* body = new CBody();
    COrientation frame;
    frame.m_Position = {0, 0, 2};
    ASSERT_TRUE(body->InitFromMesh(drum, frame, {}, {}, 0.0f));
    EXPECT_EQ(scene.m_Library.GetType(drum), RESOURCE_RIGID_BODY);
    EXPECT_EQ(body->m_MeshResourceId, drum);
    EXPECT_EQ(body->m_ClunkSound, ids[0]);
    EXPECT_EQ(body->m_SmashSound, ids[1]);
    EXPECT_EQ(body->m_ChinkSound, ids[2]);
    EXPECT_EQ(body->m_SlideSound, ids[3]);
    const CMesh* mesh = body->m_Model->m_Mesh.get();
    ASSERT_GE(mesh->FindNodeIndex(MESH_NODE_CENTRE_OF_MASS), 0);
    ASSERT_GE(mesh->FindNodeIndex(MESH_NODE_SOUND_TABLE), 0);
    scene.m_World->AddObject(body, -1);

    // With a sound manager on the null device an impact plays clunk or smash.
    CNullAudio device;
    CSoundMan sounds;
    ASSERT_TRUE(sounds.InitWithDevice(&scene.m_Library, &device, nullptr));
    scene.m_World->SetSoundMan(&sounds);
    scene.Tick(60);
    EXPECT_LT(body->m_State.m_Frame.m_Position.z, 1.0f) << "it fell";
    // The fall may have made a sound and restarted the timer, so it is set past the interval
    // again.
    body->m_SinceCollisionSound = 1.0f;
    IntersectionHit hit;
    hit.point = body->m_State.m_Frame.m_Position;
    CCollisionInfo report;
    report.kind = COLLISION_INFO_IMPACT;
    // Above the 30000 at which impacts begin to damage: (35000 - 30000) x 0.0001 = 0.5 points.
    report.SetImpact(35000.0f, {0, 0, -8}, {0, 0, 1});
    // Sounds from the landing may still be playing, so only the difference is checked.
    const int32_t active = sounds.CountActive();
    body->HandleContact(&report, &hit);
    EXPECT_EQ(sounds.CountActive(), active + 1) << "clunk or smash";
    // The manager and the device are locals declared after the scene and go before it, so the
    // world must let go of the manager first.
    scene.m_World->SetSoundMan(nullptr);
    sounds.Shutdown();
}

#endif

} // namespace
