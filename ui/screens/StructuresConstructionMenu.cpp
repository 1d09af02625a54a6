// The buildings' construction menu.
#include "ui/screens/StructuresConstructionMenu.h"

#include "core/DebugPrintf.h"
#include "facilities/Structure.h"
#include "facilities/StructureDefinition.h"
#include "hub/GameWorld.h"
#include "hub/MouseCursor.h"
#include "terrain/SpriteMeshRegistry.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UIButtonWithText.h"
#include "ui/kit/UIHorizScrollBar.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UIScrollListBox.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ExtensionMenus.h"
#include "ui/screens/HighLevelStatistics.h"
#include "ui/screens/RequiredBuildings.h"
#include "ui/screens/SpritePreview.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <cmath>

namespace {

// Lets the player browse the buildings of one category in a three-part carousel and pick one up
// for placing. OnAdded reads the category's types, so m_Category has to be set before it runs, and
// fills three list boxes with the same definitions, shifted so that neighbours show on either side
// of the centre. The scroll bar holds the position: Update turns it into an index, calls Select
// when that changes, and side clicks only move the bar. Buy makes a structure facing as in the
// preview, hands it to the logic layer as the held element and closes the menu.
constexpr int32_t NO_HOT_KEY = 255;
constexpr TUIRect TITLE_AREA{0, 0, 243, 51};
// Each well serves both as the rectangle of a list box and as the area in which that list's
// question mark is centred.
constexpr TUIRect LEFT_WELL{19, 44, 64, 138};
constexpr TUIRect CENTRE_WELL{79, 44, 169, 138};
constexpr TUIRect RIGHT_WELL{184, 44, 230, 138};

const char* const TITLES[STRUCTURE_CATEGORIES] = {
    "Lodging", "Food", "Entertainment", "Guest Comfort", "Retail and Rentals", "Services", "Utilities", "Maintenance",
};

// Indexed by category in step with TITLES, so the two tables have to keep the same order. The
// order of types within a row is the order in which their buildings appear in the carousel.
const std::vector<int32_t> CATEGORY_TYPES[STRUCTURE_CATEGORIES] = {
    {STRUCTURE_LODGING},
    {STRUCTURE_RESTAURANT},
    {STRUCTURE_ENTERTAINMENT, STRUCTURE_RADIO_STATION, STRUCTURE_SNOWMOBILE_TOUR, STRUCTURE_HELI_TOUR},
    {STRUCTURE_BATHROOM, STRUCTURE_WARMUP_HUT},
    {STRUCTURE_RENTAL, STRUCTURE_RETAIL},
    {STRUCTURE_SKI_PATROL, STRUCTURE_SNOWMOBILE_PATROL, STRUCTURE_CHOPPER_PATROL, STRUCTURE_SKI_SCHOOL, STRUCTURE_BANK,
     STRUCTURE_DAYCARE},
    {STRUCTURE_POWER_PLANT, STRUCTURE_WEATHER_STATION},
    {STRUCTURE_MAINTENANCE, STRUCTURE_SANITATION, STRUCTURE_STAFF_HOUSING, STRUCTURE_HELI_TOUR, STRUCTURE_REALTOR,
     STRUCTURE_MARKETING, STRUCTURE_SECURITY, STRUCTURE_WILDLIFE_CONTROL, STRUCTURE_GROOMER, STRUCTURE_SNOWMAKER,
     STRUCTURE_AVALANCHE_CONTROL},
};
// An empty list with static lifetime, because StructureCategoryTypes returns a reference even for
// a category out of range.
const std::vector<int32_t> NO_TYPES;

// Null when there is no game world or when the current one is not a ski world; StyleFont passes
// that on as a null font.
CSkiWorld* SkiWorld() { return dynamic_cast<CSkiWorld*>(GetGameWorld()); }

CTrueTypeFont* StyleFont(int32_t style)
{
    CSkiWorld* world = SkiWorld();
    return world ? world->GetStyleFont(style) : nullptr;
}

// The sprite of a question mark placed in the middle of a preview well.
CSpriteAnim* QuestionMark(CSpriteSet* pack, const char* name, const TUIRect& well)
{
    CSpriteAnim* sprite = pack->CreateSprite(name);
    if (sprite) {
        // Half of what the sprite leaves free goes on each side: in a well from 19 to 64, a sprite
        // 21 wide is put at (19 + 64 - 21) / 2 = 31. A sprite larger than the well sticks out on
        // both sides.
        sprite->m_X = static_cast<float>((well.left + well.right - sprite->GetWidth()) / 2);
        sprite->m_Y = static_cast<float>((well.top + well.bottom - sprite->GetHeight()) / 2);
    }
    return sprite;
}

// The blank items of the side lists carry no definition, so null is accepted and gives mode 0.
int32_t DisplayModeOf(const TStructureDefinition* d) { return d ? std::clamp(d->m_PreviewZoom, 0, 2) : 0; }

int32_t TruncatedCost(double cost)
{
    // A NaN or infinite cost shows as 0, and the rest is cut to a whole number and limited before
    // the cast, which would be undefined out of range.
    if (!std::isfinite(cost))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(cost), -2147483647.0, 2147483647.0));
}

} // namespace

