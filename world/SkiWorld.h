// The ski game's world: the game world with the resort's logic layer, views and help text.
#pragma once

#include "core/GameWorld.h"

#include <cstdint>
#include <string>
#include <vector>

class CTrueTypeFont;
class CUILabel;
class CSkiLogicLayer;

// Program-wide flags of the interface: a menu screen is open; a text field has the keyboard.
extern uint8_t MenuOpenFlag;
extern uint8_t TextEntryFlag;

constexpr int32_t ZOOM_LEVELS = 3;
// The interface's numbered text styles.
constexpr int32_t TEXT_STYLE_COUNT = 13;

class CSkiWorld : public CGameWorld
{
public:
    CSkiWorld(void* window, void* instance);

    void SetHelpTextLabel(CUILabel* label) { m_HelpTextLabel = label; }
    CUILabel* GetHelpTextLabel() const { return m_HelpTextLabel; }
    void ClearHelpText() { m_HelpText.clear(); }
    // The text beside the pointer; the label shows it once the interface draws it.
    void SetHelpText(const std::string& text) { m_HelpText = text; }
    const std::string& GetHelpText() const { return m_HelpText; }
    // The font of UI text style n through the world's font cache; null outside the styles or without a cache.
    CTrueTypeFont* GetStyleFont(int32_t style);
    bool HasLogicLayer() const { return m_LogicLayer != nullptr; }
    void ReleaseLogicLayer() { m_LogicLayer = nullptr; }
    CSkiLogicLayer* GetLogicLayer() const { return m_LogicLayer; }
    void SetLogicLayer(CSkiLogicLayer* layer) { m_LogicLayer = layer; }
    // Rebuilds the off-screen surfaces of the overhead view for the current raster size.
    void RecreateScrollSurfaces() {}
    // Every placed element's end-of-frame step.
    void EndOfFrame() {}

    // The simulation holds while a save or escape menu is on the layer stack, or while paused.
    bool IsMenuOpen() const;
    // Whether a layer is one of the menu screens that hold the simulation (the interface's save and escape
    // screens answer true once they exist).
    virtual bool IsMenuLayer(const CGameActionLayer* layer) const { return false; }

    void ZoomIn();
    void ZoomOut();
    // Camera placement of the overhead view; the observer camera joins once the ski camera exists.
    void PlaceOrbitCamera() {}
    void RefreshCamera() {}
    void UpdateCamera(float dt) {}
    void UpdatePerspectiveView() {}
    // The overhead view's cached picture must be redrawn.
    void InvalidateViewCache() { ++m_ViewCacheInvalidations; }

    bool m_Paused = false;
    bool m_OrbitDirty = false;
    bool m_PerspectiveView = false;
    float m_OrbitAngle = 3.92699f;
    float m_OrbitRadius = 800.0f;
    float m_OrbitTilt = 0.5f;
    float m_ZoomTable[4] = {90.0f, 300.0f, 1100.0f, 0.0f};
    int32_t m_ZoomIndex = 1;
    int32_t m_ViewCacheInvalidations = 0;
    // The overhead view's live pick buffer: one 16-bit depth per raster pixel, which the terrain's depth pass fills
    // and the scenery sprites test against; empty until the view's surfaces exist.
    std::vector<uint16_t> m_PickBuffer;
    uint16_t* GetPickBuffer() { return m_PickBuffer.empty() ? nullptr : m_PickBuffer.data(); }

private:
    CUILabel* m_HelpTextLabel = nullptr;
    CSkiLogicLayer* m_LogicLayer = nullptr;
    std::string m_HelpText;
};
