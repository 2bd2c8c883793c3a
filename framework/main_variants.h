// Specialised main programs. The main text has switches that a frame may
// have off: the Studio 3D look, generic inertia and the motion reveal (their
// preprocessor switches) and any parameter an effect declares as a switch (a
// value at or below its threshold turns a part of its look off; or, declared
// full, a value at or above it looks as that value does). A variant is the
// same text with this frame's off switches taken out (the define at 0, the
// parameter declared as the constant 0, or as its full value), so a feature
// that is off costs nothing. An effect may also declare frame switches:
// defines its text tests for a shorter way to the same picture, set in the
// variants of frames the effect says they hold for, and a frame region, two
// such defines that hold inside and outside a rectangle, each for the pieces
// of the frame it covers. Each variant is compiled the first time its setting
// is seen, without blocking where the driver compiles in the background, and
// draws once it is linked; until then, and for good when it fails, the full
// program draws the same picture.
#pragma once

#include "passkit/frame_context.h"
#include "framework/main_pass.h"
#include "framework/shader_assembly.h"
#include "platform/plugin_base.h"
#include "platform/shader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace fx {

class MainVariants {
public:
    static constexpr int kMaxSwitchParameters = 2;
    // The effect's own at most two, and the two of its frame region.
    static constexpr int kMaxFrameSwitches = 4;

    // A parameter of the effect whose value at or below `threshold` leaves
    // the look as the constant 0 would (the text does nothing else with it),
    // or with `full`, whose value at or above `threshold` leaves it as that
    // constant does.
    struct SwitchParameter {
        std::string name;
        float threshold = 0.0f;
        bool full = false;
        const ffglqs::Param* param = nullptr;
    };

    // Before Configure: a frame switch's define, at most kMaxFrameSwitches;
    // its index (its bit in a KeyFor's `frameSwitchesHolding`), or -1 when
    // there is no room.
    int DeclareFrameSwitch(const std::string& define);

    // At Setup: the effect's text, the full program's switches and the
    // effect's switch parameters (found in its final list).
    void Configure(const std::string& effectText, const MainTextSwitches& full, const SwitchParameter* parameters,
                   int count);

    // This frame's setting: one bit per switch that is off, and one per frame
    // switch that holds (bit i of `frameSwitchesHolding`: switch i as
    // DeclareFrameSwitch numbered it).
    uint32_t KeyFor(const FrameInputs& in, uint32_t frameSwitchesHolding) const;

    // The variant to draw key's frame with, or null for the full program. The
    // first call for a key starts its compile; later ones poll a pending one.
    struct Variant {
        ffglex::Program program{ffglex::kEffectVertexShader, nullptr};
        MainProgramInterface uniforms;
        ffglqs::HostUniforms host;
        bool resolved = false;  // its uniforms, once, when it linked
    };
    const Variant* Select(uint32_t key, const ffglqs::Plugin& plugin);

    // The bit of frame switch i in a key: after those of the parameters.
    uint32_t FrameSwitchBit(int i) const { return kFirstParameterOff << (parameterCount_ + i); }

    // Keys 1 .. KeyCount() - 1 name every variant; its text, for offline checks.
    uint32_t KeyCount() const { return 1u << (3 + parameterCount_ + frameSwitchCount_); }
    std::string VariantText(uint32_t key, const ffglqs::Plugin& plugin) const;

    // ZYLI_NO_VARIANTS=1: every frame draws with the full program.
    bool Disabled() const { return disabled_; }

    // Variants compiled, waiting and failed, for tests and diagnostics.
    int Ready() const;
    void Release();

private:
    enum : uint32_t { kStudioOff = 1u, kInertiaOff = 2u, kRevealOff = 4u, kFirstParameterOff = 8u };
    static constexpr size_t kSlots = size_t{1} << (3 + kMaxSwitchParameters + kMaxFrameSwitches);

    std::string effectText_;
    MainTextSwitches full_{};
    std::array<SwitchParameter, kMaxSwitchParameters> parameters_{};
    int parameterCount_ = 0;
    std::array<std::string, kMaxFrameSwitches> frameSwitches_{};
    int frameSwitchCount_ = 0;
    bool disabled_ = false;
    // Made when their key is first seen: most keys never are.
    std::array<std::unique_ptr<Variant>, kSlots> slots_{};
};

}  // namespace fx
