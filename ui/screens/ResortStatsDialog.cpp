// The resort statistics dialog.
#include "ui/screens/ResortStatsDialog.h"

#include "core/Random.h"
#include "core/RingDeque.h"
#include "facilities/Structure.h"
#include "ui/kit/PointGraph.h"
#include "ui/kit/SpriteAnim.h"
#include "ui/kit/SpriteSet.h"
#include "ui/kit/UIButton.h"
#include "ui/kit/UIDoubleScrollListBox.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UISprite.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UITicker.h"
#include "ui/kit/UIVisualListBox.h"
#include "ui/screens/ElementDialogParts.h"
#include "ui/screens/SpritePreview.h"
#include "ui/screens/StructureMenu.h"
#include "world/AvalancheQuery.h"
#include "world/ResortModel.h"
#include "world/ResortStats.h"
#include "world/StructureTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Shows the resort's entrance, admissions, rating, weather and news on five tabs. OnAdded builds
// all the pages, then Update polls: the graphs refill on a new day, while texts and buttons are
// handled only for the tab in front. Stats and entrance are fetched from the logic layer on each
// call, so null is handled wherever they are used. Ticket price changes go through
// ChangeTicketPrice, which updates the entrance, the layer and the per-tick charge together.
constexpr TUIRect GUEST_GRAPH_AREA{64, 110, 244, 278};
constexpr TUIRect SNOW_GRAPH_AREA{37, 240, 248, 300};
// Until a graph has two days it spreads over the width as if 30 days were shown at this scale.
constexpr float EMPTY_GRAPH_SCALE = 0.168f;
constexpr float DAYS_ACROSS = 29.0f;
// Multiplied by the graph's height to give pixels per unit: 169 pixels * 0.001 is 0.169, so a
// value of 1000 spans the full height.
constexpr float GUEST_GRAPH_RANGE = 0.001f;
constexpr float RATING_GRAPH_RANGE = 0.001f;
// A depth of 96 spans the full height; with 61 pixels that is about 0.64 pixels per unit.
constexpr float SNOW_GRAPH_RANGE = 1.0f / 96.0f;
// A simulated month of days over which the ticket price is paid off tick by tick.
constexpr float ADMISSION_DAYS = 30.0f;
constexpr float ADMISSION_SHARE = 0.25f;

// Truncates towards zero, so 42.9 gives 42 and -3.7 gives -3. Non-finite input gives 0, and the
// clamp keeps the cast within int32_t.
int32_t Whole(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483647.0, 2147483647.0));
}

// Returns null when there is no layer, no entrance, or an entrance that is not a structure, so
// callers need just one test.
CStructure* EntranceOf(CResortModel* layer)
{
    CCorvaneElement* entrance = layer ? layer->GetEntrance() : nullptr;
    return entrance && entrance->GetClassId() == CLASS_ID_STRUCTURE ? dynamic_cast<CStructure*>(entrance) : nullptr;
}

// Rewrites the field only when the text differs, which lets UpdateWeather call it on each update
// without clearing and refilling unchanged fields.
void ShowText(CUITextField* field, const std::string& text)
{
    if (!field || field->GetLine(0) == text)
        return;
    field->Clear();
    field->AddText(text.c_str());
}

// Makes a disabled one-line field for showing text. A null text leaves it empty for ShowText to
// fill later.
CUITextField* AddField(CUIManager* page, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text)
{
    auto* field = new CUITextField(-1, DialogFont(3), nullptr, left, top, right, bottom);
    field->SetLineCount(1);
    field->SetEnabled(false);
    page->Add(field);
    if (text)
        field->AddText(text);
    return field;
}

// Uses a fixed vertical range, so heights stay comparable from day to day instead of being
// stretched to the largest value. With fewer than two days the graph is emptied and its scales are
// left as they were.
template <typename THistory>
void FillGraph(PointGraph* graph, const THistory& history, float range)
{
    if (!graph)
        return;
    graph->Clear();
    if (history.size() < 2)
        return;
    // For the 181-pixel guest graph this is about 6.2 pixels a day; the 212-pixel snow graph gets
    // about 7.3.
    graph->SetHorizontalScale(static_cast<float>(graph->m_Right - graph->m_Left + 1) / DAYS_ACROSS);
    graph->SetVerticalScale(static_cast<float>(graph->m_Bottom - graph->m_Top + 1) * range);
    for (size_t i = 0; i < history.size(); ++i)
        graph->AddPoint(static_cast<int32_t>(i), Whole(history[i]));
}

