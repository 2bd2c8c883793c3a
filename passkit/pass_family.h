// A pass family: the programs, uniform locations, targets, ping-pong pairs and
// warm-up counters of one part of the frame, owned together, behind one
// interface. FXBase holds its families in lists: Init walks the compile steps,
// Render runs each family under its timing stage, Clean releases them all.
#pragma once

#include "diagnostics/pass_timer.h"
#include "passkit/frame_context.h"
#include "platform/render_target.h"

namespace ffglqs {
class Plugin;
}

namespace fx {

class PassFamily {
public:
    explicit PassFamily(diag::Stage stage) : stage_(stage) {}
    virtual ~PassFamily() = default;
    PassFamily(const PassFamily&) = delete;
    PassFamily& operator=(const PassFamily&) = delete;

    // The family's name: the timing stage its passes are counted under.
    diag::Stage Stage() const { return stage_; }

    // Compiles the family's program number `step` at GL initialisation (the
    // framework keeps the order of all families' steps in one table). Programs
    // made on first use are not compiled here.
    virtual bool Compile(const ffglqs::Plugin& /*plugin*/, int /*step*/) { return true; }

    // Families an effect did not ask for stay in the lists but never compile or run.
    virtual bool IsEnabled() const { return true; }

    // Makes the targets that follow the field grid, for a new grid; families
    // without such targets have none to make.
    virtual bool ResizeGrid(const FieldGrid& /*grid*/) { return true; }
    virtual void ReleaseGridTargets() {}

    // This frame's passes: they read `frame`'s inputs and the products of the
    // families before, and publish their own. A pass binds what it needs; the
    // frame puts the host's state back once, at its end.
    virtual void Run(FrameContext& frame) = 0;
    // Every program and target, and the frame-to-frame state Clean resets.
    virtual void Release() = 0;

private:
    diag::Stage stage_;
};

// A family that takes the main pass's picture and writes the frame's: the
// main pass draws into its destination, then the family runs.
class OutputFamily : public PassFamily {
public:
    using PassFamily::PassFamily;

    // The target the main pass draws into this frame, or null when the family
    // has nothing to do or cannot get its programs or targets.
    virtual const ffglex::RenderTarget* Destination(const FrameContext& frame) = 0;
};

}  // namespace fx
