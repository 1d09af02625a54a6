// The scenery tool's chooser: landscape trees, paths or objects as a carousel of three previews (paths as three
// path samples) under a scroll bar, and for objects a Rotate View button. It places nothing itself: every update
// it tells the logic layer which kind and item the scenery tool puts down. It lives while the logic layer is in
// the scenery mode: any other mode closes it.
#pragma once

#include "ui/ski/UIDialog.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSpriteAnim;
class CSpritePreview;
class CUIButtonWithText;
class CUIHorizScrollBar;
class CUISprite;
class CUIVisualListBox;

constexpr const char* FLUFF_MENU_PACK = "data/ui/fluff_menu/fluff_menu.bin";
constexpr int32_t FLUFF_TREES = 1;
constexpr int32_t FLUFF_PATHS = 2;
constexpr int32_t FLUFF_OBJECTS = 3;
constexpr int32_t FLUFF_TREE_KINDS = 30;
constexpr int32_t FLUFF_PATH_POSITIONS = 5;
// Widget ids.
constexpr int32_t FLUFF_ROTATE_ID = 2;
constexpr int32_t FLUFF_CENTRE_ID = 3;
constexpr int32_t FLUFF_LEFT_ID = 4;
constexpr int32_t FLUFF_RIGHT_ID = 5;

// The path samples' frames at scroll position d (0..4): -1 hides the sample.
struct TPathSampleFrames
{
    int32_t left, centre, right;
};
TPathSampleFrames PathSampleFrames(int32_t d);

class CFluffToolBar : public CUIDialog
{
public:
    CFluffToolBar(int32_t kind, int32_t direction);
    ~CFluffToolBar() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void RotatePreview();

    int32_t GetKind() const { return m_Kind; }
    int32_t GetDirectionIndex() const { return m_Direction; }
    int32_t GetItemIndex() const { return m_Index; }
    // The last direction chosen (the logic layer's fluff direction, which the scenery tool reads, takes it too;
    // without a level this is where the next opening starts).
    static int32_t s_Direction;
    // Opens the tool bar of the logic layer's fluff kind in place of any open one.
    static CFluffToolBar* Open(int32_t kind);
    static CFluffToolBar* Current();

    CUIVisualListBox* m_LeftList = nullptr;
    CUIVisualListBox* m_CentreList = nullptr;
    CUIVisualListBox* m_RightList = nullptr;
    CUIHorizScrollBar* m_Scroll = nullptr;
    CUISprite* m_Samples[3] = {};
    CUIButtonWithText* m_Rotate = nullptr;

private:
    int32_t m_Kind;
    int32_t m_Direction;
    int32_t m_Index = 0;
    CSpriteAnim* m_Background = nullptr;
    std::vector<std::unique_ptr<CSpritePreview>> m_Previews;
};
