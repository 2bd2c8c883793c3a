/*
 * Reads GL state back through glGet queries and compares it with the defaults plus the
 * framebuffers and viewport saved beforehand. The calls form a cycle: RememberHostState before the
 * plug-in runs, Check afterwards, then Restore to put right what Check reported. Check goes
 * through a local Report that formats and counts differences, while Restore writes the expected
 * values without looking at what was found. The two spell out the same defaults separately, so a
 * change to one needs the matching change in the other. All of it acts on the current context.
 */
#include "host/gl_contract.h"

#include "host/gl_api.h"

#include <cstdio>

namespace host {
namespace {

// The value is what glGetIntegerv is asked for, not a target that glBindBuffer would accept.
struct NamedEnum {
    GLenum value;
    const char* name;
};

// Buffer targets that must be unbound, with the query that reads each.
const NamedEnum kBufferBindings[] = {
    {GL_ARRAY_BUFFER_BINDING, "array buffer"},
    {GL_ELEMENT_ARRAY_BUFFER_BINDING, "element array buffer"},
    {GL_UNIFORM_BUFFER_BINDING, "uniform buffer"},
    {GL_PIXEL_PACK_BUFFER_BINDING, "pixel pack buffer"},
    {GL_PIXEL_UNPACK_BUFFER_BINDING, "pixel unpack buffer"},
    {GL_DRAW_INDIRECT_BUFFER_BINDING, "draw indirect buffer"},
    {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, "transform feedback buffer"},
};

// Binding and querying take different enums, so both are kept: Restore uses `target`, Check uses
// `binding`.
struct TextureTarget {
    GLenum target;
    GLenum binding;
    const char* name;
};

// Check and Restore both walk this table, so a target added here is covered by both. The buffer
// table above is read by Check only; a new buffer there also needs its own glBindBuffer line in
// Restore.
const TextureTarget kTextureTargets[] = {
    {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, "1D"},
    {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, "2D"},
    {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, "3D"},
    {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_BINDING_1D_ARRAY, "1D array"},
    {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY, "2D array"},
    {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, "rectangle"},
    {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, "cube map"},
    {GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, "cube map array"},
    {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER, "buffer"},
    {GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE, "2D multisample"},
    {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, "2D multisample array"},
};

// Returns null for a value not listed, which EnumText turns into hex.
const char* EnumName(GLint value) {
    switch (value) {
        case GL_FUNC_ADD: return "ADD";
        case GL_FUNC_SUBTRACT: return "SUBTRACT";
        case GL_FUNC_REVERSE_SUBTRACT: return "REVERSE_SUBTRACT";
        case GL_MIN: return "MIN";
        case GL_MAX: return "MAX";
        case GL_ZERO: return "ZERO";
        case GL_ONE: return "ONE";
        case GL_SRC_ALPHA: return "SRC_ALPHA";
        case GL_ONE_MINUS_SRC_ALPHA: return "ONE_MINUS_SRC_ALPHA";
        case GL_DST_ALPHA: return "DST_ALPHA";
        case GL_ONE_MINUS_DST_ALPHA: return "ONE_MINUS_DST_ALPHA";
        case GL_SRC_COLOR: return "SRC_COLOR";
        case GL_ONE_MINUS_SRC_COLOR: return "ONE_MINUS_SRC_COLOR";
        case GL_DST_COLOR: return "DST_COLOR";
        case GL_ONE_MINUS_DST_COLOR: return "ONE_MINUS_DST_COLOR";
        case GL_FILL: return "FILL";
        case GL_LINE: return "LINE";
        case GL_POINT: return "POINT";
        case GL_CCW: return "CCW";
        case GL_CW: return "CW";
        case GL_LESS: return "LESS";
        case GL_LEQUAL: return "LEQUAL";
        case GL_EQUAL: return "EQUAL";
        case GL_GREATER: return "GREATER";
        case GL_GEQUAL: return "GEQUAL";
        case GL_NOTEQUAL: return "NOTEQUAL";
        case GL_ALWAYS: return "ALWAYS";
        case GL_NEVER: return "NEVER";
        default: return nullptr;
    }
}

// An unlisted value still gives a usable report: GL_CONSTANT_COLOR, for example, comes out as
// "0x8001".
std::string EnumText(GLint value) {
    if (const char* name = EnumName(value)) return name;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(value));
    return buffer;
}

// For queries that return a single value; one that returns several would write past `value`. The
// zero start gives a defined result if GL rejects the query and writes nothing.
GLint Integer(GLenum query) {
    GLint value = 0;
    glGetIntegerv(query, &value);
    return value;
}

// Collects the lines of one check; text is built only for differences.
struct Report {
    // A reference, not a copy, so a Report must not outlive the string given to Check.
    const std::string& when;
    std::vector<std::string>* out;
    int count = 0;

    // Counts even when `out` is null, so a caller can ask just for the number of differences.
    void Add(const std::string& what) {
        ++count;
        if (out) out->push_back(when + ": " + what);
    }
    void ExpectZero(const char* what, GLint value) {
        if (value != 0) Add(std::string(what) + " " + std::to_string(value) + " left bound (want none)");
    }
    // Both values pass through EnumText, giving lines such as "front face is CW (want CCW)".
    void ExpectEnum(const char* what, GLint value, GLint want) {
        if (value != want) Add(std::string(what) + " is " + EnumText(value) + " (want " + EnumText(want) + ")");
    }
    // The text gives the state found, which is the opposite of `want` whenever a line is added.
    void ExpectEnabled(const char* what, GLenum cap, bool want) {
        const bool on = glIsEnabled(cap) == GL_TRUE;
        if (on != want) Add(std::string(what) + (on ? " left on" : " left off"));
    }
};

}  // namespace

