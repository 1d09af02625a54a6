// The info dialog of one staff member: a live preview with its activity scrolling past, and buttons to rename,
// focus the camera on, pick up, follow and fire the member.
#pragma once

#include "ui/ski/UITabDialog.h"

#include <memory>
#include <string>

class CRenameDialog;
class CStaffMember;
class CSpritePreview;
class CUITicker;
class CUIVisualListBox;

enum : int32_t {
    STAFF_DIALOG_FOCUS_ID = 1,
    STAFF_DIALOG_RENAME_ID = 2,
    STAFF_DIALOG_MOVE_ID = 3,
    STAFF_DIALOG_FIRE_ID = 4,
    STAFF_DIALOG_FOLLOW_ID = 5,
};

// The overview tab's sprite for a staff type; null for the types that have no dialog (the sasquatch, the tour
// snowmobile, the ram and unknown numbers).
const char* StaffTabSprite(int32_t staffType);
// The fire button's text: the format's one string argument is the member's name, shown as typed.
std::string StaffFireText(const char* format, const std::string& name);

class COneStaffStatsDialog : public CUITabDialog
{
public:
    // The member is looked up by its id on every use, so a dialog never reaches a member that has left.
    explicit COneStaffStatsDialog(int32_t staffId);
    ~COneStaffStatsDialog() override;

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Draw(CMeshRenderer* renderContext, SurfaceInfo** view) override;
    using CCorvaneElement::Draw;
    void Close() override;
    void OnOpen() override;

    int32_t GetStaffId() const { return m_StaffId; }
    const std::string& GetTickerText() const;
    // The sprite the overview tab shows, empty when the dialog built nothing.
    const std::string& GetTabSprite() const { return m_TabSprite; }

private:
    CStaffMember* FindMember() const;
    void PollButtons(CStaffMember& member);
    void Fire(CStaffMember& member);

    int32_t m_StaffId = 0;
    CSpriteAnim* m_Background = nullptr;
    CUIVisualListBox* m_Preview = nullptr;
    std::unique_ptr<CSpritePreview> m_PreviewMesh;
    CUITicker* m_Ticker = nullptr;
    // The rename dialog it opened, by its id: the dialog may be gone from the stack before this one updates.
    int32_t m_RenameId = 0;
    std::string m_TabSprite;
};
