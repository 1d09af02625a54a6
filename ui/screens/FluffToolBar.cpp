// The scenery tool bar.
#include "ui/screens/FluffToolBar.h"

#include "hub/GameWorld.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIHorizScrollBar.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ExtensionMenus.h"
#include "ui/screens/SpritePreview.h"
#include "world/ResortModel.h"
#include "world/SkiObject.h"
#include "world/SkiWorld.h"

#include <algorithm>

namespace {

// The resort the fluff tools paint on and whose tree meshes the previews show.
CResortModel* FluffLayer()
{
    // The cast gives null without a world or when the world is not a CSkiWorld, so each caller has
    // to cope with having no layer.
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    return world ? world->GetResortModel() : nullptr;
}

constexpr int32_t NO_HOT_KEY = 255;
constexpr TUIRect TITLE_AREA{0, 0, 243, 51};
// The three wells share top 44 and bottom 140. The path samples reuse the wells' left edges and
// that top, so moving a well means moving its sample in OnAdded too.
constexpr TUIRect LEFT_WELL{18, 44, 66, 140};
constexpr TUIRect CENTRE_WELL{79, 44, 170, 140};
constexpr TUIRect RIGHT_WELL{183, 44, 231, 140};
// Set by the constructor to the newest tool bar. A bar that is only marked for deletion can still
// be found here, which is why Open checks IsPendingDelete.
CFluffToolBar* g_Current = nullptr;

CTrueTypeFont* StyleFont(int32_t style)
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    return world ? world->GetStyleFont(style) : nullptr;
}

void ShowSample(CUISprite* sample, int32_t frame)
{
    if (!sample)
        return;
    // A negative frame means that there is no neighbour on this side: the sample is hidden and its
    // sprite keeps its old frame.
    if (frame < 0) {
        sample->m_State = StateHidden;
        return;
    }
    // Also brings back a sample that an earlier call hid.
    sample->m_State = StateNormal;
    if (sample->m_Sprite)
        sample->m_Sprite->SetFrame(frame);
}

// The preview zoom of the object type an item holds (0 for the blank items).
int32_t ObjectDisplayMode(const CUIVisualListBox* list, int32_t item)
{
    // The cast is unchecked, so the list's item data must be either null or a CSceneryObjectType.
    // The zoom is held to the three modes 0 to 2: a stored 5 gives 2.
    const auto* type = static_cast<const CSceneryObjectType*>(list->GetItemData(item));
    return type ? std::clamp(type->m_PreviewZoom, 0, 2) : 0;
}

} // namespace

int32_t CFluffToolBar::s_Direction = 0;

// The centre sample shows frame d and its neighbours the frames beside it. Position 0 gives {-1,
// 0, 1}, position 2 gives {1, 2, 3} and position 4 gives {3, 4, -1}. A value outside the range is
// treated as the nearest end.
TPathSampleFrames PathSampleFrames(int32_t d)
{
    d = std::clamp(d, 0, FLUFF_PATH_POSITIONS - 1);
    return {d == 0 ? -1 : d - 1, d, d == FLUFF_PATH_POSITIONS - 1 ? -1 : d + 1};
}

// The mask keeps the direction within 0 to 3, so 5 becomes 1 and -1 becomes 3.
CFluffToolBar::CFluffToolBar(int32_t kind, int32_t direction) : m_Kind(kind), m_Direction(direction & 3)
{
    SetName("Fluff Tool Bar");
    g_Current = this;
}

CFluffToolBar::~CFluffToolBar()
{
    // Open creates the new bar while the old one may still await deletion. Without this test the
    // old bar's destructor would wipe the pointer to its successor.
    if (g_Current == this)
        g_Current = nullptr;
}

CFluffToolBar* CFluffToolBar::Current() { return g_Current; }

// Replaces the open bar by marking it and adding a new one, so both can exist for a while. Returns
// null, with nothing created or marked, when there is no world.
CFluffToolBar* CFluffToolBar::Open(int32_t kind)
{
    CGameWorld* world = GetGameWorld();
    if (!world)
        return nullptr;
    if (g_Current && !g_Current->IsPendingDelete())
        g_Current->MarkDeleted();
    CResortModel* layer = FluffLayer();
    // The layer's direction comes first and s_Direction stands in without one. RotatePreview, at
    // the end of OnAdded, moves this starting value on by one.
    auto* bar = new CFluffToolBar(kind, layer ? layer->Play().GetFluffDirection() : s_Direction);
    world->AddLayer(bar);
    return bar;
}

