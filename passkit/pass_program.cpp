/*
 * Starts passes and prepares fresh targets; ClearToTransparent leaves the target's framebuffer
 * bound, so a pass that follows has to call BeginPass before it draws.
 */
#include "passkit/pass_program.h"

namespace fx {

void BeginPass(GLuint framebuffer, int width, int height, const ffglex::Program& program) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    program.Use();
}

void ClearToTransparent(const ffglex::RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool CreateClearedPair(PingPong& pair, int width, int height, GLenum format) {
    for (ffglex::RenderTarget& side : pair.side) {
        if (!side.Create(width, height, format)) {
            pair.Release();
            return false;
        }
        ClearToTransparent(side);
    }
    // The pair's index is left as it was: with both sides clear, either may serve as Current().
    return true;
}

}  // namespace fx
