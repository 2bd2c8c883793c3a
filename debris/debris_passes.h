// The debris as a pass family: 96 pieces whose whole state lives in four
// 96 x 1 float texture pairs and a 384 x 256 picture atlas pair, advanced and
// drawn by three programs. The CPU only decides, sets uniforms and draws.
#pragma once

#include "debris/debris_material.h"
#include "framework/pass_family.h"
#include "framework/shared_target_pool.h"
#include "platform/render_target.h"
#include "platform/shader.h"

#include <cstdint>

namespace fx {

class DebrisPasses final : public PassFamily {
public:
    static constexpr int kPieces = 96;
    static constexpr int kAtlasWidth = 384, kAtlasHeight = 256;

    // Feature switches of the effect: whether its frame has a motion field,
    // and the row the "Auto" material stands for.
    void SetFeatures(bool motionField, int autoMaterial) {
        motionField_ = motionField;
        autoMaterial_ = autoMaterial;
    }

    // The gate before the main pass: when "Material" and "Debris" are set and
    // the programs, the debris source target (at the render size) and the
    // state textures can be had, the target the main pass draws into; else
    // null, and the frame goes on without debris.
    const ffglex::RenderTarget* Destination(const FrameContext& frame);

    // One step after the main pass drew into the source target: four update
    // draws, the atlas draw, the flip, and the render draw into the host's
    // framebuffer, which writes the frame's picture.
    void Run(FrameContext& frame) override;

    // Programs (forgetting a failed compile), the source slot and the
    // textures. Index, counter and clock stay.
    void Release() override;

private:
    bool CompilePrograms();
    bool MakeTextures(const HostBinding& host);
    void ReleaseTextures();
    // Fills the screen-tile bins for the render; false (the render then
    // visits every piece) when their target cannot be made.
    bool BinPieces(const FrameContext& frame, const DebrisMaterial& row, float aspect);

    static constexpr int kMaterialFields = 23;
    struct UpdateLocations {
        GLint useMotion = -1, dt = -1, amount = -1, inertia = -1, seed = -1, stage = -1, aspect = -1, floor = -1;
        GLint material[kMaterialFields];
    };
    struct AtlasLocations {
        GLint aspect = -1;
    };
    struct BinLocations {
        GLint aspect = -1, lastDt = -1, binCells = -1;
        GLint material[kMaterialFields];
    };
    struct RenderLocations {
        GLint aspect = -1, ptime = -1, lastDt = -1, useBins = -1, binCells = -1;
        GLint material[kMaterialFields];
    };

    bool motionField_ = false;
    int autoMaterial_ = 0;

    ffglex::Shader update_, render_, atlas_, bin_;
    UpdateLocations updateLoc_{};
    AtlasLocations atlasLoc_{};
    BinLocations binLoc_{};
    RenderLocations renderLoc_{};

    SharedTargetSlot source_;
    // [side][S0..S3] and the atlas, all under one ping-pong index.
    ffglex::RenderTarget state_[2][4];
    ffglex::RenderTarget atlasSide_[2];
    int index_ = 0;
    // One texel per screen tile of the host viewport, rebuilt every frame.
    ffglex::RenderTarget bins_;

    int width_ = 0, height_ = 0;
    uint32_t frameCounter_ = 0;
    float clock_ = 0.0f;
};

}  // namespace fx
