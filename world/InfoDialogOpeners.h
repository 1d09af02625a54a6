// The element dialogs belong to the interface, which sits above the elements: an element opens its dialog through
// the opener the interface installs for the element's class id. Without an opener nothing opens.
#pragma once

#include <cstdint>

class CCorvaneElement;

// Makes the element's dialog, adds it to the world's layer stack and returns the dialog's id (0 when none).
using TInfoDialogOpener = int32_t (*)(CCorvaneElement* element);

void SetInfoDialogOpener(int32_t classId, TInfoDialogOpener opener);
TInfoDialogOpener GetInfoDialogOpener(int32_t classId);

// Shows the dialog stored under dialogId while it is still on the layer stack, otherwise opens a new one; returns
// the id of the dialog now showing (0 when none, so a stale id is forgotten).
int32_t OpenInfoDialogFor(CCorvaneElement* element, int32_t dialogId);
