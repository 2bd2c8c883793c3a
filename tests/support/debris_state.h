// The debris state of the plug-in under test, found among the context's
// textures and read or written directly: four 96 x 1 float textures per side,
// made side 0 first. Tests only; the plug-in never reads it back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// S0..S3 of one piece: position, velocity | life, gravity, angle, spin |
// size, phase, spawned, lifetime scale | z, depth velocity, tilt, tilt speed.
struct Piece {
    std::array<float, 4> s[4];
    float x() const { return s[0][0]; }
    float y() const { return s[0][1]; }
    float life() const { return s[1][0]; }
    bool spawned() const { return s[2][2] > 0.5f; }
};

class DebrisState {
public:
    // The 96 x 1 textures alive in the current context; empty when the
    // debris made none (yet). With several instances in the context, the
    // `instance`-th whose debris started (each makes its eight in one go).
    static DebrisState Find(int instance = 0);

    bool Exists() const { return names_.size() == 8; }
    size_t TextureCount() const { return names_.size(); }

    // After n debris frames the latest state is on side n % 2.
    std::vector<Piece> Read(int side) const;
    void Write(int side, const std::vector<Piece>& pieces) const;

    // The picture atlas pieces wear: 12 x 8 tiles of 32 x 32, tile i at
    // column i % 12, row i / 12. Paints every such atlas in the context (both
    // sides of each) with RGBA8 `rgba`; returns how many it painted.
    static constexpr int kAtlasWidth = 384, kAtlasHeight = 256;
    static int PaintAtlases(const std::vector<uint8_t>& rgba);

private:
    std::vector<uint32_t> names_;  // side 0 S0..S3, side 1 S0..S3
};

}  // namespace testsupport
