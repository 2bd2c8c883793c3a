// The debris as a pass family: 96 pieces whose whole state lives in four
// 96 x 1 float texture pairs and a 384 x 256 picture atlas pair, advanced and
// drawn by three programs. The CPU only decides, sets uniforms and draws.
#pragma once

#include "debris/debris_material.h"
#include "framework/shared_target_pool.h"
#include "platform/render_target.h"
#include "platform/screen_quad.h"
#include "platform/shader.h"

#include <cstdint>

namespace fx {

class DebrisPasses {
public:
    static constexpr int kPieces = 96;
    static constexpr int kAtlasWidth = 384, kAtlasHeight = 256;

    // What one debris step takes from the frame.
    struct Frame {
        const GLint* hostViewport;
        GLuint hostDraw, hostRead;
        GLuint physics, mask, motion;  // current field sides; motion is the mask without the motion feature
        bool useMotion;
        float dt, amount, inertia, collide, ground;
        int materialRow;
    };

    // Compiles the programs on first use, holds the debris source target in
    // `source` at width x height and makes the state and atlas textures;
    // false when the debris cannot run this frame.
    bool Prepare(int width, int height, SharedTargetSlot& source, GLuint hostDraw, GLuint hostRead);

    // One step: four update draws, the atlas draw, the flip, and the render
    // draw into the host's framebuffer, which writes the frame's picture.
    void Run(const Frame& frame, const ffglex::RenderTarget& source, const ffglex::ScreenQuad& quad);

    // Programs, the source slot and the textures; the compile failure is
    // forgotten. Index, counter and clock stay.
    void Release(SharedTargetSlot& source);

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    bool CompilePrograms();
    bool MakeTextures(GLuint hostDraw, GLuint hostRead);
    void ReleaseTextures();
    void ReleasePrograms();

    static constexpr int kMaterialFields = 23;
    struct UpdateLocations {
        GLint useMotion = -1, dt = -1, amount = -1, inertia = -1, seed = -1, stage = -1, aspect = -1, floor = -1;
        GLint material[kMaterialFields];
    };
    struct AtlasLocations {
        GLint aspect = -1;
    };
    struct RenderLocations {
        GLint aspect = -1, ptime = -1, lastDt = -1;
        GLint material[kMaterialFields];
    };

    ffglex::Shader update_, render_, atlas_;
    UpdateLocations updateLoc_{};
    AtlasLocations atlasLoc_{};
    RenderLocations renderLoc_{};
    bool compileFailed_ = false;

    // [side][S0..S3] and the atlas, all under one ping-pong index.
    ffglex::RenderTarget state_[2][4];
    ffglex::RenderTarget atlasSide_[2];
    int index_ = 0;

    int width_ = 0, height_ = 0;
    uint32_t frameCounter_ = 0;
    float clock_ = 0.0f;
};

}  // namespace fx
