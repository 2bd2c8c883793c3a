/*
 * Wraps a host session so a test can set parameters by name, render frames at a fixed step and
 * read back float pixels. Open must succeed first, then each Frame supplies the picture and
 * advances the clock, and Read returns the session's current output. The helpers at the end build
 * premultiplied input pictures and format messages.
 */
#include "tests/support/probe_session.h"

#include <cmath>
#include <cstdlib>

namespace testsupport {

std::unique_ptr<ProbeSession> ProbeSession::Open(const std::string& pluginPath, int width, int height,
                                                 std::string* error) {
#if defined(_WIN32)
    // Set before the session is created, so code that reads it during creation already finds it.
    // It applies to the whole process and stays set afterwards.
    _putenv_s("FX_DEMO_CLOCK", "1");
#else
    setenv("FX_DEMO_CLOCK", "1", 1);  // effect time follows the host clock: repeatable frames
#endif
    host::SessionOptions options;
    options.pluginPath = pluginPath;
    options.width = width;
    options.height = height;
    options.format = host::PixelFormat::kRGBA32F;
    std::unique_ptr<ProbeSession> probe(new ProbeSession());
    probe->session_ = host::Session::Create(options, error);
    if (!probe->session_) return nullptr;
    return probe;
}

void ProbeSession::Set(const char* name, float value) {
    host::Plugin& plugin = session_->plugin();
    const uint32_t count = plugin.ParameterCount();
    for (uint32_t i = 0; i < count; ++i) {
        const char* n = plugin.ParameterName(i);
        // Unnamed parameters are skipped, and the first exact match wins.
        if (n && std::string(n) == name) {
            session_->BindHostState();
            plugin.SetParameter(session_->instance(), i, value);
            return;
        }
    }
    std::abort();  // a test names a parameter the probe does not have
}

bool ProbeSession::Frame(const host::Image& picture, uint32_t hardwareWidth, uint32_t hardwareHeight) {
    if (!session_->SetInputPicture(picture, hardwareWidth, hardwareHeight)) return false;
    // The first frame runs at time 1.0 and the second at 1.0 + step_. A rejected picture returns
    // earlier and leaves the clock alone, but a failed render has already used up its time.
    if (!first_) time_ += step_;
    first_ = false;
    return session_->RenderFrame(time_);
}

Pixels ProbeSession::Read() const {
    Pixels pixels;
    pixels.width = session_->output().width();
    pixels.height = session_->output().height();
    pixels.rgba = session_->ReadOutputFloat();
    return pixels;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

void PutPixel(host::Image& image, int x, int y, float r, float g, float b, float a) {
    uint8_t* p = image.Pixel(x, y);
    const float rgb[3] = {r, g, b};
    // Colour is multiplied by alpha before rounding: r = 1 with a = 0.5 stores 128. Inputs must
    // stay within 0..1 to fit a byte.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround(255.0f * rgb[c] * a));
    p[3] = static_cast<uint8_t>(std::lround(255.0f * a));
}

host::Image SolidImage(int width, int height, float r, float g, float b, float a) {
    host::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) PutPixel(image, x, y, r, g, b, a);
    return image;
}

}  // namespace testsupport
