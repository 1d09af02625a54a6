// The openers of the element dialogs, by class id.
#include "world/InfoDialogOpeners.h"

#include "world/CorvaneElement.h"
#include "world/UISkiActionLayer.h"

#include <map>

namespace {

std::map<int32_t, TInfoDialogOpener>& Openers()
{
    // Built on first use, so an opener can be installed even during static initialization of
    // another source file.
    static std::map<int32_t, TInfoDialogOpener> openers;
    return openers;
}

} // namespace

void SetInfoDialogOpener(int32_t classId, TInfoDialogOpener opener)
{
    // A null opener removes the entry, so the map holds no null pointers.
    if (opener)
        Openers()[classId] = opener;
    else
        Openers().erase(classId);
}

TInfoDialogOpener GetInfoDialogOpener(int32_t classId)
{
    auto it = Openers().find(classId);
    return it == Openers().end() ? nullptr : it->second;
}

int32_t OpenInfoDialogFor(CCorvaneElement* element, int32_t dialogId)
{
    if (!element)
        return 0;
    // Id 0 skips the lookup; an id whose dialog is gone falls through to the opener.
    if (CUISkiActionLayer* dialog = dialogId ? FindDialogById(dialogId) : nullptr) {
        dialog->Show();
        return dialogId;
    }
    TInfoDialogOpener opener = GetInfoDialogOpener(element->GetClassId());
    return opener ? opener(element) : 0;
}