void CFluffToolBar::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(FLUFF_MENU_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadChrome(m_SpriteSet);
    // The right and bottom edges are inclusive, hence the -1: a background 250 wide ends at 249.
    // Without the sprite, 250 by 190 is used.
    SetRect(0, 0, (m_Background ? m_Background->GetWidth() : 250) - 1,
            (m_Background ? m_Background->GetHeight() : 190) - 1);
    CUIDialog::OnAdded(announce);
    m_LeftList = new CUIVisualListBox(FLUFF_LEFT_ID, LEFT_WELL.left, LEFT_WELL.top, LEFT_WELL.right, LEFT_WELL.bottom,
                                      PREVIEW_CENTRED, false);
    m_CentreList = new CUIVisualListBox(FLUFF_CENTRE_ID, CENTRE_WELL.left, CENTRE_WELL.top, CENTRE_WELL.right,
                                        CENTRE_WELL.bottom, PREVIEW_CENTRED, false);
    m_RightList = new CUIVisualListBox(FLUFF_RIGHT_ID, RIGHT_WELL.left, RIGHT_WELL.top, RIGHT_WELL.right,
                                       RIGHT_WELL.bottom, PREVIEW_CENTRED, false);
    m_LeftList->SetDisplayMode(2);
    m_CentreList->SetDisplayMode(1);
    m_RightList->SetDisplayMode(0);
    const char* title = "Misc. Objects";
    float range = 0.0f;
    if (m_Kind == FLUFF_PATHS) {
        // The wells only take the clicks; the samples show the path types.
        for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList})
            list->AddItem(nullptr, nullptr, 0, 0, nullptr, nullptr);
        for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList})
            m_UIManager->Add(list);
        const char* names[3] = {"halfpath", "path", "halfpath"};
        const int32_t ids[3] = {FLUFF_LEFT_ID, FLUFF_CENTRE_ID, FLUFF_RIGHT_ID};
        const int32_t xs[3] = {LEFT_WELL.left, CENTRE_WELL.left, RIGHT_WELL.left};
        for (int32_t i = 0; i < 3; ++i) {
            CSpriteAnim* sprite = m_SpriteSet->CreateSprite(names[i]);
            // The frame stands for a path type chosen by ShowSample, so the sprite must not run
            // through its frames by itself.
            if (sprite)
                sprite->m_Speed = 0.0f;
            m_Samples[i] = new CUISprite(ids[i], sprite, xs[i], 44);
            m_UIManager->Add(m_Samples[i]);
        }
        range = static_cast<float>(FLUFF_PATH_POSITIONS);
        title = "Paths";
    } else {
        // A blank in front of the left list and another behind the right one let all three wells
        // follow one index d: left takes d, centre d and right d + 1. With 30 trees, d = 0 shows
        // blank, item 0, item 1, and d = 29 shows item 28, item 29, blank.
        m_LeftList->AddItem(nullptr, nullptr, 0, 0, nullptr, nullptr);
        if (m_Kind == FLUFF_TREES) {
            // Item k is tree kind k + 1, which the tool plants: the level's sprite-cached mesh of that kind.
            CResortModel* layer = FluffLayer();
            for (int32_t k = 0; k < FLUFF_TREE_KINDS; ++k) {
                // m_Previews owns the preview and the three lists share the bare pointer, so the
                // vector must keep its entries for as long as the lists show them.
                m_Previews.push_back(std::make_unique<CSpritePreview>(layer ? layer->TreeMesh(k + 1) : nullptr));
                for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList})
                    list->AddItem(m_Previews.back().get(), nullptr, 0, k, nullptr, nullptr);
            }
            title = "Landscape Trees";
        } else {
            // The types of objects.ini in table order, so an item's index is the type number the tool places.
            for (const auto& type : SceneryObjectTypes()) {
                m_Previews.push_back(std::make_unique<CSpritePreview>(type->m_Meshes[0]));
                for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList})
                    list->AddItem(m_Previews.back().get(), type.get(), 0, type->m_TypeNumber, nullptr, nullptr);
            }
        }
        m_RightList->AddItem(nullptr, nullptr, 0, 0, nullptr, nullptr);
        for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList})
            m_UIManager->Add(list);
        // The centre list is the one without a blank, so its count is the number of real items.
        range = static_cast<float>(m_CentreList->GetCount());
        if (m_Kind == FLUFF_OBJECTS) {
            m_Rotate = new CUIButtonWithText(FLUFF_ROTATE_ID, m_SpriteSet->CreateSprite("rotate"), 109, 181, NO_HOT_KEY,
                                             0, 0, 0, "Rotate View");
            m_UIManager->Add(m_Rotate);
        }
    }
    m_Scroll = new CUIHorizScrollBar(25, 150, m_SpriteSet, range);
    m_UIManager->Add(m_Scroll);
    if (m_Kind == FLUFF_OBJECTS)
        for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList}) {
            list->SetCurrent(1);
            list->SetDisplayMode(ObjectDisplayMode(list, 1));
        }
    // The selection for d = 0. Update reselects only when d differs from the centre list's current
    // item, so the three lists have to agree from the start.
    m_LeftList->SetCurrent(0);
    m_CentreList->SetCurrent(0);
    m_RightList->SetCurrent(1);
    if (m_Kind == FLUFF_PATHS) {
        const TPathSampleFrames f = PathSampleFrames(0);
        ShowSample(m_Samples[0], f.left);
        ShowSample(m_Samples[1], f.centre);
        ShowSample(m_Samples[2], f.right);
    }
    SetTitle(title, StyleFont(0), &TITLE_AREA);
    Place(PLACE_END, PLACE_BOTTOM);
    // Fills the lists' view vectors and passes the direction on, so it has to come after the lists
    // are made.
    RotatePreview();
}

