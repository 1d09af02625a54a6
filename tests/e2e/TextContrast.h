// How readable the text of the screens on the layer stack is: every label, list, text field and ticker is drawn
// once with its font and once without, the pixels that differ are where its text lies, and the frame without the
// text gives the background under each of them. Each background pixel is measured against the font's colour by
// the relative-luminance contrast ratio of the web accessibility guidelines.
#pragma once

#include "hub/GameWorld.h"
#include "hub/UIActionLayer.h"
#include "render/RasterizerInterface.h"
#include "tests/e2e/FrameReference.h"
#include "ui/kit/StringChart.h"
#include "ui/kit/TrueTypeFont.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIListBox.h"
#include "ui/kit/UIManager.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UITicker.h"
#include "ui/ski/UIDialog.h"
#include "ui/ski/UITabDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// The least contrast ratio readable text needs.
constexpr double MIN_TEXT_CONTRAST = 4.5;
// Share of a text's pixels whose background may fall short (antialiased edges crossing a panel's outline).
constexpr double TEXT_CONTRAST_SLACK = 0.01;

inline double LinearChannel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// r, g, b on 0..1.
inline double RelativeLuminance(double r, double g, double b)
{
    return 0.2126 * LinearChannel(r) + 0.7152 * LinearChannel(g) + 0.0722 * LinearChannel(b);
}

inline double ContrastRatio(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

inline double LuminanceOfRgb(uint32_t rgb)
{
    return RelativeLuminance(((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

// One text element: where its font pointer lives, its rectangle (screen coordinates) and what to call it.
struct TTextElement
{
    CTrueTypeFont** font;
    int32_t left, top, right, bottom;
    std::string what;
};

inline void CollectTextElements(CUIManager* manager, int32_t ox, int32_t oy, const std::string& where,
                                std::vector<TTextElement>& out)
{
    if (!manager)
        return;
    for (CUIElement* e : manager->GetChildren()) {
        if (e->m_State == StateHidden)
            continue;
        if (auto* m = dynamic_cast<CUIManager*>(e)) {
            CollectTextElements(m, ox, oy, where, out);
        } else if (auto* list = dynamic_cast<CUIListBox*>(e); list && list->m_Font) {
            out.push_back({&list->m_Font, list->m_Left + ox, list->m_Top + oy, list->m_Right + ox, list->m_Bottom + oy,
                           where + " list"});
        } else if (auto* field = dynamic_cast<CUITextField*>(e); field && field->m_Font) {
            out.push_back({&field->m_Font, field->m_Left + ox, field->m_Top + oy, field->m_Right + ox,
                           field->m_Bottom + oy, where + " text field"});
        } else if (auto* label = dynamic_cast<CUILabel*>(e); label && label->m_Font && label->GetTextLength() > 0) {
            out.push_back({&label->m_Font, label->m_Left + ox, label->m_Top + oy, label->m_Right + ox,
                           label->m_Bottom + oy, where + " label \"" + label->GetText() + "\""});
        } else if (auto* ticker = dynamic_cast<CUITicker*>(e); ticker && ticker->m_Font) {
            out.push_back({&ticker->m_Font, ticker->m_Left + ox, ticker->m_Top + oy, ticker->m_Right + ox,
                           ticker->m_Bottom + oy, where + " ticker"});
        } else if (auto* chart = dynamic_cast<StringChart*>(e); chart && chart->m_Font) {
            out.push_back({&chart->m_Font, chart->m_Left + ox, chart->m_Top + oy, chart->m_Right + ox,
                           chart->m_Bottom + oy, where + " chart"});
        }
    }
}

// Checks every text element of the layers on the stack; drawFrame draws one more frame.
inline void ExpectReadableText(CGameWorld& world, const std::function<void()>& drawFrame)
{
    std::vector<TTextElement> texts;
    for (CGameActionLayer* layer : world.GetLayers()) {
        auto* ui = dynamic_cast<CUIActionLayer*>(layer);
        if (!ui || layer->IsPendingDelete())
            continue;
        int32_t ox = 0, oy = 0;
        const std::string name = layer->GetName();
        if (auto* dialog = dynamic_cast<CUIDialog*>(layer)) {
            ox = dialog->m_Left;
            oy = dialog->m_Top;
            CollectTextElements(dialog->m_ChromeManager, ox, oy, name + " title", texts);
        }
        CollectTextElements(ui->m_UIManager, ox, oy, name, texts);
        // A tab dialog's widgets are on its pages; the page shown is the one drawn.
        if (auto* tabs = dynamic_cast<CUITabDialog*>(layer))
            CollectTextElements(tabs->GetPage(tabs->GetCurrentTab()), ox, oy, name + " page", texts);
    }
    ASSERT_FALSE(texts.empty()) << "no text on the screen";
    std::vector<CTrueTypeFont*> fonts;
    for (const TTextElement& t : texts)
        fonts.push_back(*t.font);
    drawFrame();
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> with = GrabRgb(width, height);
    for (const TTextElement& t : texts)
        *t.font = nullptr;
    drawFrame();
    const std::vector<uint32_t> without = GrabRgb(width, height);
    for (size_t i = 0; i < texts.size(); ++i)
        *texts[i].font = fonts[i];
    ASSERT_EQ(with.size(), without.size());
    ASSERT_FALSE(with.empty());
    for (size_t i = 0; i < texts.size(); ++i) {
        const TTextElement& t = texts[i];
        const double ink = LuminanceOfRgb(fonts[i]->GetColor());
        int32_t inked = 0, poor = 0;
        double worst = 1e9;
        for (int32_t y = std::max(0, t.top); y <= std::min(height - 1, t.bottom); ++y)
            for (int32_t x = std::max(0, t.left); x <= std::min(width - 1, t.right); ++x) {
                const size_t p = static_cast<size_t>(y) * width + x;
                if (with[p] == without[p])
                    continue;
                ++inked;
                const double ratio = ContrastRatio(ink, LuminanceOfRgb(without[p]));
                worst = std::min(worst, ratio);
                poor += ratio < MIN_TEXT_CONTRAST;
            }
        if (inked == 0)
            continue; // nothing of it shows (an empty list or field)
        char colour[16];
        snprintf(colour, sizeof(colour), "#%06X", fonts[i]->GetColor());
        EXPECT_LE(poor, static_cast<int32_t>(TEXT_CONTRAST_SLACK * inked))
            << t.what << " in " << colour << ": " << poor << " of " << inked
            << " pixels stand on a background of too little contrast (the worst " << worst << ":1)";
    }
}

} // namespace e2e
