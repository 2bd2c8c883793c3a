#pragma once

namespace ffglex {

// A handle that names the GL context current on this thread, or null: the key
// under which programs and pooled targets are shared between instances.
// Windows: wglGetCurrentContext. Elsewhere the current EGL context, else the
// current GLX context, both looked up at run time so neither library is linked.
void* CurrentContextKey();

}  // namespace ffglex