// Turns the view by one of four steps and gives the new direction to the static, to the layer if
// there is one, and to the lists that exist. The null test on the lists lets it be called before
// OnAdded.
void CFluffToolBar::RotatePreview()
{
    // Wraps round: 3 is followed by 0.
    m_Direction = (m_Direction + 1) % 4;
    s_Direction = m_Direction;
    // The scenery tool places objects facing this way.
    if (CResortModel* layer = FluffLayer())
        layer->Play().SetFluffDirection(m_Direction);
    for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList})
        if (list)
            PreviewViewVector(m_Direction, list->m_ViewVector);
}

// Reads the scroll bar, reports kind and item to the layer, brings the wells in line with them,
// and only then handles clicks. An arrow-like click on a side well therefore moves the scroll bar
// now and the wells at the next update.
void CFluffToolBar::Update(float dt)
{
    CUIDialog::Update(dt);
    CResortModel* layer = FluffLayer();
    // The base update may have closed the dialog, and m_CentreList is null until OnAdded has run.
    // Everything below relies on the lists and the scroll bar.
    if (IsPendingDelete() || !layer || layer->IsLevelEnded() || !m_CentreList)
        return;
    // Another mode took over: the tool bar belongs to the scenery mode.
    if (layer->Play().GetMode() != MODE_FLUFF) {
        // Marks the bar directly instead of calling Close, which would set MODE_DEFAULT and so
        // undo the mode that has just been chosen.
        MarkDeleted();
        return;
    }
    const int32_t count = m_Kind == FLUFF_PATHS ? FLUFF_PATH_POSITIONS : m_CentreList->GetCount();
    const int32_t d = CarouselIndex(m_Scroll->GetPosition(), count);
    m_Index = d;
    // Sent on each update, not just on a change, so the layer's values follow this bar while it is
    // open.
    layer->SetFluffKind(m_Kind);
    layer->SetFluffIndex(d);
    if (m_Kind == FLUFF_PATHS) {
        const TPathSampleFrames f = PathSampleFrames(d);
        ShowSample(m_Samples[0], f.left);
        ShowSample(m_Samples[1], f.centre);
        ShowSample(m_Samples[2], f.right);
    } else if (d != m_CentreList->GetCurrent()) {
        // Reached only when the item has changed. For d = 3 the left list's entry 3 is item 2,
        // because of its leading blank, and the right list's entry 4 is item 4.
        m_LeftList->SetCurrent(d);
        m_CentreList->SetCurrent(d);
        m_RightList->SetCurrent(d + 1);
        if (m_Kind == FLUFF_OBJECTS) {
            m_CentreList->SetDisplayMode(ObjectDisplayMode(m_CentreList, d));
            // At the last item the right list stands on its blank, which has no object type, so
            // the display mode is left as it was.
            if (m_RightList->GetItemData(d + 1))
                m_RightList->SetDisplayMode(ObjectDisplayMode(m_RightList, d + 1));
        }
    }
    // The chain handles at most one click per update, and each branch puts its widget back to
    // normal.
    if (m_Rotate && WasClicked(m_UIManager, FLUFF_ROTATE_ID)) {
        m_Rotate->m_State = StateNormal;
        RotatePreview();
    } else if (WasClicked(m_UIManager, FLUFF_LEFT_ID)) {
        m_LeftList->m_State = StateNormal;
        m_Scroll->SetPosition(CarouselPosition(d, -1, count));
    } else if (WasClicked(m_UIManager, FLUFF_RIGHT_ID)) {
        m_RightList->m_State = StateNormal;
        m_Scroll->SetPosition(CarouselPosition(d, 1, count));
    }
}

// Leaves the scenery mode on the player's request: the selection is dropped, the default mode set
// and the other dialogs shown again before the base class closes the window.
void CFluffToolBar::Close()
{
    if (CResortModel* layer = FluffLayer()) {
        layer->ClearSelection();
        layer->SetMode(MODE_DEFAULT);
        layer->ShowAllDialogs();
    }
    CUIDialog::Close();
}
