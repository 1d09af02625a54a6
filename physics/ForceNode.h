// A force node of a vehicle mesh (node kind 106): a push, lift, brake or turn that the vehicle applies at a point
// of its body, scaled by one of its control axes or states.
#pragma once

#include "core/Orientation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t FORCE_NODE_BYTES = 32;
constexpr int32_t FORCE_NODE_CONTROL_KINDS = 34; // 0..33
constexpr int32_t FORCE_NODE_APPLY_MODES = 9;    // 0..8
// Kind 24 (a wing) works only with this wing flag.
constexpr int32_t FORCE_NODE_WING = 4;

// The largest magnitude a force node's numbers may have (strengths in newtons, bounds, offsets).
constexpr float FORCE_NODE_MAX_VALUE = 1.0e7f;

struct TForceNodeRecord
{
    float strength = 0.0f;
    int32_t controlKind = 0;
    int32_t applyMode = 0;
    int32_t wingFlag = 0;
    float lowerBound = -1.0f;
    float upperBound = 1.0f;
    float liftOffset = 0.0f;
    float throttleLift = 0.0f;
};

struct TForceNode
{
    TForceNodeRecord record;
    // Body space: the position and the X (force), Y and Z axes.
    COrientation frame;
};

// False (with a debug line) for a record shorter than its layout, a kind or mode out of range, or a number that is
// not finite: the vehicle leaves such a node out.
bool ReadForceNodeRecord(const uint8_t* data, size_t size, TForceNodeRecord& out);
std::vector<uint8_t> WriteForceNodeRecord(const TForceNodeRecord& record);
