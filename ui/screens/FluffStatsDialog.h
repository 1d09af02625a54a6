// The info dialog of a scenery object: its preview and ticker, and buttons to follow, rename, focus the camera
// on and sell it.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <memory>
#include <string>

class CSkiObject;
class CSpritePreview;
class CUITicker;
class CUIVisualListBox;

constexpr const char* FLUFF_DIALOG_PACK = "data/ui/one_fluff_window/one_fluff_window.bin";

enum : int32_t {
    FLUFF_DIALOG_FOLLOW_ID = 94,
    FLUFF_DIALOG_RENAME_ID = 95,
    FLUFF_DIALOG_FOCUS_ID = 98,
    FLUFF_DIALOG_SELL_ID = 99,
};

class CFluffStatsDialog : public CUITabDialog
{
public:
    // The object is looked up by its id on every use, so a dialog never reaches an object that has gone.
    explicit CFluffStatsDialog(int32_t objectId);
    ~CFluffStatsDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void OnOpen() override;

    int32_t GetObjectId() const { return m_ObjectId; }
    const std::string& GetTickerText() const;

private:
    CSkiObject* FindObject() const;

    int32_t m_ObjectId = 0;
    CSpriteAnim* m_Background = nullptr;
    CUITicker* m_Ticker = nullptr;
    CUIVisualListBox* m_Preview = nullptr;
    std::unique_ptr<CSpritePreview> m_PreviewMesh;
};
