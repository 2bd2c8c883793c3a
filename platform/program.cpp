/*
 * Compiles a program's text through its shader object and, once that links, points the samplers at
 * their units and looks up the uniform locations. Uniform slots hook themselves into their
 * program's list during construction, and resolving walks that list. The setters write to
 * whichever program is current, so a pass must compile, then call Use, before it sets values.
 */
#include "platform/program.h"

#include <cstdlib>
#include <cstring>

namespace ffglex {

// New slots go to the head of the list. The name pointer is kept, not copied, so its text must
// outlive the slot.
UniformSlot::UniformSlot(ProgramInterface& program, const char* name) : name_(name) {
    next_ = program.uniforms_;
    program.uniforms_ = this;
}

void UniformFloat::Set(float v) const { glUniform1f(Location(), v); }
void UniformInt::Set(int v) const { glUniform1i(Location(), v); }
void UniformVec2::Set(float x, float y) const { glUniform2f(Location(), x, y); }
void UniformVec4::Set(const float v[4]) const { glUniform4fv(Location(), 1, v); }

void ProgramInterface::Resolve(GLuint program) {
    // Units never change, so they are set once on the (possibly shared) program.
    for (size_t i = 0; i < samplerCount_; ++i) {
        const GLint location = glGetUniformLocation(program, samplers_[i].name);
        if (location >= 0) glProgramUniform1i(program, location, samplers_[i].unit);
    }
    for (UniformSlot* u = uniforms_; u; u = u->next_) u->location_ = glGetUniformLocation(program, u->name_);
}

void ProgramInterface::BindTexture(int unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

bool VariantsDisabledByEnvironment() {
    const char* value = std::getenv("ZYLI_NO_VARIANTS");
    return value && std::strcmp(value, "1") == 0;
}

bool Program::Compile() { return Link(fragment_); }

bool Program::Compile(const std::string& fragment) { return Link(fragment.c_str()); }

bool Program::Link(const char* fragment) {
    if (!shader_.Compile(vertex_, nullptr, fragment)) return false;
    Resolve(shader_.Name());
    return true;
}

bool Program::CompileOnFirstUse() {
    if (shader_.IsMade()) return true;
    return !shader_.HasFailed() && Compile();
}

// A cache hit, or a driver without background compiles, can be ready at once, so the interface may
// already be resolved here.
Shader::CompileState Program::BeginCompile(const std::string& fragment) {
    return ResolveWhenReady(shader_.BeginCompile(vertex_, fragment.c_str()));
}

Shader::CompileState Program::Poll() {
    using State = Shader::CompileState;
    // Answering from the settled state keeps later polls from resolving the interface again on
    // every call.
    if (!shader_.IsPending()) return shader_.IsMade() ? State::kReady : shader_.HasFailed() ? State::kFailed : State::kNone;
    return ResolveWhenReady(shader_.Poll());
}

Shader::CompileState Program::ResolveWhenReady(Shader::CompileState state) {
    if (state == Shader::CompileState::kReady) Resolve(shader_.Name());
    return state;
}

}  // namespace ffglex
