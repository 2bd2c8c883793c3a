/*
 * Steps a fixed set of debris pieces on the GPU and composites them over the effect's picture.
 * Destination decides whether debris runs this frame and hands out the target the main pass draws
 * into; Run then reads that target, so it relies on a Destination call that returned one. State
 * and atlas textures come in two sides under one index: Update and the atlas draw read one side
 * and write the other, the index flips, and the bin and render draws read the fresh side.
 * MaterialUniforms sends one material row to the programs that take it. Failures in setup end in
 * no debris or in a slower path, not in a half-built state.
 */
#include "debris/debris_passes.h"

#include <cmath>
#include <string>

namespace fx {
namespace {

// The float fields of a material by uniform name; mShape is the one integer.
struct MaterialField {
    const char* name;
    float DebrisMaterial::*field;
};
// Name and member are paired in each row, so the order is free except for the last row: mCollide
// must stay there because kCollideField is taken from the table's end.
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
// With 22 rows this is index 21, the mCollide entry.
constexpr int kCollideField = kFloatFieldCount - 1;

// Screen tiles across a viewport side, fractional for a partial last tile.
float BinCells(int pixels) { return static_cast<float>(pixels) / static_cast<float>(kDebrisBinTile); }

}  // namespace

// 22 floats plus mShape make 23. This counts the table, not the struct: a float added to
// DebrisMaterial alone still compiles but is not sent to the shaders.
static_assert(kFloatFieldCount + 1 == 23, "a material has 23 fields");

// The index pack expands to one initializer per table row, so floats_[I] belongs to
// kFloatFields[I], the pairing Set relies on.
template <size_t... I>
DebrisPasses::MaterialUniforms::MaterialUniforms(ffglex::ProgramInterface& program, std::index_sequence<I...>)
    : floats_{{program, kFloatFields[I].name, ffglex::UniformSlot::SharedBlock{}}...},
      shape_{program, "mShape", ffglex::UniformSlot::SharedBlock{}} {
    static_assert(sizeof...(I) == kFloatFieldCount, "one uniform per float field");
}

// kFloats in the header must match the table's length; the assert in the delegated constructor
// stops the build when they differ.
DebrisPasses::MaterialUniforms::MaterialUniforms(ffglex::ProgramInterface& program)
    : MaterialUniforms(program, std::make_index_sequence<kFloats>{}) {}

void DebrisPasses::MaterialUniforms::Set(const DebrisMaterial& row, float collideScale) const {
    for (int f = 0; f < kFloatFieldCount; ++f) floats_[f].Set(row.*kFloatFields[f].field);
    // Overwrites the unscaled mCollide the loop has just set, so this must come after it. A row
    // with 1.0 and a scale of 0.5 ends at 0.5.
    floats_[kCollideField].Set(row.mCollide * collideScale);
    shape_.Set(row.mShape);
}

// The caller can draw with the result at once: an out-of-range shape, a variant still compiling
// and one that failed all give the full program.
const DebrisPasses::RenderProgram& DebrisPasses::RenderFor(int shape) {
    if (variantsDisabled_ || shape < 0 || shape >= kDebrisShapeCount) return render_;
    RenderProgram& variant = shapeRender_[shape];
    const ffglex::Shader::CompileState state = variant.PollOrBegin([shape] {
        // After the version line, which must come first.
        std::string text = kDebrisRenderFS;
        // For a text starting "#version 330\n" the newline is at 12, so the define goes in at 13.
        // With no newline, npos + 1 wraps to 0 and it goes in at the front.
        const size_t line = text.find('\n') + 1;
        text.insert(line, "#define PIECE_SHAPE " + std::to_string(shape) + "\n");
        return text;
    });
    return state == ffglex::Shader::CompileState::kReady ? variant : render_;
}

bool DebrisPasses::CompilePrograms() {
    // A failed program stays failed until Release: a broken driver would fail every frame.
    return update_.CompileOnFirstUse() && render_.CompileOnFirstUse() && atlas_.CompileOnFirstUse() &&
           bin_.CompileOnFirstUse();
}

bool DebrisPasses::MakeTextures() {
    // One texture can answer for the whole set, because a partial failure below releases all of
    // them.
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
        for (const ffglex::RenderTarget& texture : state_[s]) ClearToTransparent(texture);
        ClearToTransparent(atlasSide_[s]);
    }
    return true;
}

