// Guests in a default level through the real start-up and frame loop: they arrive at a resort with a chair lift and
// a run, are drawn from the baked people sprites in the overhead view, move from frame to frame and ride the lift.
#include "core/Random.h"
#include "core/Settings.h"
#include "facilities/Lift.h"
#include "facilities/RunMarker.h"
#include "people/GuestHooks.h"
#include "people/Skier.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "render/DibImage.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"
#include "render/SpriteCopy.h"
#include "render/SpriteFile.h"
#include "scene/SpriteFrames.h"
#include "startup/MainLoop.h"
#include "terrain/QuadBucket.h"
#include "terrain/SpriteCachedMesh.h"
#include "ui/screens/Precipitation.h"
#include "ui/screens/SplashScreenLogic.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include "tests/e2e/GameFolderView.h"
#include "ui/ski/UIDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t DOUBLE_CHAIR = 2;

struct TMask
{
    size_t count = 0;
    std::vector<uint8_t> on;
};

class GuestViewTest : public e2e::TGameFolderViewTest
{
protected:
    // The pixels the guests cover in the current picture: the same frame drawn with, without and again with them
    // (the simulation held, so the guests stand still).
    TMask GuestPixels(CResortModel& layer, std::vector<uint16_t>* with = nullptr)
    {
        TMask mask;
        m_World->m_Paused = true;
        Frames(1);
        int32_t width = 0;
        const std::vector<uint16_t> shown = Grab(width);
        std::vector<std::pair<CQuadBucket*, CSkier*>> hidden;
        for (const auto& [id, skier] : layer.GetSkiers())
            if (skier->m_Cell && skier->m_Cell->ContainsElement(skier)) {
                skier->m_Cell->RemoveElement(skier);
                hidden.emplace_back(skier->m_Cell, skier);
            }
        Frames(1);
        const std::vector<uint16_t> bare = Grab(width);
        for (const auto& [cell, skier] : hidden)
            cell->AddElement(skier);
        Frames(1);
        const std::vector<uint16_t> again = Grab(width);
        m_World->m_Paused = false;
        EXPECT_EQ(shown.size(), bare.size());
        EXPECT_EQ(shown.size(), again.size());
        mask.on.assign(shown.size(), 0);
        // What changes by itself from frame to frame (a rising cost label, the minimap's blink) is not a guest.
        for (size_t i = 0; i < std::min({shown.size(), bare.size(), again.size()}); ++i)
            if (shown[i] != bare[i] && shown[i] == again[i]) {
                mask.on[i] = 1;
                ++mask.count;
            }
        if (with)
            *with = shown;
        return mask;
    }

    // The share of the picture that its most common colour covers.
    static double MostCommonShare(std::vector<uint16_t> pixels)
    {
        if (pixels.empty())
            return 1.0;
        std::sort(pixels.begin(), pixels.end());
        size_t best = 0;
        for (size_t i = 0; i < pixels.size();) {
            size_t j = i;
            while (j < pixels.size() && pixels[j] == pixels[i])
                ++j;
            best = std::max(best, j - i);
            i = j;
        }
        return static_cast<double>(best) / static_cast<double>(pixels.size());
    }

