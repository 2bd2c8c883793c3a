#include "tools/media/sample_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tools {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
    double x, y;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// A limb, the torso or the head: a capsule round the segment a-b. Colours are
// straight RGB, lit from above: `top` at the part's upper end, `bottom` at its lower.
struct Part {
    Vec2 a, b;
    double radius;
    float top[3], bottom[3];
};

// Signed distance to the capsule and how far along it (0 at a, 1 at b) the point lies.
double CapsuleDistance(const Part& p, Vec2 q, double* along) {
    const Vec2 ab = p.b - p.a;
    const double length2 = Dot(ab, ab);
    const double t = length2 > 0 ? std::clamp(Dot(q - p.a, ab) / length2, 0.0, 1.0) : 0.0;
    *along = t;
    const Vec2 d = q - (p.a + ab * t);
    return std::sqrt(Dot(d, d)) - p.radius;
}

// Direction at `angle` from straight down, positive towards +x.
Vec2 Down(double angle) { return {std::sin(angle), -std::cos(angle)}; }

// The pose at `time`, in picture-height units with y up: the figure sways
// from side to side across the frame, bobs, waves its arms and steps.
int Pose(double time, double aspect, Part* parts) {
    const double phase = 2.0 * kPi * std::fmod(time, kSampleClipSeconds) / kSampleClipSeconds;
    const double step = std::sin(2.0 * phase);
    const float skin[3] = {0.96f, 0.78f, 0.64f}, skinShade[3] = {0.78f, 0.58f, 0.46f};
    const float shirt[3] = {0.18f, 0.72f, 0.78f}, shirtShade[3] = {0.08f, 0.42f, 0.52f};
    const float legs[3] = {0.30f, 0.30f, 0.62f}, legsShade[3] = {0.14f, 0.14f, 0.34f};

    const double centre = aspect * 0.5 + std::max(0.0, aspect * 0.5 - 0.3) * std::sin(phase);
    const double hipY = 0.33 + 0.025 * std::fabs(std::cos(2.0 * phase));
    const double lean = 0.05 * std::cos(phase);  // into the direction of travel
    const Vec2 hip{centre, hipY};
    const Vec2 neck{centre + lean, hipY + 0.27};
    const Vec2 head = neck + Vec2{lean * 0.3, 0.10};

    int n = 0;
    auto add = [&](Vec2 a, Vec2 b, double r, const float* top, const float* bottom) {
        Part& p = parts[n++];
        p = Part{a, b, r, {top[0], top[1], top[2]}, {bottom[0], bottom[1], bottom[2]}};
    };
    for (int side = -1; side <= 1; side += 2) {
        const double swing = 0.38 * step * side;
        const Vec2 hipJoint = hip + Vec2{0.04 * side, 0.0};
        const Vec2 knee = hipJoint + Down(swing + 0.06 * side) * 0.16;
        const Vec2 foot = knee + Down(swing * 0.4 - 0.12 * std::fabs(step) * side) * 0.15;
        add(hipJoint, knee, 0.034, legs, legsShade);
        add(knee, foot, 0.027, legs, legsShade);

        // Arms wave up and down, the right half a beat behind the left.
        const double lift = 0.55 + 1.1 * (0.5 + 0.5 * std::sin(2.0 * phase + (side > 0 ? kPi * 0.5 : 0.0)));
        const Vec2 shoulder = neck + Vec2{0.065 * side, -0.025};
        const Vec2 elbow = shoulder + Down(lift * side) * 0.12;
        const Vec2 hand = elbow + Down((lift + 0.7) * side) * 0.11;
        add(shoulder, elbow, 0.026, shirt, shirtShade);
        add(elbow, hand, 0.022, skin, skinShade);
    }
    add(neck, hip, 0.062, shirt, shirtShade);
    add(head, head, 0.068, skin, skinShade);
    return n;
}

}  // namespace

