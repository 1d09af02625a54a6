// Takes the place of the background flush's fsync for one test: the flush thread waits inside each flush until the
// gate is open, and the flush then fails when the test says so. Gone with the test: the gate opens, the thread
// ends and fsync is back.
#pragma once

#include "platform/Files.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class CFlushGate
{
public:
    explicit CFlushGate(bool open = false) : m_Open(open)
    {
        PlatformSetFlushFunction([this](int) { return Flush(); });
    }
    ~CFlushGate()
    {
        Open();
        PlatformStopFileFlusher();
        PlatformSetFlushFunction(nullptr);
    }
    CFlushGate(const CFlushGate&) = delete;
    CFlushGate& operator=(const CFlushGate&) = delete;

    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Open = true;
        m_Changed.notify_all();
    }
    void SetFailing(bool fail)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Fail = fail;
    }
    // Waits (at most a minute) until the thread has entered this many flushes in all.
    bool WaitForFlushes(int count)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_Entered >= count; });
    }
    int Finished()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Finished;
    }

private:
    bool Flush()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        ++m_Entered;
        m_Changed.notify_all();
        m_Changed.wait(lock, [&] { return m_Open; });
        ++m_Finished;
        return !m_Fail;
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Open;
    bool m_Fail = false;
    int m_Entered = 0;
    int m_Finished = 0;
};
