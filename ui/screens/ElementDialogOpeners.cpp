// The element dialogs' openers.
#include "ui/screens/ElementDialogOpeners.h"

#include "facilities/RunMarker.h"
#include "facilities/Structure.h"
#include "hub/GameWorld.h"
#include "people/StaffMember.h"
#include "ui/screens/FluffStatsDialog.h"
#include "ui/screens/JumpStatsDialog.h"
#include "ui/screens/LiftStatsDialog.h"
#include "ui/screens/OneGuestStatsDialog.h"
#include "ui/screens/OneStaffStatsDialog.h"
#include "ui/screens/ResortStatsDialog.h"
#include "ui/screens/RunStatsDialog.h"
#include "ui/screens/StructureMenu.h"
#include "world/CorvaneElement.h"
#include "world/InfoDialogOpeners.h"
#include "world/SkiObject.h"
#include "world/StructureTypes.h"

namespace {

// Connects each class of map element to the dialog that opens for it. InstallElementDialogOpeners
// registers one small function per class id; each builds the fitting dialog and passes it here to
// be put on the world's layer stack. The result is the dialog's element id, or 0 when nothing was
// opened. The dialog passed in belongs to this function, which deletes it when there is no world.
int32_t Open(CUIDialog* dialog)
{
    CGameWorld* world = GetGameWorld();
    if (!world) {
        delete dialog;
        return 0;
    }
    // Adding runs its OnAdded, which ends with OnOpen.
    world->AddLayer(dialog);
    return dialog->GetDialogElementId();
}

} // namespace

void InstallElementDialogOpeners()
{
    // Most dialogs are given the element's id rather than a pointer to it; the run marker's takes
    // the marker itself.
    SetInfoDialogOpener(CLASS_ID_LIFT,
                        [](CCorvaneElement* element) { return Open(new CLiftStatsDialog(element->GetElementId())); });
    SetInfoDialogOpener(CLASS_ID_JUMP,
                        [](CCorvaneElement* element) { return Open(new CJumpStatsDialog(element->GetElementId())); });
    SetInfoDialogOpener(CLASS_ID_SKIER, [](CCorvaneElement* element) {
        return Open(new COneGuestStatsDialog(element->GetElementId()));
    });
    SetInfoDialogOpener(CLASS_ID_STAFF, [](CCorvaneElement* element) {
        return Open(new COneStaffStatsDialog(element->GetElementId()));
    });
    SetInfoDialogOpener(CLASS_ID_RUN_MARKER, [](CCorvaneElement* element) -> int32_t {
        auto* marker = dynamic_cast<CRunMarker*>(element);
        // An element of another type, or a null one, fails the cast and opens nothing; the caller
        // sees 0.
        return marker ? Open(new CRunStatsDialog(marker)) : 0;
    });
    SetInfoDialogOpener(CLASS_ID_STRUCTURE, [](CCorvaneElement* element) -> int32_t {
        auto* building = dynamic_cast<CStructure*>(element);
        if (!building)
            return 0;
        // The entrance's dialog is the resort's statistics, not a building's.
        if (building->m_Definition.m_Type == STRUCTURE_ENTRANCE)
            return Open(new CResortStatsDialog());
        return Open(new CStructureMenu(building->GetElementId()));
    });
    SetInfoDialogOpener(CLASS_ID_PLAIN, [](CCorvaneElement* element) -> int32_t {
        auto* object = dynamic_cast<CSkiObject*>(element);
        return object ? Open(new CFluffStatsDialog(object->GetElementId())) : 0;
    });
}
