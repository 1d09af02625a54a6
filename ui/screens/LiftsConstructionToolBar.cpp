// The lifts construction tool bar.
#include "ui/screens/LiftsConstructionToolBar.h"

#include "facilities/JumpDefinition.h"
#include "facilities/Lift.h"
#include "facilities/LiftDefinition.h"
#include "facilities/RunMarker.h"
#include "hub/GameWorld.h"
#include "hub/MouseCursor.h"
#include "terrain/SpriteMeshRegistry.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIHorizScrollBar.h"
#include "ui/kit/UIListBox.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ExtensionMenus.h"
#include "ui/screens/HighLevelStatistics.h"
#include "ui/screens/RequiredBuildings.h"
#include "ui/screens/SpritePreview.h"
#include "ui/screens/StructuresConstructionMenu.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr int32_t NO_HOT_KEY = 255;
// Client rectangles inside the tool bar. Each well serves twice, as the place of its preview list
// and as the area its question mark is centred in, so the two move together.
constexpr TUIRect TITLE_AREA{0, 0, 243, 51};
constexpr TUIRect LEFT_WELL{19, 44, 64, 138};
constexpr TUIRect CENTRE_WELL{79, 44, 169, 138};
constexpr TUIRect RIGHT_WELL{184, 44, 230, 138};

CTrueTypeFont* StyleFont(int32_t style)
{
    auto* world = dynamic_cast<CSkiWorld*>(GetGameWorld());
    return world ? world->GetStyleFont(style) : nullptr;
}

int32_t Truncated(double v)
{
    // The finite test and the clamp both come before the cast, since converting a NaN or an
    // out-of-range double to int32 is undefined.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

std::string DollarText(double cost) { return "$" + std::to_string(Truncated(cost)); }

// Returns null without a logic layer or registry and for an empty name, so a definition may leave
// a mesh name blank.
CSpriteCachedMesh* RegisteredMesh(const std::string& name)
{
    CResortModel* layer = TrayLogicLayer();
    CSpriteMeshRegistry* registry = layer ? layer->GetSpriteMeshRegistry() : nullptr;
    return registry && !name.empty() ? registry->FindMesh(name.c_str()) : nullptr;
}

CSpriteAnim* QuestionMark(CSpriteSet* pack, const char* name, const TUIRect& well)
{
    CSpriteAnim* sprite = pack->CreateSprite(name);
    if (sprite) {
        // Centres the sprite in the well with whole-number division: in the left well, 19 to 64, a
        // sprite 25 wide lands at (19 + 64 - 25) / 2 = 29. A sprite the pack does not have stays
        // null.
        sprite->m_X = static_cast<float>((well.left + well.right - sprite->GetWidth()) / 2);
        sprite->m_Y = static_cast<float>((well.top + well.bottom - sprite->GetHeight()) / 2);
    }
    return sprite;
}

} // namespace

// A hook for making jumps. While it is null, MakeFacility returns null for a jump, and Build then
// closes the tool bar without anything to place.
CLiftsConstructionToolBar::TJumpMaker CLiftsConstructionToolBar::s_MakeJump = nullptr;

const char* CatalogueTitle(int32_t catalogue)
{
    switch (catalogue) {
    case CATALOGUE_LIFTS: return "Lifts";
    case CATALOGUE_RUN_MARKERS: return "Run Markers";
    case CATALOGUE_JUMPS: return "Jumps";
    default: return "";
    }
}

// The range runs from a lift with one pole to one with the most poles allowed: a basic cost of
// 5000, 250 per pole and at most 20 poles give "$5250-10000". Cents are dropped.
std::string LiftPriceText(double basicCost, double costPerPole, int32_t maxPoles)
{
    char text[64];
    std::snprintf(text, sizeof(text), "$%d-%d", Truncated(basicCost + costPerPole),
                  Truncated(basicCost + costPerPole * static_cast<double>(maxPoles)));
    return text;
}