    // The reference picture of guest sprites as the game draws them at the nearest zoom: the sixteen facings of a
    // gliding and a fallen blue skier, a gliding boarder and a ski patroller.
    void CompareSpriteSheet(CResortModel& layer)
    {
        constexpr int32_t CELL_W = 24, CELL_H = 32, COLUMNS = 16;
        struct TRow
        {
            int32_t slot;
            float position;
        };
        // Timeline positions: the first glide frame, a frame of lying in the snow.
        const TRow rows[] = {{0, 0.0f}, {0, 205.0f}, {PEOPLE_MESH_FIRST_BOARDER, 0.0f}, {PEOPLE_MESH_SKI_PATROL, 0.0f}};
        const int32_t width = CELL_W * COLUMNS, height = CELL_H * static_cast<int32_t>(std::size(rows));
        std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, 0);
        SurfaceInfo target;
        target.pixels = pixels.data();
        target.width = static_cast<uint32_t>(width);
        target.height = static_cast<uint32_t>(height);
        target.pitch = width * 2;
        const TVector3* table = nullptr;
        ASSERT_EQ(GetLookDirections(4, &table), COLUMNS);
        size_t covered = 0;
        for (size_t r = 0; r < std::size(rows); ++r) {
            CSpriteCachedMesh* mesh = GetPeopleMesh(&layer, rows[r].slot);
            ASSERT_NE(mesh, nullptr);
            for (int32_t d = 0; d < COLUMNS; ++d) {
                TSpriteClipRect rect;
                rect.left = d * CELL_W;
                rect.top = static_cast<int32_t>(r) * CELL_H;
                rect.right = rect.left + CELL_W - 1;
                rect.bottom = rect.top + CELL_H - 1;
                mesh->DrawInRect(nullptr, rect, target, mesh->SpriteFrameFor(rows[r].position), table[d], 0, 1, false,
                                 0);
            }
        }
        for (uint16_t p : pixels)
            covered += p != 0 ? 1 : 0;
        // Small people: each facing covers some pixels, none fills its cell.
        EXPECT_GT(covered, 64u * 40u);
        EXPECT_LT(covered, pixels.size() / 2);
        CImageRef image = ToImage(pixels, width);
        const std::string reference = std::string(VALMORA_E2E_TEST_DATA) + "/guest_sprites.bmp";
        if (const char* write = std::getenv("VALMORA_WRITE_REFERENCES"); write && *write == '1') {
            ASSERT_TRUE(image->SaveFile(reference.c_str()));
            return;
        }
        const std::string drawn = std::string(VALMORA_TEST_GAME_DIR) + "/guest_sprites_drawn.bmp";
        ASSERT_TRUE(image->SaveFile(drawn.c_str()));
        std::vector<uint8_t> want, got;
        ASSERT_TRUE(ReadWholeFile(reference, want)) << reference;
        ASSERT_TRUE(ReadWholeFile(drawn, got));
        DeleteFilePath(drawn);
        EXPECT_TRUE(want == got) << "the guest sprites differ from " << reference
                                 << " (VALMORA_WRITE_REFERENCES=1 rewrites it after a deliberate change)";
    }
};

