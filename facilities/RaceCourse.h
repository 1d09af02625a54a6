// The race course: laid out and levelled like the half-pipe, but with no channel; its course sections carry the
// racing line, and the course itself stands in the empty cells around it.
#pragma once

#include "facilities/Jump.h"

class CRaceCourse : public CJump
{
public:
    CRaceCourse() { m_Kind = JUMP_KIND_RACE_COURSE; }

    int32_t Width() const override { return 4; }
    void MarkCells() override;
    void ShapeTerrain() override;
    void SelectFootprintCells() override { SelectPipeFootprint(); }

protected:
    void LayPieces(int32_t cellsAlong) override { LayPipePieces(cellsAlong); }
};
