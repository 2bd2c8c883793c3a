// The ten debris materials and how the "Material" option picks one.
#pragma once

#include <cstdint>

namespace fx {

// One material, sent to the debris shaders field by field as uniforms of the
// same names (mCollide after scaling by "Collide").
struct DebrisMaterial {
    float mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch, mExpand, mTwinkle, mAdditive, mLife, mSizeMin,
        mSizeMax, mSpawn, mDrip, mQuant, mTurb;
    int32_t mShape;
    float mSizeBy, mRest, mFric, mCollide;
};

constexpr int kDebrisMaterialCount = 10;

// Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks, Sand
// Dust, Digital.
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// The "Material" option index rounded (0 None, 1 Auto, 2.. the rows); 0 has
// no row and is the caller's to rule out. Clamped to 0..9.
int DebrisMaterialRow(int option, int autoMaterial);

}  // namespace fx
