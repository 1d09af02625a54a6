// A team: owns players and objects.
#pragma once

#include "core/GameObject.h"

class CTeam : public CGameObject
{
public:
    const char* GetName() override { return "CTeam"; }
};