// Brings three unrelated definition types into one entry type, so the rest of the tool bar need
// not know which catalogue it shows. Null definitions are skipped, so an entry's place here can
// differ from its definition's index. An unknown catalogue gives an empty list.
std::vector<TCatalogueEntry> CatalogueEntries(int32_t catalogue)
{
    std::vector<TCatalogueEntry> out;
    switch (catalogue) {
    case CATALOGUE_LIFTS:
        for (const auto& d : LiftDefinitions()) {
            if (!d)
                continue;
            TCatalogueEntry e;
            // Stored without its type. MakeFacility casts it back by catalogue, so the two
            // switches must agree on the type behind each catalogue.
            e.definition = d.get();
            e.name = d->m_Name;
            e.description = d->m_Description;
            e.required = d->m_RequiredBuildings;
            // The basic cost alone, without poles, whereas the price text starts with one pole
            // added.
            e.cost = d->m_BasicConstructionCost;
            e.priceText = LiftPriceText(d->m_BasicConstructionCost, d->m_ConstructionCostPerPole, d->m_MaxPoles);
            e.mesh = RegisteredMesh(d->m_Meshes[LIFT_MESH_BEGIN]);
            // Lifts are the one catalogue that sets an overlay, a second mesh handed to the
            // preview lists together with the first.
            e.overlay = RegisteredMesh(d->m_Meshes[LIFT_MESH_MIDDLE]);
            out.push_back(std::move(e));
        }
        break;
    case CATALOGUE_RUN_MARKERS:
        for (const auto& d : RunMarkerDefinitions()) {
            if (!d)
                continue;
            TCatalogueEntry e;
            e.definition = d.get();
            e.name = d->m_Name;
            e.description = d->m_Description;
            e.required = d->m_Predecessors;
            e.cost = d->m_Cost;
            e.priceText = DollarText(d->m_Cost);
            e.mesh = d->m_Mesh;
            out.push_back(std::move(e));
        }
        break;
    case CATALOGUE_JUMPS:
        for (const auto& d : JumpDefinitions()) {
            if (!d)
                continue;
            TCatalogueEntry e;
            e.definition = d.get();
            e.name = d->m_Name;
            e.description = d->m_Description;
            e.required = d->m_Predecessors;
            e.cost = d->m_BasicConstructionCost;
            e.priceText = DollarText(d->m_BasicConstructionCost);
            // A ski jump shows its second piece; half-pipes and race courses their first.
            e.mesh = d->m_Meshes[d->m_Index == 0 ? 1 : 0];
            out.push_back(std::move(e));
        }
        break;
    default: break;
    }
    return out;
}

CLiftsConstructionToolBar::CLiftsConstructionToolBar(int32_t catalogue) : m_Catalogue(catalogue)
{
    SetName("Lifts Construction Tool Bar");
}

CLiftsConstructionToolBar::~CLiftsConstructionToolBar() = default;

