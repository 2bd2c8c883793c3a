// A GL program as a typed object, in the manner of a uniform block: the
// program's samplers (each on its fixed unit) and its uniforms are fields of
// the object, resolved once when the program links, and set per frame through
// typed setters. Families hold one such object per program, and the shell
// one for the main program's per-frame and parameter uniforms
// (HostUniforms in plugin_base.h); no raw glUniform call lives anywhere else.
//
// A field the linked program lacks (a misspelt name, or one the text no
// longer reads) is a fault of the program object: at link time it is logged,
// once per name, and raised as a GL debug error, which the test harness and
// `zyli-render --strict` count as a failure. The exceptions: the interfaces
// of programs made of an effect's text (it reads what it wants of them),
// shared blocks (SharedBlock), and specialised variants.
#pragma once

#include "platform/shader.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ffglex {

class ProgramInterface;

// One uniform of a program. It links itself into its program's list when
// constructed (a member of the program's class), so the list is fixed with
// the object and walking it needs no allocation.
class UniformSlot {
public:
    UniformSlot(ProgramInterface& program, const char* name);
    // One of a block that several programs share, each reading part of it.
    struct SharedBlock {};
    UniformSlot(ProgramInterface& program, const char* name, SharedBlock);
    UniformSlot(const UniformSlot&) = delete;
    UniformSlot& operator=(const UniformSlot&) = delete;

    GLint Location() const { return location_; }

private:
    friend class ProgramInterface;
    const char* name_;
    GLint location_ = -1;
    bool optional_ = false;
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

// Uniforms named at run time (an effect's parameters): named before the
// program links, resolved with the interface that holds the list.
class UniformList {
public:
    explicit UniformList(ProgramInterface& program);
    UniformList(const UniformList&) = delete;
    UniformList& operator=(const UniformList&) = delete;

    // The names must outlive the list.
    void Name(std::vector<const char*> names) { names_ = std::move(names); }
    size_t Size() const { return locations_.size(); }
    void SetFloat(size_t i, float v) const;
    void SetInt(size_t i, int v) const;

private:
    friend class ProgramInterface;
    std::vector<const char*> names_;
    std::vector<GLint> locations_;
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
    // `check` off for a specialised variant, which lacks what its switches took out.
    void Resolve(GLuint program, bool check = true);

    // Every field may be absent from the linked program (see above).
    void MarkOptional() { optional_ = true; }

    // Binds `texture` on one of the units of the program's samplers. Binds
    // persist until the frame's end puts the host's state back.
    static void BindTexture(int unit, GLuint texture);

private:
    friend class UniformSlot;
    friend class UniformList;
    static constexpr size_t kMaxSamplers = 16;

    UniformSlot* uniforms_ = nullptr;
    UniformList* list_ = nullptr;
    SamplerBinding samplers_[kMaxSamplers] = {};
    size_t samplerCount_ = 0;
    bool optional_ = false;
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
    // What a variant asks each time it is wanted: the compile's state, started
    // now from make() (called once, never again until Release) when it was not.
    template <class MakeText>
    Shader::CompileState PollOrBegin(MakeText make) {
        const Shader::CompileState state = Poll();
        return state == Shader::CompileState::kNone ? BeginCompile(make()) : state;
    }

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
