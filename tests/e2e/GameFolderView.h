// The fixture of the end-to-end view tests: the real window, start-up and frame loop under a fake clock, run from
// the game folder (tables, meshes and sprites read as the game reads them), without the heads-up display but for
// its event keeper (bookings float their cash signs as in a game); the debug output is kept in m_Log. Frames, a grab of
// the back buffer and, with VALMORA_DUMP_FRAMES set to a folder, a dump of a grabbed frame as a picture to look at.
#pragma once

#include "core/Random.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "render/DibImage.h"
#include "render/Image.h"
#include "render/RasterizerInterface.h"
#include "startup/MainLoop.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/LevelEventKeeper.h"
#include "ui/ski/UIDialog.h"
#include "ui/ski/UITabDialog.h"
#include "world/ResortModel.h"
#include "world/SkiWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class CCorvaneLayer;

namespace e2e {

class TGameFolderViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedDir = GetCurrentDir();
        ASSERT_TRUE(SetCurrentDir(VALMORA_TEST_GAME_DIR));
        PlatformSetDebugEcho(false);
        PlatformSetDebugSink([this](const char* text) { m_Log += text; });
        PlatformSetClock(&m_Clock);
        // Dialogs cascade from where the last one opened; the level's display starts them afresh, and this
        // fixture runs without it, so each test starts them afresh itself (tests share one process under a filter).
        CUIDialog::ResetCascade();
        CSettings windowed;
        windowed.m_Display.fullScreen = 0;
        ASSERT_TRUE(windowed.Save());
        ASSERT_TRUE(RegisterMainWindowClass(&s_Token));
        ASSERT_TRUE(CreateMainWindow(&s_Token, 1));
        Frames(1);
        m_World = dynamic_cast<CSkiWorld*>(GetGameWorld());
        ASSERT_NE(m_World, nullptr);
        CResortModel::LevelScreens().createHud = nullptr;
        PlatformInjectMouseMove(320, 240);
        Frames(1);
    }
    void TearDown() override
    {
        GameShutdown();
        PlatformDestroyWindow();
        PlatformResetInputState();
        PlatformSetClock(nullptr);
        PlatformSetDebugSink({});
        PlatformSetDebugEcho(true);
        SetCurrentDir(m_SavedDir);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_Clock.Advance(TICK_MS);
            ASSERT_EQ(RunFrame(), 1);
        }
    }
    // Presses a button of a dialog's page with the pointer, as a player does.
    void Press(const CUITabDialog& dialog, int32_t page, int32_t id)
    {
        CUIManager* manager = dialog.GetPage(page);
        ASSERT_NE(manager, nullptr);
        auto* button = dynamic_cast<CUIButton*>(manager->Find(id));
        ASSERT_NE(button, nullptr) << id;
        const int32_t w = button->m_Sprite ? button->m_Sprite->GetWidth() : 2;
        const int32_t h = button->m_Sprite ? button->m_Sprite->GetHeight() : 2;
        PlatformInjectMouseMove(dialog.m_Left + button->m_X + w / 2, dialog.m_Top + button->m_Y + h / 2);
        Frames(1);
        PlatformInjectMouseButton(0, true);
        Frames(1);
        PlatformInjectMouseButton(0, false);
        Frames(2);
    }
    // A play level from data/levels started as the start screens start one: the front end's layers (the splash,
    // which would move on to the title menu and hold the level's drawing) leave the stack. The level's model, or
    // none when it did not start (GameFolderView.cpp, where the play layer is made).
    CResortModel* StartPlayLevel(const std::string& levelName);
    // The play layer of the last level started, for a test of the layer's own operations (play/CorvaneLayer.h).
    CCorvaneLayer* StartedLayer() const { return m_StartedLayer; }
    // The day phase machine run until it enters the given phase (the light of the day follows it, as in play).
    static void RunUntilPhase(CCorvaneLayer& layer, int32_t phase);
    // The mean of one channel (shift 10, 5 or 0 of a 5-5-5 pixel) over a frame, on 0..31, and of all three.
    static double MeanChannel(const std::vector<uint16_t>& frame, int32_t shift)
    {
        double sum = 0.0;
        for (uint16_t p : frame)
            sum += (p >> shift) & 31;
        return frame.empty() ? 0.0 : sum / static_cast<double>(frame.size());
    }
    static double MeanBrightness(const std::vector<uint16_t>& frame)
    {
        return (MeanChannel(frame, 10) + MeanChannel(frame, 5) + MeanChannel(frame, 0)) / 3.0;
    }
    // The back buffer's 16-bit pixels, row after row; width is the row length (0 when nothing is locked).
    std::vector<uint16_t> Grab(int32_t& width)
    {
        const SurfaceInfo* info = GetRasterizer()->LockBackBuffer();
        std::vector<uint16_t> out;
        width = 0;
        if (!info || !info->pixels)
            return out;
        width = static_cast<int32_t>(info->width);
        for (uint32_t y = 0; y < info->height; ++y) {
            const auto* row =
                reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(info->pixels) + y * info->pitch);
            out.insert(out.end(), row, row + info->width);
        }
        return out;
    }
    std::vector<uint16_t> Grab()
    {
        int32_t width = 0;
        return Grab(width);
    }
    // A 5-5-5 frame as a 24-bit picture.
    static CImageRef ToImage(const std::vector<uint16_t>& frame, int32_t width)
    {
        const int32_t height = static_cast<int32_t>(frame.size()) / width;
        CImageRef image = CDibImage::CreateBlank(width, height, 24);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint16_t p = frame[static_cast<size_t>(y) * width + x];
                const uint32_t r = ((p >> 10) & 31) * 255 / 31, g = ((p >> 5) & 31) * 255 / 31, b = (p & 31) * 255 / 31;
                image->SetPixel(x, y, b << 16 | g << 8 | r);
            }
        image->FlipVertical();
        return image;
    }
    static void Dump(const std::vector<uint16_t>& frame, int32_t width, const std::string& name)
    {
        const char* folder = std::getenv("VALMORA_DUMP_FRAMES");
        if (!folder || !*folder || width <= 0)
            return;
        ToImage(frame, width)->SaveFile((std::string(folder) + "/" + name + ".bmp").c_str());
    }

    CFakeClock m_Clock;
    CSkiWorld* m_World = nullptr;
    CCorvaneLayer* m_StartedLayer = nullptr;
    std::string m_Log;
    std::string m_SavedDir;

private:
    static inline int s_Token = 1;
};

} // namespace e2e
