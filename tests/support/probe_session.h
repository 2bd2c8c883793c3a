// A host session of a probe effect (tests/fixtures/probe_effect.cpp): float
// host framebuffer, parameters set by name, frames at a steady rate, and the
// picture the probe wrote read back unclamped.
#pragma once

#include "host/image.h"
#include "host/session.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// What ZyliProbeEffect writes, by its `Probe` option.
enum class Probe {
    kField = 0,   // field(uv): mask, small blur, large blur, luma
    kMotion,      // motionAt(uv): history, raw motion, luma, 1
    kPhysics,     // (bodyVel(uv), inertiaD(uv))
    kInput,       // the current input at the texture coordinate
    kInputSize,   // (size of the current input texture / 1000, 0, 1)
    kSolid,       // opaque green: an effect unlike any input
    kPicture,     // srcPM(uv): the input as the effect's own output
    kClock,       // (time, deltaTime, frame, 1): the effect's frame clock
    kBeat,        // (bpm / 255, bar phase, bars elapsed / 4, 1): the host's beat info
    kStudioReference,  // make3DPM of srcPM(uv) per pixel with Studio_3D 1's amounts
};

// What ZyliProbeInertia writes.
enum class InertiaProbe {
    kDisplacement = 0,  // (ba of physField, the wrapper's shift of the sampling position in uv)
    kDisplacedInput,    // the input at the displaced sampling position: the figure as the effect sees it
};

using Rgba = std::array<float, 4>;

struct Pixels {
    int width = 0, height = 0;
    std::vector<float> rgba;  // bottom row first
    Rgba At(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

class ProbeSession {
public:
    // A plug-in viewport (and host framebuffer) of width x height.
    static std::unique_ptr<ProbeSession> Open(const std::string& pluginPath, int width, int height,
                                              std::string* error);

    // Parameter by name, sent to the instance at once.
    void Set(const char* name, float value);
    void SetProbe(Probe probe) { Set("Probe", static_cast<float>(probe)); }
    void SetProbe(InertiaProbe probe) { Set("Probe", static_cast<float>(probe)); }

    // Seconds between frames (1/60 unless set).
    void SetStep(double seconds) { step_ = seconds; }

    // Hands over `picture` and renders the next frame; false when the frame call failed.
    bool Frame(const host::Image& picture, uint32_t hardwareWidth = 0, uint32_t hardwareHeight = 0);
    Pixels Read() const;

    host::Session& session() { return *session_; }
    std::vector<std::string> TakeProblems() { return session_->TakeProblems(); }

private:
    std::unique_ptr<host::Session> session_;
    double time_ = 1.0;
    double step_ = 1.0 / 60.0;
    bool first_ = true;
};

// "\n  a\n  b" for a failure message.
std::string JoinLines(const std::vector<std::string>& lines);

// Premultiplied RGBA8 picture of one colour (channels 0..1, straight colour).
host::Image SolidImage(int width, int height, float r, float g, float b, float a);

// Sets one pixel from a straight colour and coverage, premultiplied and rounded.
void PutPixel(host::Image& image, int x, int y, float r, float g, float b, float a);

}  // namespace testsupport