const char* StructureCategoryTitle(int32_t category)
{
    return category >= 0 && category < STRUCTURE_CATEGORIES ? TITLES[category] : "";
}

const std::vector<int32_t>& StructureCategoryTypes(int32_t category)
{
    return category >= 0 && category < STRUCTURE_CATEGORIES ? CATEGORY_TYPES[category] : NO_TYPES;
}

// Leaves out null entries and upgrades just as FillLists does and goes through the types in the
// same order, so an index into this result matches an index in the centre list. The pointers are
// borrowed from the definition store.
std::vector<TStructureDefinition*> StructureCategoryDefinitions(int32_t category)
{
    std::vector<TStructureDefinition*> out;
    for (int32_t type : StructureCategoryTypes(category))
        for (const auto& d : StructureDefinitionsOfType(type))
            if (d && !d->m_IsAnUpgrade)
                out.push_back(d.get());
    return out;
}

CStructuresConstructionMenu::CStructuresConstructionMenu() { SetName("Structures Construction Menu"); }

CStructuresConstructionMenu::~CStructuresConstructionMenu() = default;

void CStructuresConstructionMenu::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(STRUCTURES_MENU_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    m_QuestionMarks[0] = QuestionMark(m_SpriteSet, "QuestionMarkLeft", LEFT_WELL);
    m_QuestionMarks[1] = QuestionMark(m_SpriteSet, "QuestionMark", CENTRE_WELL);
    m_QuestionMarks[2] = QuestionMark(m_SpriteSet, "QuestionMarkRight", RIGHT_WELL);
    LoadChrome(m_SpriteSet);
    const int32_t w = m_Background ? m_Background->GetWidth() : 250;
    const int32_t h = m_Background ? m_Background->GetHeight() : 250;
    SetRect(0, 0, w - 1, h - 1);
    CUIDialog::OnAdded(announce);
    // The close button is moved to its own place in this window after the chrome is loaded and the
    // base class has run. If it is missing or of another type, nothing is moved.
    if (CUIElement* close = m_ChromeManager->Find(DIALOG_CLOSE_ID))
        if (auto* button = dynamic_cast<CUIButton*>(close)) {
            button->m_X = 209;
            button->m_Y = 14;
        }
    SetTitle("New Buildings", StyleFont(0), &TITLE_AREA);

    // The category's first type makes the widgets, every further type adds its definitions.
    const std::vector<int32_t>& types = StructureCategoryTypes(m_Category);
    std::vector<TStructureDefinition*> first;
    // Stays 0 for a category without types. CreateWidgets then still runs with an empty list,
    // because the code below uses the list boxes without testing them.
    size_t t = 0;
    if (!types.empty()) {
        for (const auto& d : StructureDefinitionsOfType(types[0]))
            first.push_back(d.get());
        t = 1;
    }
    CreateWidgets(first);
    for (; t < types.size(); ++t) {
        std::vector<TStructureDefinition*> more;
        for (const auto& d : StructureDefinitionsOfType(types[t]))
            more.push_back(d.get());
        FillLists(more);
    }
    SetTitle(StructureCategoryTitle(m_Category), StyleFont(0), &TITLE_AREA);

    Place(PLACE_CENTRE, PLACE_CENTRE);
    // Called here to give the three lists a view vector, so they have to exist by now. It also
    // moves m_PreviewTurn on by one.
    RotatePreview();
    m_LeftList->SetCurrent(0);
    m_CentreList->SetCurrent(0);
    m_CentreList->SetDisplayMode(DisplayModeOf(CurrentDefinition()));
    // Item 0 of the right list is blank and item 1 is the building in the centre, so the second
    // building is item 2. With fewer than two buildings the blank is shown instead.
    if (m_RightList->GetCount() >= 3) {
        m_RightList->SetCurrent(2);
        m_RightList->SetDisplayMode(DisplayModeOf(static_cast<TStructureDefinition*>(m_RightList->GetItemData(2))));
    } else {
        m_RightList->SetCurrent(0);
    }
    ShowInformation();
}

