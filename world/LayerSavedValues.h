// The resort's values that level files and saved games carry, as the resort model keeps them: a load replaces them
// and CLayerBackup restores them as a whole.
#pragma once

#include "core/WorldGrid.h"

#include <cstdint>

enum EDayPhase : int32_t { DAY_PHASE_DAY = 0, DAY_PHASE_NIGHT = 1, DAY_PHASE_DAWN = 2, DAY_PHASE_DUSK = 3 };

// The world parameters stored in level and saved-game files.
struct TWorldParams
{
    uint8_t m_EditLock = 0;
    float m_Factor1 = 1.0f;
    float m_Factor2 = 1.0f;
    int32_t m_Carried = 45;
    float m_PrecipitationFactor = 1.0f;
    float m_ArrivalFactor = 1.0f;
    int32_t m_PowerReach = 4;
    int32_t m_StartingMoney = 0;
};

// The scenarios by number (0 is free play).
enum EScenario : int32_t {
    SCENARIO_FREE_PLAY = 0,
    SCENARIO_TUTORIAL = 1,
    SCENARIO_LIFT_TO_THE_TOP = 2,
    SCENARIO_FIVE_STAR = 3,
    SCENARIO_WINTER_GAMES = 4,
    SCENARIO_STORM = 5,
    SCENARIO_SASQUATCH = 6,
    SCENARIO_SANITATION = 7,
    SCENARIO_TWO_STAR = 8,
    SCENARIO_THREE_STAR = 9,
};

// The scenario's state as saved games keep it (all 0 in a new layer). The flags' low bits are the script's
// (facilities seen, warnings given); the third byte holds the winter games' last reported count.
struct TScenarioRecord
{
    int32_t m_Flags = 0;
    int32_t m_Step = 0;
    int32_t m_Number = 0;
};

struct TLayerSavedValues
{
    float m_CellSize = CELL_SIZE;
    float m_InvCellSize = 1.0f / CELL_SIZE;
    float m_HeightScale = 1.0f;
    TWorldParams m_WorldParams;
    TScenarioRecord m_Scenario;
    int32_t m_DayPhase = DAY_PHASE_DAY;
    int32_t m_PhaseTime = 0;
    int32_t m_ShadeStep = 0;
    int32_t m_EntranceKey = 0;   // the entrance definition the level uses
    int32_t m_EntrancePrice = 0; // the admission price a saved game gives back to the entrance
    int32_t m_SavedReserved = 0; // four bytes of saved games, kept as read
};
