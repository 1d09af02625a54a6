// The one-page dialog of a jump (also a half-pipe or race course) and of a ski-run marker: a preview, the status
// ticker, the open/closed choice and buttons to rename, focus the camera on, destroy and follow the element. The
// two dialogs differ only in how they find their element and in a few looks.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <memory>
#include <string>

class CBaseStructureStats;
class CSpriteCachedMesh;
class CSpritePreview;
class CUITicker;
class CUIVisualListBox;

constexpr const char* RUN_MARKER_DIALOG_PACK = "data/ui/one_runmarker_window/one_runmarker_window.bin";

enum : int32_t {
    OVERVIEW_DIALOG_RENAME_ID = 95,
    OVERVIEW_DIALOG_OPEN_ID = 96,
    OVERVIEW_DIALOG_CLOSE_ID = 97,
    OVERVIEW_DIALOG_FOCUS_ID = 98,
    OVERVIEW_DIALOG_DESTROY_ID = 99,
    OVERVIEW_DIALOG_FOLLOW_ID = 100,
};

// How one kind of element dialog looks.
struct TOverviewDialogLook
{
    const char* tabSprite;
    TUIRect previewArea;
    int32_t previewDisplayMode;
    const char* followText;
};

class CElementOverviewDialog : public CUITabDialog
{
public:
    explicit CElementOverviewDialog(const TOverviewDialogLook& look);
    ~CElementOverviewDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;
    void OnOpen() override;

    const std::string& GetTickerText() const;

protected:
    // The element while it exists (null when it has gone) and its statistics.
    virtual CCorvaneElement* FindTarget() const = 0;
    virtual CBaseStructureStats* TargetStats() const = 0;
    virtual CSpriteCachedMesh* PreviewMesh() const = 0;
    // The title while the element cannot be found.
    virtual const char* MissingTitle() const { return ""; }
    virtual int32_t TargetId() const = 0;

private:
    TOverviewDialogLook m_Look;
    CSpriteAnim* m_Background = nullptr;
    CUITicker* m_Ticker = nullptr;
    CUIVisualListBox* m_Preview = nullptr;
    std::unique_ptr<CSpritePreview> m_PreviewMesh;
};
