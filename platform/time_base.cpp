#include "platform/time_base.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace zyl {

int64_t SystemClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool DemoClockEnabled() {
    static const bool enabled = std::getenv("FX_DEMO_CLOCK") != nullptr;
    return enabled;
}

void AdvanceFrameClock(FrameClock& clock, double hostTime, bool useHostClock, int64_t nowNs) {
    clock.frame += 1;
    float t;
    if (useHostClock) {
        // The host's transport, repeating every 4096 s; a rewind or the wrap
        // gives a zero step, a long pause at most a quarter second.
        t = static_cast<float>(std::fmod(hostTime, 4096.0));
        clock.deltaTime = std::clamp(t - clock.previousTime, 0.0f, 0.25f);
    } else {
        t = static_cast<float>(static_cast<double>(nowNs - clock.constructionStampNs) / 1000000.0 / 1000.0);
        clock.deltaTime = t - clock.previousTime;
    }
    clock.time = t;
    clock.previousTime = t;
}

}  // namespace zyl
