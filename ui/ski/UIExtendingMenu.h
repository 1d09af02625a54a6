// A menu button with a tray: clicking it slides the tray's items out of the button one after the other in one
// direction; clicking again, or a request to close all trays, slides them back in. Trays nest: an item may be an
// extending menu itself. The concrete trays supply the items through BuildTray.
#pragma once

#include "ui/kit/UIButtonWithText.h"

#include <vector>

class CSpriteSet;
class CUIManager;

enum EExtendDirection : int32_t {
    EXTEND_UP = 0,
    EXTEND_DOWN = 1,
    EXTEND_LEFT = 2,
    EXTEND_RIGHT = 3,
};
constexpr int32_t EXTEND_STEP_OPEN = 4;
// Frames 3 to 7 of the menu sprite show the steps 0 to 4.
constexpr int32_t EXTEND_FRAME_BASE = 3;
constexpr int32_t EXTEND_STEPS_PER_UPDATE = 2;
constexpr int32_t EXTEND_CAP_ID = 1;

class CUIExtendingMenu : public CUIButtonWithText
{
public:
    CUIExtendingMenu(int32_t x, int32_t y, CSpriteAnim* sprite, const char* helpText, int32_t direction,
                     CSpriteAnim* capSprite, int32_t id, int32_t hotkey, CSpriteAnim* overlay, int32_t clickSound,
                     int32_t hoverSound, int32_t userValue);
    ~CUIExtendingMenu() override;

    void Draw(const TSurfaceView& view, int32_t ox, int32_t oy) override;
    void OnMouse(int32_t px, int32_t py, bool down) override;
    void Update(float milliseconds) override;
    // True when any widget in the tray answers its own hit test (the pointer is over an open tray).
    bool HitTest(int32_t x, int32_t y) override;
    virtual bool IsExtendingQuery() { return false; }
    // Loads the tray pack, makes the items (their positions are the animation's), sets the item total and the
    // distances of steps 2 and 3; also makes a new cap when the tray has one.
    virtual void BuildTray() = 0;

    void StartOpening();
    void StartClosing();
    void Animate(int32_t n);

    int32_t GetStep() const { return m_Step; }
    bool IsOpen() const { return m_Open != 0; }
    bool IsClosed() const { return m_Closed != 0; }
    CUIManager* GetTray() const { return m_Tray; }
    int32_t GetItemsOut() const { return m_ItemsOut; }

    uint8_t m_Opening = 0;
    uint8_t m_Closing = 0;
    uint8_t m_Open = 0;
    uint8_t m_HasCap = 0;
    uint8_t m_Closed = 0;
    uint8_t m_KeepOpen = 0;
    CUIManager* m_Tray = nullptr;
    CSpriteSet* m_TrayPack = nullptr;
    CUIButton* m_Cap = nullptr;
    CSpriteAnim* m_OpenOverlay = nullptr;
    std::vector<CUIButton*> m_Items;
    std::vector<CUIButton*> m_SecondItems;
    int32_t m_Step = 0;
    int32_t m_Distance2 = 0;
    int32_t m_Distance3 = 0;
    float m_DirectionX = 0.0f;
    float m_DirectionY = 0.0f;
    int32_t m_ItemsOut = 0;
    int32_t m_ItemTotal = 0;

protected:
    // A new cap (after a closing destroyed the old one) from the cap sprite.
    void MakeCap(CSpriteAnim* capSprite);
    int32_t StepDistance(int32_t step) const;

private:
    void MoveTray(int32_t distance, int32_t sign);
    bool InTray(const CUIElement* widget) const;
    uint8_t m_OwnHitTest = 0;
};

// The open-tray count and the close-all request that all menus share (the current level's); null between levels.
int32_t* GetOpenTrayCount();
uint8_t* GetCloseTraysRequest();
