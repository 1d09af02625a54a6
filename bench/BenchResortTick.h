// The populated resort's tick, for the benchmarks that time it (and the warm-up that runs it).
#pragma once

#include "bench/BenchPopulatedResort.h"
#include "core/TickLength.h"
#include "play/CorvaneLayer.h"

namespace bench_resort {

// One frame's tick. The autosave serialises the resort into a buffer of its own, sliced over ticks, and has its
// own benchmark: it is kept away from this one.
inline void Tick(TPopulatedResort& r)
{
    r.resort.clock.Advance(33);
    SetLastAutosaveTick(GetSimulationTickCounter());
    r.resort.PlayLayer().Update(TICK_SECONDS);
}

} // namespace bench_resort
