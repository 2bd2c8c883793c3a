/*
 * Collects GL debug messages and glGetError codes in a recorder object. The driver calls
 * DebugCallback, which finds the recorder through the user pointer and passes the message to
 * OnMessage; that stores it and, if it is serious, also adds a text line to the error list.
 * PollErrors adds to the same list, and TakeErrors empties it. The recorder must stay at its
 * address while installed, and its context must be current for construction, polling and
 * destruction.
 */
#include "host/gl_debug_recorder.h"

#include "host/gl_api.h"

#include <cstdio>

namespace host {
namespace {

// GL passes the user pointer as const, but it is the recorder given to glDebugMessageCallback, so
// the cast back is valid. The length is not needed because the message ends with a null character.
void APIENTRY DebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                              const GLchar* message, const void* user) {
    (void)length;
    auto* recorder = static_cast<DebugRecorder*>(const_cast<void*>(user));
    recorder->OnMessage(source, type, id, severity, message);
}

const char* SourceName(uint32_t source) {
    switch (source) {
        case GL_DEBUG_SOURCE_API: return "api";
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "window system";
        case GL_DEBUG_SOURCE_SHADER_COMPILER: return "shader compiler";
        case GL_DEBUG_SOURCE_THIRD_PARTY: return "third party";
        case GL_DEBUG_SOURCE_APPLICATION: return "application";
        default: return "other";
    }
}

const char* TypeName(uint32_t type) {
    switch (type) {
        case GL_DEBUG_TYPE_ERROR: return "error";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
        case GL_DEBUG_TYPE_PORTABILITY: return "portability";
        case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
        case GL_DEBUG_TYPE_MARKER: return "marker";
        case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
        case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
        default: return "other";
    }
}

// The default covers GL_DEBUG_SEVERITY_NOTIFICATION, the level below low.
const char* SeverityName(uint32_t severity) {
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH: return "high";
        case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
        case GL_DEBUG_SEVERITY_LOW: return "low";
        default: return "note";
    }
}

const char* ErrorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        default: return "unknown GL error";
    }
}

}  // namespace

DebugRecorder::DebugRecorder() {
    glEnable(GL_DEBUG_OUTPUT);
    // Makes the driver deliver a message on the calling thread before the GL call returns, so the
    // vectors are filled without a lock.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // No filter and no id list: this switches on low-severity messages too, which GL leaves off by
    // default.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(DebugCallback, this);
}

// Without this the driver would keep calling with a pointer to a destroyed recorder.
DebugRecorder::~DebugRecorder() { glDebugMessageCallback(nullptr, nullptr); }

void DebugRecorder::OnMessage(uint32_t source, uint32_t type, uint32_t id, uint32_t severity, const char* text) {
    DebugMessage message{source, type, id, severity, text ? text : ""};
    // Type and severity count independently: a high-severity performance message is an error line,
    // a medium one is only kept in messages_. Describe has to run before the move below empties
    // the message.
    if (type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR || severity == GL_DEBUG_SEVERITY_HIGH)
        errors_.push_back(Describe(message));
    messages_.push_back(std::move(message));
}

// A debug message does not clear the glGetError flag, so one failed call can give two lines, one
// from each route.
void DebugRecorder::PollErrors() {
    // Bounded: a lost context can report errors for ever.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        errors_.push_back(std::string("glGetError: ") + ErrorName(error));
    }
}

// The swap leaves errors_ empty, so each line is handed out once; messages_ is not touched.
std::vector<std::string> DebugRecorder::TakeErrors() {
    std::vector<std::string> taken;
    taken.swap(errors_);
    return taken;
}

std::string DebugRecorder::Describe(const DebugMessage& message) {
    // Holds only the fixed part, at most 65 characters with the longest names and a ten-digit id.
    // The driver's text is appended as a string and may have any length.
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "%s/%s from %s (id %u): ", TypeName(message.type),
                  SeverityName(message.severity), SourceName(message.source), message.id);
    return prefix + message.text;
}

}  // namespace host
