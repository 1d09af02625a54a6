// High-resolution time measurement.
#pragma once

#include <cstdint>

class CStopwatch
{
public:
    // Chooses the counter (1: high-resolution counter, 2: clock()) and measures the call overhead.
    static void Calibrate();
    void Start();
    // Seconds since Start.
    double GetElapsedSeconds() const;

    static int32_t s_Mode;       // 0 not calibrated, 1 counter, 2 clock()
    static int32_t s_Overhead;   // smallest measured call overhead in counter ticks
    static int32_t s_StartCount; // measurements started
    static bool s_RaisePriority; // raise the first measuring thread's priority

private:
    int64_t m_StartCount = 0;
};
