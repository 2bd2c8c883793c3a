// Test helper: compiles one fragment shader, draws a full-screen quad into a
// tiny GL_RGBA32F framebuffer and reads the floats back. Every GL object is
// owned here; needs a current GL 4.1 core context (host::GLContext).
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/glcorearb.h>

#include <array>
#include <string>
#include <vector>

namespace probe {

using Pixel = std::array<float, 4>;

// One linked program; empty when compiling or linking failed.
class GLProgram {
public:
    GLProgram() = default;
    ~GLProgram();
    GLProgram(GLProgram&& other) noexcept;
    GLProgram& operator=(GLProgram&& other) noexcept;
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    // Compiles both stages and links them; on failure returns an empty
    // program and puts the stage and the driver's log in *log.
    static GLProgram Link(const std::string& vertexSource, const std::string& fragmentSource, std::string* log);

    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

private:
    explicit GLProgram(GLuint id) : id_(id) {}
    GLuint id_ = 0;
};

// A small RGBA32F texture, clamped at its edges.
class FloatTexture {
public:
    FloatTexture(int width, int height, const std::vector<float>& rgba, GLenum filter = GL_NEAREST);
    ~FloatTexture();
    FloatTexture(const FloatTexture&) = delete;
    FloatTexture& operator=(const FloatTexture&) = delete;
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

class ShaderProbe {
public:
    // vPosition (location 0) and vUV (location 1), the layout of the screen
    // quad the plug-in draws with; passes vUV on as i_uv.
    static const char* const kPassThroughVS;

    ShaderProbe(const std::string& fragmentSource, int width, int height,
                const std::string& vertexSource = kPassThroughVS);
    ~ShaderProbe();
    ShaderProbe(const ShaderProbe&) = delete;
    ShaderProbe& operator=(const ShaderProbe&) = delete;

    bool ok() const { return static_cast<bool>(program_); }
    const std::string& log() const { return log_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Uniforms of the probe's program; names the program lacks are ignored,
    // as GL does for location -1.
    void SetFloat(const char* name, float v);
    void SetInt(const char* name, int v);
    void SetVec2(const char* name, float x, float y);
    void SetVec4(const char* name, float x, float y, float z, float w);
    // Binds texture to unit and points the sampler uniform at it.
    void BindTexture(const char* sampler, int unit, GLuint texture);

    // Draws once and returns width * height RGBA floats, bottom row first.
    std::vector<float> Run();
    // The second output (location 1) of the last Run, for passes that write two.
    std::vector<float> SecondOutput() const;
    static Pixel At(const std::vector<float>& pixels, int width, int x, int y);

private:
    GLint Location(const char* name) const;

    GLProgram program_;
    std::string log_;
    int width_;
    int height_;
    GLuint framebuffer_ = 0;
    GLuint colorTexture_ = 0;
    GLuint secondTexture_ = 0;
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
};

}  // namespace probe
