#pragma once

namespace ffglex {

// Loads the OpenGL entry points once per process, at the first instantiation,
// with the host's context current. The answer is kept: when loading failed,
// every later call fails too.
bool LoadGLEntryPoints();

}  // namespace ffglex
