/*
 * Links a vertex and a fragment shader, draws one strip into two float textures and reads the
 * results back to the CPU. A ShaderProbe is built first, then given its uniforms and textures,
 * then run; SecondOutput afterwards reads what that draw left in the second texture. A shader that
 * fails to build throws nothing: the program id stays 0 and the log says why. The GL context has
 * to stay current until the objects are destroyed.
 */
#include "tests/support/shader_probe.h"

#include <utility>

namespace probe {
namespace {

// Returns 0 on failure, otherwise a shader the caller must delete. GL counts the terminating zero
// in the log length; the buffer has at least one character even for an empty log, and c_str() cuts
// the text at that zero.
GLuint CompileStage(GLenum stage, const std::string& source, std::string* log) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string info(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(info.size()), nullptr, &info[0]);
    if (log) *log = std::string(stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + info.c_str();
    glDeleteShader(shader);
    return 0;
}

}  // namespace

GLProgram::~GLProgram() {
    if (id_) glDeleteProgram(id_);
}

// Leaves 0 behind, so the moved-from object deletes nothing and the program is deleted once.
GLProgram::GLProgram(GLProgram&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

GLProgram& GLProgram::operator=(GLProgram&& other) noexcept {
    // Without this test a self-move would delete the program and then keep its dead name.
    if (this != &other) {
        if (id_) glDeleteProgram(id_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

GLProgram GLProgram::Link(const std::string& vertexSource, const std::string& fragmentSource, std::string* log) {
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexSource, log);
    if (!vs) return GLProgram();
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fs) {
        glDeleteShader(vs);
        return GLProgram();
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The program keeps what it needs; the stages can go now.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(info.size()), nullptr, &info[0]);
        if (log) *log = std::string("link: ") + info.c_str();
        glDeleteProgram(program);
        return GLProgram();
    }
    return GLProgram(program);
}

// rgba must hold width * height * 4 floats, 16 for a 2 x 2 texture, because GL reads that many
// without knowing the vector's size. Only level 0 is filled and the filter serves both directions,
// so it has to be GL_NEAREST or GL_LINEAR.
FloatTexture::FloatTexture(int width, int height, const std::vector<float>& rgba, GLenum filter) {
    // Leave the active unit's binding as it was: a probe may already have a texture there.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

FloatTexture::~FloatTexture() {
    glDeleteTextures(1, &id_);
}

const char* const ShaderProbe::kPassThroughVS = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;
void main()
{
	gl_Position = vPosition;
	i_uv = vUV;
}
)";

ShaderProbe::ShaderProbe(const std::string& fragmentSource, int width, int height, const std::string& vertexSource)
    : width_(width), height_(height) {
    program_ = GLProgram::Link(vertexSource, fragmentSource, &log_);

    for (GLuint* texture : {&colorTexture_, &secondTexture_}) {
        glGenTextures(1, texture);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    // Unlike FloatTexture, this clears the active unit's binding, so bind input textures after the
    // probe is made.
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, secondTexture_, 0);
    const GLenum outputs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // Fragment output 0 goes to the first texture, output 1 to the second. The list is framebuffer
    // state, so setting it once serves later runs.
    glDrawBuffers(2, outputs);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Triangle strip over the whole target: x, y, z, w, u, v.
    const float quad[] = {
        -1.f, -1.f, 0.f, 1.f, 0.f, 0.f,  //
        1.f,  -1.f, 0.f, 1.f, 1.f, 0.f,  //
        -1.f, 1.f,  0.f, 1.f, 0.f, 1.f,  //
        1.f,  1.f,  0.f, 1.f, 1.f, 1.f,
    };
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    // A vertex is 6 floats, 24 bytes; the uv pair follows the 4 position floats, at byte 16.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

ShaderProbe::~ShaderProbe() {
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &colorTexture_);
    glDeleteTextures(1, &secondTexture_);
}

// Makes the program current as a side effect, which the setters depend on: glUniform* writes to
// the current program, and this runs first, as its argument.
GLint ShaderProbe::Location(const char* name) const {
    if (!program_) return -1;
    glUseProgram(program_.id());
    return glGetUniformLocation(program_.id(), name);
}

void ShaderProbe::SetFloat(const char* name, float v) { glUniform1f(Location(name), v); }
void ShaderProbe::SetInt(const char* name, int v) { glUniform1i(Location(name), v); }
void ShaderProbe::SetVec2(const char* name, float x, float y) { glUniform2f(Location(name), x, y); }
void ShaderProbe::SetVec4(const char* name, float x, float y, float z, float w) {
    glUniform4f(Location(name), x, y, z, w);
}

// The sampler gets the unit's index, not the enum: unit 2 binds on GL_TEXTURE2 and stores 2. The
// texture is not owned and must live until Run has drawn. Unit 0 is active again afterwards.
void ShaderProbe::BindTexture(const char* sampler, int unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
    SetInt(sampler, unit);
}

// A 4 x 2 target gives 32 floats, all -1 when the program failed to link. The target is not
// cleared, so texels the shader discards keep their earlier contents.
std::vector<float> ShaderProbe::Run() {
    std::vector<float> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, -1.f);
    if (!program_) return pixels;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    glUseProgram(program_.id());
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

std::vector<float> ShaderProbe::SecondOutput() const {
    std::vector<float> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, -1.f);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, pixels.data());
    // The read buffer is stored in the framebuffer; left on the second texture, the next Run would
    // return the wrong output.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

// Four floats per pixel, rows bottom up: width 4, x 2, y 1 starts at (1 * 4 + 2) * 4 = 24. The
// caller keeps x and y inside the picture.
Pixel ShaderProbe::At(const std::vector<float>& pixels, int width, int x, int y) {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

}  // namespace probe
