// The debris as a pass family: 96 pieces whose whole state lives in four
// 96 x 1 float texture pairs and a 384 x 256 picture atlas pair, advanced and
// drawn by four programs (update, atlas, screen-tile bins, render). The CPU
// only decides, sets uniforms and draws.
#pragma once

#include "debris/debris_material.h"
#include "debris/debris_shaders.h"
#include "passkit/pass_program.h"
#include "passkit/pass_family.h"
#include "passkit/shared_target_pool.h"
#include "platform/render_target.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace fx {

class DebrisPasses final : public OutputFamily {
public:
    static constexpr int kPieces = 96;
    static constexpr int kAtlasWidth = 384, kAtlasHeight = 256;

    DebrisPasses() : OutputFamily(diag::kDebris) {}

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
    const ffglex::RenderTarget* Destination(const FrameContext& frame) override;

    // One step after the main pass drew into the source target: four update
    // draws, the atlas draw, the flip, and the render draw into the host's
    // framebuffer, which writes the frame's picture.
    void Run(FrameContext& frame) override;

    // Programs (forgetting a failed compile), the source slot and the
    // textures. Index, counter and clock stay.
    void Release() override;

private:
    bool CompilePrograms();
    bool MakeTextures();
    void ReleaseTextures();
    // Fills the screen-tile bins for the render; false (the render then
    // visits every piece) when their target cannot be made.
    bool BinPieces(const FrameContext& frame, const DebrisMaterial& row, float aspect);
    void Update(const FrameContext& frame, const DebrisMaterial& row, float aspect, int read, int write);
    void Draw(const FrameContext& frame, const DebrisMaterial& row, float aspect, bool binned);

    // A material row as uniforms: 22 floats and the shape; a program's
    // unused ones are -1, which GL ignores.
    class MaterialUniforms {
    public:
        static constexpr size_t kFloats = 22;
        explicit MaterialUniforms(ffglex::ProgramInterface& program);
        // Collide is scaled by the "Collide" parameter.
        void Set(const DebrisMaterial& row, float collideScale) const;

    private:
        template <size_t... I>
        MaterialUniforms(ffglex::ProgramInterface& program, std::index_sequence<I...>);

        ffglex::UniformFloat floats_[kFloats];
        ffglex::UniformInt shape_;
    };

    struct UpdateProgram : PassProgram {
        UpdateProgram() : PassProgram(kDebrisUpdateFS, DebrisUpdateUnits::kList) {}
        ffglex::UniformFloat useMotion{*this, "useMotion"}, dt{*this, "dt"}, amount{*this, "amount"},
            inertia{*this, "inertia"}, seed{*this, "seed"}, stage{*this, "stage"}, aspect{*this, "aspect"},
            floor{*this, "mFloor"};
        MaterialUniforms material{*this};
    };
    struct AtlasProgram : PassProgram {
        AtlasProgram() : PassProgram(kDebrisAtlasFS, DebrisAtlasUnits::kList) {}
        ffglex::UniformFloat aspect{*this, "aspect"};
    };
    struct BinProgram : PassProgram {
        BinProgram() : PassProgram(kDebrisBinFS, DebrisBinUnits::kList) {}
        ffglex::UniformFloat aspect{*this, "aspect"}, lastDt{*this, "lastDt"};
        ffglex::UniformVec2 binCells{*this, "binCells"};
        MaterialUniforms material{*this};
    };
    struct RenderProgram : PassProgram {
        RenderProgram() : PassProgram(kDebrisRenderFS, DebrisRenderUnits::kList) {}
        ffglex::UniformFloat aspect{*this, "aspect"}, ptime{*this, "ptime"}, lastDt{*this, "lastDt"},
            useBins{*this, "useBins"};
        ffglex::UniformVec2 binCells{*this, "binCells"};
        MaterialUniforms material{*this};
    };

    // The render program for `shape`: its own variant once linked, else the
    // full program (which draws the same picture). The first call for a shape
    // starts its compile; later ones ask the driver once about a pending one.
    const RenderProgram& RenderFor(int shape);

    bool motionField_ = false;
    int autoMaterial_ = 0;

    UpdateProgram update_;
    RenderProgram render_;
    // One render variant per piece shape (ZYLI_NO_VARIANTS=1 keeps the full
    // program for comparisons).
    RenderProgram shapeRender_[kDebrisShapeCount];
    bool variantsDisabled_ = ffglex::VariantsDisabledByEnvironment();
    AtlasProgram atlas_;
    BinProgram bin_;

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