void CStructuresConstructionMenu::CreateWidgets(const std::vector<TStructureDefinition*>& definitions)
{
    m_Buy = new CUIButtonWithText(STRUCTURES_BUY_ID, m_SpriteSet->CreateSprite("build"), 201, 202, NO_HOT_KEY, 0, 0, 0,
                                  "Buy This Building");
    m_Rotate = new CUIButtonWithText(STRUCTURES_ROTATE_ID, m_SpriteSet->CreateSprite("rotate"), 201, 241, NO_HOT_KEY, 0,
                                     0, 0, "Rotate View");
    m_UIManager->Add(m_Buy);
    m_UIManager->Add(m_Rotate);
    m_LeftList = new CUIVisualListBox(STRUCTURES_LEFT_ID, LEFT_WELL.left, LEFT_WELL.top, LEFT_WELL.right,
                                      LEFT_WELL.bottom, PREVIEW_CENTRED, false);
    m_CentreList = new CUIVisualListBox(STRUCTURES_CENTRE_ID, CENTRE_WELL.left, CENTRE_WELL.top, CENTRE_WELL.right,
                                        CENTRE_WELL.bottom, PREVIEW_CENTRED, false);
    m_RightList = new CUIVisualListBox(STRUCTURES_RIGHT_ID, RIGHT_WELL.left, RIGHT_WELL.top, RIGHT_WELL.right,
                                       RIGHT_WELL.bottom, PREVIEW_CENTRED, false);
    m_LeftList->SetDisplayMode(2);
    m_CentreList->SetDisplayMode(1);
    m_RightList->SetDisplayMode(0);
    // The side lists begin with a blank item and the centre list does not. The building at index i
    // of the centre list is therefore at i + 1 in the side lists, and index 0 gives an empty side
    // at the ends of the carousel.
    m_LeftList->AddItem(nullptr, nullptr, 0, 0, nullptr, nullptr);
    m_RightList->AddItem(nullptr, nullptr, 0, 0, nullptr, nullptr);
    // On this first call the scroll bar does not exist yet, which is why FillLists tests for it
    // and the range is set separately below.
    FillLists(definitions);
    m_UIManager->Add(m_LeftList);
    m_UIManager->Add(m_CentreList);
    m_UIManager->Add(m_RightList);
    m_Scroll = new CUIHorizScrollBar(45, 150, m_SpriteSet, static_cast<float>(m_CentreList->GetCount()));
    // The range is the last index, not the count: five buildings give 0 to 4. An empty list gives
    // 0 and not -1.
    m_Scroll->SetRange(static_cast<float>(std::max(m_CentreList->GetCount() - 1, 0)));
    m_UIManager->Add(m_Scroll);
    CTrueTypeFont* font3 = StyleFont(3);
    m_Info = new CUIScrollListBox(-1, font3, nullptr, 19, 193, 175, 279, -1, m_SpriteSet, 174, 188);
    // Display only: it never reports a click.
    m_Info->m_State = StateNormal;
    m_Price = new CUITextField(-1, StyleFont(0), nullptr, 86, 155, 161, 172);
    m_UIManager->Add(m_Info);
    m_UIManager->Add(m_Price);
}

// Appends to the lists and never clears them, so it can be called once for each type of the
// category. All three lists have to receive the same items in the same order, or the offsets used
// by Select no longer hold.
void CStructuresConstructionMenu::FillLists(const std::vector<TStructureDefinition*>& definitions)
{
    CResortModel* layer = TrayLogicLayer();
    CSpriteMeshRegistry* registry = layer ? layer->GetSpriteMeshRegistry() : nullptr;
    for (TStructureDefinition* d : definitions) {
        if (!d)
            continue;
        if (d->m_IsAnUpgrade) {
            DebugPrintf("STRUCTURE UPGRADE: Do not show in build menu.\n");
            continue;
        }
        // Without a registry or a day mesh name the mesh is null. The building still gets its
        // items, so the lists stay in step.
        CSpriteCachedMesh* mesh = registry && !d->m_Meshes[STRUCTURE_MESH_DAY].empty()
                                      ? registry->FindMesh(d->m_Meshes[STRUCTURE_MESH_DAY].c_str())
                                      : nullptr;
        // m_Previews owns the previews, while the lists are given bare pointers. Holding each by
        // unique_ptr keeps its address fixed when the vector grows.
        m_Previews.push_back(std::make_unique<CSpritePreview>(mesh));
        CSpritePreview* preview = m_Previews.back().get();
        // Decided once, when the lists are filled. ShowInformation and Buy test the requirements
        // again, so they follow buildings put up or lost since then.
        const bool greyed = !AreRequiredBuildingsPresent(layer, d->m_Predecessors);
        const int32_t zoom = std::clamp(d->m_PreviewZoom, 0, 2);
        m_LeftList->AddItem(preview, d, greyed, zoom, greyed ? m_QuestionMarks[0] : nullptr, nullptr);
        m_CentreList->AddItem(preview, d, greyed, zoom, greyed ? m_QuestionMarks[1] : nullptr, nullptr);
        m_RightList->AddItem(preview, d, greyed, zoom, greyed ? m_QuestionMarks[2] : nullptr, nullptr);
    }
    // Later types lengthen the lists after the bar was made, so its range has to grow with them.
    if (m_Scroll)
        m_Scroll->SetRange(static_cast<float>(std::max(m_CentreList->GetCount() - 1, 0)));
}

