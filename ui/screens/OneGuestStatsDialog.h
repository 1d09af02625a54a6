// The info dialog of one guest: a live preview with its activity scrolling past, buttons to rename, focus the
// camera on, pick up or follow the guest; its needs, ability and cash; and the history of its thoughts.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CRenameDialog;
class CSkier;
class CSpritePreview;
class CUIDoubleScrollListBox;
class CUILabel;
class CUITicker;
class CUIVisualListBox;
class ScaledStatsBar;

constexpr const char* ONE_GUEST_DIALOG_PACK = "data/ui/one_guest_window/one_guest_window.bin";
constexpr int32_t GUEST_NEED_BARS = 8;

enum : int32_t {
    GUEST_DIALOG_FOCUS_ID = 1,
    GUEST_DIALOG_RENAME_ID = 2,
    GUEST_DIALOG_MOVE_ID = 3,
    GUEST_DIALOG_FOLLOW_ID = 5,
};

// The eight need bars of a guest, each 0..1, in the dialog's order (food, energy, warmth, health, entertainment,
// restroom, happiness, thriftiness).
std::array<float, GUEST_NEED_BARS> GuestNeedBars(const CSkier& guest);
const char* GuestAbilityText(int32_t ability);

class COneGuestStatsDialog : public CUITabDialog
{
public:
    explicit COneGuestStatsDialog(int32_t guestId);
    ~COneGuestStatsDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    using CCorvaneElement::Draw;
    void Close() override;
    void OnOpen() override;

    int32_t GetGuestId() const { return m_GuestId; }
    float GetBar(int32_t i) const;
    std::string GetCashText() const;
    std::string GetAbilityText() const;
    std::vector<std::string> GetHistoryRows() const;
    const std::string& GetTickerText() const;

private:
    CSkier* FindGuest() const;
    void PollButtons(CSkier& guest);

    int32_t m_GuestId = 0;
    CSpriteAnim* m_Background = nullptr;
    CUIVisualListBox* m_Preview = nullptr;
    std::unique_ptr<CSpritePreview> m_PreviewMesh;
    CUITicker* m_Ticker = nullptr;
    std::array<ScaledStatsBar*, GUEST_NEED_BARS> m_Bars{};
    CUILabel* m_Ability = nullptr;
    CSpriteAnim* m_AbilitySprite = nullptr;
    CUILabel* m_Cash = nullptr;
    CUIDoubleScrollListBox* m_History = nullptr;
    // The rename dialog it opened, by its id: the dialog may be gone from the stack before this one updates.
    int32_t m_RenameId = 0;
};
