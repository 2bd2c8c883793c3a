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

// Screen tiles across a viewport side, fractional for a partial last tile.
float BinCells(int pixels) { return static_cast<float>(pixels) / static_cast<float>(kDebrisBinTile); }

}  // namespace

static_assert(kFloatFieldCount + 1 == 23, "a material has 23 fields");

bool DebrisPasses::CompilePrograms() {
    if (update_.IsMade() && render_.IsMade() && atlas_.IsMade() && bin_.IsMade()) return true;
    // A failed program stays failed until Release: a broken driver would fail every frame.
    if (!CompileOnFirstUse(update_, kDebrisUpdateFS, DebrisUpdateUnits::kList) ||
        !CompileOnFirstUse(render_, kDebrisRenderFS, DebrisRenderUnits::kList) ||
        !CompileOnFirstUse(atlas_, kDebrisAtlasFS, DebrisAtlasUnits::kList) ||
        !CompileOnFirstUse(bin_, kDebrisBinFS, DebrisBinUnits::kList))
        return false;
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
    renderLoc_.useBins = render_.Location("useBins");
    renderLoc_.binCells = render_.Location("binCells");
    ResolveMaterial(render_, renderLoc_.material);
    binLoc_.aspect = bin_.Location("aspect");
    binLoc_.lastDt = bin_.Location("lastDt");
    binLoc_.binCells = bin_.Location("binCells");
    ResolveMaterial(bin_, binLoc_.material);
    return true;
}

bool DebrisPasses::MakeTextures(const HostBinding& host) {
    if (state_[0][0].IsMade()) return true;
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
    for (int s = 0; s < 2; ++s) {
        for (const ffglex::RenderTarget& texture : state_[s]) ClearToTransparent(texture, host);
        ClearToTransparent(atlasSide_[s], host);
    }
    return true;
}

const ffglex::RenderTarget* DebrisPasses::Destination(const FrameContext& frame) {
    const FrameworkParams& p = *frame.params;
    if (std::lroundf(p.Read(p.material, 0.0f)) == 0 || p.Read(p.debris, 0.0f) <= 0.001f) return nullptr;
    if (frame.renderWidth <= 0 || frame.renderHeight <= 0) return nullptr;
    if (!CompilePrograms() || !source_.Acquire(frame.renderWidth, frame.renderHeight) || !MakeTextures(frame.host))
        return nullptr;
    width_ = frame.renderWidth;
    height_ = frame.renderHeight;
    return source_.Target();
}

