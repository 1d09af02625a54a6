// A fixture run on the display's X server (and so on its OpenGL) instead of SDL's dummy video driver; the test is
// skipped without a display. The driver is put back afterwards.
#pragma once

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

template <class TBase>
class TOnDisplay : public TBase
{
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        const char* driver = getenv("SDL_VIDEODRIVER");
        m_Driver = driver ? driver : "";
        PlatformShutdown();
        setenv("SDL_VIDEODRIVER", "x11", 1);
        m_Started = true;
        TBase::SetUp();
    }
    void TearDown() override
    {
        if (!m_Started)
            return;
        TBase::TearDown();
        PlatformShutdown();
        setenv("SDL_VIDEODRIVER", m_Driver.c_str(), 1);
    }
    std::string m_Driver;
    bool m_Started = false;
};
