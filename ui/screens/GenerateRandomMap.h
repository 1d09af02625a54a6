// The map editor's random map dialog: nine slider knobs set the heights of a 3 x 3 net of control points, drawn
// as a wire frame over a block; four number fields hold the random seed, the relief, the tree density and the
// tree line; buttons make the relief, shake the knobs and plant trees.
#pragma once

#include "ui/ski/UIDialog.h"

#include <cstdint>

class CSkiEditLayer;
class CUIAnchorButton;
class CUITextField;

constexpr const char* RANDOM_MAP_PACK = "data/ui/generate_random_map/generate_random_map.bin";
constexpr int32_t RANDOM_MAP_KNOBS = 9;
constexpr int32_t RANDOM_MAP_FIELDS = 4;
// The heights the knobs span, bottom to top.
constexpr double RANDOM_MAP_KNOB_HEIGHT = 500.0;
// 16-bit colour of the wire frame.
constexpr uint16_t RANDOM_MAP_WIRE_COLOUR = 0x0F00;

enum ERandomMapWidget : int32_t {
    RANDOM_MAP_GENERATE_ID = 1,
    RANDOM_MAP_SHAKE_ID = 3,
    RANDOM_MAP_FIRST_KNOB_ID = 4,
    RANDOM_MAP_LAST_KNOB_ID = 12,
    RANDOM_MAP_SEED_ID = 13,
    RANDOM_MAP_RELIEF_ID = 14,
    RANDOM_MAP_DENSITY_ID = 18,
    RANDOM_MAP_TREE_LINE_ID = 19,
    RANDOM_MAP_FLATTEN_ID = 21,
    RANDOM_MAP_TREES_ID = 24,
};

// The editor's four kept settings, by index.
enum ERandomMapSetting : int32_t {
    RANDOM_MAP_SETTING_SEED = 0,
    RANDOM_MAP_SETTING_RELIEF = 1,
    RANDOM_MAP_SETTING_TREE_LINE = 2,
    RANDOM_MAP_SETTING_DENSITY = 3,
};

// Where a knob stands for a height: pixels below its anchor (50 - h / 5, so 0 at the top of its travel is 500).
int32_t AnchorOffsetForHeight(double height);
// The height a knob value stands for (whole units).
int32_t HeightForAnchorValue(float value);
// Generate's limits: density and relief within 0..100; a tree line below 0 becomes 100.
int32_t LimitRandomMapPercent(int32_t value);
int32_t LimitRandomMapTreeLine(int32_t value);

class CGenerateRandomMap : public CUIDialog
{
public:
    CGenerateRandomMap();
    ~CGenerateRandomMap() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    using CCorvaneElement::Draw;
    void Close() override;

    // Knob 0..8 (ids 4 to 12) and field 0..3 (seed, relief, density, tree line).
    CUIAnchorButton* GetKnob(int32_t index) const { return m_Knobs[index]; }
    CUITextField* GetField(int32_t index) const { return m_Fields[index]; }
    // The nine control heights the knobs stand for, in id order.
    void GetControlHeights(double heights[RANDOM_MAP_KNOBS]) const;
    int32_t GetLastSeed() const { return m_LastSeed; }

private:
    CSkiEditLayer* EditLayer() const;
    bool IsOn(int32_t id) const;
    void Generate();
    void ShakeKnobs();
    void PlantTrees();
    void DrawWireFrame(const TSurfaceView& surface) const;

    CUIAnchorButton* m_Knobs[RANDOM_MAP_KNOBS] = {};
    CUITextField* m_Fields[RANDOM_MAP_FIELDS] = {};
    int32_t m_LastSeed = 0;
    bool m_PressHandled = false;
    bool m_PreviousButton = false;
    bool m_Closed = false;
};

// Opens the dialog over the editor's level (the minimap's random map button).
void OpenRandomMapDialog();
