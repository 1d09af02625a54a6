// The random map dialog.
#include "ui/screens/GenerateRandomMap.h"

#include "core/MathUtil.h"
#include "core/Random.h"
#include "hub/GameWorld.h"
#include "play/SkiEditLayer.h"
#include "render/LineDraw.h"
#include "render/SurfaceInfo.h"
#include "terrain/RandomHeightField.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/UIAnchorButton.h"
#include "world/SkiWorld.h"

#include <algorithm>
#include <utility>

namespace {

// The layer itself: the random mountain and its forest are the layer's own operations.
CSkiLogicLayer* MapLayer()
{
    // Null without a ski world or without a level's logic layer, and the callers test for it.
    CSkiWorld* world = DialogWorld();
    return world ? world->GetLogicLayer() : nullptr;
}

struct TKnob
{
    int32_t anchorX, anchorY;
    const char* help;
    // The grid point as (first, second) index, each 0, N/2 or N: 0, 1 or 2 halves.
    int32_t first, second;
};

// The order is fixed: a knob's id is RANDOM_MAP_FIRST_KNOB_ID plus its place here, the wire tables
// name knobs by those ids, and GetControlHeights hands the heights to the generator in this order.
constexpr TKnob KNOBS[RANDOM_MAP_KNOBS] = {
    {398, 131, "Top Anchor", 2, 2},
    {363, 156, "TopMidLeft Anchor", 1, 2},
    {328, 181, "Left Anchor", 0, 2},
    {443, 146, "TopMidRight Anchor", 2, 1},
    {488, 161, "Right Anchor", 2, 0},
    {408, 171, "MidMid Anchor", 1, 1},
    {373, 196, "BottomMidLeft Anchor", 0, 1},
    {418, 211, "Bottom Anchor", 0, 0},
    {453, 181, "BottomMidRight Anchor", 1, 0},
};

// The setting is an index into the editor's m_RandomMapSettings, where Close stores the field. The
// fallback is shown when there is no edit layer.
struct TField
{
    int32_t id;
    int32_t left, top, right, bottom;
    int32_t setting;
    int32_t fallback;
};

constexpr TField FIELDS[RANDOM_MAP_FIELDS] = {
    {RANDOM_MAP_SEED_ID, 149, 51, 226, 64, RANDOM_MAP_SETTING_SEED, 0},
    {RANDOM_MAP_RELIEF_ID, 149, 83, 226, 96, RANDOM_MAP_SETTING_RELIEF, 50},
    {RANDOM_MAP_DENSITY_ID, 149, 115, 226, 128, RANDOM_MAP_SETTING_DENSITY, 60},
    {RANDOM_MAP_TREE_LINE_ID, 149, 147, 226, 160, RANDOM_MAP_SETTING_TREE_LINE, 200},
};
// Places in FIELDS, not widget ids, so they have to follow the order of that table.
constexpr int32_t SEED_FIELD = 0, RELIEF_FIELD = 1, DENSITY_FIELD = 2, TREE_LINE_FIELD = 3;

// The wire frame by knob id: the net, then the posts down from the front knobs and the base between their feet.
constexpr std::pair<int32_t, int32_t> NET[] = {{5, 6},   {4, 5},   {10, 6}, {9, 5},  {7, 4},  {12, 8},
                                               {11, 12}, {10, 11}, {9, 7},  {9, 12}, {9, 10}, {7, 8}};
constexpr int32_t POSTS[] = {6, 10, 11, 12, 8};
constexpr std::pair<int32_t, int32_t> BASE[] = {{6, 10}, {10, 11}, {11, 12}, {12, 8}};

constexpr int32_t CLOSE_X = 520, CLOSE_Y = 13;

bool IsActivated(const CUIElement* element)
{
    return element && (element->m_State == StateActive || element->m_State == StateActiveHover);
}

} // namespace

// Turns a terrain height into a knob's offset from its anchor, and the higher the point, the
// smaller the offset. Height 0 gives 50, 250 gives 0 and 500 gives -50.
int32_t AnchorOffsetForHeight(double height) { return static_cast<int32_t>((1.0 - height * 0.002 - 0.5) * 100.0); }

int32_t HeightForAnchorValue(float value) { return static_cast<int32_t>(value * RANDOM_MAP_KNOB_HEIGHT); }

int32_t LimitRandomMapPercent(int32_t value) { return std::clamp(value, 0, 100); }

// A negative tree line becomes 100 rather than 0, and there is no upper limit: -1 gives 100 while
// 5000 stays.
int32_t LimitRandomMapTreeLine(int32_t value) { return value < 0 ? 100 : value; }

void OpenRandomMapDialog()
{
    if (CGameWorld* world = GetGameWorld())
        world->AddLayer(new CGenerateRandomMap());
}

