// The resort's own info dialog: the entrance with its ticker, ticket price, rename and camera focus; graphs of
// admissions and park rating; the weather, which needs a weather station; and the news.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <memory>
#include <string>
#include <vector>

class CSpritePreview;
class CStructure;
class CUIDoubleScrollListBox;
class CUISprite;
class CUITextField;
class CUITicker;
class CUIVisualListBox;
class PointGraph;

constexpr const char* RESORT_STATS_PACK = "data/ui/restort_stats_toolbar/resort_stats_toolbar.bin";

enum : int32_t {
    RESORT_STATS_FOCUS_ID = 1,
    RESORT_STATS_RENAME_ID = 5,
    RESORT_STATS_PRICE_UP_ID = 6,
    RESORT_STATS_PRICE_DOWN_ID = 7,
};

enum : int32_t {
    RESORT_TAB_OVERVIEW = 0,
    RESORT_TAB_ADMISSIONS = 1,
    RESORT_TAB_RATING = 2,
    RESORT_TAB_WEATHER = 3,
    RESORT_TAB_HISTORY = 4,
};

// The overview ticker's next line from two draws (r from 0..49, s from 0..4) and the number of guests.
std::string ResortTickerLine(int32_t r, int32_t s, int32_t guests);
// The weather page's wind figure for a temperature.
int32_t ResortWindFigure(float temperature);
// The wind rose's frame (one of 16) for a wind direction in radians, any turn.
int32_t ResortWindFrame(float direction);

class CResortStatsDialog : public CUITabDialog
{
public:
    CResortStatsDialog();
    ~CResortStatsDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void OnOpen() override;

    // One price step up (+1) or down (-1), clamped to the entrance's range; the admission every guest pays per
    // tick follows the price.
    void ChangeTicketPrice(CStructure& entrance, int32_t direction);
    // The admissions, rating and snow-depth graphs from the daily histories.
    void FillHistoryGraphs();

    PointGraph* GetAdmissionsGraph() const { return m_AdmissionsGraph; }
    PointGraph* GetRatingGraph() const { return m_RatingGraph; }
    PointGraph* GetSnowGraph() const { return m_SnowGraph; }
    bool HasWeatherTab() const { return m_WeatherTab; }
    std::string GetPriceText() const;
    std::string GetTickerText() const;
    // Temperature, barometer, humidity, wind figure and avalanche danger as shown.
    std::vector<std::string> GetWeatherTexts() const;
    int32_t GetWindFrame() const;
    std::vector<std::string> GetNews() const;

private:
    void UpdateOverview(CStructure& entrance);
    void UpdateWeather();
    void UpdateNews();

    CSpriteAnim* m_Background = nullptr;
    CUITextField* m_PriceField = nullptr;
    CUITicker* m_Ticker = nullptr;
    CUIVisualListBox* m_Preview = nullptr;
    std::unique_ptr<CSpritePreview> m_PreviewMesh;
    PointGraph* m_AdmissionsGraph = nullptr;
    PointGraph* m_RatingGraph = nullptr;
    PointGraph* m_SnowGraph = nullptr;
    CUITicker* m_WeatherTicker = nullptr;
    CUITextField* m_Temperature = nullptr;
    CUITextField* m_Barometer = nullptr;
    CUITextField* m_Humidity = nullptr;
    CUITextField* m_WindFigure = nullptr;
    CUITextField* m_Danger = nullptr;
    CUISprite* m_Wind = nullptr;
    CUIDoubleScrollListBox* m_News = nullptr;
    bool m_WeatherTab = false;
};
