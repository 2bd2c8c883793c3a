// The one place the plug-in includes OpenGL: GLEW's loader declares every
// entry point the plug-in calls.
#pragma once

#include <GL/glew.h>
