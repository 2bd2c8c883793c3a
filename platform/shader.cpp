/*
 * Builds GL programs from GLSL texts and shares one program, through a cache, between objects that
 * ask for the same texts in the same context. Compile runs the stages and the link at once and
 * caches the program only after a good link. BeginCompile caches it straight after issuing the
 * link, and Poll and Finish settle the result later. While entry_ is set the program belongs to
 * the cache, otherwise to this object, and Release acts on that difference. A failed stage or link
 * ends in Fail, which empties the object before marking it. GL calls act on the current context,
 * so the one the object was compiled in must be current.
 */
#include "platform/shader.h"

#include "platform/gl_context_key.h"
#include "platform/log.h"
#include "platform/program_cache.h"
#include "platform/shader_log.h"

#include <utility>

namespace ffglex {
namespace {

// The default case serves the fragment stage and also link errors, because Linked passes
// GL_FRAGMENT_SHADER. A log entry with the fragment prefix can therefore mean that both stages
// compiled and the link failed.
const char* StagePrefix(GLenum stage) {
    switch (stage) {
        case GL_VERTEX_SHADER: return "Vertex Shader error:";
        case GL_GEOMETRY_SHADER: return "Geometry Shader error:";
        default: return "Fragment Shader error:";
    }
}

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

Shader::~Shader() { Release(); }

// Release comes first, or the program and shaders held here would leak when their ids are
// overwritten. The cache entry moves as a plain pointer, with no acquire or release, so this
// object simply takes over the other's use of it. The source ends with zero ids and a null entry_,
// which makes its destructor a no-op.
Shader& Shader::operator=(Shader&& other) noexcept {
    if (this == &other) return *this;
    Release();
    vertex_ = std::exchange(other.vertex_, 0u);
    geometry_ = std::exchange(other.geometry_, 0u);
    fragment_ = std::exchange(other.fragment_, 0u);
    program_ = std::exchange(other.program_, 0u);
    varyings_ = std::move(other.varyings_);
    failed_ = std::exchange(other.failed_, false);
    entry_ = std::exchange(other.entry_, nullptr);
    pending_ = std::exchange(other.pending_, false);
    pendingVertex_ = std::move(other.pendingVertex_);
    pendingFragment_ = std::move(other.pendingFragment_);
    // A moved-from vector is only guaranteed to be valid, not empty, so it is cleared explicitly.
    other.varyings_.clear();
    return *this;
}

bool Shader::Compile(const std::string& vertex, const std::string& fragment) {
    return Compile(vertex.c_str(), nullptr, fragment.c_str());
}

bool Shader::Compile(const char* vertex, const char* geometry, const char* fragment) {
    if (Empty(vertex)) return false;
    if (Empty(fragment) && varyings_.empty()) return false;

    Release();
    void* context = CurrentContextKey();
    std::vector<const char*> varyingNames;
    // These pointers refer into the strings of varyings_, which must stay unchanged until the link
    // below. Release leaves varyings_ alone, so the names survive the call above.
    for (const std::string& v : varyings_) varyingNames.push_back(v.c_str());
    std::string key = zyl::ProgramSourceKey(vertex, geometry, fragment, varyingNames.data(),
                                            static_cast<int>(varyingNames.size()));

    // On a hit no shader objects are made: vertex_, geometry_ and fragment_ stay 0, and entry_
    // records that this object uses a cached program.
    if (zyl::ProgramCacheEntry* hit = zyl::ProgramCacheAcquire(context, key)) {
        entry_ = hit;
        program_ = hit->program;
        // A background compile of the same texts may have put it there: wait
        // for its link, which its own object logs when it fails.
        GLint linked = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        // Fail always returns false, so the expression yields false and also gives the cache entry
        // back when the link was bad.
        return linked == GL_TRUE || Fail();
    }

    // The checks short-circuit, so the first stage that fails is the only one logged and later
    // stages are not compiled. Fail then deletes whichever shaders were already created.
    if (!CompileStage(GL_VERTEX_SHADER, vertex, &vertex_) ||
        (!Empty(geometry) && !CompileStage(GL_GEOMETRY_SHADER, geometry, &geometry_)) ||
        (!Empty(fragment) && !CompileStage(GL_FRAGMENT_SHADER, fragment, &fragment_)))
        return Fail();

    program_ = glCreateProgram();
    for (GLuint id : {vertex_, geometry_, fragment_})
        if (id) glAttachShader(program_, id);
    if (!varyingNames.empty())
        glTransformFeedbackVaryings(program_, static_cast<GLsizei>(varyingNames.size()), varyingNames.data(),
                                    GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(program_);
    if (!Linked()) return Fail();

    // A linked program keeps its executable without its shader objects, so they can go now.
    // Zeroing each id keeps DeleteShaderIds from deleting it a second time.
    for (GLuint* id : {&vertex_, &geometry_, &fragment_}) {
        if (*id == 0) continue;
        glDetachShader(program_, *id);
        glDeleteShader(*id);
        *id = 0;
    }
    // Reached only after a successful link. From here on entry_ is set, so Release hands the
    // program back to the cache instead of deleting it.
    entry_ = zyl::ProgramCacheAdd(context, std::move(key), program_);
    return true;
}

// The id is stored in the member before the compile is checked, so a shader that fails to compile
// is still found and deleted by Fail.
bool Shader::CompileStage(GLenum stage, const char* text, GLuint* id) {
    *id = glCreateShader(stage);
    glShaderSource(*id, 1, &text, nullptr);
    glCompileShader(*id);
    return StageCompiled(stage, *id, text);
}

// Asking for the compile status makes the driver finish that shader first, so Finish calls this
// only once the program is reported complete or where there is no background compile.
bool Shader::StageCompiled(GLenum stage, GLuint id, const char* text) {
    GLint ok = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (ok) return true;
    GLint length = 0;
    glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in the log length. A length of 0 still gives a one-character
    // buffer, so &log[0] is valid and the log reads as empty text.
    std::string log(static_cast<size_t>(length > 1 ? length : 1), '\0');
    glGetShaderInfoLog(id, length, nullptr, &log[0]);
    LogError(StagePrefix(stage), NameSourceStrings(log.c_str(), text).c_str());
    return false;
}

bool Shader::Linked() {
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked) return true;
    GLint length = 0;
    glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 1 ? length : 1), '\0');
    glGetProgramInfoLog(program_, length, nullptr, &log[0]);
    LogError(StagePrefix(GL_FRAGMENT_SHADER), log.c_str());
    return false;
}

