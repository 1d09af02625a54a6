// The program's spine: entry, main window procedure, game start-up, the fixed-tick frame function, shutdown and
// the two rasterizer switches.
#pragma once

#include "core/TickLength.h"

#include <cstdint>

struct TWindowMessage;

constexpr int32_t MAX_TICKS_PER_FRAME = 10;
constexpr int32_t FAST_TICK_MS = 1; // while Ctrl+W is held
constexpr int32_t FAST_MAX_TICKS_PER_FRAME = 100;
constexpr int32_t START_CLIENT_WIDTH = 640;
constexpr int32_t START_CLIENT_HEIGHT = 480;

// The whole program: returns the exit status the quit message carries (1 from the title menu's Quit, 0 when the
// window is closed).
int GameMain(const char* commandLine);

bool RegisterMainWindowClass(void* instance);
bool CreateMainWindow(void* instance, int showCommand);
void CenterWindow(void* window, void* parent);
void MainWindowProc(const TWindowMessage& message);
void GameStartup(void* window, void* instance);
int32_t RunFrame();
void GameShutdown();
void OnAppActivate(void* window, uint32_t wParam);
void OnMouseMessage(void* window, uint32_t message, uint32_t wParam, int32_t lParam);
void UseSoftwareRasterizer();
void UseD3DRasterizer();
uint32_t SetOrClearBits(uint32_t value, uint32_t mask, bool set);
void EmptyHook();

// Values of the frame loop that other code reads.
extern uint32_t LastTickTime; // multimedia time of the last tick, ms
extern int32_t g_ClientWidth;
extern int32_t g_ClientHeight;
extern int32_t g_TickLengthMs;
extern int32_t g_TickCap;
extern uint8_t g_AppActive;
extern uint8_t g_RasterizerMode;    // 0xFF none yet, 0 menu rasterizer, 1 level rasterizer
extern int32_t g_SpriteScreenDepth; // screen depth as the scenery sprites see it
extern int32_t g_LastFrameTicks;    // ticks run by the last frame (tests and statistics)
