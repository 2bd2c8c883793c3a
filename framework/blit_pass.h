// The way back from a scaled render: the render-scale target, held in the
// shared pool, and the blit whose linear filtering scales it up to the host
// viewport.
#pragma once

#include "passkit/pass_family.h"
#include "passkit/shared_target_pool.h"
#include "passkit/pass_program.h"

namespace fx {

class BlitPass final : public OutputFamily {
public:
    BlitPass() : OutputFamily(diag::kBlit) {}

    // The render-scale target at the render size, or null at full scale or
    // when the blit program or the target cannot be had this frame (the main
    // pass then draws straight into the host's framebuffer).
    const ffglex::RenderTarget* Destination(const FrameContext& frame) override;

    // Draws the render-scale target into the host's framebuffer.
    void Run(FrameContext& frame) override;
    // Releases the program (forgetting a failed compile) and gives the target back to the pool.
    void Release() override;

private:
    struct BlitProgram : PassProgram {
        BlitProgram() : PassProgram(kBlitFS, BlitUnits::kList) {}
    };

    BlitProgram program_;
    SharedTargetSlot slot_;
};

}  // namespace fx
