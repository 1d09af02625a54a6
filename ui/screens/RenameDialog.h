// The small dialog every element dialog opens from its rename button: the element's name in a text field, given
// back to the element on Accept. Two names are codes that move money.
#pragma once

#include "ui/ski/UIDialog.h"

#include <string>

class CUITextField;

constexpr const char* RENAME_DIALOG_PACK = "data/ui/element_rename/element_rename.bin";
constexpr int32_t RENAME_MAX_LENGTH = 20;
constexpr int32_t RENAME_ACCEPT_ID = 1;
constexpr int32_t RENAME_CANCEL_ID = 2;

// The dialog's title for the element (by its class id; the resort entrance has its own).
const char* RenameDialogTitle(const CCorvaneElement* element, const CCorvaneElement* entrance);

class CRenameDialog : public CUIDialog
{
public:
    CRenameDialog();

    void OnAdded(bool announce) override;
    void Update(float dt) override;
    void Close() override;

    CUITextField* GetField() const { return m_Field; }

    // Set by the creator before the dialog is added.
    CCorvaneElement* m_Element = nullptr;

private:
    CSpriteAnim* m_Background = nullptr;
    CUITextField* m_Field = nullptr;
};