bool Shader::CompilesInBackground() {
    return GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile;
}

// Both texts are required here, and the check stands before Release, so a rejected call leaves the
// current program in place. The key is made with no geometry text and no varyings.
Shader::CompileState Shader::BeginCompile(const char* vertex, const char* fragment) {
    if (Empty(vertex) || Empty(fragment)) return CompileState::kFailed;
    Release();
    void* context = CurrentContextKey();
    std::string key = zyl::ProgramSourceKey(vertex, nullptr, fragment, nullptr, 0);
    // Set before the cache lookup because Poll, called on a hit, would otherwise take its first
    // branch and report kReady from a nonzero program_ without checking the link.
    pending_ = true;
    if (zyl::ProgramCacheEntry* hit = zyl::ProgramCacheAcquire(context, key)) {
        // Another object (another instance) may still be compiling it: share
        // that compile, waiting for it the same way.
        entry_ = hit;
        program_ = hit->program;
        return Poll();
    }

    // Nothing is asked of the driver here: with background compiles the
    // calls return at once.
    vertex_ = glCreateShader(GL_VERTEX_SHADER);
    fragment_ = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(vertex_, 1, &vertex, nullptr);
    glShaderSource(fragment_, 1, &fragment, nullptr);
    glCompileShader(vertex_);
    glCompileShader(fragment_);
    program_ = glCreateProgram();
    glAttachShader(program_, vertex_);
    glAttachShader(program_, fragment_);
    glLinkProgram(program_);
    // In the cache from now on, so a second instance that needs the same
    // program waits for this compile instead of starting its own.
    entry_ = zyl::ProgramCacheAdd(context, std::move(key), program_);
    // Finish may run many frames later, when the caller's pointers may no longer be valid, so the
    // texts are copied for the error log.
    pendingVertex_ = vertex;
    pendingFragment_ = fragment;
    return CompilesInBackground() ? CompileState::kPending : Finish();
}