// Loads the sprites, sizes the dialog and creates the widgets, then fills the three lists from the
// catalogue and shows the first entry. The catalogue is read once here, so later changes to the
// definitions do not reach an open tool bar.
void CLiftsConstructionToolBar::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(LIFTS_TOOLBAR_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    m_QuestionMarks[0] = QuestionMark(m_SpriteSet, "QuestionMarkLeft", LEFT_WELL);
    m_QuestionMarks[1] = QuestionMark(m_SpriteSet, "QuestionMark", CENTRE_WELL);
    m_QuestionMarks[2] = QuestionMark(m_SpriteSet, "QuestionMarkRight", RIGHT_WELL);
    LoadChrome(m_SpriteSet);
    SetRect(0, 0, (m_Background ? m_Background->GetWidth() : 250) - 1,
            (m_Background ? m_Background->GetHeight() : 250) - 1);
    CUIDialog::OnAdded(announce);
    // The close button belongs to the dialog's chrome, so it can be moved only after the base
    // OnAdded; it is looked up by id and left alone if it is not found.
    if (auto* close = dynamic_cast<CUIButton*>(m_ChromeManager->Find(DIALOG_CLOSE_ID))) {
        close->m_X = 209;
        close->m_Y = 14;
    }
    SetTitle("Lifts", StyleFont(0), &TITLE_AREA);

    m_Build = new CUIButtonWithText(LIFTS_BUILD_ID, m_SpriteSet->CreateSprite("lift"), 201, 202, NO_HOT_KEY, 0, 0, 0,
                                    "Build This Lift");
    m_LeftList = new CUIVisualListBox(LIFTS_LEFT_ID, LEFT_WELL.left, LEFT_WELL.top, LEFT_WELL.right, LEFT_WELL.bottom,
                                      PREVIEW_CENTRED, false);
    m_CentreList = new CUIVisualListBox(LIFTS_CENTRE_ID, CENTRE_WELL.left, CENTRE_WELL.top, CENTRE_WELL.right,
                                        CENTRE_WELL.bottom, PREVIEW_CENTRED, false);
    m_RightList = new CUIVisualListBox(LIFTS_RIGHT_ID, RIGHT_WELL.left, RIGHT_WELL.top, RIGHT_WELL.right,
                                       RIGHT_WELL.bottom, PREVIEW_CENTRED, false);
    m_Scroll = new CUIHorizScrollBar(33, 150, m_SpriteSet, 0.0f);
    CTrueTypeFont* font3 = StyleFont(3);
    m_Info = new CUIListBox(-1, font3, nullptr, 19, 193, 175, 279, 3, 0, 0);
    m_Info->m_State = StateNormal;
    m_Price = new CUITextField(-1, StyleFont(0), nullptr, 74, 155, 173, 172);
    for (CUIElement* e :
         std::initializer_list<CUIElement*>{m_Build, m_LeftList, m_CentreList, m_RightList, m_Scroll, m_Info, m_Price})
        m_UIManager->Add(e);

    Place(PLACE_START, PLACE_BOTTOM);

    CResortModel* layer = TrayLogicLayer();
    // The lists below keep pointers to these elements as item data, so m_Entries must not grow,
    // shrink or be reassigned while the lists are in use.
    m_Entries = CatalogueEntries(m_Catalogue);
    // The empty item shifts the left list by one, so that the same index shows the entry before
    // the centre's. With entries A, B and C the lists are (empty, A, B, C), (A, B, C) and (A, B,
    // C, empty); centre index 1 shows B, left index 1 shows A and right index 2 shows C.
    m_LeftList->AddItem(nullptr, nullptr, 0, 0, nullptr, nullptr);
    for (const TCatalogueEntry& e : m_Entries) {
        // Held through unique_ptr so that the bare pointers given to the lists stay valid when the
        // vector grows. One preview serves all three lists.
        m_Previews.push_back(std::make_unique<CSpritePreview>(e.mesh));
        CSpritePreview* mesh = m_Previews.back().get();
        CSpritePreview* overlay = nullptr;
        if (e.overlay) {
            m_Previews.push_back(std::make_unique<CSpritePreview>(e.overlay));
            overlay = m_Previews.back().get();
        }
        // Worked out once, when the tool bar is added. ShowDefinition and Build ask again at the
        // time they run.
        const bool greyed = !AreRequiredBuildingsPresent(layer, e.required);
        void* data = const_cast<TCatalogueEntry*>(&e);
        m_LeftList->AddItem(mesh, data, greyed, 0, greyed ? m_QuestionMarks[0] : nullptr, overlay);
        m_CentreList->AddItem(mesh, data, greyed, 0, greyed ? m_QuestionMarks[1] : nullptr, overlay);
        m_RightList->AddItem(mesh, data, greyed, 0, greyed ? m_QuestionMarks[2] : nullptr, overlay);
    }
    // Gives the right list something blank to show when the last entry is in the centre.
    m_RightList->AddItem(nullptr, nullptr, 0, 0, nullptr, nullptr);
    for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList}) {
        list->SetDisplayMode(1);
        PreviewViewVector(1, list->m_ViewVector);
    }
    m_LeftList->SetCurrent(0);
    m_CentreList->SetCurrent(0);
    m_RightList->SetCurrent(1);
    ShowDefinition(CurrentEntry());
    // The position runs from 0 to the last index, so 5 entries give 0 to 4. The size is cast to a
    // signed type before 1 is taken off; with no entries the unsigned result would wrap around
    // instead of being raised to 0.
    m_Scroll->SetRange(static_cast<float>(std::max(static_cast<int32_t>(m_Entries.size()) - 1, 0)));
    SetTitle(CatalogueTitle(m_Catalogue), StyleFont(0), &TITLE_AREA);
}

