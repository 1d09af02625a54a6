// The tab dialog.
#include "ui/ski/UITabDialog.h"

#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIAniButtonWithText.h"
#include "ui/kit/UIButtonGroup.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISpriteWithText.h"

// Keeps a radio row of tabs beside a list of pages and passes updates, input and drawing to the
// page at m_CurrentTab. Tab ids start at 1 and page indexes at 0, so the tab with id 3 belongs to
// page 2. OnAdded must run before tabs are added, since it drops old pages and makes the row, and
// LoadTabChrome must come before them too, since their sprites are taken from its pack. Update
// then turns the clicked id into the current page. The dialog owns the pages, the row and the
// default pack, but not a pack passed in.
CUITabDialog::~CUITabDialog()
{
    for (CUIManager* page : m_Pages)
        delete page;
    delete m_TabRow;
    delete m_OwnTabPack;
}

void CUITabDialog::LoadTabChrome(CSpriteSet* pack)
{
    if (!pack) {
        // The default pack is loaded once and used again on later calls.
        if (!m_OwnTabPack) {
            m_OwnTabPack = new CSpriteSet();
            m_OwnTabPack->Load(TAB_DIALOG_CHROME_PACK);
        }
        pack = m_OwnTabPack;
    }
    m_TabPack = pack;
    // The pack is not null here, so the base does not load its own default chrome.
    LoadChrome(pack);
}

CUIManager* CUITabDialog::GetPage(int32_t i) const
{
    // An index out of range gives null, which callers test for; this covers a dialog that has no
    // tabs yet.
    return i >= 0 && i < static_cast<int32_t>(m_Pages.size()) ? m_Pages[static_cast<size_t>(i)] : nullptr;
}

void CUITabDialog::OnAdded(bool announce)
{
    CUIDialog::OnAdded(announce);
    // A tab dialog's widgets live on its pages; the layer's own manager is dropped.
    delete m_UIManager;
    // Cleared so that nothing later uses or deletes the dropped manager again.
    m_UIManager = nullptr;
    m_TabCount = 0;
    m_CurrentTab = 0;
    for (CUIManager* page : m_Pages)
        delete page;
    m_Pages.clear();
    delete m_TabRow;
    m_TabRow = new CUIButtonGroup();
    m_TabRow->MakeRadio();
}

void CUITabDialog::AddPage()
{
    ++m_TabCount;
    m_Pages.push_back(new CUIManager());
}

void CUITabDialog::AddTab(int32_t x, int32_t y, const char* helpText, const char* spriteName)
{
    if (!m_TabRow)
        return;
    // The page comes first because it raises m_TabCount, which is the new tab's id.
    AddPage();
    CSpriteAnim* sprite = m_TabPack ? m_TabPack->CreateSprite(spriteName) : nullptr;
    m_TabRow->Add(new CUIButtonWithText(m_TabCount, sprite, x, y, -1, 0, 0, 0, helpText ? helpText : ""));
    // The first tab added starts active, matching m_CurrentTab = 0.
    m_TabRow->SetState(m_TabCount, m_TabCount == 1 ? StateActive : StateNormal);
}

void CUITabDialog::AddAniTab(int32_t x, int32_t y, const char* helpText, const char* normalSprite,
                             const char* pressedSprite, float speed)
{
    if (!m_TabRow)
        return;
    AddPage();
    CSpriteAnim* normal = m_TabPack ? m_TabPack->CreateSprite(normalSprite) : nullptr;
    CSpriteAnim* pressed = m_TabPack ? m_TabPack->CreateSprite(pressedSprite) : nullptr;
    for (CSpriteAnim* sprite : {normal, pressed})
        if (sprite)
            sprite->m_Speed = speed;
    m_TabRow->Add(
        new CUIAniButtonWithText(m_TabCount, normal, normal, pressed, x, y, -1, 0, 0, 0, helpText ? helpText : ""));
    m_TabRow->SetState(m_TabCount, m_TabCount == 1 ? StateActive : StateNormal);
}