CGenerateRandomMap::CGenerateRandomMap() { SetName("CGenerateRandomMap"); }

CGenerateRandomMap::~CGenerateRandomMap()
{
    // Gone with its level rather than closed: the keys go back to the game.
    if (!m_Closed)
        TextEntryFlag = 0;
}

CSkiEditLayer* CGenerateRandomMap::EditLayer() const { return dynamic_cast<CSkiEditLayer*>(DialogLogicLayer()); }

// Takes over the keyboard, builds the buttons, then sets the knobs from the terrain and the fields
// from the editor's stored values, and last seeds the random sequence.
void CGenerateRandomMap::OnAdded(bool announce)
{
    // Typed keys go to the number fields, not to the editor's key bindings.
    TextEntryFlag = 1;
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(RANDOM_MAP_PACK);
    SetChrome(m_SpriteSet->CreateSprite("background"), m_SpriteSet->CreateSprite("title_bar"),
              m_SpriteSet->CreateSprite("close_button"));
    SetRect(0, 0, m_BackgroundSprite ? m_BackgroundSprite->GetWidth() : 0, 0);
    CUIDialog::OnAdded(announce);
    if (auto* close = dynamic_cast<CUIButton*>(m_ChromeManager->Find(DIALOG_CLOSE_ID)))
        close->SetPosition(CLOSE_X, CLOSE_Y);

    AddDialogButton(m_UIManager, m_SpriteSet, "generate_button", RANDOM_MAP_GENERATE_ID, 431, 335,
                    "Generate Random Elevation Map");
    AddDialogButton(m_UIManager, m_SpriteSet, "rand_wireframe_button", RANDOM_MAP_SHAKE_ID, 227, 293,
                    "Generate Random Wireframe\\Anchorpoints");
    AddDialogButton(m_UIManager, m_SpriteSet, "Gen_Trees", RANDOM_MAP_TREES_ID, 313, 335, "Randomly Generate Trees");
    AddDialogButton(m_UIManager, m_SpriteSet, "flatten_entrance", RANDOM_MAP_FLATTEN_ID, 232, 344,
                    "Flatten Resort Entrance");

    // Each knob stands at the height its grid point has now (the map turned as the generator turns it).
    CSkiLogicLayer* layer = MapLayer();
    const int32_t n = layer ? layer->GetColumns() : 0;
    // The knobs can mirror the map only if it is square and has terrain. Otherwise each is placed
    // for height 0.
    const bool grid = layer && n > 0 && layer->GetRows() == n && layer->HasTerrain();
    for (int32_t i = 0; i < RANDOM_MAP_KNOBS; ++i) {
        const TKnob& k = KNOBS[i];
        // Halves of the grid become indices: with 128 columns they are 0, 64 and 128, so the far
        // edge is included.
        int32_t column = k.first * n / 2, row = k.second * n / 2;
        if (k.first == 2)
            column = n;
        if (k.second == 2)
            row = n;
        double h = 0.0;
        if (grid) {
            // Changes column and row in place to suit the view direction, so it has to run before
            // the height is read.
            CRandomHeightField::Orient(n, layer->Play().GetViewDirection(), column, row);
            h = layer->Height(column, row);
        }
        m_Knobs[i] = new CUIAnchorButton(RANDOM_MAP_FIRST_KNOB_ID + i, m_SpriteSet->CreateSprite("scroll_tab"),
                                         k.anchorX, k.anchorY, AnchorOffsetForHeight(h), k.help);
        m_UIManager->Add(m_Knobs[i]);
    }

    const CSkiEditLayer* editor = EditLayer();
    for (int32_t i = 0; i < RANDOM_MAP_FIELDS; ++i) {
        const TField& f = FIELDS[i];
        // The values belong to the edit layer, so they outlive the dialog.
        const int32_t value = editor ? editor->m_RandomMapSettings[f.setting] : f.fallback;
        m_Fields[i] = AddNumberField(m_UIManager, f.id, f.left, f.top, f.right, f.bottom, value);
    }
    m_LastSeed = FieldNumber(m_Fields[SEED_FIELD]);
    // ShakeKnobs seeds again only when the field differs from m_LastSeed, so the sequence for the
    // opening seed has to be started here.
    GameSeedRand(static_cast<uint32_t>(m_LastSeed));
    Place(PLACE_CENTRE, PLACE_CENTRE);
}

// Gives one height per knob in the order of KNOBS. A knob that does not exist counts as 0.
void CGenerateRandomMap::GetControlHeights(double heights[RANDOM_MAP_KNOBS]) const
{
    for (int32_t i = 0; i < RANDOM_MAP_KNOBS; ++i)
        heights[i] = m_Knobs[i] ? static_cast<double>(HeightForAnchorValue(m_Knobs[i]->m_Value)) : 0.0;
}