// The limit is fixed for a context, so one read is enough, but a context must already be current
// here.
ContractChecker::ContractChecker() { textureUnits_ = Integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS); }

// Until this has run, the remembered values are all zero, and Check would expect framebuffer 0 and
// an empty viewport.
void ContractChecker::RememberHostState() {
    drawFramebuffer_ = Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    readFramebuffer_ = Integer(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, viewport_);
}

// Leaves the state as it found it, so differences stay in place until Restore is called.
int ContractChecker::Check(const std::string& when, std::vector<std::string>* violations) const {
    Report report{when, violations};

    report.ExpectZero("program", Integer(GL_CURRENT_PROGRAM));
    report.ExpectZero("vertex array", Integer(GL_VERTEX_ARRAY_BINDING));
    // The element array binding belongs to the bound vertex array, so a vertex array left bound
    // with its index buffer gives two lines.
    for (const NamedEnum& b : kBufferBindings) report.ExpectZero(b.name, Integer(b.value));

    // Saved before the loop below moves it. Unit enums are consecutive, so subtracting GL_TEXTURE0
    // gives the index: GL_TEXTURE3 is reported as unit 3.
    const GLint activeTexture = Integer(GL_ACTIVE_TEXTURE);
    if (activeTexture != GL_TEXTURE0)
        report.Add("active texture unit " + std::to_string(activeTexture - GL_TEXTURE0) + " (want 0)");
    // A texture binding query answers for the active unit only, so each unit has to be selected in
    // turn. With 80 units and 11 targets that is 880 queries.
    for (int unit = 0; unit < textureUnits_; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        for (const TextureTarget& t : kTextureTargets) {
            const GLint bound = Integer(t.binding);
            if (bound != 0)
                report.Add(std::string(t.name) + " texture " + std::to_string(bound) + " left bound on unit " +
                           std::to_string(unit));
        }
    }
    // Puts back the unit the plug-in left, even a wrong one, so that checking changes nothing.
    glActiveTexture(static_cast<GLenum>(activeTexture));

    report.ExpectEnabled("blending", GL_BLEND, false);
    report.ExpectEnabled("depth test", GL_DEPTH_TEST, false);
    report.ExpectEnabled("face culling", GL_CULL_FACE, false);
    report.ExpectEnabled("scissor test", GL_SCISSOR_TEST, false);
    // Blend settings are checked even with blending off. RGB and alpha are separate state, so one
    // glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) left behind gives four lines, two for the
    // sources and two for the destinations.
    report.ExpectEnum("blend equation rgb", Integer(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    report.ExpectEnum("blend equation alpha", Integer(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);
    report.ExpectEnum("blend source rgb", Integer(GL_BLEND_SRC_RGB), GL_ONE);
    report.ExpectEnum("blend source alpha", Integer(GL_BLEND_SRC_ALPHA), GL_ONE);
    report.ExpectEnum("blend destination rgb", Integer(GL_BLEND_DST_RGB), GL_ZERO);
    report.ExpectEnum("blend destination alpha", Integer(GL_BLEND_DST_ALPHA), GL_ZERO);

    // This query can return two values, hence the array. Starting from GL_FILL means an element
    // the driver does not write raises no false report.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    report.ExpectEnum("polygon mode front", polygonMode[0], GL_FILL);
    report.ExpectEnum("polygon mode back", polygonMode[1], GL_FILL);
    report.ExpectEnum("front face", Integer(GL_FRONT_FACE), GL_CCW);

    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    if (depthMask != GL_TRUE) report.Add("depth write mask off (want on)");
    report.ExpectEnum("depth function", Integer(GL_DEPTH_FUNC), GL_LESS);
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    // One line covers all four channels: with only alpha writes off it reads "1110".
    if (!colorMask[0] || !colorMask[1] || !colorMask[2] || !colorMask[3]) {
        char text[64];
        std::snprintf(text, sizeof text, "colour write mask %d%d%d%d (want 1111)", colorMask[0], colorMask[1],
                      colorMask[2], colorMask[3]);
        report.Add(text);
    }

    // From here on the comparison is with what RememberHostState saved, not with GL defaults.
    const GLint draw = Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    const GLint read = Integer(GL_READ_FRAMEBUFFER_BINDING);
    if (draw != drawFramebuffer_)
        report.Add("draw framebuffer " + std::to_string(draw) + " (host had " + std::to_string(drawFramebuffer_) +
                   ")");
    if (read != readFramebuffer_)
        report.Add("read framebuffer " + std::to_string(read) + " (host had " + std::to_string(readFramebuffer_) +
                   ")");
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != viewport_[0] || viewport[1] != viewport_[1] || viewport[2] != viewport_[2] ||
        viewport[3] != viewport_[3]) {
        // Large enough for eight full-length negative integers plus the fixed text.
        char text[128];
        std::snprintf(text, sizeof text, "viewport %d,%d %dx%d (host had %d,%d %dx%d)", viewport[0], viewport[1],
                      viewport[2], viewport[3], viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        report.Add(text);
    }
    return report.count;
}

// Sets everything unconditionally, so it does not depend on Check having run, but it does need
// RememberHostState for the last three calls.
void ContractChecker::Restore() const {
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);  // belongs to vertex array 0, now bound
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    // Counts down so that the last unit selected is 0, which leaves the active texture at its
    // default without another call.
    for (int unit = textureUnits_ - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        for (const TextureTarget& t : kTextureTargets) glBindTexture(t.target, 0);
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // The non-separate calls set RGB and alpha together, covering all six blend values that Check
    // compares.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFrontFace(GL_CCW);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Draw and read are bound separately because the host may have had a different framebuffer on
    // each.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
}

}  // namespace host
