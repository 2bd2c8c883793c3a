// Standing in front of the driver on Windows. The plug-in DLL reaches
// opengl32 through its import table (the GL 1.1 calls directly, the rest
// through wglGetProcAddress), so there is no symbol search to get in front
// of: the table entries themselves are pointed at the test's functions, in
// the test program and in every library it loads afterwards.
#pragma once

#if defined(_WIN32)

namespace testsupport {

struct ImportPatch {
    const char* library;   // e.g. "opengl32.dll", compared without case
    const char* function;  // imported by name
    void* replacement;
    void** original;       // receives the driver's function
};

// Applies the patch to the test program now and to each library loaded
// through LoadLibraryW from now on. Returns false when the test program
// itself could not be patched (it imports neither the function nor
// LoadLibraryW).
bool PatchImportEverywhere(const ImportPatch& patch);

}  // namespace testsupport

#endif