// Accepts the active pressed state as well, unlike IsActivated, so a switched-on button still
// reads as on while the mouse holds it.
bool CGenerateRandomMap::IsOn(int32_t id) const
{
    const CUIElement* button = m_UIManager->Find(id);
    return button && (button->m_State == StateActive || button->m_State == StateActiveHover ||
                      button->m_State == StateActivePressed);
}

// Reads the knobs and fields, limits the fields and makes the terrain from relief, heights and the
// flatten switch. Density and tree line are not passed on here, but their limited values stay in
// the fields, where PlantTrees reads them.
void CGenerateRandomMap::Generate()
{
    CSkiLogicLayer* layer = MapLayer();
    if (!layer)
        return;
    double heights[RANDOM_MAP_KNOBS];
    GetControlHeights(heights);
    // The fields are limited where they are shown, so the player sees what was used.
    const int32_t density = LimitRandomMapPercent(FieldNumber(m_Fields[DENSITY_FIELD]));
    const int32_t relief = LimitRandomMapPercent(FieldNumber(m_Fields[RELIEF_FIELD]));
    const int32_t treeLine = LimitRandomMapTreeLine(FieldNumber(m_Fields[TREE_LINE_FIELD]));
    // The field is rewritten only if the limit changed it: 140 becomes 100, while 60 is left
    // untouched.
    if (density != FieldNumber(m_Fields[DENSITY_FIELD]))
        SetFieldNumber(m_Fields[DENSITY_FIELD], density);
    if (relief != FieldNumber(m_Fields[RELIEF_FIELD]))
        SetFieldNumber(m_Fields[RELIEF_FIELD], relief);
    if (treeLine != FieldNumber(m_Fields[TREE_LINE_FIELD]))
        SetFieldNumber(m_Fields[TREE_LINE_FIELD], treeLine);
    layer->GenerateRandomMap(DISPLACEMENT_LINEAR, static_cast<double>(relief), heights, IsOn(RANDOM_MAP_FLATTEN_ID));
}

void CGenerateRandomMap::ShakeKnobs()
{
    // An unchanged seed goes on with the sequence; a new one starts it again.
    const int32_t seed = FieldNumber(m_Fields[SEED_FIELD]);
    if (seed != m_LastSeed) {
        m_LastSeed = seed;
        GameSeedRand(static_cast<uint32_t>(seed));
    }
    // The knobs draw their offsets in table order, so changing that order would change the net a
    // given seed produces.
    for (CUIAnchorButton* knob : m_Knobs)
        if (knob)
            knob->PlaceAtOffset(static_cast<int32_t>(RandomSymmetric(ANCHOR_TRAVEL)));
}

// The density field holds a percentage and is passed on as a fraction, so 60 becomes 0.6. The
// flatten switch is read at this moment, as in Generate.
void CGenerateRandomMap::PlantTrees()
{
    // Used as typed: the limits belong to Generate.
    if (CSkiLogicLayer* layer = MapLayer())
        layer->GenerateRandomTrees(static_cast<double>(FieldNumber(m_Fields[DENSITY_FIELD])) * 0.01,
                                   FieldNumber(m_Fields[TREE_LINE_FIELD]), IsOn(RANDOM_MAP_FLATTEN_ID));
}

// Lets the base class handle the input first, then settles knob dragging and acts on the buttons
// it finds activated. Each of those is set back to normal so that it acts once.
void CGenerateRandomMap::Update(float dt)
{
    CSkiLogicLayer* layer = MapLayer();
    // Checked before the base update, so a hidden dialog handles no input at all.
    if (!layer || layer->IsLevelEnded() || layer->AreDialogsHidden() || m_Hidden || IsPendingDelete())
        return;
    CUIDialog::Update(dt);
    // The base update may have closed the dialog.
    if (IsPendingDelete())
        return;
    bool dragging = false;
    for (CUIAnchorButton* knob : m_Knobs) {
        // A pressed knob counts as dragged from this update on.
        if (knob && knob->m_State == StatePressed)
            knob->m_Dragging = true;
        dragging = dragging || (knob && knob->m_Dragging);
    }
    // A knob pulled up past the dialog's top edge crosses the title bar: the window stays where it is.
    if (dragging) {
        // This is the window's own drag flag, not the knobs' field of the same name. Clearing it
        // and the title bar's state keeps the window from following the mouse along with the knob.
        CUIDialog::m_Dragging = 0;
        m_ChromeManager->SetState(DIALOG_TITLE_BAR_ID, StateNormal);
    }
    if (IsActivated(m_UIManager->Find(RANDOM_MAP_GENERATE_ID))) {
        // Once per press of the mouse button.
        if (!m_PressHandled)
            Generate();
        // Set even when Generate was skipped. While the mouse button stays down, a repeated
        // activation does not build the map again.
        m_PressHandled = true;
        m_UIManager->SetState(RANDOM_MAP_GENERATE_ID, StateNormal);
    }
    if (IsActivated(m_UIManager->Find(RANDOM_MAP_SHAKE_ID))) {
        ShakeKnobs();
        m_UIManager->SetState(RANDOM_MAP_SHAKE_ID, StateNormal);
    }
    // Knobs have no click action, so an activated one just returns to normal.
    for (CUIAnchorButton* knob : m_Knobs)
        if (IsActivated(knob))
            knob->m_State = StateNormal;
    if (IsActivated(m_UIManager->Find(RANDOM_MAP_TREES_ID))) {
        PlantTrees();
        m_UIManager->SetState(RANDOM_MAP_TREES_ID, StateNormal);
    }
    CGameWorld* world = GetGameWorld();
    const bool down = world && world->LeftButtonDownFlag;
    // True only in the update where the button goes from up to down. The test follows the button
    // handling, so clearing the flag affects activations from the next update on.
    if (down && !m_PreviousButton)
        m_PressHandled = false;
    m_PreviousButton = down;
}

