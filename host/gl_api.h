// The GL declarations the harness calls directly (core profile). On Linux the
// harness links the system's GL dispatch library, which exports every core
// entry point, so the extension prototypes are enough. Windows' opengl32.dll
// stops at GL 1.1: there the harness loads the rest through its own static
// GLEW, once the first context exists (host/gl_context_wgl.cpp).
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>  // before GLEW, so APIENTRY stays defined after it
#include <GL/glew.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif
