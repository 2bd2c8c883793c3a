// The effect's frame clock: `time`, `deltaTime` and `frame` as every effect
// shader sees them. Either the wall clock since the instance was made, or the
// host's transport when FX_DEMO_CLOCK is set (so renders are repeatable).
#pragma once

#include <cstdint>

namespace zyl {

struct FrameClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    float previousTime = 0.0f;
    int frame = 0;
    int64_t constructionStampNs = 0;
};

// Nanoseconds of the system clock, as stamped at construction.
int64_t SystemClockNs();

// FX_DEMO_CLOCK counts as set when it exists, whatever its value; read once.
bool DemoClockEnabled();

// Advances the clock by one processed frame.
void AdvanceFrameClock(FrameClock& clock, double hostTime, bool useHostClock, int64_t nowNs);

}  // namespace zyl
