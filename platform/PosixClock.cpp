// The system clock on CLOCK_MONOTONIC.
#include "platform/Clock.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VALMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VALMORA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VALMORA_ADDRESS_SANITIZER
#define VALMORA_ADDRESS_SANITIZER 0
#endif

#if VALMORA_ADDRESS_SANITIZER
// From the sanitizer runtime's allocator interface (its header is not installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

class CSystemClock : public IClock
{
public:
    uint32_t TimeMs() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        return static_cast<uint32_t>(ms);
    }
    uint64_t Counter() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    }
    uint64_t CounterFrequency() override { return 1000000000u; }
    void SleepMs(uint32_t ms) override
    {
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
};

CSystemClock g_SystemClock;
IClock* g_Clock = &g_SystemClock;

} // namespace

uint32_t PlatformTimeMs() { return g_Clock->TimeMs(); }
uint64_t PlatformCounter() { return g_Clock->Counter(); }
uint64_t PlatformCounterFrequency() { return g_Clock->CounterFrequency(); }
void PlatformSleepMs(uint32_t ms) { g_Clock->SleepMs(ms); }
void PlatformSetClock(IClock* clock) { g_Clock = clock ? clock : &g_SystemClock; }
bool PlatformUsingSystemClock() { return g_Clock == &g_SystemClock; }

double PlatformThreadCpuSeconds()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void PlatformThreadSwitches(uint64_t& voluntary, uint64_t& involuntary)
{
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) {
        voluntary = involuntary = 0;
        return;
    }
    voluntary = static_cast<uint64_t>(usage.ru_nvcsw);
    involuntary = static_cast<uint64_t>(usage.ru_nivcsw);
}

namespace {

// The resident set and its file-backed part (the second and third fields of statm), in bytes; false unreadable.
bool ReadResidentPages(uint64_t& resident, uint64_t& shared)
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return false;
    unsigned long long size = 0, pages = 0, filePages = 0;
    const bool ok = std::fscanf(f, "%llu %llu %llu", &size, &pages, &filePages) == 3;
    std::fclose(f);
    const long page = sysconf(_SC_PAGESIZE);
    if (!ok || page <= 0)
        return false;
    resident = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
    shared = static_cast<uint64_t>(filePages) * static_cast<uint64_t>(page);
    return true;
}

} // namespace

uint64_t PlatformResidentBytes()
{
    uint64_t resident = 0, shared = 0;
    return ReadResidentPages(resident, shared) ? resident : 0;
}

uint64_t PlatformResidentAnonymousBytes()
{
    uint64_t resident = 0, shared = 0;
    return ReadResidentPages(resident, shared) && resident >= shared ? resident - shared : 0;
}

uint64_t PlatformHeapBytesInUse()
{
#if VALMORA_ADDRESS_SANITIZER
    // The sanitizer's allocator replaces the C library's, whose figures then stay at zero.
    return static_cast<uint64_t>(__sanitizer_get_current_allocated_bytes());
#else
    // The blocks in use from the main arena and the other arenas, and the large blocks mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
#endif
}
