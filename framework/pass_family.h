// A pass family: the programs, uniform locations, targets, ping-pong pairs and
// warm-up counters of one part of the frame, owned together. FXBase::Init
// calls its Compile steps (in the framework's fixed compile order),
// FXBase::Render its Run under the family's timing stage, FXBase::Clean its
// Release.
#pragma once

#include "framework/frame_context.h"

namespace fx {

class PassFamily {
public:
    PassFamily() = default;
    virtual ~PassFamily() = default;
    PassFamily(const PassFamily&) = delete;
    PassFamily& operator=(const PassFamily&) = delete;

    // This frame's passes; they read and extend `frame` and leave the
    // viewport to Render, which puts the host's back after the field passes.
    virtual void Run(FrameContext& frame) = 0;
    // Every program and target, and the frame-to-frame state Clean resets.
    virtual void Release() = 0;
};

}  // namespace fx
