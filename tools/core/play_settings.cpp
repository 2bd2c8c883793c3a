/*
 * Reads the number forms the command lines take and converts time to frames. ParseDouble does the
 * strict reading that the other parsers build on, and each of those then applies its own range.
 * The parsers write their result only on success.
 */
#include "tools/core/play_settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tools {

bool ParseDouble(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old value would spoil the
    // test below.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool ParseMegapixels(const std::string& text, uint64_t* pixels) {
    double megapixels = 0;
    if (!ParseDouble(text, &megapixels) || megapixels < 0.001 || megapixels > 1e12) return false;
    *pixels = uint64_t(megapixels * 1e6);
    return true;
}

int FramesIn(double seconds, const FrameRate& rate) {
    const double frames = std::round(seconds * rate.value());
    // Written as a negation so that NaN, which fails each comparison, also gives 0.
    if (!(frames > 0)) return 0;
    return frames < double(INT_MAX) ? int(frames) : INT_MAX;
}

bool ParseFrameRate(const std::string& text, FrameRate* rate) {
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        double num = 0, den = 0;
        if (!ParseDouble(text.substr(0, slash), &num) || !ParseDouble(text.substr(slash + 1), &den)) return false;
        if (num <= 0 || den <= 0 || num != std::floor(num) || den != std::floor(den) || num > 1e9 || den > 1e9)
            return false;
        *rate = FrameRate{int64_t(num), int64_t(den)};
        return true;
    }
    double v = 0;
    if (!ParseDouble(text, &v) || v <= 0 || v > 1e6) return false;
    // 29.97, 23.976 and 59.94 are how people write the NTSC rates N*1000/1001.
    const double ntsc = v * 1.001;
    // 29.97 * 1.001 is 29.99997, close enough to 30 to become 30000/1001; 12.5 gives 12.5125 and
    // falls through. Whole rates skip this.
    if (v != std::floor(v) && std::round(ntsc) >= 1 && std::fabs(ntsc - std::round(ntsc)) < 0.001) {
        *rate = FrameRate{int64_t(std::llround(ntsc)) * 1000, 1001};
        return true;
    }
    // Other decimal rates keep three places: 12.5 becomes 25/2.
    const int64_t thousandths = std::llround(v * 1000.0);
    // A rate under 0.0005 rounds to 0 thousandths.
    if (thousandths <= 0) return false;
    int64_t num = thousandths, den = 1000;
    // 1000 has only the prime factors 2 and 5, so these reduce the fraction fully.
    for (int64_t d : {2, 5})
        while (den % d == 0 && num % d == 0) num /= d, den /= d;
    *rate = FrameRate{num, den};
    return true;
}

}  // namespace tools
