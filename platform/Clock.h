// Millisecond clock, high-resolution counter and sleep, with a replaceable time source for tests.
#pragma once

#include <cstdint>

// A source of time. The system clock is used unless a test installs its own.
class IClock
{
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual uint32_t TimeMs() = 0;
    // High-resolution counter and its ticks per second.
    virtual uint64_t Counter() = 0;
    virtual uint64_t CounterFrequency() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// A clock that only moves when told to; sleeping advances it.
class CFakeClock : public IClock
{
public:
    explicit CFakeClock(uint32_t startMs = 100000) : m_NowMs(startMs) {}
    uint32_t TimeMs() override { return m_NowMs; }
    uint64_t Counter() override { return static_cast<uint64_t>(m_NowMs) * 1000; }
    uint64_t CounterFrequency() override { return 1000000; }
    void SleepMs(uint32_t ms) override
    {
        m_NowMs += ms;
        m_SleptMs += ms;
    }
    void Advance(uint32_t ms) { m_NowMs += ms; }
    void Set(uint32_t ms) { m_NowMs = ms; }
    uint64_t GetSleptMs() const { return m_SleptMs; }

private:
    uint32_t m_NowMs;
    uint64_t m_SleptMs = 0;
};

uint32_t PlatformTimeMs();
uint64_t PlatformCounter();
uint64_t PlatformCounterFrequency();
void PlatformSleepMs(uint32_t ms);
// Installs a clock for every later call; null restores the system clock.
void PlatformSetClock(IClock* clock);
// True while no test clock is installed.
bool PlatformUsingSystemClock();
// The processor time the calling thread has used, in seconds (not the test clock): benchmarks tell work from the
// time the thread spent waiting or taken off its core.
double PlatformThreadCpuSeconds();
// How often the calling thread has given up its core by waiting (voluntary) and been taken off it (involuntary).
void PlatformThreadSwitches(uint64_t& voluntary, uint64_t& involuntary);
// The process's resident memory in bytes (0 when it cannot be read): benchmarks watch it for growth.
uint64_t PlatformResidentBytes();
// Of that, the pages no file backs (the heap, stacks, anonymous maps): what a leak or a filling cache grows, apart
// from the pages of the program's and its libraries' code and data that come in as new paths first run.
uint64_t PlatformResidentAnonymousBytes();
// The bytes the heap has handed out and not had back (0 when the allocator cannot say): with the resident memory it
// tells a leak or a filling cache from pages the allocator keeps.
uint64_t PlatformHeapBytesInUse();
