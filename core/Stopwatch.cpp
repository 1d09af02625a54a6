// Stopwatch on the platform's high-resolution counter.
#include "core/Stopwatch.h"

#include "platform/Clock.h"

#include <ctime>

int32_t CStopwatch::s_Mode = 0;
int32_t CStopwatch::s_Overhead = 0;
int32_t CStopwatch::s_StartCount = 0;
bool CStopwatch::s_RaisePriority = false;

namespace {
__attribute__((noinline)) void EmptyCall() { asm volatile(""); }
} // namespace

void CStopwatch::Calibrate()
{
    s_Mode = 2;
    if (PlatformCounterFrequency() == 0)
        return;
    s_Mode = 1;
    int64_t best = 200;
    for (int i = 0; i < 20; ++i) {
        const int64_t a = static_cast<int64_t>(PlatformCounter());
        EmptyCall();
        const int64_t b = static_cast<int64_t>(PlatformCounter());
        const int64_t d = b - a;
        if (d >= 0 && d < best)
            best = d;
    }
    s_Overhead = static_cast<int32_t>(best);
}

void CStopwatch::Start()
{
    if (s_Mode == 0)
        Calibrate();
    // Raising the thread to time-critical priority is not available to a normal user here; the flag is kept so
    // callers can still ask for it.
    ++s_StartCount;
    m_StartCount = s_Mode == 1 ? static_cast<int64_t>(PlatformCounter()) : static_cast<int64_t>(clock());
}

double CStopwatch::GetElapsedSeconds() const
{
    if (s_Mode == 1) {
        const uint64_t freq = PlatformCounterFrequency();
        return freq ? static_cast<double>(static_cast<int64_t>(PlatformCounter()) - m_StartCount) /
                          static_cast<double>(freq)
                    : 0.0;
    }
    return static_cast<double>(static_cast<int64_t>(clock()) - m_StartCount) / CLOCKS_PER_SEC;
}
