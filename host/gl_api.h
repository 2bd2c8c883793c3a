// The GL declarations the harness calls directly (core profile, with the
// extension prototypes on): the harness links the system's GL dispatch library
// and needs no loader of its own.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