const ffglex::RenderTarget* DebrisPasses::Destination(const FrameContext& frame) {
    // The cheap tests come first, so with debris off nothing is compiled or allocated.
    if (frame.in.material == 0 || frame.in.debris <= 0.001f) return nullptr;
    if (frame.in.renderWidth <= 0 || frame.in.renderHeight <= 0) return nullptr;
    if (!CompilePrograms() || !source_.Acquire(frame.in.renderWidth, frame.in.renderHeight) || !MakeTextures())
        return nullptr;
    // Kept for Run, which takes its aspect from the render size and not from the host viewport.
    width_ = frame.in.renderWidth;
    height_ = frame.in.renderHeight;
    return source_.Target();
}

void DebrisPasses::Run(FrameContext& frame) {
    // Option 5 gives row 3 (Water); option 1 gives the row set as autoMaterial_.
    const DebrisMaterial& row = kDebrisMaterials[DebrisMaterialRow(frame.in.material, autoMaterial_)];
    const float aspect = height_ < 1 ? 1.7778f : static_cast<float>(width_) / static_cast<float>(height_);
    frameCounter_ += 1u;
    // Wrapping keeps the float fine enough for small steps: just below 4096 neighbouring values
    // are about 0.00024 apart.
    clock_ = std::fmod(clock_ + frame.in.dt, 4096.0f);
    const int read = index_, write = index_ ^ 1;

    Update(frame, row, aspect, read, write);
    // Tiles of the pieces spawned in this step, from the effect's output.
    BeginPass(atlasSide_[write], atlas_);
    atlas_.Bind(DebrisAtlasUnits::kSource, source_.Target()->Texture());
    atlas_.Bind(DebrisAtlasUnits::kPrevious, atlasSide_[read].Texture());
    // The write side, already holding this step's pieces, so Update has to run first.
    atlas_.Bind(DebrisAtlasUnits::kS0, state_[write][0].Texture());
    atlas_.Bind(DebrisAtlasUnits::kS2, state_[write][2].Texture());
    atlas_.aspect.Set(aspect);
    frame.in.quad->Draw();

    // Flipped only after both passes have written their side; BinPieces and Draw look up the new
    // state through index_.
    index_ = write;
    const bool binned = BinPieces(frame, row, aspect);
    Draw(frame, row, aspect, binned);
}

// Four draws of one step, each storing one state texture: they read only the
// read sides with the same uniforms, so they agree.
void DebrisPasses::Update(const FrameContext& frame, const DebrisMaterial& row, float aspect, int read, int write) {
    // Without a motion field the update reads the mask in its place.
    const bool useMotion = motionField_ && frame.fields.motion != 0;
    // The modulo bounds the seed so its fraction survives in a float: frame 1 gives about 1.618,
    // and the largest stays below 6165.
    const float seed = static_cast<float>(frameCounter_ % 9973u) * 0.61803f + 1.0f;
    using U = DebrisUpdateUnits;
    for (int stage = 0; stage < 4; ++stage) {
        // The target is on the write side and the state inputs on the read side, since sampling a
        // texture while drawing into it is undefined in GL.
        BeginPass(state_[write][stage], update_);
        update_.Bind(U::kSource, source_.Target()->Texture());
        update_.Bind(U::kS0, state_[read][0].Texture());
        update_.Bind(U::kS1, state_[read][1].Texture());
        update_.Bind(U::kS2, state_[read][2].Texture());
        update_.Bind(U::kPhysics, frame.fields.physics);
        update_.Bind(U::kField, frame.fields.mask);
        update_.Bind(U::kMotion, useMotion ? frame.fields.motion : frame.fields.mask);
        update_.Bind(U::kS3, state_[read][3].Texture());
        update_.useMotion.Set(useMotion ? 1.0f : 0.0f);
        update_.dt.Set(frame.in.dt);
        update_.amount.Set(frame.in.debris);
        update_.inertia.Set(frame.in.inertia);
        update_.seed.Set(seed);
        // The only uniform that differs between the four draws; it tells the shader which state
        // texture to output.
        update_.stage.Set(static_cast<float>(stage));
        update_.aspect.Set(aspect);
        update_.floor.Set(frame.in.ground);
        update_.material.Set(row, frame.in.collide);
        frame.in.quad->Draw();
    }
}

