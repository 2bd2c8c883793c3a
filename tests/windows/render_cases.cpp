// Renders a fixed list of cases through the host harness into PNG files, and
// compares two such sets. Built for Linux and for Windows from this one source:
// the Windows build renders under Wine, the Linux build natively, and with the
// same shaders on the same Mesa driver the pictures must agree within 1/255
// per channel.
//   zyli_render_cases render PLUGIN OUT_DIR   one PNG per case into OUT_DIR
//   zyli_render_cases compare DIR_A DIR_B      exit 1 unless every case matches
//   zyli_render_cases renderer                 the harness' GL context, for the log
#include "host/gl_api.h"
#include "host/plugin.h"
#include "host/session.h"
#include "tests/support/pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

enum Param : uint32_t {
    kFrame = 0, kGlow = 2, kHue = 3, kSaturation = 4, kMix = 6, kStudio3D = 11, kDebris = 12, kMaterial = 15,
    kScope = 18, kRenderScale = 21
};

constexpr int kWidth = 128;
constexpr int kHeight = 72;
constexpr int kTolerance = 1;  // in 1/255 steps

struct RenderCase {
    const char* name;
    std::vector<host::ParameterValue> parameters;
    int movingFrames = 0;  // > 0: a figure that moves over that many frames, for the debris
};

const std::vector<RenderCase>& Cases() {
    static const std::vector<RenderCase> cases = {
        {"defaults", {}},
        {"frame_hue", {{kFrame, 0.3f}, {kHue, 0.6f}}},
        {"glow_saturation", {{kGlow, 1.0f}, {kSaturation, 1.0f}}},
        {"render_scale_50", {{kRenderScale, 3.0f}}},  // option 3: "50%"
        {"studio_3d", {{kStudio3D, 1.0f}}},
        {"mix_half", {{kMix, 0.5f}}},
        // Pieces need a body that moves: "Person" scope on a moving disc.
        {"debris_fragment", {{kScope, 1.0f}, {kMaterial, 2.0f}, {kDebris, 1.0f}}, 12},
        {"debris_sparks_50", {{kScope, 1.0f}, {kMaterial, 9.0f}, {kDebris, 1.0f}, {kRenderScale, 3.0f}}, 12},
    };
    return cases;
}

// Fixed host times: a few frames so passes that look at the previous frame
// have one, the same sequence on both systems.
const double kFrameTimes[] = {1.0, 1.0 + 1.0 / 60.0, 1.0 + 2.0 / 60.0};

// The thumbnail the library embeds (code 42) is compared like a case.
constexpr const char* kThumbnail = "thumbnail";

std::string PathOf(const std::string& dir, const char* name) { return dir + "/" + name + ".png"; }

// A ramp with a translucent (premultiplied) lower-left quarter, so alpha
// takes part too.
host::Image InputPicture() {
    host::Image picture = testsupport::RampPicture(kWidth, kHeight);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            p[3] = 96;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * 96 / 255);
        }
    return picture;
}

// An opaque ramp-coloured disc on transparency, moving right with the frame.
host::Image MovingDisc(int frame) {
    host::Image picture = testsupport::RampPicture(kWidth, kHeight);
    const float cx = 0.3f + 0.01f * float(frame), aspect = float(kWidth) / float(kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float dx = ((float(x) + 0.5f) / kWidth - cx) * aspect, dy = (float(y) + 0.5f) / kHeight - 0.5f;
            if (dx * dx + dy * dy > 0.25f * 0.25f)
                for (int c = 0; c < 4; ++c) picture.Pixel(x, y)[c] = 0;
        }
    return picture;
}

bool RenderOne(const std::string& plugin, const RenderCase& c, const std::string& outDir) {
    host::SessionOptions options;
    options.pluginPath = plugin;
    options.width = kWidth;
    options.height = kHeight;
    std::string error;
    auto session = host::Session::Create(options, &error);
    if (!session) {
        std::fprintf(stderr, "%s: %s\n", c.name, error.c_str());
        return false;
    }
    if (!session->SetInputPicture(InputPicture())) {
        std::fprintf(stderr, "%s: cannot upload the input picture\n", c.name);
        return false;
    }
    std::vector<double> times(std::begin(kFrameTimes), std::end(kFrameTimes));
    for (int f = 3; f < c.movingFrames; ++f) times.push_back(1.0 + f / 60.0);
    for (size_t f = 0; f < times.size(); ++f) {
        const double time = times[f];
        if (c.movingFrames > 0 && !session->SetInputPicture(MovingDisc(int(f)))) return false;
        host::FrameSettings settings;
        settings.time = time;
        settings.parameters = c.parameters.data();
        settings.parameterCount = c.parameters.size();
        if (!session->RenderFrame(settings)) {
            std::fprintf(stderr, "%s: the frame at %.4f s failed\n", c.name, time);
            return false;
        }
    }
    const host::Image out = session->ReadOutput();
    session->Close();
    std::vector<std::string> problems = session->TakeProblems();
    for (const std::string& p : problems) std::fprintf(stderr, "%s: %s\n", c.name, p.c_str());
    if (!host::SavePng(PathOf(outDir, c.name), out, &error)) {
        std::fprintf(stderr, "%s: %s\n", c.name, error.c_str());
        return false;
    }
    return problems.empty();
}