PointGraph* AddGraph(CUIManager* page, const TUIRect& area)
{
    auto* graph = new PointGraph(area.left, area.top, area.right, area.bottom);
    graph->SetHorizontalScale(EMPTY_GRAPH_SCALE);
    page->Add(graph);
    return graph;
}

} // namespace

// The value of r is tested first, so 17 and 19 win whatever s is. Otherwise s of 3 or 4 picks a
// fixed line, and 0 to 2 show the guest count.
std::string ResortTickerLine(int32_t r, int32_t s, int32_t guests)
{
    if (r == 17)
        return "Have you found the Sasquatch yet?";
    if (r == 19)
        return "Visit www.valmora-resorts.example for news and new slopes";
    if (s == 3)
        return "Thank you for playing Valmora II";
    if (s == 4)
        return "Remember, even a bad day skiing is better than a good day at work.";
    return "Current Occupancy: " + std::to_string(guests);
}

int32_t ResortWindFigure(float temperature)
{
    const int32_t tenth = Whole(static_cast<double>(Whole(temperature)) * 0.1);
    // The remainder keeps the sign, so cold days give negative figures.
    return tenth % 4 * 5;
}

// Splits a full turn into 16 sectors of pi / 8, with frame 0 starting at direction 0. A direction
// of pi / 2 gives frame 4; -pi / 2 is first turned into 3 * pi / 2 and gives 12. A non-finite
// direction shows frame 0.
int32_t ResortWindFrame(float direction)
{
    constexpr double turn = 2.0 * std::numbers::pi;
    double a = std::isfinite(direction) ? std::fmod(static_cast<double>(direction), turn) : 0.0;
    // std::fmod keeps the sign of its first argument, so negative directions need one turn added.
    if (a < 0.0)
        a += turn;
    // A tiny negative angle plus a full turn can round to exactly one turn, which would give 16;
    // the clamp holds it at the last frame.
    return std::clamp(Whole(a * 8.0 / std::numbers::pi), 0, 15);
}

CResortStatsDialog::CResortStatsDialog() { SetName("Resort Statistics"); }

// Defined here because the header only forward-declares CSpritePreview, and destroying the
// unique_ptr needs the complete type.
CResortStatsDialog::~CResortStatsDialog() = default;

