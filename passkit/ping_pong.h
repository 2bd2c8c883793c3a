// The two conventions every temporal pass shares: a ping-pong pair that keeps
// the previous result, and a warm-up counter that keeps the first frames after
// a (re)start from blending with a stale side.
#pragma once

#include "platform/render_target.h"

namespace fx {

struct PingPong {
    ffglex::RenderTarget side[2];
    int index = 0;

    // The side that holds the latest result, and the one a pass writes next.
    ffglex::RenderTarget& Current() { return side[index]; }
    ffglex::RenderTarget& Next() { return side[index ^ 1]; }
    void Flip() { index ^= 1; }
    void Release() {
        side[0].Release();
        side[1].Release();
    }
};

struct WarmUp {
    int counter = 2;

    void Restart() { counter = 2; }
    // The pass's `warm` uniform: 1 only once two frames have been drawn.
    float Uniform() const { return counter < 1 ? 1.0f : 0.0f; }
    void AfterDraw() {
        if (counter > 0) counter -= 1;
    }
};

}  // namespace fx