Shader::CompileState Shader::Poll() {
    // With nothing pending the answer comes from the object's own fields, without a GL call: a
    // program means ready, the failure mark means failed, neither means nothing was compiled.
    if (!pending_) return program_ ? CompileState::kReady : failed_ ? CompileState::kFailed : CompileState::kNone;
    // Starts as true so that without the extension, where the completion query does not exist,
    // Poll goes straight to Finish.
    GLint done = GL_TRUE;
    if (CompilesInBackground()) glGetProgramiv(program_, GL_COMPLETION_STATUS_KHR, &done);
    return done ? Finish() : CompileState::kPending;
}

Shader::CompileState Shader::Finish() {
    pending_ = false;
    // The object that started the compile holds the stages and logs what
    // failed; one that found the program in the cache only asks the link.
    bool made = false;
    if (vertex_) {
        // Checked in the order vertex, fragment, link, stopping at the first failure, so a broken
        // stage is not followed by a second log about the link it spoiled.
        made = StageCompiled(GL_VERTEX_SHADER, vertex_, pendingVertex_.c_str()) &&
               StageCompiled(GL_FRAGMENT_SHADER, fragment_, pendingFragment_.c_str()) && Linked();
    } else {
        GLint linked = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        made = linked == GL_TRUE;
    }
    pendingVertex_.clear();
    pendingFragment_.clear();
    if (!made) {
        Fail();
        return CompileState::kFailed;
    }
    // Only two stages are listed because BeginCompile never creates a geometry shader. For an
    // object that shares a cached program both ids are 0 and the loop does nothing.
    for (GLuint* id : {&vertex_, &fragment_}) {
        if (*id == 0) continue;
        glDetachShader(program_, *id);
        glDeleteShader(*id);
        *id = 0;
    }
    return CompileState::kReady;
}

// Can be called in any state, and again on an empty object. It keeps varyings_, which Compile
// reads after calling it.
void Shader::Release() {
    if (entry_) {
        zyl::ProgramCacheEntry* entry = entry_;
        entry_ = nullptr;
        // The cache owns this program, so the id is zeroed to keep the glDeleteProgram below from
        // touching a program other objects may be using.
        program_ = 0;
        zyl::ProgramCacheRelease(entry);
    }
    DeleteShaderIds();
    // Still nonzero only for a program that never got a cache entry, such as one whose link failed
    // in Compile.
    if (program_) {
        glDeleteProgram(program_);
        program_ = 0;
    }
    failed_ = false;
    pending_ = false;
    pendingVertex_.clear();
    pendingFragment_.clear();
}

// The order matters: Release clears failed_, so the mark has to be set after it.
bool Shader::Fail() {
    Release();
    failed_ = true;
    return false;
}

void Shader::DeleteShaderIds() {
    for (GLuint* id : {&vertex_, &fragment_, &geometry_}) {
        if (*id == 0) continue;
        // After a cache release program_ is already 0 and the detach is skipped. GL then only
        // flags an attached shader for deletion and frees it once no program holds it.
        if (program_) glDetachShader(program_, *id);
        glDeleteShader(*id);
        *id = 0;
    }
}

}  // namespace ffglex
