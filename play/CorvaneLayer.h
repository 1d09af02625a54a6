// The play variant of the logic layer: a resort being run.
#pragma once

#include "world/SkiLogicLayer.h"

#include <string>
#include <vector>

constexpr int32_t FREE_PLAY_SASQUATCHES = 5;
constexpr int32_t FREE_PLAY_RAMS = 7;

struct TPlayerSkierCommand;
class CInputMan;

// The command of the player's own skier from the arrow keys (steer, push and brake) and Ctrl (trick).
TPlayerSkierCommand ReadPlayerSkierKeys(const CInputMan& keys);

class CCorvaneLayer final : public CSkiLogicLayer
{
public:
    explicit CCorvaneLayer(CSkiWorld* world) : CSkiLogicLayer(world) {}
    const char* GetName() override { return "CCorvaneLayer"; }

    // A new resort over a given square height grid (size x size vertices, heights H[column][row]) without the
    // level's meshes and interface: the resort settings, the terrain, the cell marks and the quad tree.
    bool StartNewResort(int32_t size, const std::vector<double>& heights);

    // Free play and the loading screen: (true, false, path); a challenge: (false, true, path, 128). A level
    // file or saved game, else a height map.
    bool StartLevel(bool fromFile, bool challenge, const std::string& name, int32_t size) override;

    // The player's own skier takes its command from the keys before the tick runs.
    void Update(float dt) override;

    // A level file (versions 1 to 4) or a saved game, chosen by the file's kind; false leaves the resort as it was.
    bool LoadFile(const std::string& path) override;
    // The saved game "data\saved_games\" + name + ".sav".
    bool SaveFile(const std::string& name) override;
    // The resort's committed marketing structures (they raise the arrival rate).
    int32_t CountMarketingStructures() const override;
};
