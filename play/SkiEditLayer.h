// The map editor's variant of the logic layer: the same terrain, view and terrain tools, level files in and out,
// and no simulation.
#pragma once

#include "world/SkiLogicLayer.h"

#include <string>

constexpr int32_t MIN_EDITOR_MAP_SIZE = 32;
constexpr int32_t MAX_EDITOR_MAP_SIZE = 256;
constexpr double EDITOR_FLAT_HEIGHT = 1.0;
constexpr int32_t CURSOR_SHAPE_SLOPE = 6;

class CSkiEditLayer final : public CSkiLogicLayer
{
public:
    explicit CSkiEditLayer(CSkiWorld* world) : CSkiLogicLayer(world) {}
    const char* GetName() override { return "CSkiEditLayer"; }

    void Update(float dt) override;
    void EditorTick(float dt);
    // A level file only (the editor never reads saved games).
    bool LoadFile(const std::string& name) override;
    // The level "data\levels\" + name + ".lev".
    bool SaveFile(const std::string& name) override;
    // The editor never autosaves.
    bool Autosave() override { return false; }
    bool BeginAutosave() override { return false; }
    // Without a name a new flat map of size x size vertices (32 to 256); with one, a level file when levelFile is
    // set, else a height map.
    bool StartLevel(bool fromFile, bool levelFile, const std::string& name, int32_t size) override;
    void EndLevel() override;

    // The random-map dialog's four settings, kept so that it reopens with the last values.
    int32_t m_RandomMapSettings[4] = {};
};
