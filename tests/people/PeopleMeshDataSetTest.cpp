// The default data set's people meshes: every mesh the guests and staff register loads, carries every sequence
// the code looks up by name as a group record followed by its track, plays once where the code waits for the end,
// and is long enough for the exact-frame triggers.
#include "people/ChopperPatrol.h"
#include "people/Skier.h"
#include "people/SkierAnimation.h"
#include "people/SnowmobilePatrol.h"
#include "scene/AnimSequence.h"
#include "scene/Mesh.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

std::string LowerCase(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The registered path with its extension as the files are written (look-ups ignore case).
std::string MeshFile(int32_t slot)
{
    return std::string(VALMORA_TEST_GAME_DIR) + "/" + LowerCase(GetPeopleMeshPath(slot));
}

const std::vector<std::string> WORKER = {"walk", "putdownbox", "fix", "idle", "Ride", "Yellflail", "flail"};

std::vector<std::string> Names(const TAnimationNames& table)
{
    std::vector<std::string> names;
    for (const char* n : table)
        if (n)
            names.emplace_back(n);
    return names;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The names each people mesh must carry, by its registration slot.
std::vector<std::string> NamesFor(int32_t slot)
{
    if (slot < PEOPLE_MESH_FIRST_BOARDER)
        return Names(SKIER_ANIMATION_NAMES);
    if (slot < PEOPLE_MESH_SKI_PATROL)
        return Names(BOARDER_ANIMATION_NAMES);
    const std::string path = GetPeopleMeshPath(slot);
    auto has = [&](const char* part) { return path.find(part) != std::string::npos; };
    if (has("skipatrol"))
        return Join(Join(Names(SKI_PATROL_ANIMATION_NAMES), WORKER), Names(SNOWMOBILE_PATROL_ANIMATION_NAMES));
    if (has("sled"))
        return {};
    if (has("angel"))
        return {"fly"};
    if (has("ram/"))
        return {"Run", "idle", "Flail", "Ram", "Yell", "walk"};
    if (has("squatch"))
        return {"idle", "idle2", "run", "Yell", "walk"};
    if (has("avicontrol"))
        return {"Ride", "walk", "ShootCannon", "ShootCannonOut", "flail", "fly", "idle"};
    if (has("sanitation") || has("security"))
        return {"walk", "clean", "flail", "fly", "idle"};
    if (has("wildlifecontrol"))
        return {"idle", "flail", "Run", "walk"};
    if (has("helicopter"))
        return Names(CHOPPER_ANIMATION_NAMES);
    return WORKER;
}

} // namespace

TEST(PeopleMeshDataSet, EveryMeshCarriesTheSequencesTheCodeAsksFor)
{
    // Slots whose end the code awaits (crashes, leans, the player's pole push and landing).
    const std::vector<int32_t> onceSlots = {3, 22, 26, 28, 53, 40, 42, 43, 45, 46, 48, 49, 51, 52};
    for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot) {
        const std::string file = MeshFile(slot);
        CMesh mesh;
        ASSERT_TRUE(mesh.Load(file, nullptr, 0, false, false)) << file;
        EXPECT_GT(mesh.m_FaceCount, 0u) << file;
        const std::vector<std::string> names = NamesFor(slot);
        if (names.empty())
            continue;
        const CAnimSequenceList* list = mesh.GetSequenceList();
        ASSERT_NE(list, nullptr) << file;
        for (const std::string& name : names) {
            const CAnimSequence* s = list->FindByName(name);
            ASSERT_NE(s, nullptr) << file << " lacks " << name;
            EXPECT_EQ(s->m_Kind, ANIM_KIND_GROUP) << file << " " << name;
            ASSERT_LT(s->m_Index + 1, list->GetCount()) << file << " " << name;
            const CAnimSequence& track = list->m_Sequences[s->m_Index + 1];
            EXPECT_GT(track.m_Length, 1) << file << " " << name;
            // No frame may be skipped by the exact-frame triggers: at most 30 frames per second.
            EXPECT_GT(track.m_FramesPerSecond, 0.0f) << file << " " << name;
            EXPECT_LE(track.m_FramesPerSecond, 30.0f) << file << " " << name;
            if (name == "Ram") {
                EXPECT_GE(track.m_Length, 3) << file;
            }
            if (name == "ShootCannon") {
                EXPECT_GE(track.m_Length, 17) << file;
            }
            if (name == "putdownbox") {
                EXPECT_EQ(track.m_Mode, ANIM_MODE_ONCE) << file;
            }
        }
        // Played through the guest animation, the awaited slots finish.
        if (slot < PEOPLE_MESH_SKI_PATROL) {
            CSkierAnimation a;
            a.SetNames(slot < PEOPLE_MESH_FIRST_BOARDER ? &SKIER_ANIMATION_NAMES : &BOARDER_ANIMATION_NAMES);
            a.SetSequenceList(list);
            for (int32_t index : onceSlots) {
                a.SetAnimation(index, true);
                for (int32_t t = 0; t < 200; ++t)
                    a.Advance();
                EXPECT_TRUE(a.IsFinished()) << file << " slot " << index;
            }
            a.SetAnimation(0, true);
            for (int32_t t = 0; t < 200; ++t)
                a.Advance();
            EXPECT_FALSE(a.IsFinished()) << file << " gliding loops";
        }
    }
}

TEST(PeopleMeshDataSet, VehiclesCarryTheRidersSeat)
{
    for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot) {
        const std::string path = GetPeopleMeshPath(slot);
        if (path.find("snowmobile") == std::string::npos)
            continue;
        CMesh mesh;
        ASSERT_TRUE(mesh.Load(MeshFile(slot), nullptr, 0, false, false)) << path;
        EXPECT_NE(mesh.FindNamedNode("string,sit"), nullptr) << path;
    }
}
