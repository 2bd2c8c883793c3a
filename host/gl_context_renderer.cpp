// The renderer line of the current context, whichever platform made it.
#include "host/gl_api.h"
#include "host/gl_context.h"

namespace host {

// Asks the current context, not context_, so this object must be current. A null answer becomes
// "?", which keeps the "renderer / version" shape.
std::string GLContext::Renderer() const {
    const GLubyte* r = glGetString(GL_RENDERER);
    const GLubyte* v = glGetString(GL_VERSION);
    return std::string(r ? reinterpret_cast<const char*>(r) : "?") + " / " +
           (v ? reinterpret_cast<const char*>(v) : "?");
}

void GLContext::MaxFrameSize(int* width, int* height) const {
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The smaller of the two limits bounds both axes: texture 16384, renderbuffer 8192 and
    // viewport 32768 x 32768 give 8192 x 8192.
    const GLint side = texture < renderbuffer ? texture : renderbuffer;
    *width = side < viewport[0] ? side : viewport[0];
    *height = side < viewport[1] ? side : viewport[1];
}

}  // namespace host
