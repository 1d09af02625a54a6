// What the player's hand does alike for a held guest and a held member of staff: where the held element
// hangs, whether it may be let go there, and the sound of letting it go.
#pragma once

#include "core/Vector3.h"

class CCorvaneElement;
class CResortModel;

// The middle of the cell under the pointer, on the ground; x, y are the cell's corner from the grid's origin.
// Off the grid the point keeps the corner.
TVector3 HeldPointAt(CResortModel& layer, float x, float y);
// Files the held element in the cell it hangs over (the selection is cleared) and answers whether it may be
// dropped there: not on building or restricted ground, nor off the grid.
bool FileHeldElement(CResortModel& layer, CCorvaneElement& element);
void PlayPlacingCue();
