// A modal step (a message box waiting for its OK) holds the main thread, so the frame loop cannot act on a close:
// a close asked for meanwhile (what SIGINT and SIGTERM do) still ends the program, and a modal step that ends by
// itself leaves the close to the frame loop.
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_ExitStatus{-1};

void RecordExit(int status) { g_ExitStatus.store(status); }

} // namespace

TEST(ModalClose, ACloseAskedForWhileAModalStepWaitsEndsTheProgram)
{
    PlatformSetModalCloseExit(RecordExit);
    g_ExitStatus.store(-1);
    // The "box" waits until the program is ended (or gives up after ten seconds, failing the test).
    PlatformRunModal(
        [](void*) {
            PlatformRequestClose(); // as the signal handler does
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (g_ExitStatus.load() < 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        nullptr);
    EXPECT_EQ(g_ExitStatus.load(), 0);

    // Without a close the modal step returns as it would and nothing ends.
    g_ExitStatus.store(-1);
    TWindowMessage message;
    while (PlatformPeekMessage(message, true)) {
    }
    PlatformRunModal([](void*) { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }, nullptr);
    EXPECT_EQ(g_ExitStatus.load(), -1);
    PlatformSetModalCloseExit(nullptr);
}
