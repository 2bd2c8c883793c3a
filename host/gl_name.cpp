/*
 * Deletes single GL names behind plain functions, so gl_name.h can declare them without GL
 * headers.
 */
#include "host/gl_name.h"

#include "host/gl_api.h"

namespace host {

void DeleteTextureName(uint32_t name) { glDeleteTextures(1, &name); }
void DeleteFramebufferName(uint32_t name) { glDeleteFramebuffers(1, &name); }
void DeleteBufferName(uint32_t name) { glDeleteBuffers(1, &name); }

}  // namespace host