void DebrisPasses::Run(FrameContext& frame) {
    const FrameworkParams& p = *frame.params;
    const float amount = p.Read(p.debris, 0.0f);
    const float collide = p.Read(p.collide, 1.0f);
    const float ground = p.Read(p.ground, 1.0f);
    const DebrisMaterial& row =
        kDebrisMaterials[DebrisMaterialRow(static_cast<int>(std::lroundf(p.Read(p.material, 0.0f))), autoMaterial_)];
    // Without a motion field the update reads the mask in its place.
    const bool useMotion = motionField_ && frame.fields.motion != 0;
    const GLuint motion = useMotion ? frame.fields.motion : frame.fields.mask;
    const GLuint source = source_.Target()->Texture();

    const float aspect = height_ < 1 ? 1.7778f : static_cast<float>(width_) / static_cast<float>(height_);
    frameCounter_ += 1u;
    clock_ = std::fmod(clock_ + frame.dt, 4096.0f);
    const float seed = static_cast<float>(frameCounter_ % 9973u) * 0.61803f + 1.0f;
    const int read = index_, write = index_ ^ 1;

    // Four draws of one step, each storing one state texture: they read only
    // the read sides with the same uniforms, so they agree.
    for (int stage = 0; stage < 4; ++stage) {
        using U = DebrisUpdateUnits;
        ScopedPass pass(state_[write][stage], update_, frame.host);
        ffglex::ScopedSamplerBinding fx(TextureUnit(U::kSource), source);
        ffglex::ScopedSamplerBinding s0(TextureUnit(U::kS0), state_[read][0].Texture());
        ffglex::ScopedSamplerBinding s1(TextureUnit(U::kS1), state_[read][1].Texture());
        ffglex::ScopedSamplerBinding s2(TextureUnit(U::kS2), state_[read][2].Texture());
        ffglex::ScopedSamplerBinding physics(TextureUnit(U::kPhysics), frame.fields.physics);
        ffglex::ScopedSamplerBinding field(TextureUnit(U::kField), frame.fields.mask);
        ffglex::ScopedSamplerBinding motionField(TextureUnit(U::kMotion), motion);
        ffglex::ScopedSamplerBinding s3(TextureUnit(U::kS3), state_[read][3].Texture());
        glUniform1f(updateLoc_.useMotion, useMotion ? 1.0f : 0.0f);
        glUniform1f(updateLoc_.dt, frame.dt);
        glUniform1f(updateLoc_.amount, amount);
        glUniform1f(updateLoc_.inertia, frame.inertia);
        glUniform1f(updateLoc_.seed, seed);
        glUniform1f(updateLoc_.stage, static_cast<float>(stage));
        glUniform1f(updateLoc_.aspect, aspect);
        glUniform1f(updateLoc_.floor, ground);
        SendMaterial(updateLoc_.material, row, collide);
        frame.quad->Draw();
    }

    {
        using U = DebrisAtlasUnits;
        ScopedPass pass(atlasSide_[write], atlas_, frame.host);
        ffglex::ScopedSamplerBinding fx(TextureUnit(U::kSource), source);
        ffglex::ScopedSamplerBinding previous(TextureUnit(U::kPrevious), atlasSide_[read].Texture());
        ffglex::ScopedSamplerBinding s0(TextureUnit(U::kS0), state_[write][0].Texture());
        ffglex::ScopedSamplerBinding s2(TextureUnit(U::kS2), state_[write][2].Texture());
        glUniform1f(atlasLoc_.aspect, aspect);
        frame.quad->Draw();
    }

    index_ = write;
    const bool binned = BinPieces(frame, row, aspect);

    // The host's framebuffer is bound again; this draw scales the render size
    // to the host viewport and writes the complete picture.
    using U = DebrisRenderUnits;
    frame.host.RestoreViewport();
    ffglex::ScopedShaderBinding program(render_.Name());
    ffglex::ScopedSamplerBinding fx(TextureUnit(U::kSource), source);
    ffglex::ScopedSamplerBinding atlas(TextureUnit(U::kAtlas), atlasSide_[index_].Texture());
    ffglex::ScopedSamplerBinding s0(TextureUnit(U::kS0), state_[index_][0].Texture());
    ffglex::ScopedSamplerBinding s1(TextureUnit(U::kS1), state_[index_][1].Texture());
    ffglex::ScopedSamplerBinding s2(TextureUnit(U::kS2), state_[index_][2].Texture());
    ffglex::ScopedSamplerBinding s3(TextureUnit(U::kS3), state_[index_][3].Texture());
    ffglex::ScopedSamplerBinding bins(TextureUnit(U::kBins), binned ? bins_.Texture() : 0u);
    glUniform1f(renderLoc_.aspect, aspect);
    glUniform1f(renderLoc_.ptime, clock_);
    glUniform1f(renderLoc_.lastDt, frame.dt);
    glUniform1f(renderLoc_.useBins, binned ? 1.0f : 0.0f);
    glUniform2f(renderLoc_.binCells, BinCells(frame.host.viewport[2]), BinCells(frame.host.viewport[3]));
    SendMaterial(renderLoc_.material, row, collide);
    frame.quad->Draw();
}

bool DebrisPasses::BinPieces(const FrameContext& frame, const DebrisMaterial& row, float aspect) {
    const int width = frame.host.viewport[2], height = frame.host.viewport[3];
    if (width <= 0 || height <= 0) return false;
    const int columns = (width + kDebrisBinTile - 1) / kDebrisBinTile, rows = (height + kDebrisBinTile - 1) / kDebrisBinTile;
    // Every texel is written each frame, so a new target needs no clear.
    if ((bins_.Width() != columns || bins_.Height() != rows || !bins_.IsMade()) &&
        !bins_.Create(columns, rows, GL_RGBA32F))
        return false;
    using U = DebrisBinUnits;
    ScopedPass pass(bins_, bin_, frame.host);
    ffglex::ScopedSamplerBinding s0(TextureUnit(U::kS0), state_[index_][0].Texture());
    ffglex::ScopedSamplerBinding s1(TextureUnit(U::kS1), state_[index_][1].Texture());
    ffglex::ScopedSamplerBinding s2(TextureUnit(U::kS2), state_[index_][2].Texture());
    ffglex::ScopedSamplerBinding s3(TextureUnit(U::kS3), state_[index_][3].Texture());
    glUniform1f(binLoc_.aspect, aspect);
    glUniform1f(binLoc_.lastDt, frame.dt);
    glUniform2f(binLoc_.binCells, BinCells(width), BinCells(height));
    SendMaterial(binLoc_.material, row, 1.0f);
    frame.quad->Draw();
    return true;
}

void DebrisPasses::ReleaseTextures() {
    for (auto& side : state_)
        for (ffglex::RenderTarget& texture : side) texture.Release();
    atlasSide_[0].Release();
    atlasSide_[1].Release();
}

void DebrisPasses::Release() {
    update_.Release();
    render_.Release();
    atlas_.Release();
    bin_.Release();
    source_.Release();
    ReleaseTextures();
    bins_.Release();
    width_ = height_ = 0;
}

}  // namespace fx
