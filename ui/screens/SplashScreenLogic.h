// The first layer of the program: the opening screen ahead of the title menu.
#pragma once

#include "core/UIActionLayer.h"

class CSplashScreenLogic : public CUIActionLayer
{
public:
    CSplashScreenLogic();
    const char* GetName() override { return "CSplashScreenLogic"; }
};
