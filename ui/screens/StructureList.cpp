// The attractions list.
#include "ui/screens/StructureList.h"

#include "facilities/BaseStructureStats.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UIManager.h"
#include "ui/screens/ElementDialogParts.h"
#include "world/ResortModel.h"

namespace {

// Lists the resort's attractions in four tabs with their states and opens the dialog of a chosen
// one. OnAdded builds one list per tab; every tenth counted Update either acts on a selection in
// the current tab or refills that tab through Fill. The rows of the list filled last match
// m_Entries index for index, which is how a selected row finds its element. Close also returns the
// resort model to its default mode.
constexpr TUIRect TITLE_AREA{0, 0, 243, 51};
constexpr int32_t LIST_ID = -10;
constexpr int32_t UPDATE_INTERVAL = 10;

struct TTab
{
    const char* help;
    const char* sprite;
    const char* animated;
    int32_t classId;
};
// The order must match the ATTRACTIONS_ values, because the same tab index picks the class here
// and the power rule in AttractionStateText.
const TTab TABS[STRUCTURE_LIST_TABS] = {
    {"Runs", "tab_run", "tab_run_ani", CLASS_ID_RUN_MARKER},
    {"Buildings", "tab_structure", "tab_structure_ani", CLASS_ID_STRUCTURE},
    {"Lifts", "tab_lift", "tab_lift_ani", CLASS_ID_LIFT},
    {"Jumps", "tab_jump", "tab_jump_ani", CLASS_ID_JUMP},
};

} // namespace

int32_t CStructureList::s_UpdateCounter = 0;

const char* AttractionStateText(int32_t tab, const CBaseStructureStats& stats)
{
    // The first match wins, so an attraction that is both broken and closed reads "Broken".
    if (stats.m_Broken)
        return "Broken";
    if (stats.m_Closed)
        return "Closed";
    if ((tab == ATTRACTIONS_BUILDINGS || tab == ATTRACTIONS_LIFTS) && stats.HasNoPower())
        return "No power";
    return "Open";
}

CStructureList::CStructureList() { SetName("Attractions"); }

CStructureList::~CStructureList() = default;

void CStructureList::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(STRUCTURE_LIST_PACK);
    CSpriteAnim* background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    const int32_t w = background ? background->GetWidth() : 250;
    const int32_t h = background ? background->GetHeight() : 290;
    // The rectangle's far edges are inclusive: the fallback size of 250 x 290 gives 0..249 by
    // 0..289.
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);
    if (auto* close = dynamic_cast<CUIButton*>(m_ChromeManager->Find(DIALOG_CLOSE_ID))) {
        close->m_X = 229;
        close->m_Y = 13;
    }
    SetTitle("Attractions", DialogFont(0), &TITLE_AREA);
    for (int32_t i = 0; i < STRUCTURE_LIST_TABS; ++i) {
        // Tabs stand 44 pixels apart, at x = 12, 56, 100 and 144.
        AddAniTab(12 + 44 * i, 56, TABS[i].help, TABS[i].sprite, TABS[i].animated, 0.3f);
        // All four lists can carry the same id because each goes on its own page and is reached
        // through m_Lists.
        auto* list = new CUIDoubleScrollListBox(LIST_ID, DialogFont(3), m_SpriteSet->CreateSprite("highlight"), 26, 103,
                                                215, 266, 3, m_SpriteSet, 229, 95, 21, 280);
        list->SetEnabled(true);
        m_Lists[static_cast<size_t>(i)] = list;
        GetPage(i)->Add(list);
    }
    Place(PLACE_START, PLACE_CENTRE);
    SelectTab(0);
}

void CStructureList::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    if (IsPendingDelete() || !layer || layer->IsLevelEnded())
        return;
    // The counter moves only when the checks above pass, and selections are read on the tenth pass
    // too, so a chosen line may wait several updates before its dialog opens.
    if (++s_UpdateCounter % UPDATE_INTERVAL != 0)
        return;
    const int32_t tab = GetCurrentTab();
    // Selections left on the other tabs are dropped, so none takes effect later when its tab is
    // shown again.
    for (int32_t i = 0; i < STRUCTURE_LIST_TABS; ++i)
        if (i != tab && m_Lists[static_cast<size_t>(i)])
            m_Lists[static_cast<size_t>(i)]->SetSelection(-1, false);
    CUIDoubleScrollListBox* list = m_Lists[static_cast<size_t>(tab)];
    const int32_t selected = list->GetSelection();
    // A selection of -1 means none; the upper bound keeps the index inside the entries of the last
    // fill.
    if (selected >= 0 && selected < static_cast<int32_t>(m_Entries.size())) {
        CCorvaneElement* element = m_Entries[static_cast<size_t>(selected)].element;
        // Cleared before the dialog opens, otherwise the same row would be acted on again ten
        // updates later.
        list->SetSelection(-1, false);
        if (element)
            element->OpenInfoDialog();
        return;
    }
    Fill(*layer, tab);
}

void CStructureList::Fill(CResortModel& layer, int32_t tab)
{
    CUIDoubleScrollListBox* list = m_Lists[static_cast<size_t>(tab)];
    // Entries and rows are emptied together, since a row left without its entry would break the
    // matching of indices.
    m_Entries.clear();
    list->Clear();
    for (const auto& [id, element] : layer.GetPlacedElements()) {
        if (element->GetClassId() != TABS[tab].classId || element->IsRemoved())
            continue;
        // The entrance is left out of the buildings even though it may share their class.
        if (tab == ATTRACTIONS_BUILDINGS && element == layer.GetEntrance())
            continue;
        const CBaseStructureStats* stats = FacilityStatsOf(element);
        if (!stats)
            continue;
        m_Entries.push_back({element, AttractionStateText(tab, *stats)});
    }
    // Adding rows in entry order keeps row n tied to m_Entries[n]. A row reads as the name, a
    // colon and the state, such as "Chalet: Closed".
    for (const TEntry& entry : m_Entries)
        list->AddString((entry.element->GetName() + ": " + entry.state).c_str());
}

void CStructureList::Close()
{
    if (CResortModel* layer = DialogLogicLayer())
        layer->SetMode(MODE_DEFAULT);
    CUITabDialog::Close();
}

std::vector<std::string> CStructureList::GetRows(int32_t tab) const
{
    std::vector<std::string> rows;
    // A tab out of range, or a list not yet built by OnAdded, gives an empty result.
    if (tab < 0 || tab >= STRUCTURE_LIST_TABS || !m_Lists[static_cast<size_t>(tab)])
        return rows;
    const CUIDoubleScrollListBox& list = *m_Lists[static_cast<size_t>(tab)];
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        std::string row = list.GetItem(i);
        // At most one trailing newline is removed, so the caller gets the text without the list's
        // line ending.
        if (!row.empty() && row.back() == '\n')
            row.pop_back();
        rows.push_back(row);
    }
    return rows;
}
