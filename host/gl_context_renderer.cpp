// The renderer line of the current context, whichever platform made it.
#include "host/gl_api.h"
#include "host/gl_context.h"

namespace host {

std::string GLContext::Renderer() const {
    const GLubyte* r = glGetString(GL_RENDERER);
    const GLubyte* v = glGetString(GL_VERSION);
    return std::string(r ? reinterpret_cast<const char*>(r) : "?") + " / " +
           (v ? reinterpret_cast<const char*>(v) : "?");
}

}  // namespace host