void DrawSampleFrame(double time, host::Image* straight) {
    std::fill(straight->rgba.begin(), straight->rgba.end(), uint8_t(0));
    const int width = straight->width, height = straight->height;
    if (width <= 0 || height <= 0) return;
    const double unit = 1.0 / double(height);  // one pixel in picture heights
    const double soft = std::max(1.5 * unit, 0.004);  // edge width: soft even on tiny pictures

    Part parts[16];
    const int count = Pose(time, double(width) / double(height), parts);

    // Each part's box, grown by its radius and the edge: a pixel outside it
    // lies at least `soft` from the part, which then can neither cover it
    // nor be the nearest part of a pixel it covers, so it is not measured;
    // only the pixels in the boxes' span need the distance field at all.
    struct Box {
        double x0, x1, y0, y1;
    } boxes[16];
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (int i = 0; i < count; ++i) {
        const Part& p = parts[i];
        const double r = p.radius + soft;
        boxes[i] = {std::min(p.a.x, p.b.x) - r, std::max(p.a.x, p.b.x) + r, std::min(p.a.y, p.b.y) - r,
                    std::max(p.a.y, p.b.y) + r};
        x0 = std::min(x0, boxes[i].x0);
        x1 = std::max(x1, boxes[i].x1);
        y0 = std::min(y0, boxes[i].y0);
        y1 = std::max(y1, boxes[i].y1);
    }
    const int px0 = std::max(0, int(std::floor(x0 / unit))), px1 = std::min(width - 1, int(std::ceil(x1 / unit)));
    const int py0 = std::max(0, int(std::floor(y0 / unit))), py1 = std::min(height - 1, int(std::ceil(y1 / unit)));
    static const bool everyPart = [] {
        const char* v = std::getenv("ZYLI_SAMPLE_EVERY_PART");
        return v && std::string(v) == "1";
    }();
    if (everyPart)
        for (int i = 0; i < count; ++i) boxes[i] = {-1e300, 1e300, -1e300, 1e300};

    // Rows in bands, one thread a band: every pixel depends on the pose
    // alone, so the picture is the same however it is split.
    const auto drawRows = [&](int first, int last) {
        for (int py = first; py <= last; ++py) {
            const double y = (py + 0.5) * unit;
            int rowParts[16];
            int inRow = 0;
            for (int i = 0; i < count; ++i)
                if (y >= boxes[i].y0 && y <= boxes[i].y1) rowParts[inRow++] = i;
            for (int px = px0; px <= px1; ++px) {
                const Vec2 q{(px + 0.5) * unit, y};
                double nearest = 1e9, along = 0;
                const Part* part = nullptr;
                for (int k = 0; k < inRow; ++k) {
                    const int i = rowParts[k];
                    if (q.x < boxes[i].x0 || q.x > boxes[i].x1) continue;
                    double t = 0;
                    const double d = CapsuleDistance(parts[i], q, &t);
                    if (d < nearest) {
                        nearest = d;
                        along = t;
                        part = &parts[i];
                    }
                }
                const double coverage = std::clamp(0.5 - nearest / soft, 0.0, 1.0);
                if (coverage <= 0.0 || !part) continue;
                uint8_t* out = straight->Pixel(px, py);
                // Shade along the part, plus a rim darkening towards its edge.
                const double rim = std::clamp(1.0 + nearest / part->radius, 0.0, 1.0);
                const double light = 1.0 - 0.35 * rim * rim;
                for (int c = 0; c < 3; ++c) {
                    const double v = part->top[c] + (part->bottom[c] - part->top[c]) * along;
                    out[c] = uint8_t(std::clamp(v * light, 0.0, 1.0) * 255.0 + 0.5);
                }
                out[3] = uint8_t(coverage * coverage * (3.0 - 2.0 * coverage) * 255.0 + 0.5);
            }
        }
    };
    const int rows = py1 - py0 + 1;
    // Small pictures are not worth a thread.
    const int bands = rows * (px1 - px0 + 1) < 65536 ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    std::vector<std::thread> helpers;
    for (int b = 1; b < bands; ++b) helpers.emplace_back(drawRows, py0 + rows * b / bands, py0 + rows * (b + 1) / bands - 1);
    drawRows(py0, py0 + rows / bands - 1);
    for (std::thread& t : helpers) t.join();
}

}  // namespace tools
