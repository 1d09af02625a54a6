// Closest features of two convex polyhedra: walks from feature pair to feature pair through the Voronoi regions
// (the cones) until it holds the closest pair, or finds the polyhedra touching or interpenetrating.
#pragma once

#include "physics/convex/ConvexPolyhedron.h"
#include "physics/convex/RigidTransform.h"

#include <cstdint>
#include <string>

// A run that has not ended after this many handler calls is a cycle: the next call writes the dump and ends it.
constexpr int32_t VCLIP_STEP_LIMIT = 5000;
// A walk that comes back to one of its last this many pairs is a cycle and ends at once (see VClipRun).
constexpr int32_t VCLIP_CYCLE_WINDOW = 8;
// The dump file is appended to at most this many times in a process, so a cycle every tick cannot fill the disk.
constexpr int32_t VCLIP_DUMP_LIMIT = 8;

// One side's feature transformed into the other side's frame; handlers recompute it only when the feature changes.
struct FeatureScratch
{
    const Feature* cached = nullptr;
    TVector3 point;
    TVector3 tail;
    TVector3 head;
    // head - tail.
    TVector3 dir;
};

// f1, f2: the start pair, on return the final one. cp1 and cp2: the points on each polyhedron, in its own frame.
// The distance is > 0 apart, 0 when the run ended in contact without a measured depth, < 0 a penetration depth.
// A face-face start is refused (a line on stderr, the pair reset to the first vertices, a far distance back).
// A walk that returns to a pair it held among its last VCLIP_CYCLE_WINDOW ends there: the pairs of the cycle are
// measured directly and the nearest becomes the final pair (its distance is returned); longer cycles run into
// the step limit and its dump.
// steps, when given, gets the number of handler calls.
float VClipRun(const CConvexPolyhedron& poly1, const CConvexPolyhedron& poly2, const TRigidTransform& t12,
               const TRigidTransform& t21, Feature*& f1, Feature*& f2, TVector3& cp1, TVector3& cp2,
               int32_t* steps = nullptr);

// The names of the two polyhedron nodes being queried, written into the cycle dump.
void SetVClipNodeNames(const char* first, const char* second);
// Where the cycle dump goes ("vclipCrash" in the current directory until set), and how many dumps have been
// written in this process (the count starts again at 0 when the path is set).
void SetVClipDumpPath(const std::string& path);
int32_t GetVClipDumpCount();
// How many runs in this process ended at a short cycle.
int64_t GetVClipGuardedCycles();
