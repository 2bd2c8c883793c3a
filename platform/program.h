// A GL program as a typed object, in the manner of a uniform block: the
// program's samplers (each on its fixed unit) and its uniforms are fields of
// the object, resolved once when the program links, and set per frame through
// typed setters. Families hold one such object per program; no uniform name
// and no raw glUniform call lives anywhere else.
#pragma once

#include "platform/shader.h"

#include <cstddef>
#include <string>

namespace ffglex {

class ProgramInterface;

// One uniform of a program. It links itself into its program's list when
// constructed (a member of the program's class), so the list is fixed with
// the object and walking it needs no allocation.
class UniformSlot {
public:
    UniformSlot(ProgramInterface& program, const char* name);
    UniformSlot(const UniformSlot&) = delete;
    UniformSlot& operator=(const UniformSlot&) = delete;

    GLint Location() const { return location_; }

private:
    friend class ProgramInterface;
    const char* name_;
    GLint location_ = -1;
    UniformSlot* next_ = nullptr;
};

// Typed uniforms. A uniform the linker removed has location -1, which GL
// ignores, so setters never branch on it.
struct UniformFloat : UniformSlot {
    using UniformSlot::UniformSlot;
    void Set(float v) const;
};
struct UniformInt : UniformSlot {
    using UniformSlot::UniformSlot;
    void Set(int v) const;
};
struct UniformVec2 : UniformSlot {
    using UniformSlot::UniformSlot;
    void Set(float x, float y) const;
    void Set(const float v[2]) const { Set(v[0], v[1]); }
};
struct UniformVec4 : UniformSlot {
    using UniformSlot::UniformSlot;
    void Set(const float v[4]) const;
};

// A sampler's name in the GLSL and the unit it always reads.
struct SamplerBinding {
    const char* name;
    int unit;
};

// The samplers and uniforms of a program, resolved against a linked program
// that this object may or may not own (the main program belongs to the
// plug-in shell; every other program to its pass's object, see Program).
class ProgramInterface {
public:
    ProgramInterface() = default;
    ProgramInterface(const ProgramInterface&) = delete;
    ProgramInterface& operator=(const ProgramInterface&) = delete;

    // Points every sampler at its unit and resolves every uniform of the
    // linked `program`; done once after linking. A list of samplers is any
    // array of structs with `name` and `unit`.
    template <class Unit, size_t N>
    void SetSamplers(const Unit (&units)[N]) {
        static_assert(N <= kMaxSamplers, "a program reads at most kMaxSamplers samplers");
        for (size_t i = 0; i < N; ++i) samplers_[i] = SamplerBinding{units[i].name, units[i].unit};
        samplerCount_ = N;
    }
    void Resolve(GLuint program);

    // Binds `texture` on one of the units of the program's samplers. Binds
    // persist until the frame's end puts the host's state back.
    static void BindTexture(int unit, GLuint texture);

private:
    friend class UniformSlot;
    static constexpr size_t kMaxSamplers = 16;

    UniformSlot* uniforms_ = nullptr;
    SamplerBinding samplers_[kMaxSamplers] = {};
    size_t samplerCount_ = 0;
};

// Specialised variants of programs are off when the environment says
// ZYLI_NO_VARIANTS=1: the full programs draw every frame, for comparisons.
bool VariantsDisabledByEnvironment();

// A program that owns its GLSL: the object compiles it (through the process'
// program cache) and resolves its interface once the link succeeded.
class Program : public ProgramInterface {
public:
    Program(const char* vertex, const char* fragment) : vertex_(vertex), fragment_(fragment) {}

    // Compiles the text given at construction, or `fragment` for programs
    // whose text is assembled at run time.
    bool Compile();
    bool Compile(const std::string& fragment);
    // For programs made on first use: true when ready, compiling now unless
    // a compile already failed (not retried until Release).
    bool CompileOnFirstUse();

    // The same compile without waiting where the driver compiles in the
    // background (see Shader::BeginCompile), for variants drawn once ready:
    // Begin starts it, Poll asks the driver once per call. Both resolve the
    // interface when the program links; a failure stays until Release.
    Shader::CompileState BeginCompile(const std::string& fragment);
    Shader::CompileState Poll();

    void Release() { shader_.Release(); }
    bool IsMade() const { return shader_.IsMade(); }
    bool HasFailed() const { return shader_.HasFailed(); }
    GLuint Name() const { return shader_.Name(); }

    // Makes the program current; it stays so until the next pass uses its own.
    void Use() const { glUseProgram(shader_.Name()); }

private:
    bool Link(const char* fragment);
    Shader::CompileState ResolveWhenReady(Shader::CompileState state);

    const char* vertex_;
    const char* fragment_;
    Shader shader_;
};

}  // namespace ffglex
