/*
 * Turns a frame's settings into a bit key and the key into a specialised main program. KeyFor sets
 * the bits, Select uses the key as an index into the slots and starts or polls that slot's
 * compile, and VariantText rebuilds the shader text from the same bits. The parameter list from
 * Configure decides where the frame switch bits lie, so it has to be in place before a key is
 * made.
 */
#include "framework/main_variants.h"

#include "platform/shader_header.h"

#include <charconv>


namespace fx {
namespace {

// A float as GLSL reads it back exactly, with a point whatever the host's
// locale: the shortest form that round-trips, and ".0" where it has no point.
std::string GlslFloat(float value) {
    // The value 1 prints as 1 and becomes 1.0, since a bare 1 is an integer in GLSL; 0.25 and
    // 1e-05 are floats already and stay.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    std::string s(text, end.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

void MainVariants::Configure(const std::string& effectText, const MainTextSwitches& full,
                             const SwitchParameter* parameters, int count) {
    effectText_ = effectText;
    full_ = full;
    parameterCount_ = 0;
    // Entries without a param are skipped and the rest packed, so a key's parameter bits count the
    // kept entries, and KeyFor can call GetValue without a null test.
    for (int i = 0; i < count && parameterCount_ < kMaxSwitchParameters; ++i)
        if (parameters[i].param) parameters_[static_cast<size_t>(parameterCount_++)] = parameters[i];
    disabled_ = ffglex::VariantsDisabledByEnvironment();
}

int MainVariants::DeclareFrameSwitch(const std::string& define) {
    if (frameSwitchCount_ >= kMaxFrameSwitches) return -1;
    frameSwitches_[static_cast<size_t>(frameSwitchCount_)] = define;
    return frameSwitchCount_++;
}

// The same tests as the wrapper's branches and the effect's declared
// thresholds, on the same values.
uint32_t MainVariants::KeyFor(const FrameInputs& in, uint32_t frameSwitchesHolding) const {
    uint32_t key = 0;
    if (full_.studio && !(in.studio > 0.001f)) key |= kStudioOff;
    if (full_.genericInertia && !(in.inertia > 0.0f)) key |= kInertiaOff;
    if (full_.motionReveal && !in.motionReveal) key |= kRevealOff;
    for (int i = 0; i < parameterCount_; ++i) {
        const SwitchParameter& s = parameters_[static_cast<size_t>(i)];
        const float value = s.param->GetValue();
        // With two parameters their bits are 8 and 16 and frame switch 0 gets 32; with one
        // parameter that switch gets 16.
        if (s.full ? value >= s.threshold : value <= s.threshold) key |= kFirstParameterOff << i;
    }
    for (int i = 0; i < frameSwitchCount_; ++i)
        if (frameSwitchesHolding & (1u << i)) key |= FrameSwitchBit(i);
    return key;
}

std::string MainVariants::VariantText(uint32_t key, const ffglqs::Plugin& plugin) const {
    MainTextSwitches s = full_;
    if (key & kStudioOff) s.studio = false;
    if (key & kInertiaOff) s.genericInertia = false;
    if (key & kRevealOff) s.motionReveal = false;
    std::string text = plugin.EffectFragmentText(AssembleMainText(effectText_, s));
    for (int i = 0; i < parameterCount_; ++i) {
        if (!(key & (kFirstParameterOff << i))) continue;
        const SwitchParameter& p = parameters_[static_cast<size_t>(i)];
        const std::string declaration = "uniform float " + p.name + ";\n";
        const size_t at = text.find(declaration);
        const std::string constant = GlslFloat(p.full ? p.threshold : 0.0f);
        // The declaration has to match to the character, newline included; where it is not found
        // the text is left unchanged.
        if (at != std::string::npos) text.replace(at, declaration.size(), "const float " + p.name + " = " + constant + ";\n");
    }
    // The defines of the frame switches that hold, after the version line.
    std::string defines;
    for (int i = 0; i < frameSwitchCount_; ++i)
        if (key & FrameSwitchBit(i)) defines += "#define " + frameSwitches_[static_cast<size_t>(i)] + " 1\n";
    if (!defines.empty()) {
        // GLSL wants #version ahead of everything but comments and blank space, so the defines go
        // in after its line, or at the very start when the text does not open with it.
        const size_t line = text.rfind("#version", 0) == 0 ? text.find('\n') : std::string::npos;
        text.insert(line == std::string::npos ? 0 : line + 1, defines);
    }
    return text;
}

const MainVariants::Variant* MainVariants::Select(uint32_t key, const ffglqs::Plugin& plugin) {
    // The last test keeps the index inside the array of 1 << 9 = 512 slots.
    if (key == 0 || disabled_ || key >= kSlots) return nullptr;
    std::unique_ptr<Variant>& slot = slots_[key];
    if (!slot) slot = std::make_unique<Variant>();
    Variant& v = *slot;
    // The shader knows whether the compile was started, is pending, linked or
    // failed (logged once; the full program draws from then on).
    using State = ffglex::Shader::CompileState;
    const State state = v.program.PollOrBegin([&] { return VariantText(key, plugin); });
    if (state != State::kReady) return nullptr;
    // Locations belong to a linked program, so they are looked up once after linking; Release
    // clears the flag so that a program compiled again is resolved anew.
    if (!v.resolved) {
        v.uniforms.Resolve(v.program.Name(), /*check=*/false);
        plugin.ResolveHostUniforms(v.program.Name(), v.host);
        v.resolved = true;
    }
    return &v;
}

int MainVariants::Ready() const {
    int ready = 0;
    for (const auto& v : slots_) ready += v && v->resolved ? 1 : 0;
    return ready;
}

void MainVariants::Release() {
    for (auto& v : slots_) {
        if (!v) continue;
        v->program.Release();
        v->resolved = false;
    }
}

}  // namespace fx
