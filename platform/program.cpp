/*
 * Ties named uniforms and samplers to a linked GL program, and compiles the programs that own
 * their text. Slots chain themselves to their interface when constructed, Resolve fills in their
 * locations after a link, and the setters write through those. Both ways of compiling, at once
 * through Link or polled through ResolveWhenReady, reach Resolve on success. The setters write to
 * GL's current program, so Use comes before them.
 */
#include "platform/program.h"

#include "platform/log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ffglex {

UniformSlot::UniformSlot(ProgramInterface& program, const char* name) : name_(name) {
    // Goes in at the head, so the chain runs from the last constructed slot to the first; Resolve
    // does not depend on the order.
    next_ = program.uniforms_;
    program.uniforms_ = this;
}

UniformSlot::UniformSlot(ProgramInterface& program, const char* name, SharedBlock) : UniformSlot(program, name) {
    optional_ = true;
}

UniformList::UniformList(ProgramInterface& program) { program.list_ = this; }
// The index follows the order of the names and must be below Size(), which is 0 until Resolve has
// run.
void UniformList::SetFloat(size_t i, float v) const { glUniform1f(locations_[i], v); }
void UniformList::SetInt(size_t i, int v) const { glUniform1i(locations_[i], v); }

void UniformFloat::Set(float v) const { glUniform1f(Location(), v); }
void UniformInt::Set(int v) const { glUniform1i(Location(), v); }
void UniformVec2::Set(float x, float y) const { glUniform2f(Location(), x, y); }
void UniformVec4::Set(const float v[4]) const { glUniform4fv(Location(), 1, v); }

namespace {

// Logged once per name and process; raised on every link, so that each test
// that links the program sees it.
void ReportMissing(const char* kind, const char* name) {
    const std::string text = std::string(kind) + " `" + name +
                             "` of a program object is not in its linked program (misspelt, or no longer read)";
    {
        static std::mutex mutex;
        static std::vector<std::string> said;
        const std::lock_guard<std::mutex> lock(mutex);
        // The whole text is compared, so a sampler and a uniform of the same name are logged
        // separately.
        if (std::find(said.begin(), said.end(), text) == said.end()) {
            said.push_back(text);
            LogError("program:", text.c_str());
        }
    }
    if (glDebugMessageInsert)
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH, -1,
                             text.c_str());
}

}  // namespace

void ProgramInterface::Resolve(GLuint program, bool check) {
    check = check && !optional_;
    // Units never change, so they are set once on the (possibly shared) program.
    for (size_t i = 0; i < samplerCount_; ++i) {
        // The unit is set on the program by its name, which leaves the current program as it is.
        const GLint location = glGetUniformLocation(program, samplers_[i].name);
        if (location >= 0)
            glProgramUniform1i(program, location, samplers_[i].unit);
        else if (check)
            ReportMissing("sampler", samplers_[i].name);
    }
    for (UniformSlot* u = uniforms_; u; u = u->next_) {
        u->location_ = glGetUniformLocation(program, u->name_);
        if (u->location_ < 0 && check && !u->optional_) ReportMissing("uniform", u->name_);
    }
    if (list_) {
        list_->locations_.clear();
        for (const char* name : list_->names_) {
            // A missing name still takes a place, as -1, so indices stay aligned with the names:
            // with the second of three absent, the list could be 4, -1, 7.
            list_->locations_.push_back(glGetUniformLocation(program, name));
            if (list_->locations_.back() < 0 && check) ReportMissing("uniform", name);
        }
    }
}

void ProgramInterface::BindTexture(int unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

bool VariantsDisabledByEnvironment() {
    const char* value = std::getenv("ZYLI_NO_VARIANTS");
    // Only the exact value 1 counts; 0, true or an empty value leave variants on.
    return value && std::strcmp(value, "1") == 0;
}

bool Program::Compile() { return Link(fragment_); }

bool Program::Compile(const std::string& fragment) { return Link(fragment.c_str()); }

bool Program::Link(const char* fragment) {
    // A failed compile returns before Resolve, so the locations stay as they were.
    if (!shader_.Compile(vertex_, nullptr, fragment)) return false;
    Resolve(shader_.Name());
    return true;
}

bool Program::CompileOnFirstUse() {
    if (shader_.IsMade()) return true;
    return !shader_.HasFailed() && Compile();
}

Shader::CompileState Program::BeginCompile(const std::string& fragment) {
    return ResolveWhenReady(shader_.BeginCompile(vertex_, fragment.c_str()));
}

Shader::CompileState Program::Poll() {
    using State = Shader::CompileState;
    // With nothing pending, the answer comes from the shader's state and Resolve does not run
    // again.
    if (!shader_.IsPending()) return shader_.IsMade() ? State::kReady : shader_.HasFailed() ? State::kFailed : State::kNone;
    return ResolveWhenReady(shader_.Poll());
}

Shader::CompileState Program::ResolveWhenReady(Shader::CompileState state) {
    if (state == Shader::CompileState::kReady) Resolve(shader_.Name(), /*check=*/false);  // a variant
    return state;
}

}  // namespace ffglex
