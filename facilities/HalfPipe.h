// The half-pipe: a jump-type facility whose pipe sections are cut into the slope as a U-shaped channel four cells
// wide, ridden from wall to wall.
#pragma once

#include "facilities/Jump.h"

// The channel's depth below its rim across the five vertex columns of the pipe.
constexpr double HALF_PIPE_PROFILE[5] = {0.0, -5.0, -6.5, -5.0, 0.0};

class CHalfPipe : public CJump
{
public:
    CHalfPipe() { m_Kind = JUMP_KIND_HALF_PIPE; }

    int32_t Width() const override { return 4; }
    void MarkCells() override;
    void ShapeTerrain() override;
    void SelectFootprintCells() override { SelectPipeFootprint(); }

protected:
    void LayPieces(int32_t cellsAlong) override { LayPipePieces(cellsAlong); }
};