void CResortStatsDialog::OnAdded(bool announce)
{
    if (!m_SpriteSet->IsLoaded())
        m_SpriteSet->Load(RESORT_STATS_PACK);
    m_Background = m_SpriteSet->CreateSprite("background");
    LoadTabChrome(m_SpriteSet);
    const int32_t w = m_Background ? m_Background->GetWidth() : 276;
    const int32_t h = m_Background ? m_Background->GetHeight() : 276;
    SetRect(0, 0, w - 1, h - 1);
    CUITabDialog::OnAdded(announce);

    CResortModel* layer = DialogLogicLayer();
    CStructure* entrance = EntranceOf(layer);
    const TUIRect titleArea{26, 16, 217, 33};
    SetTitle(entrance ? entrance->GetName().c_str() : "", DialogFont(0), &titleArea);
    AddAniTab(14, 56, "Overview", "tab_main", "tab_main_ani", 0.3f);
    AddAniTab(58, 56, "Admissions", "tab_guests", "tab_guests_ani", 0.3f);
    AddAniTab(102, 56, "Park Rating", "tab_rate", "tab_rate_ani", 0.3f);
    // Decided once when the dialog is added: a station built while it is open changes nothing here
    // until the dialog is created anew.
    m_WeatherTab = CountStructuresOfType(STRUCTURE_WEATHER_STATION) > 0;
    // Both branches add a tab, so Weather keeps position 3 and History stays at 4, matching the
    // RESORT_TAB constants.
    if (m_WeatherTab)
        AddAniTab(146, 56, "Weather", "tab_weather", "tab_weather_ani", 0.3f);
    else
        AddSpriteTab(146, 56, "Must Build Weather Station", "tab_weather");
    AddAniTab(190, 56, "History", "tab_history", "tab_history_ani", 0.3f);

    CUIManager* overview = GetPage(RESORT_TAB_OVERVIEW);
    AddDialogButton(overview, m_SpriteSet, "rename", RESORT_STATS_RENAME_ID, 207, 158, "Rename Park");
    AddDialogButton(overview, m_SpriteSet, "goto", RESORT_STATS_FOCUS_ID, 207, 194, "Focus Camera On Entrance");
    AddDialogButton(overview, m_SpriteSet, "spinup", RESORT_STATS_PRICE_UP_ID, 235, 268, "");
    AddDialogButton(overview, m_SpriteSet, "spindown", RESORT_STATS_PRICE_DOWN_ID, 235, 286, "");
    // Without an entrance the field starts blank. The temporary string lives until AddField
    // returns, long enough for its text to be added.
    m_PriceField =
        AddField(overview, 194, 271, 230, 296, entrance ? std::to_string(Whole(entrance->m_Price)).c_str() : nullptr);
    m_Ticker = new CUITicker(-1, DialogFont(3), "", 45, 100, 155, 120);
    overview->Add(m_Ticker);
    m_Preview = new CUIVisualListBox(-1, 33, 137, 177, 280, PREVIEW_CENTRED, false);
    // This dialog owns the preview through m_PreviewMesh, while the list box is handed just the
    // raw pointer.
    m_PreviewMesh = std::make_unique<CSpritePreview>(entrance ? entrance->GetMesh() : nullptr);
    m_Preview->AddItem(m_PreviewMesh.get(), nullptr, 0, 0, nullptr, nullptr);
    // The zoom comes from the structure's definition and is held to the range 0 to 2.
    m_Preview->SetDisplayMode(entrance ? std::clamp(entrance->m_Definition.m_PreviewZoom, 0, 2) : 0);
    overview->Add(m_Preview);

    m_News = new CUIDoubleScrollListBox(-10, DialogFont(3), m_SpriteSet->CreateSprite("highlight"), 25, 101, 210, 263,
                                        3, m_SpriteSet, 230, 95, 20, 277);
    m_News->SetEnabled(true);
    m_News->m_WordWrap = 0;
    GetPage(RESORT_TAB_HISTORY)->Add(m_News);

    // The weather page is filled whether or not there is a station, so its widgets exist in both
    // cases.
    CUIManager* weather = GetPage(RESORT_TAB_WEATHER);
    m_WeatherTicker = new CUITicker(-1, DialogFont(3), "", 20, 95, 174, 115);
    weather->Add(m_WeatherTicker);
    AddField(weather, 20, 124, 109, 144, "Temperature");
    AddField(weather, 20, 144, 109, 164, "Barometer");
    AddField(weather, 20, 164, 109, 184, "Humidity");
    m_Temperature = AddField(weather, 119, 124, 149, 144, nullptr);
    m_Barometer = AddField(weather, 119, 144, 149, 164, nullptr);
    m_Humidity = AddField(weather, 119, 164, 149, 184, nullptr);
    m_WindFigure = AddField(weather, 200, 205, 226, 217, nullptr);
    m_Danger = AddField(weather, 24, 204, 143, 216, nullptr);
    // When the pack lacks this sprite, m_Wind stays null; UpdateWeather then skips the rose and
    // GetWindFrame returns -1.
    if (CSpriteAnim* rose = m_SpriteSet->CreateSprite("wind")) {
        // The frame is the wind's direction, never a timed animation.
        rose->m_Animating = false;
        m_Wind = new CUISprite(-1, rose, 179, 115);
        weather->Add(m_Wind);
    }
    m_SnowGraph = AddGraph(weather, SNOW_GRAPH_AREA);
    m_AdmissionsGraph = AddGraph(GetPage(RESORT_TAB_ADMISSIONS), GUEST_GRAPH_AREA);
    m_RatingGraph = AddGraph(GetPage(RESORT_TAB_RATING), GUEST_GRAPH_AREA);

    SelectTab(RESORT_TAB_OVERVIEW);
    Place(PLACE_START, PLACE_TOP);
    // Comes after the three AddGraph calls, because FillGraph silently skips a graph that is still
    // null.
    FillHistoryGraphs();
}

void CResortStatsDialog::FillHistoryGraphs()
{
    CResortModel* layer = DialogLogicLayer();
    const CResortStats* stats = layer ? layer->GetStats() : nullptr;
    if (!stats)
        return;
    FillGraph(m_AdmissionsGraph, stats->m_GuestHistory, GUEST_GRAPH_RANGE);
    FillGraph(m_RatingGraph, stats->m_RatingHistory, RATING_GRAPH_RANGE);
    FillGraph(m_SnowGraph, stats->m_SnowDepthHistory, SNOW_GRAPH_RANGE);
}

