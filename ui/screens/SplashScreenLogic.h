// The first layer of the program: the opening animation, then the splash picture.
#pragma once

#include "hub/UIActionLayer.h"

#include <cstdint>

class CSpriteAnim;

class CSplashScreenLogic : public CUIActionLayer
{
public:
    CSplashScreenLogic();
    ~CSplashScreenLogic() override;
    const char* GetName() override { return "CSplashScreenLogic"; }
    void OnAdded(bool announce) override;
    void Update(float dt) override;

    uint32_t m_StartTime = 0;
    CSpriteAnim* m_Opening = nullptr;
};