// The centre list has no blank item, so its current item is the building on offer. Callers have to
// allow for null.
TStructureDefinition* CStructuresConstructionMenu::CurrentDefinition() const
{
    return m_CentreList ? static_cast<TStructureDefinition*>(m_CentreList->GetItemData(m_CentreList->GetCurrent()))
                        : nullptr;
}

int32_t CStructuresConstructionMenu::GetCurrentIndex() const { return m_CentreList ? m_CentreList->GetCurrent() : 0; }

void CStructuresConstructionMenu::RotatePreview()
{
    // The turn runs through 0, 1, 2, 3 and back to 0. Buy reads it again to orient the new
    // structure, so it has to match the view vectors set below.
    m_PreviewTurn = (m_PreviewTurn + 1) % 4;
    for (CUIVisualListBox* list : {m_LeftList, m_CentreList, m_RightList})
        if (list)
            PreviewViewVector(m_PreviewTurn, list->m_ViewVector);
}

// Takes the index of the building to put in the centre. With three buildings and g = 2, the left
// list shows item 2, the second building; the centre shows the third; the right would need item 4
// of a list of 4, so it falls back to its blank.
void CStructuresConstructionMenu::Select(int32_t g)
{
    m_LeftList->SetCurrent(g);
    // Item 0 is the blank and has no definition to take a display mode from.
    if (g > 0)
        m_LeftList->SetDisplayMode(DisplayModeOf(static_cast<TStructureDefinition*>(m_LeftList->GetItemData(g))));
    m_CentreList->SetCurrent(g);
    m_CentreList->SetDisplayMode(DisplayModeOf(CurrentDefinition()));
    if (g + 2 < m_RightList->GetCount()) {
        m_RightList->SetCurrent(g + 2);
        m_RightList->SetDisplayMode(DisplayModeOf(static_cast<TStructureDefinition*>(m_RightList->GetItemData(g + 2))));
    } else {
        m_RightList->SetCurrent(0);
    }
    ShowInformation();
}

void CStructuresConstructionMenu::ShowInformation()
{
    m_Info->Clear();
    m_Price->Clear();
    const TStructureDefinition* d = CurrentDefinition();
    if (!d)
        return;
    m_Info->AddString((d->m_Name + ":").c_str());
    CResortModel* layer = TrayLogicLayer();
    // The names of the missing buildings are gathered only if the requirements are not met. They
    // then take the place of the description, while the price is shown in both cases.
    const std::vector<std::string> missing = AreRequiredBuildingsPresent(layer, d->m_Predecessors)
                                                 ? std::vector<std::string>()
                                                 : MissingRequiredBuildings(layer, d->m_Predecessors);
    if (!missing.empty()) {
        m_Info->AddString(" ");
        m_Info->AddString("--- Required Buildings ---");
        m_Info->AddString(" ");
        for (const std::string& name : missing)
            m_Info->AddString(name.c_str());
    } else {
        m_Info->AppendText(d->m_Description.c_str());
    }
    m_Price->SetNumberLine(TruncatedCost(d->m_StructureCost), 0, true);
}