void CUITabDialog::AddSpriteTab(int32_t x, int32_t y, const char* helpText, const char* spriteName)
{
    if (!m_TabRow)
        return;
    // Even a tab that cannot be clicked takes an id and a page, which keeps later ids in line with
    // their pages.
    AddPage();
    CSpriteAnim* sprite = m_TabPack ? m_TabPack->CreateSprite(spriteName) : nullptr;
    m_TabRow->Add(new CUISpriteWithText(m_TabCount, sprite, x, y, helpText));
}

void CUITabDialog::SelectTab(int32_t i)
{
    if (!m_TabRow || i < 0 || i >= m_TabCount)
        return;
    const int32_t clicked = m_TabRow->GetClicked();
    // The row already reports this tab, and Update takes m_CurrentTab from the row.
    if (clicked == i + 1)
        return;
    // The states are written directly, so the old tab has to be released by hand. SelectTab(2)
    // with the first tab active sets id 1 to normal and id 3 to active.
    if (clicked >= 1 && clicked <= m_TabCount)
        if (CUIElement* tab = m_TabRow->Find(clicked))
            tab->m_State = StateNormal;
    if (CUIElement* tab = m_TabRow->Find(i + 1))
        tab->m_State = StateActive;
    m_CurrentTab = i;
}

void CUITabDialog::Update(float dt)
{
    CUIDialog::Update(dt);
    // Tested after the base update, which may itself have marked the dialog deleted.
    if (IsPendingDelete() || m_Hidden || !m_TabRow)
        return;
    m_TabRow->Update(dt * 1000.0f);
    const int32_t clicked = m_TabRow->GetClicked();
    // An id outside the tabs, as when none is clicked, leaves the current page as it was.
    if (clicked >= 1 && clicked <= m_TabCount)
        m_CurrentTab = clicked - 1;
    // Tabs never show a hover frame (their help texts still count).
    for (CUIElement* tab : m_TabRow->GetChildren())
        if (tab->m_State == StateHover)
            tab->m_State = StateNormal;
    if (CUIManager* page = GetPage(m_CurrentTab))
        page->Update(dt * 1000.0f);
}

void CUITabDialog::MouseEvent(int x, int y, bool down)
{
    CUIDialog::MouseEvent(x, y, down);
    if (IsPendingDelete() || m_Hidden || !m_TabRow)
        return;
    // Tabs and pages use positions relative to the dialog's corner: x = 350 with m_Left = 300
    // becomes 50. The page is still the one chosen before this event, because a clicked tab takes
    // effect in Update.
    m_TabRow->OnMouse(x - m_Left, y - m_Top, down);
    if (CUIManager* page = GetPage(m_CurrentTab))
        page->OnMouse(x - m_Left, y - m_Top, down);
}

void CUITabDialog::HandleInput(const TInputEvent& event)
{
    if (!m_Hidden && event.action == INPUT_POINTER_PRESS) {
        m_PressPending = 1;
        m_PressX = static_cast<int32_t>(event.a);
        m_PressY = static_cast<int32_t>(event.b);
    }
    // For action 0, event.a is passed on as the key, to the chrome and the current page but not to
    // the tab row.
    if (m_Hidden || event.action != 0)
        return;
    const int32_t key = static_cast<int32_t>(event.a);
    m_ChromeManager->OnKey(key, key);
    if (CUIManager* page = GetPage(m_CurrentTab))
        page->OnKey(key, key);
}

void CUITabDialog::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    // Pages are added only once m_TabRow exists, so having a page also means that the row can be
    // drawn below.
    CUIManager* page = GetPage(m_CurrentTab);
    if (m_Hidden || !page)
        return;
    TSurfaceView surface;
    if (!BeginDraw(renderContext, view, surface))
        return;
    if (m_ChromePack && m_ChromePack != m_SpriteSet)
        m_ChromePack->Reload();
    if (m_BackgroundSprite) {
        m_BackgroundSprite->SetFrame(m_CurrentTab);
        m_BackgroundSprite->Draw(surface, m_Left, m_Top, false);
    }
    // Drawn from back to front: background, chrome, tabs, then the page on top.
    m_ChromeManager->Draw(surface, m_Left, m_Top);
    m_TabRow->Draw(surface, m_Left, m_Top);
    page->Draw(surface, m_Left, m_Top);
}
