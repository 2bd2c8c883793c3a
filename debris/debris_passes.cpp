#include "debris/debris_passes.h"

#include "debris/debris_shaders.h"
#include "framework/field_pass.h"
#include "platform/scoped_bindings.h"

#include <cmath>

namespace fx {
namespace {

// The float fields of a material by uniform name; mShape is the one integer.
struct MaterialField {
    const char* name;
    float DebrisMaterial::*field;
};
constexpr MaterialField kFloatFields[] = {
    {"mG", &DebrisMaterial::mG},           {"mTau", &DebrisMaterial::mTau},
    {"mInherit", &DebrisMaterial::mInherit}, {"mPop", &DebrisMaterial::mPop},
    {"mSpin", &DebrisMaterial::mSpin},     {"mFlutA", &DebrisMaterial::mFlutA},
    {"mFlutW", &DebrisMaterial::mFlutW},   {"mStretch", &DebrisMaterial::mStretch},
    {"mExpand", &DebrisMaterial::mExpand}, {"mTwinkle", &DebrisMaterial::mTwinkle},
    {"mAdditive", &DebrisMaterial::mAdditive}, {"mLife", &DebrisMaterial::mLife},
    {"mSizeMin", &DebrisMaterial::mSizeMin}, {"mSizeMax", &DebrisMaterial::mSizeMax},
    {"mSpawn", &DebrisMaterial::mSpawn},   {"mDrip", &DebrisMaterial::mDrip},
    {"mQuant", &DebrisMaterial::mQuant},   {"mTurb", &DebrisMaterial::mTurb},
    {"mSizeBy", &DebrisMaterial::mSizeBy}, {"mRest", &DebrisMaterial::mRest},
    {"mFric", &DebrisMaterial::mFric},     {"mCollide", &DebrisMaterial::mCollide},
};
constexpr int kFloatFieldCount = static_cast<int>(sizeof kFloatFields / sizeof kFloatFields[0]);
constexpr int kShapeSlot = kFloatFieldCount;  // location slot of mShape
constexpr int kCollideSlot = kFloatFieldCount - 1;

void ResolveMaterial(ffglex::Shader& program, GLint* locations) {
    for (int f = 0; f < kFloatFieldCount; ++f) locations[f] = program.Location(kFloatFields[f].name);
    locations[kShapeSlot] = program.Location("mShape");
}

// Locations a program does not use are -1, which GL ignores.
void SendMaterial(const GLint* locations, const DebrisMaterial& row, float collideScale) {
    for (int f = 0; f < kFloatFieldCount; ++f) glUniform1f(locations[f], row.*kFloatFields[f].field);
    glUniform1f(locations[kCollideSlot], row.mCollide * collideScale);
    glUniform1i(locations[kShapeSlot], row.mShape);
}

}  // namespace

static_assert(kFloatFieldCount + 1 == 23, "a material has 23 fields");

bool DebrisPasses::CompilePrograms() {
    if (update_.IsReady() && render_.IsReady() && atlas_.IsReady()) return true;
    if (compileFailed_) return false;
    const bool compiled =
        CompilePassProgram(update_, kDebrisUpdateFS,
                           {{"fxTex", 0}, {"s0Tex", 1}, {"s1Tex", 2}, {"s2Tex", 3}, {"physTex", 4},
                            {"fieldTex", 5}, {"motionTex", 6}, {"s3Tex", 7}}) &&
        CompilePassProgram(render_, kDebrisRenderFS,
                           {{"fxTex", 0}, {"atlasTex", 1}, {"s0Tex", 2}, {"s1Tex", 3}, {"s2Tex", 4}, {"s3Tex", 5}}) &&
        CompilePassProgram(atlas_, kDebrisAtlasFS, {{"fxTex", 0}, {"prevAtlas", 1}, {"s0Tex", 2}, {"s2Tex", 3}});
    if (!compiled) {
        // Not tried again until Clean: a broken driver would fail every frame.
        ReleasePrograms();
        compileFailed_ = true;
        return false;
    }
    updateLoc_.useMotion = update_.Location("useMotion");
    updateLoc_.dt = update_.Location("dt");
    updateLoc_.amount = update_.Location("amount");
    updateLoc_.inertia = update_.Location("inertia");
    updateLoc_.seed = update_.Location("seed");
    updateLoc_.stage = update_.Location("stage");
    updateLoc_.aspect = update_.Location("aspect");
    updateLoc_.floor = update_.Location("mFloor");
    ResolveMaterial(update_, updateLoc_.material);
    atlasLoc_.aspect = atlas_.Location("aspect");
    renderLoc_.aspect = render_.Location("aspect");
    renderLoc_.ptime = render_.Location("ptime");
    renderLoc_.lastDt = render_.Location("lastDt");
    ResolveMaterial(render_, renderLoc_.material);
    return true;
}

bool DebrisPasses::MakeTextures(GLuint hostDraw, GLuint hostRead) {
    if (state_[0][0].IsValid()) return true;
    for (int s = 0; s < 2; ++s) {
        bool made = true;
        for (ffglex::RenderTarget& texture : state_[s]) made = made && texture.Create(kPieces, 1, GL_RGBA32F);
        made = made && atlasSide_[s].Create(kAtlasWidth, kAtlasHeight, GL_RGBA8);
        if (!made) {
            // Some may exist: start again from none, so no frame samples a
            // texture that was never made.
            ReleaseTextures();
            return false;
        }
    }
    // Every piece starts free and every tile transparent.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int s = 0; s < 2; ++s) {
        for (const ffglex::RenderTarget& texture : state_[s]) {
            glViewport(0, 0, texture.Width(), texture.Height());
            ClearToTransparent(texture, hostDraw, hostRead);
        }
        glViewport(0, 0, kAtlasWidth, kAtlasHeight);
        ClearToTransparent(atlasSide_[s], hostDraw, hostRead);
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

bool DebrisPasses::Prepare(int width, int height, SharedTargetSlot& source, GLuint hostDraw, GLuint hostRead) {
    if (width <= 0 || height <= 0) return false;
    if (!CompilePrograms()) return false;
    if (!source.Acquire(width, height)) return false;
    if (!MakeTextures(hostDraw, hostRead)) return false;
    width_ = width;
    height_ = height;
    return true;
}

void DebrisPasses::Run(const Frame& frame, const ffglex::RenderTarget& source, const ffglex::ScreenQuad& quad) {
    const float aspect = height_ < 1 ? 1.7778f : static_cast<float>(width_) / static_cast<float>(height_);
    frameCounter_ += 1u;
    clock_ = std::fmod(clock_ + frame.dt, 4096.0f);
    const float seed = static_cast<float>(frameCounter_ % 9973u) * 0.61803f + 1.0f;
    const DebrisMaterial& row = kDebrisMaterials[frame.materialRow];
    const int read = index_, write = index_ ^ 1;

    // Four draws of one step, each storing one state texture: they read only
    // the read sides with the same uniforms, so they agree.
    for (int stage = 0; stage < 4; ++stage) {
        ScopedPass pass(state_[write][stage], update_, frame.hostDraw, frame.hostRead);
        ffglex::ScopedSamplerBinding fx(GL_TEXTURE0, source.Texture());
        ffglex::ScopedSamplerBinding s0(GL_TEXTURE1, state_[read][0].Texture());
        ffglex::ScopedSamplerBinding s1(GL_TEXTURE2, state_[read][1].Texture());
        ffglex::ScopedSamplerBinding s2(GL_TEXTURE3, state_[read][2].Texture());
        ffglex::ScopedSamplerBinding physics(GL_TEXTURE4, frame.physics);
        ffglex::ScopedSamplerBinding field(GL_TEXTURE5, frame.mask);
        ffglex::ScopedSamplerBinding motion(GL_TEXTURE6, frame.motion);
        ffglex::ScopedSamplerBinding s3(GL_TEXTURE7, state_[read][3].Texture());
        glUniform1f(updateLoc_.useMotion, frame.useMotion ? 1.0f : 0.0f);
        glUniform1f(updateLoc_.dt, frame.dt);
        glUniform1f(updateLoc_.amount, frame.amount);
        glUniform1f(updateLoc_.inertia, frame.inertia);
        glUniform1f(updateLoc_.seed, seed);
        glUniform1f(updateLoc_.stage, static_cast<float>(stage));
        glUniform1f(updateLoc_.aspect, aspect);
        glUniform1f(updateLoc_.floor, frame.ground);
        SendMaterial(updateLoc_.material, row, frame.collide);
        quad.Draw();
    }

    {
        ScopedPass pass(atlasSide_[write], atlas_, frame.hostDraw, frame.hostRead);
        ffglex::ScopedSamplerBinding fx(GL_TEXTURE0, source.Texture());
        ffglex::ScopedSamplerBinding previous(GL_TEXTURE1, atlasSide_[read].Texture());
        ffglex::ScopedSamplerBinding s0(GL_TEXTURE2, state_[write][0].Texture());
        ffglex::ScopedSamplerBinding s2(GL_TEXTURE3, state_[write][2].Texture());
        glUniform1f(atlasLoc_.aspect, aspect);
        quad.Draw();
    }

    index_ = write;

    // The host's framebuffer is bound again; this draw scales the render size
    // to the host viewport and writes the complete picture.
    const GLint* viewport = frame.hostViewport;
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    ffglex::ScopedShaderBinding program(render_.GetGLID());
    ffglex::ScopedSamplerBinding fx(GL_TEXTURE0, source.Texture());
    ffglex::ScopedSamplerBinding atlas(GL_TEXTURE1, atlasSide_[index_].Texture());
    ffglex::ScopedSamplerBinding s0(GL_TEXTURE2, state_[index_][0].Texture());
    ffglex::ScopedSamplerBinding s1(GL_TEXTURE3, state_[index_][1].Texture());
    ffglex::ScopedSamplerBinding s2(GL_TEXTURE4, state_[index_][2].Texture());
    ffglex::ScopedSamplerBinding s3(GL_TEXTURE5, state_[index_][3].Texture());
    glUniform1f(renderLoc_.aspect, aspect);
    glUniform1f(renderLoc_.ptime, clock_);
    glUniform1f(renderLoc_.lastDt, frame.dt);
    SendMaterial(renderLoc_.material, row, frame.collide);
    quad.Draw();
}

void DebrisPasses::ReleaseTextures() {
    for (auto& side : state_)
        for (ffglex::RenderTarget& texture : side) texture.Release();
    atlasSide_[0].Release();
    atlasSide_[1].Release();
}

void DebrisPasses::ReleasePrograms() {
    update_.Release();
    render_.Release();
    atlas_.Release();
}

void DebrisPasses::Release(SharedTargetSlot& source) {
    ReleasePrograms();
    source.Release();
    ReleaseTextures();
    width_ = height_ = 0;
    compileFailed_ = false;
}

}  // namespace fx