bool SaveThumbnail(const std::string& path, const std::string& outDir) {
    std::string error;
    std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(path, &error);
    std::optional<host::Image> thumbnail;
    if (plugin && plugin->Initialise()) {
        thumbnail = plugin->ThumbnailPicture();
        plugin->Deinitialise();
    }
    if (!thumbnail) {
        std::fprintf(stderr, "%s: %s\n", kThumbnail, error.empty() ? "the plug-in answers none" : error.c_str());
        return false;
    }
    if (!host::SavePng(PathOf(outDir, kThumbnail), *thumbnail, &error)) {
        std::fprintf(stderr, "%s: %s\n", kThumbnail, error.c_str());
        return false;
    }
    return true;
}

int Render(const std::string& plugin, const std::string& outDir) {
    // Time from the host clock, not the wall clock: repeatable frames.
#if defined(_WIN32)
    _putenv("FX_DEMO_CLOCK=1");
#else
    setenv("FX_DEMO_CLOCK", "1", 1);
#endif
    int failed = 0;
    for (const RenderCase& c : Cases()) {
        const bool ok = RenderOne(plugin, c, outDir);
        std::printf("%-16s %s\n", c.name, ok ? "rendered" : "FAILED");
        failed += ok ? 0 : 1;
    }
    const bool ok = SaveThumbnail(plugin, outDir);
    std::printf("%-16s %s\n", kThumbnail, ok ? "saved" : "FAILED");
    failed += ok ? 0 : 1;
    return failed == 0 ? 0 : 1;
}

bool CompareOne(const char* name, const std::string& dirA, const std::string& dirB) {
    host::Image a, b;
    std::string error;
    if (!host::LoadPng(PathOf(dirA, name), &a, &error) || !host::LoadPng(PathOf(dirB, name), &b, &error)) {
        std::printf("%-16s FAILED: %s\n", name, error.c_str());
        return false;
    }
    if (a.width != b.width || a.height != b.height) {
        std::printf("%-16s FAILED: %dx%d against %dx%d\n", name, a.width, a.height, b.width, b.height);
        return false;
    }
    // Two empty pictures would match and prove nothing.
    const bool drawn = std::any_of(a.rgba.begin(), a.rgba.end(), [](uint8_t v) { return v != 0; });
    if (!drawn) {
        std::printf("%-16s FAILED: the picture is empty\n", name);
        return false;
    }
    int worst = 0, worstX = 0, worstY = 0, worstChannel = 0, over = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const int d = std::abs(int(a.Pixel(x, y)[ch]) - int(b.Pixel(x, y)[ch]));
                if (d > kTolerance) ++over;
                if (d > worst) worst = d, worstX = x, worstY = y, worstChannel = ch;
            }
    const bool ok = worst <= kTolerance;
    std::printf("%-16s %s: largest difference %d/255 (channel %d at %d,%d), %d values beyond %d/255\n", name,
                ok ? "match" : "FAILED", worst, worstChannel, worstX, worstY, over, kTolerance);
    return ok;
}

int Compare(const std::string& dirA, const std::string& dirB) {
    int passed = 0, failed = 0;
    for (const RenderCase& c : Cases()) (CompareOne(c.name, dirA, dirB) ? passed : failed) += 1;
    (CompareOne(kThumbnail, dirA, dirB) ? passed : failed) += 1;
    std::printf("match: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

// Says which GL the harness gets here, and fails when it is not the 4.1 core
// debug context the checks rely on.
int Renderer() {
    std::string error;
    std::unique_ptr<host::GLContext> context = host::GLContext::Create(&error);
    if (!context) {
        std::printf("no GL context: %s\n", error.c_str());
        return 1;
    }
    GLint major = 0, minor = 0, flags = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    const bool debug = (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
    const bool core = (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    std::printf("GL %d.%d %s%s: %s\n", major, minor, core ? "core" : "compatibility", debug ? " debug" : "",
                context->Renderer().c_str());
    return major * 10 + minor >= 41 && core && debug ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 2 && mode == "renderer") return Renderer();
    if (argc == 4 && mode == "render") return Render(argv[2], argv[3]);
    if (argc == 4 && mode == "compare") return Compare(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: %s render PLUGIN OUT_DIR\n"
                 "       %s compare DIR_A DIR_B\n"
                 "       %s renderer\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
