// The opening screen.
#include "ui/screens/SplashScreenLogic.h"

CSplashScreenLogic::CSplashScreenLogic()
{
    // The screen starts from a cleared frame.
    m_ClearFirst = 1;
}