TEST_F(GuestViewTest, GuestsAreDrawnFromTheirSpritesAndMoveAndRide)
{
    CResortModel* layer = StartPlayLevel("Gentle Valley.lev");
    ASSERT_NE(layer, nullptr);
    Frames(2);
    // Every guest mesh was registered with the level's sprite cache, found its baked file and its sequences, and
    // the file holds every third frame of the mesh's timeline.
    for (int32_t slot = 0; slot < PEOPLE_MESHES; ++slot) {
        CSpriteCachedMesh* mesh = GetPeopleMesh(layer, slot);
        ASSERT_NE(mesh, nullptr) << GetPeopleMeshPath(slot);
        EXPECT_TRUE(mesh->HasFrameIndex()) << mesh->GetPath();
        // The sled is pulled, not animated.
        if (slot != PEOPLE_MESH_SLED) {
            EXPECT_NE(GetPeopleMeshSequences(slot), nullptr) << mesh->GetPath();
        }
    }
    CSpriteCachedMesh* blue = GetPeopleMesh(layer, 0);
    EXPECT_GT(blue->GetTimelineFrames(), SPRITE_MAX_FRAMES_PER_DIRECTION);
    EXPECT_EQ(blue->GetFramesPerDirection(), (blue->GetTimelineFrames() + 2) / 3);
    CompareSpriteSheet(*layer);

    // A chair lift up the slope near the corner where guests arrive, and a run beside its top.
    layer->GetStats()->m_Cash = 1.0e7;
    const int32_t row = 6;
    CLift* lift = CreateLiftForDefinition(DOUBLE_CHAIR);
    ASSERT_TRUE(lift->InitFromDefinition(layer, DOUBLE_CHAIR, 10.0f, 10.0f));
    lift->PlaceAt(layer, 4 * CELL_SIZE, row * CELL_SIZE);
    lift->UpdatePlacement(layer);
    lift->Commit(layer);
    lift->PlaceAt(layer, 18 * CELL_SIZE, row * CELL_SIZE);
    lift->UpdatePlacement(layer);
    ASSERT_TRUE(lift->Commit(layer)) << lift->m_HelpText;
    // The first free cell near the top (the forest keeps some cells).
    bool marked = false;
    for (int32_t k = 0; k < 40 && !marked; ++k) {
        auto marker = std::make_unique<CRunMarker>();
        ASSERT_TRUE(marker->InitFromDefinition(layer, 0, 10.0f, 10.0f));
        const int32_t column = 18 - k % 8, markerRow = row + 2 + k / 8;
        marker->PlaceAt(layer, static_cast<float>(column) * CELL_SIZE, static_cast<float>(markerRow) * CELL_SIZE);
        marker->UpdatePlacement(layer);
        // The layer owns a placed marker.
        if (marker->Commit(layer)) {
            marker.release();
            marked = true;
        }
    }
    ASSERT_TRUE(marked);
    // Building opened the lift's and the marker's dialogs; the guests are counted over the whole view.
    for (CGameActionLayer* l : m_World->GetLayers())
        if (auto* dialog = dynamic_cast<CUIDialog*>(l))
            dialog->Close();

    m_World->MoveCameraToGround(GRID_ORIGIN + 6.0f * CELL_SIZE, GRID_ORIGIN + 5.0f * CELL_SIZE);
    m_World->RefreshCamera();
    Frames(2);

    // A fixed seed and a dozen arrivals through the game's own arrival.
    GameSeedRand(7);
    for (int32_t i = 0; i < 200 && layer->GetGuestCount() < 12; ++i)
        SpawnArrivingSkier(layer, 1.0e6f);
    ASSERT_GE(layer->GetGuestCount(), 6);
    Frames(3);

    int32_t width = 0;
    std::vector<uint16_t> first;
    const TMask a = GuestPixels(*layer, &first);
    width = static_cast<int32_t>(GetRasterizer()->LockBackBuffer()->width);
    Dump(first, width, "guests_arrived");
    // Each guest covers a few dozen pixels at this zoom; most of them are in view.
    EXPECT_GT(a.count, 60u);
    EXPECT_LT(a.count, 20000u);

    Frames(20);
    std::vector<uint16_t> second;
    const TMask b = GuestPixels(*layer, &second);
    Dump(second, width, "guests_later");
    ASSERT_EQ(a.on.size(), b.on.size());
    size_t moved = 0;
    for (size_t i = 0; i < a.on.size(); ++i)
        moved += a.on[i] != b.on[i] ? 1 : 0;
    EXPECT_GT(b.count, 30u);
    // Two thirds of a second later the guests stand elsewhere or show another frame of their motion.
    EXPECT_GT(moved, 30u);

    // Nearer, the guests read as small people.
    PlatformInjectWheel(120);
    Frames(3);
    ASSERT_EQ(m_World->m_ZoomIndex, 0);
    std::vector<uint16_t> near;
    const TMask c = GuestPixels(*layer, &near);
    Dump(near, width, "guests_near");
    EXPECT_GT(c.count, a.count);

    // A guest with a thought shows its icon over its head: more of the picture is the guests'.
    LoadThoughtIcons();
    SetThoughtIconSource(&GetThoughtIcon);
    for (const auto& [id, g] : layer->GetSkiers()) {
        g->m_Stats.m_Icon = 0;
        g->m_Stats.m_IconTicks = 0;
    }
    std::vector<uint16_t> thinking;
    const TMask t = GuestPixels(*layer, &thinking);
    Dump(thinking, width, "guests_thinking");
    EXPECT_GT(t.count, c.count + 20u);
    SetThoughtIconSource(nullptr);
    for (const auto& [id, g] : layer->GetSkiers())
        g->m_Stats.m_Icon = -1;

    // Given time, some guests ride the lift up (drawn in its chairs).
    bool rode = false;
    for (int32_t i = 0; i < 400 && !rode; ++i) {
        Frames(1);
        for (const auto& [id, g] : layer->GetSkiers()) {
            const CSkierStateMachine& m = g->m_StateMachine;
            rode |= m.m_TopState == TOP_LEVEL_SKIER_GOING_TO_LIFT && m.m_SubState == LIFT_VISIT_RIDING;
        }
    }
    EXPECT_TRUE(rode);
    m_World->MoveCameraToGround(GRID_ORIGIN + 8.0f * CELL_SIZE, GRID_ORIGIN + 5.0f * CELL_SIZE);
    m_World->RefreshCamera();
    Frames(2);
    const std::vector<uint16_t> riding = Grab(width);
    Dump(riding, width, "guests_riding");
    // The level is still drawn after the riding time: the ground fills the view, no one colour (the sky's) covers
    // most of it.
    EXPECT_LT(MostCommonShare(riding), 0.5) << "the view after the move shows no ground";
    EXPECT_LT(MostCommonShare(first), 0.5);

    m_World->UnloadLogicLayer();
    m_World->InsertLayerAtBottom(new CSplashScreenLogic());
    Frames(1);
}

} // namespace