// Returns the information box as plain text, one entry for each row, with a trailing line break
// removed. Before the box exists the result is empty.
std::vector<std::string> CStructuresConstructionMenu::InfoLines() const
{
    std::vector<std::string> lines;
    if (m_Info)
        for (int32_t i = 0; i < m_Info->GetCount(); ++i) {
            std::string line = m_Info->GetItem(i);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
    return lines;
}

void CStructuresConstructionMenu::Update(float dt)
{
    CUIDialog::Update(dt);
    CResortModel* layer = TrayLogicLayer();
    // The list boxes are made in OnAdded, so an update before that has nothing to work on. Closed
    // menus and ended levels are left alone too.
    if (IsPendingDelete() || !layer || layer->IsLevelEnded() || !m_CentreList)
        return;
    const int32_t count = m_CentreList->GetCount();
    const int32_t g = CarouselIndex(m_Scroll->GetPosition(), count);
    // Selecting only on a change keeps the information text from being rebuilt every tick.
    if (g != m_CentreList->GetCurrent())
        Select(g);

    // Read after Select, so the price test and a purchase concern the building now in the centre
    // and not the one from the last tick.
    const TStructureDefinition* d = CurrentDefinition();
    CResortStats* stats = layer->GetStats();
    // Without statistics the cash counts as 0, so any building with a cost above 0 is refused.
    // Cash equal to the cost is enough.
    const double cash = stats ? stats->m_Cash : 0.0;
    if (m_Buy->m_State != StateNormal && d && d->m_StructureCost > cash) {
        // Too little cash: the button springs back and the cursor says no; nothing can be bought this tick.
        m_Buy->m_State = StateNormal;
        if (CMouseCursor* cursor = GetGameWorld() ? GetGameWorld()->GetMouseCursor() : nullptr)
            cursor->SetShape(CURSOR_SHAPE_REFUSED);
        return;
    }
    const int32_t current = m_CentreList->GetCurrent();
    // The clicks form one chain, so a tick handles at most one of them, with Buy first.
    if (WasClicked(m_UIManager, STRUCTURES_BUY_ID)) {
        m_Buy->m_State = StateNormal;
        Buy();
    } else if (WasClicked(m_UIManager, STRUCTURES_ROTATE_ID)) {
        m_Rotate->m_State = StateNormal;
        RotatePreview();
    } else if (WasClicked(m_UIManager, STRUCTURES_LEFT_ID)) {
        m_LeftList->m_State = StateNormal;
        // Only the scroll bar moves here. The lists follow in the next Update, when the new
        // position gives a different index.
        m_Scroll->SetPosition(CarouselPosition(current, -1, count));
    } else if (WasClicked(m_UIManager, STRUCTURES_RIGHT_ID)) {
        m_RightList->m_State = StateNormal;
        m_Scroll->SetPosition(CarouselPosition(current, 1, count));
    } else if (WasClicked(m_UIManager, STRUCTURES_CENTRE_ID)) {
        m_CentreList->m_State = StateNormal;
    }
}

void CStructuresConstructionMenu::Buy()
{
    CResortModel* layer = TrayLogicLayer();
    CHighLevelStatistics* panel = CHighLevelStatistics::Current();
    // A purchase is refused while the panel shows an element or the layer already holds one,
    // because the new structure is about to take both places. No message is given.
    if (!layer || (panel && panel->IsShowingElement()) || layer->GetHeldElement())
        return;
    if (CGameWorld* world = GetGameWorld())
        world->m_MouseOverUI = 1;
    const TStructureDefinition* d = CurrentDefinition();
    // The requirements are tested before anything is made, so a refused purchase leaves nothing behind.
    if (!d || !AreRequiredBuildingsPresent(layer, d->m_Predecessors))
        return;
    auto* structure = new CStructure();
    // Until it is handed to the layer the structure belongs to this function, so a failed setup
    // has to delete it.
    if (!structure->InitFromDefinition(layer, d->m_Type, d->m_Key, 10.0f, 10.0f)) {
        delete structure;
        return;
    }
    // The two flags are the two bits of the turn: turn 1 sets only A, turn 2 only B and turn 3
    // both. Together with the direction taken from the centre list they make the structure stand
    // as the preview showed it.
    structure->m_FlagA = (m_PreviewTurn & 1) != 0;
    structure->m_FlagB = m_PreviewTurn >= 2;
    structure->SetDirection(m_CentreList->m_ViewVector[0], m_CentreList->m_ViewVector[1],
                            m_CentreList->m_ViewVector[2]);
    structure->EndFrame(false);
    // From here on the layer has the structure and this menu keeps no pointer to it. No money is
    // taken in this function; the cash was only compared in Update.
    layer->SetHeldElement(structure);
    if (panel)
        panel->ShowElement(structure->GetElementId());
    layer->HideAllDialogs();
    Close();
}

void CStructuresConstructionMenu::Close()
{
    // Runs on every way out, including after a purchase, so the layer goes back to its default
    // mode whenever the menu closes. Without a layer only the dialog itself is closed.
    if (CResortModel* layer = TrayLogicLayer()) {
        layer->ClearSelection();
        layer->SetMode(MODE_DEFAULT);
    }
    CUIDialog::Close();
}