// Into the host's framebuffer: this draw scales the render size to the host
// viewport and writes the complete picture.
void DebrisPasses::Draw(const FrameContext& frame, const DebrisMaterial& row, float aspect, bool binned) {
    using U = DebrisRenderUnits;
    const RenderProgram& render = RenderFor(row.mShape);
    frame.in.host.BindFramebuffers();
    frame.in.host.RestoreViewport();
    render.Use();
    render.Bind(U::kSource, source_.Target()->Texture());
    render.Bind(U::kAtlas, atlasSide_[index_].Texture());
    render.Bind(U::kS0, state_[index_][0].Texture());
    render.Bind(U::kS1, state_[index_][1].Texture());
    render.Bind(U::kS2, state_[index_][2].Texture());
    render.Bind(U::kS3, state_[index_][3].Texture());
    // Without bins the unit gets texture 0, and useBins below must be 0 with it so the shader does
    // not rely on them.
    render.Bind(U::kBins, binned ? bins_.Texture() : 0u);
    render.aspect.Set(aspect);
    render.ptime.Set(clock_);
    render.lastDt.Set(frame.in.dt);
    render.useBins.Set(binned ? 1.0f : 0.0f);
    // Same viewport and same formula as in BinPieces, so both programs agree on which tile a pixel
    // falls in.
    render.binCells.Set(BinCells(frame.in.host.viewport[2]), BinCells(frame.in.host.viewport[3]));
    render.material.Set(row, frame.in.collide);
    frame.in.quad->Draw();
}

// Needs the index already flipped, and must run before Draw, which samples the bins.
bool DebrisPasses::BinPieces(const FrameContext& frame, const DebrisMaterial& row, float aspect) {
    const int width = frame.in.host.viewport[2], height = frame.in.host.viewport[3];
    if (width <= 0 || height <= 0) return false;
    // Rounded up so a partial last tile gets a texel. If a tile were 32 pixels, a width of 100
    // would give 4 columns, while BinCells gives 3.125.
    const int columns = (width + kDebrisBinTile - 1) / kDebrisBinTile, rows = (height + kDebrisBinTile - 1) / kDebrisBinTile;
    // Every texel is written each frame, so a new target needs no clear.
    if ((bins_.Width() != columns || bins_.Height() != rows || !bins_.IsMade()) &&
        !bins_.Create(columns, rows, GL_RGBA32F))
        return false;
    using U = DebrisBinUnits;
    BeginPass(bins_, bin_);
    bin_.Bind(U::kS0, state_[index_][0].Texture());
    bin_.Bind(U::kS1, state_[index_][1].Texture());
    bin_.Bind(U::kS2, state_[index_][2].Texture());
    bin_.Bind(U::kS3, state_[index_][3].Texture());
    bin_.aspect.Set(aspect);
    bin_.lastDt.Set(frame.in.dt);
    bin_.binCells.Set(BinCells(width), BinCells(height));
    bin_.material.Set(row, 1.0f);
    frame.in.quad->Draw();
    return true;
}

// Also the clean-up after a partial failure in MakeTextures, so it has to cope with textures that
// were not made.
void DebrisPasses::ReleaseTextures() {
    for (auto& side : state_)
        for (ffglex::RenderTarget& texture : side) texture.Release();
    atlasSide_[0].Release();
    atlasSide_[1].Release();
}

// The next Destination that gets through builds everything again. Keeping index_ is harmless, as
// MakeTextures clears both sides.
void DebrisPasses::Release() {
    update_.Release();
    render_.Release();
    for (RenderProgram& variant : shapeRender_) variant.Release();
    atlas_.Release();
    bin_.Release();
    source_.Release();
    ReleaseTextures();
    bins_.Release();
    width_ = height_ = 0;
}

}  // namespace fx