// Stores the fields as they stand, without limits, and gives the keyboard back to the game before
// the base class closes the window.
void CGenerateRandomMap::Close()
{
    // The editor keeps the fields for the next time the dialog opens on this map.
    if (CSkiEditLayer* editor = EditLayer())
        for (int32_t i = 0; i < RANDOM_MAP_FIELDS; ++i)
            editor->m_RandomMapSettings[FIELDS[i].setting] = FieldNumber(m_Fields[i]);
    TextEntryFlag = 0;
    // Tells the destructor that the flag has been cleared, so that it does not clear it again
    // after another text field may have set it.
    m_Closed = true;
    CUIDialog::Close();
}

// Draws the net, the posts and the base from the knobs' current places. The pointers are not
// tested here, so all nine knobs must exist. Draw checks the first, and OnAdded makes them
// together.
void CGenerateRandomMap::DrawWireFrame(const TSurfaceView& surface) const
{
    const auto knob = [this](int32_t id) { return m_Knobs[id - RANDOM_MAP_FIRST_KNOB_ID]; };
    // Knob positions are relative to the dialog, so its corner is added to both ends.
    const auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        DrawLine16(surface, m_Left + x0, m_Top + y0, m_Left + x1, m_Top + y1, RANDOM_MAP_WIRE_COLOUR);
    };
    for (const auto& [a, b] : NET)
        line(knob(a)->m_X, knob(a)->m_Y, knob(b)->m_X, knob(b)->m_Y);
    // Measured from the anchor and not from the knob's current height, so the base stays still
    // while knobs move and only the posts change length.
    const auto foot = [&](int32_t id) { return knob(id)->m_AnchorY + ANCHOR_TRAVEL; };
    for (int32_t id : POSTS)
        line(knob(id)->m_X, knob(id)->m_Y, knob(id)->m_X, foot(id));
    for (const auto& [a, b] : BASE)
        line(knob(a)->m_X, foot(a), knob(b)->m_X, foot(b));
}

void CGenerateRandomMap::Draw(CMeshRenderer* renderContext, SurfaceInfo** view)
{
    if (m_Hidden)
        return;
    // The dialog stays inside the client area.
    if (CGameWorld* world = GetGameWorld()) {
        const int32_t w = world->GetClientWidth(), h = world->GetClientHeight();
        // Each test uses the position left by the one before. In a client area 480 high, a bottom
        // edge of 500 moves the dialog up by 21, to 479. The top is tested last, so a dialog
        // taller than the area keeps its title bar in sight and runs over at the bottom.
        if (m_Left < 0)
            Move(-m_Left, 0);
        if (m_Bottom > h - 1)
            Move(0, h - 1 - m_Bottom);
        if (m_Right > w)
            Move(w - m_Right, 0);
        if (m_Top < 0)
            Move(0, -m_Top);
    }
    TSurfaceView surface;
    // Without a surface to draw on, nothing is drawn for this frame.
    if (!BeginDraw(renderContext, view, surface))
        return;
    if (m_BackgroundSprite)
        m_BackgroundSprite->Draw(surface, m_Left, m_Top, false);
    m_ChromeManager->Draw(surface, m_Left, m_Top);
    // The wires go over the background and under the controls, so the knobs cover the line ends.
    if (m_Knobs[0])
        DrawWireFrame(surface);
    m_UIManager->Draw(surface, m_Left, m_Top);
}