// Steps from the whole part of the current price, then reads m_Price back after SetItemPrice, so
// the layer, the charge and the shown text all follow the clamped value and not the requested one.
void CResortStatsDialog::ChangeTicketPrice(CStructure& entrance, int32_t direction)
{
    // A reference, so the charge set below lands in the entrance's own definition.
    TStructureDefinition& d = entrance.m_Definition;
    const int32_t step = StructurePriceStep(d.m_ItemCostMin, d.m_ItemCostMax);
    // With a step of 5, a price of 42.7 goes up to 47 or down to 37, since the fraction is dropped
    // first.
    const double price = static_cast<double>(direction) * step + Whole(entrance.m_Price);
    // The clamp to the entrance's range happens in SetItemPrice.
    entrance.SetItemPrice(static_cast<float>(price));
    CResortModel* layer = DialogLogicLayer();
    // The layer's copy of the price changes only when this structure is that layer's entrance.
    if (layer && layer->GetEntrance() == &entrance)
        layer->SetEntrancePrice(Whole(entrance.m_Price));
    const CResortStats* stats = layer ? layer->GetStats() : nullptr;
    const float secondsPerDay = stats ? stats->m_SecondsPerDay : DEFAULT_SECONDS_PER_DAY;
    // A quarter of the price is spread over 30 days. A price of 40 with 60 seconds a day gives 10
    // / 1800, about 0.0056.
    const float perTick = entrance.m_Price * ADMISSION_SHARE / (secondsPerDay * ADMISSION_DAYS);
    // A day length of zero would make the division infinite or NaN; the charge then becomes 0.
    d.m_RecurringChargePerTick = std::isfinite(perTick) ? perTick : 0.0f;
    ShowText(m_PriceField, std::to_string(Whole(entrance.m_Price)));
}

void CResortStatsDialog::Update(float dt)
{
    CUITabDialog::Update(dt);
    CResortModel* layer = DialogLogicLayer();
    if (!layer || layer->IsLevelEnded() || IsPendingDelete())
        return;
    // Refills the graphs of hidden tabs too, so switching tabs needs no refresh of its own.
    if (layer->GetStats() && layer->GetStats()->m_NewDay)
        FillHistoryGraphs();
    CStructure* entrance = EntranceOf(layer);
    const int32_t w = m_Background ? m_Background->GetWidth() : 276;
    const TUIRect titleArea{0, 10, w - 40, 39};
    // Passed the current name on each update, so a rename made while the dialog is open reaches
    // the title.
    FollowTitle(entrance ? entrance->GetName() : std::string(), DialogFont(0), &titleArea);
    // Admissions and Park Rating have no case because their graphs are refilled above.
    switch (GetCurrentTab()) {
    case RESORT_TAB_OVERVIEW:
        if (entrance)
            UpdateOverview(*entrance);
        break;
    case RESORT_TAB_WEATHER: UpdateWeather(); break;
    case RESORT_TAB_HISTORY: UpdateNews(); break;
    default: break;
    }
}

void CResortStatsDialog::UpdateOverview(CStructure& entrance)
{
    CResortModel* layer = DialogLogicLayer();
    CUIManager* overview = GetPage(RESORT_TAB_OVERVIEW);
    // Reports a pressed button once: finding it active puts it back to normal, so one press does
    // not repeat on the next update. A missing button counts as not pressed.
    auto take = [&](int32_t id) {
        CUIElement* button = overview->Find(id);
        if (!button || button->m_State != StateActive)
            return false;
        overview->SetState(id, StateNormal);
        return true;
    };
    // The layer is used without a test because Update, the caller, has already returned when it is
    // null.
    if (take(RESORT_STATS_FOCUS_ID))
        layer->SetFocusElement(entrance.GetElementId());
    if (take(RESORT_STATS_RENAME_ID))
        OpenRenameDialog(&entrance);
    if (take(RESORT_STATS_PRICE_UP_ID))
        ChangeTicketPrice(entrance, 1);
    if (take(RESORT_STATS_PRICE_DOWN_ID))
        ChangeTicketPrice(entrance, -1);
    if (!m_Ticker)
        return;
    // The line moves left by one per update. Once its offset is below minus its width, it restarts
    // at the ticker's width, 110 here, with a new line; a text 200 wide runs from 110 to -201.
    if (m_Ticker->m_ScrollOffset < -m_Ticker->m_TextWidth) {
        m_Ticker->m_ScrollOffset = m_Ticker->m_Right - m_Ticker->m_Left;
        const int32_t r = GameRand() % 50;
        // The second draw is skipped for 17 and 19, where s has no effect, so a new line uses up
        // one or two numbers from GameRand.
        const int32_t s = r == 17 || r == 19 ? 0 : GameRand() % 5;
        m_Ticker->SetText(ResortTickerLine(r, s, layer->GetGuestCount()).c_str());
    } else {
        m_Ticker->m_ScrollOffset -= 1;
    }
}

