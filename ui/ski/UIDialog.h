// The base of every floating window: a UI layer with chrome from an art pack (a title bar that drags the window, a
// close button, a background and an optional title label) whose content widgets are placed relative to its
// top-left corner. It also carries a ski element part, so it can stand where the game expects an element.
#pragma once

#include "ui/kit/Font.h"
#include "world/CorvaneElement.h"
#include "world/UISkiActionLayer.h"

#include <cstdint>
#include <string>

class CSpriteAnim;
class CSpriteSet;
class CTrueTypeFont;
class CUIManager;

constexpr const char* DIALOG_CHROME_PACK = "data/ui/CUIDialog/CUIDialog.bin";
// Chrome widget ids.
constexpr int32_t DIALOG_TITLE_BAR_ID = 1;
constexpr int32_t DIALOG_CLOSE_ID = 2;
constexpr int32_t DIALOG_TITLE_ID = 3;
// Placement modes.
constexpr int32_t PLACE_START = 1;
constexpr int32_t PLACE_END = 2; // right
constexpr int32_t PLACE_CENTRE = 3;
constexpr int32_t PLACE_TOP = 4;
constexpr int32_t PLACE_BOTTOM = 5;
constexpr int32_t PLACE_CASCADE = 6;
constexpr int32_t DIALOG_CASCADE_STEP = 30;
constexpr int32_t DIALOG_CASCADE_START = 10000;
// The text style of titles set without a font.
constexpr int32_t DIALOG_TITLE_STYLE = 1;

class CUIDialog : public CUISkiActionLayer, public CCorvaneElement
{
public:
    CUIDialog();
    ~CUIDialog() override;

    // Layer operations.
    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void HandleInput(const TInputEvent& event) override;
    const char* GetName() override { return CGameObject::GetName(); }
    bool BlocksLayersBelow() override { return false; }
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    using CCorvaneElement::Draw;
    void MouseEvent(int x, int y, bool down) override;
    // The dialog carries its own element part: its element id is the one the dialog look-up compares.
    int32_t GetDialogElementId() const override { return GetElementId(); }
    void Hide() override { m_Hidden = 1; }
    void Show() override { m_Hidden = 0; }
    void Close() override { MarkDeleted(); }
    // Dialog operations.
    virtual void ReceiveText(const char* text) {}
    // A null or empty title removes the label; without a font the title style is used; without an area the label
    // is centred in the title bar.
    virtual void SetTitle(const char* title, CTrueTypeFont* font, const TUIRect* area);
    const std::string& GetTitle() const { return m_TitleText; }
    // Sets the title only when the text differs from the one shown (element dialogs follow renames every tick).
    void FollowTitle(const std::string& title, CTrueTypeFont* font, const TUIRect* area);
    virtual bool Move(int32_t dx, int32_t dy);
    virtual void Place(int32_t horizontalMode, int32_t verticalMode);
    // The chrome decides the height: bottom becomes top + background height + title bar height.
    virtual void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void OnOpen() {}

    // Uses the pack, or loads the default chrome pack when none is given (the dialog then owns that pack).
    void LoadChrome(CSpriteSet* pack);
    // Missing sprites come from the default chrome first.
    void SetChrome(CSpriteAnim* background, CSpriteAnim* titleBar, CSpriteAnim* close);
    bool IsPointerOver() const;
    bool IsHidden() const { return m_Hidden != 0; }
    bool IsDragging() const { return m_Dragging != 0; }

    static void SetDragRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
    static TUIRect GetDragRegion();
    // Cascading starts again at the region's top-left corner (a new level).
    static void ResetCascade();

    CUIManager* m_ChromeManager = nullptr;
    CSpriteSet* m_ChromePack = nullptr;
    int32_t m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    CSpriteAnim* m_TitleBarSprite = nullptr;
    CSpriteAnim* m_BackgroundSprite = nullptr;
    CSpriteAnim* m_CloseSprite = nullptr;
    uint8_t m_Dragging = 0;
    int32_t m_LastX = 0, m_LastY = 0;
    uint8_t m_Hidden = 0;

protected:
    // A press that arrived during the tick, replayed with the button down so that a click shorter than a tick is
    // not lost.
    uint8_t m_PressPending = 0;
    int32_t m_PressX = 0, m_PressY = 0;

    // The pointer position and left button the dialog works with this tick.
    static void GetPointer(int32_t& x, int32_t& y, bool& down);
    void PlaceBackground();

private:
    CSpriteSet* m_OwnChromePack = nullptr;
    // The title as last set, so that the label stays above the title bar that OnAdded adds.
    std::string m_TitleText;
    CTrueTypeFont* m_TitleFont = nullptr;
    bool m_TitleHasArea = false;
    TUIRect m_TitleArea;
};