// The centre list has no blank items, so its item data is the pointer into m_Entries that OnAdded
// stored. Before OnAdded has made the list the result is null.
const TCatalogueEntry* CLiftsConstructionToolBar::CurrentEntry() const
{
    return m_CentreList ? static_cast<const TCatalogueEntry*>(m_CentreList->GetItemData(m_CentreList->GetCurrent()))
                        : nullptr;
}

int32_t CLiftsConstructionToolBar::GetCurrentIndex() const { return m_CentreList ? m_CentreList->GetCurrent() : 0; }

std::vector<std::string> CLiftsConstructionToolBar::InfoLines() const
{
    std::vector<std::string> lines;
    if (m_Info)
        for (int32_t i = 0; i < m_Info->GetCount(); ++i) {
            std::string line = m_Info->GetItem(i);
            // Strips the line end that the list box keeps on its rows.
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
    return lines;
}

// Both fields are cleared first, so a null entry leaves them blank. An entry whose required
// buildings are missing shows their names in place of its description, but its name and price
// appear either way.
void CLiftsConstructionToolBar::ShowDefinition(const TCatalogueEntry* entry)
{
    m_Info->Clear();
    m_Price->Clear();
    if (!entry)
        return;
    m_Info->AddString((entry->name + ":").c_str());
    CResortModel* layer = TrayLogicLayer();
    if (AreRequiredBuildingsPresent(layer, entry->required)) {
        m_Info->AppendText(entry->description.c_str());
    } else {
        m_Info->AddString("** Required Buildings **");
        for (const std::string& name : MissingRequiredBuildings(layer, entry->required))
            m_Info->AddString(name.c_str());
    }
    m_Price->AddText(entry->priceText.c_str());
    CResortStats* stats = layer ? layer->GetStats() : nullptr;
    if (m_Build->m_State != StateNormal && stats && stats->m_Cash < entry->cost) {
        m_Build->m_State = StateNormal;
        if (CMouseCursor* cursor = GetGameWorld() ? GetGameWorld()->GetMouseCursor() : nullptr)
            cursor->SetShape(CURSOR_SHAPE_REFUSED);
    }
}

// The right list is always one index ahead because its blank item is at the end and not at the
// start. The three calls must stay together, or the side previews no longer match the centre.
void CLiftsConstructionToolBar::Select(int32_t g)
{
    m_LeftList->SetCurrent(g);
    m_CentreList->SetCurrent(g);
    m_RightList->SetCurrent(g + 1);
    ShowDefinition(CurrentEntry());
}

// The scroll bar's position decides what is shown. It is turned into an index first, and the lists
// follow only when that index has changed, which avoids refilling the text on every pass.
void CLiftsConstructionToolBar::Update(float dt)
{
    CUIDialog::Update(dt);
    CResortModel* layer = TrayLogicLayer();
    if (IsPendingDelete() || !layer || layer->IsLevelEnded() || !m_CentreList)
        return;
    const int32_t count = m_CentreList->GetCount();
    const int32_t g = CarouselIndex(m_Scroll->GetPosition(), count);
    if (g != m_CentreList->GetCurrent())
        Select(g);
    const int32_t current = m_CentreList->GetCurrent();
    if (WasClicked(m_UIManager, LIFTS_BUILD_ID)) {
        // Reset before the call, because Build may refuse and leave the tool bar open; the button
        // would otherwise count as clicked again on the next update.
        m_Build->m_State = StateNormal;
        Build();
    } else if (WasClicked(m_UIManager, LIFTS_LEFT_ID)) {
        m_LeftList->m_State = StateNormal;
        // Only the scroll bar is moved here. The next update reads the new position and calls
        // Select, so arrows and dragging take the same path.
        m_Scroll->SetPosition(CarouselPosition(current, -1, count));
    } else if (WasClicked(m_UIManager, LIFTS_RIGHT_ID)) {
        m_RightList->m_State = StateNormal;
        m_Scroll->SetPosition(CarouselPosition(current, 1, count));
    } else if (WasClicked(m_UIManager, LIFTS_CENTRE_ID)) {
        m_CentreList->m_State = StateNormal;
    }
}

// Makes the facility for an entry and hands it to the caller, or returns null with nothing left
// behind: a lift or marker whose set-up fails is deleted here. The position 10, 10 is just a
// starting point, as Build makes the result the held element that is still to be placed.
CCorvaneElement* CLiftsConstructionToolBar::MakeFacility(const TCatalogueEntry& entry)
{
    CResortModel* layer = TrayLogicLayer();
    switch (m_Catalogue) {
    case CATALOGUE_LIFTS: {
        const auto* d = static_cast<const TLiftDefinition*>(entry.definition);
        CLift* lift = CreateLiftForDefinition(d->m_Key);
        if (lift && !lift->InitFromDefinition(layer, d->m_Key, 10.0f, 10.0f)) {
            delete lift;
            return nullptr;
        }
        return lift;
    }
    case CATALOGUE_RUN_MARKERS: {
        const auto* d = static_cast<const TRunMarkerDefinition*>(entry.definition);
        auto* marker = new CRunMarker();
        if (!marker->InitFromDefinition(layer, d->m_Index, 10.0f, 10.0f)) {
            delete marker;
            return nullptr;
        }
        return marker;
    }
    case CATALOGUE_JUMPS: {
        const auto* d = static_cast<const TJumpDefinition*>(entry.definition);
        return s_MakeJump ? s_MakeJump(layer, d->m_Index) : nullptr;
    }
    default: return nullptr;
    }
}

// A refused click returns early and keeps the tool bar open. Past that point the tool bar closes
// whatever happens, even when the required buildings are missing or no facility could be made.
void CLiftsConstructionToolBar::Build()
{
    CResortModel* layer = TrayLogicLayer();
    CHighLevelStatistics* panel = CHighLevelStatistics::Current();
    // Something still being placed: the click is refused and the tool bar stays.
    if (!layer || (panel && panel->IsShowingElement()) || layer->GetHeldElement())
        return;
    const TCatalogueEntry* entry = CurrentEntry();
    // Asked again here because a greyed entry can still be in the centre when the build button is
    // clicked.
    if (entry && AreRequiredBuildingsPresent(layer, entry->required)) {
        if (CCorvaneElement* facility = MakeFacility(*entry)) {
            layer->SetHeldElement(facility);
            if (panel)
                panel->ShowElement(facility->GetElementId());
            layer->HideAllDialogs();
        }
    }
    Close();
}

// Runs for a finished build as well as for a plain close. The model's selection and mode are reset
// before the dialog goes; without a logic layer only the dialog part is done.
void CLiftsConstructionToolBar::Close()
{
    if (CResortModel* layer = TrayLogicLayer()) {
        layer->ClearSelection();
        layer->SetMode(MODE_DEFAULT);
    }
    CUIDialog::Close();
}