void CResortStatsDialog::UpdateWeather()
{
    CResortModel* layer = DialogLogicLayer();
    CResortStats* stats = layer ? layer->GetStats() : nullptr;
    if (!stats)
        return;
    if (m_WeatherTicker) {
        if (m_WeatherTicker->m_ScrollOffset < -m_WeatherTicker->m_TextWidth) {
            m_WeatherTicker->SetText(stats->ForecastText().c_str());
            // Set after the new forecast, since the starting offset is read from the ticker's text
            // width and not from its edges as on the overview page.
            m_WeatherTicker->m_ScrollOffset = m_WeatherTicker->m_TextWidth;
        } else {
            m_WeatherTicker->m_ScrollOffset -= 1;
        }
    }
    ShowText(m_Temperature, std::to_string(Whole(stats->m_Temperature)));
    char barometer[32];
    // A non-finite pressure is shown as 0.00 instead of the "inf" or "nan" that the format would
    // print.
    std::snprintf(barometer, sizeof barometer, "%.2f",
                  std::isfinite(stats->m_AirPressure) ? static_cast<double>(stats->m_AirPressure) : 0.0);
    ShowText(m_Barometer, barometer);
    // Humidity is held as a fraction: 0.456 is shown as 45%, truncated and not rounded.
    ShowText(m_Humidity, std::to_string(Whole(static_cast<double>(stats->m_Humidity) * 100.0)) + "%");
    ShowText(m_WindFigure, std::to_string(ResortWindFigure(stats->m_Temperature)));
    // Dereferencing the layer is fine here: stats can only be non-null when the layer is.
    ShowText(m_Danger, AvalancheDangerLabel(GetDangerShare(*layer)));
    if (m_Wind && m_Wind->m_Sprite)
        m_Wind->m_Sprite->SetFrame(ResortWindFrame(stats->m_WindDirection));
}

void CResortStatsDialog::UpdateNews()
{
    CResortModel* layer = DialogLogicLayer();
    CResortStats* stats = layer ? layer->GetStats() : nullptr;
    if (!stats || !m_News)
        return;
    std::vector<std::string> news;
    // Messages are read by index until the first null, which ends the list.
    for (int32_t i = 0; const char* message = stats->GetNewsMessage(i); ++i)
        news.emplace_back(message);
    // Rebuilt only when the news change, so the player's scrolling holds from tick to tick.
    if (news == GetNews())
        return;
    m_News->Clear();
    for (const std::string& message : news)
        m_News->AddString(message.c_str());
}

void CResortStatsDialog::OnOpen()
{
    if (CResortModel* layer = DialogLogicLayer())
        layer->SetHeldElement(layer->GetEntrance());
}

void CResortStatsDialog::Close()
{
    if (CResortModel* layer = DialogLogicLayer()) {
        // The release pairs with the held element set in OnOpen. A missing entrance is passed as
        // null with id 0.
        CCorvaneElement* entrance = layer->GetEntrance();
        ReleaseDialogElement(entrance, entrance ? entrance->GetElementId() : 0);
        layer->ClearSelection();
        layer->SetMode(MODE_DEFAULT);
    }
    CUITabDialog::Close();
}

std::string CResortStatsDialog::GetPriceText() const { return m_PriceField ? m_PriceField->GetLine(0) : ""; }

std::string CResortStatsDialog::GetTickerText() const { return m_Ticker ? m_Ticker->m_Text : ""; }

std::vector<std::string> CResortStatsDialog::GetWeatherTexts() const
{
    std::vector<std::string> texts;
    // This order is what callers index by. A field not yet created gives an empty string, so the
    // result has five entries either way.
    for (const CUITextField* field : {m_Temperature, m_Barometer, m_Humidity, m_WindFigure, m_Danger})
        texts.push_back(field ? field->GetLine(0) : "");
    return texts;
}

int32_t CResortStatsDialog::GetWindFrame() const
{
    return m_Wind && m_Wind->m_Sprite ? m_Wind->m_Sprite->m_FrameIndex : -1;
}

std::vector<std::string> CResortStatsDialog::GetNews() const
{
    std::vector<std::string> news;
    for (int32_t i = 0; m_News && i < m_News->GetCount(); ++i) {
        // The list keeps each row with its line end.
        std::string row = m_News->GetItem(i);
        // Without dropping the line end, no row would equal its message, and UpdateNews would
        // rebuild the list and lose the scroll position on each update.
        if (!row.empty() && row.back() == '\n')
            row.pop_back();
        news.push_back(std::move(row));
    }
    return news;
}
