// The field passes' shared parts: compiling a pass program, clearing a new
// target, and releasing the field programs in Clean. The passes themselves
// live in mask_field.cpp, input_stabiliser.cpp, motion_field.cpp and
// physics_field.cpp.
#include "framework/field_pass.h"
#include "framework/fx_base.h"
#include "shaders/pass_shaders.h"

namespace fx {

bool CompilePassProgram(ffglex::Shader& program, const char* fragment, std::initializer_list<SamplerUnit> samplers) {
    if (!program.Compile(kPassVS, nullptr, fragment)) return false;
    // Units never change, so they are set once on the (possibly shared) program.
    for (const SamplerUnit& s : samplers) {
        const GLint location = program.Location(s.name);
        if (location >= 0) glProgramUniform1i(program.GetGLID(), location, s.unit);
    }
    return true;
}

void ClearToTransparent(const ffglex::RenderTarget& target, GLuint hostDraw, GLuint hostRead) {
    ffglex::ScopedFBOBinding bind(target.Framebuffer(), hostDraw, hostRead);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool CreateClearedPair(PingPong& pair, int width, int height, GLenum format, GLuint hostDraw, GLuint hostRead) {
    for (ffglex::RenderTarget& side : pair.side) {
        if (!side.Create(width, height, format)) {
            pair.Release();
            return false;
        }
        ClearToTransparent(side, hostDraw, hostRead);
    }
    return true;
}

void FXBase::CleanFieldPasses() {
    maskProgram_.Release();
    blurProgram_.Release();
    smoothingProgram_.Release();
    stabiliserProgram_.Release();
    motionProgram_.Release();
    revealProgram_.Release();
    physicsProgram_.Release();
    inertiaProgram_.Release();
    stabiliserWidth_ = stabiliserHeight_ = 0;
}

}  // namespace fx
