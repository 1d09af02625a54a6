// Force node records.
#include "physics/ForceNode.h"

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/DebugPrintf.h"

#include <cmath>

// Fills out only when the whole record passes; on failure it keeps its former content.
bool ReadForceNodeRecord(const uint8_t* data, size_t size, TForceNodeRecord& out)
{
    if (data == nullptr || size < FORCE_NODE_BYTES) {
        DebugPrintf("Force node record of %u bytes ignored\n", static_cast<unsigned>(size));
        return false;
    }
    // The reader covers one record, so extra bytes after it are ignored.
    CByteReader r(data, FORCE_NODE_BYTES);
    // The fields have no names or tags in the data, so the order of these reads is the format.
    TForceNodeRecord f;
    f.strength = r.ReadF32();
    f.controlKind = r.ReadI32();
    f.applyMode = r.ReadI32();
    f.wingFlag = r.ReadI32();
    f.lowerBound = r.ReadF32();
    f.upperBound = r.ReadF32();
    f.liftOffset = r.ReadF32();
    f.throttleLift = r.ReadF32();
    // Finite and within what a drive can use: a huge strength would turn the body's state into infinities.
    auto usable = [](float v) { return std::isfinite(v) && std::fabs(v) <= FORCE_NODE_MAX_VALUE; };
    const bool finite = usable(f.strength) && usable(f.lowerBound) && usable(f.upperBound) && usable(f.liftOffset) &&
                        usable(f.throttleLift);
    // Both selectors must lie from 0 to one below their count; wingFlag is taken as it comes.
    if (!r.IsOk() || !finite || f.controlKind < 0 || f.controlKind >= FORCE_NODE_CONTROL_KINDS || f.applyMode < 0 ||
        f.applyMode >= FORCE_NODE_APPLY_MODES) {
        DebugPrintf("Force node with control kind %d, apply mode %d ignored\n", f.controlKind, f.applyMode);
        return false;
    }
    out = f;
    return true;
}

// Writes the fields in the order ReadForceNodeRecord takes them, so a change to one must be made
// in both. Values are not checked here; the limits apply on reading.
std::vector<uint8_t> WriteForceNodeRecord(const TForceNodeRecord& record)
{
    CByteWriter w;
    w.WriteF32(record.strength);
    w.WriteI32(record.controlKind);
    w.WriteI32(record.applyMode);
    w.WriteI32(record.wingFlag);
    w.WriteF32(record.lowerBound);
    w.WriteF32(record.upperBound);
    w.WriteF32(record.liftOffset);
    w.WriteF32(record.throttleLift);
    return w.Bytes();
}
