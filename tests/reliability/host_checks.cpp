/*
 * Queries a plug-in's parameters call by call, scans a float framebuffer for its first bad pixel,
 * and reads this process's memory from Linux procfs. Failed queries show up as an empty list, a
 * default range, a missing element or zero bytes.
 */
#include "tests/reliability/host_checks.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace reliability {

std::vector<ParameterInfo> ReadParameters(host::Plugin& plugin) {
    std::vector<ParameterInfo> out;
    const uint32_t count = plugin.ParameterCount();
    if (count == ffgl::kFail) return out;
    for (uint32_t i = 0; i < count; ++i) {
        ParameterInfo p;
        p.type = plugin.ParameterType(i);
        // Without a reported range, min and max keep their defaults, 0 and 1.
        if (auto range = plugin.ParameterRangeOf(i)) {
            p.min = range->min;
            p.max = range->max;
        }
        if (p.type == ffgl::kTypeOption) {
            const uint32_t elements = plugin.ElementCount(i);
            // The kFail test keeps a failed count from becoming the loop bound; elements without a
            // value are skipped, so positions in optionValues can differ from element indices.
            for (uint32_t e = 0; elements != ffgl::kFail && e < elements; ++e)
                if (auto v = plugin.ElementValue(i, e)) p.optionValues.push_back(*v);
        }
        out.push_back(p);
    }
    return out;
}

std::string CheckPremultiplied(const std::vector<float>& rgba, int width) {
    // Blending and float targets round a little either way.
    const float eps = 1.0f / 512.0f;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const float* p = &rgba[i];
        bool ok = std::isfinite(p[3]) && p[3] >= -eps && p[3] <= 1.0f + eps;
        for (int c = 0; c < 3 && ok; ++c) ok = std::isfinite(p[c]) && p[c] >= -eps && p[c] <= p[3] + eps;
        if (!ok) {
            // Width must not be zero here. With width 4, i = 40 gives n = 10, pixel (2, 2).
            const size_t n = i / 4;
            char text[160];
            std::snprintf(text, sizeof text, "pixel (%zu, %zu) = (%g, %g, %g, %g) is not finite premultiplied",
                          n % size_t(width), n / size_t(width), p[0], p[1], p[2], p[3]);
            return text;
        }
    }
    return "";
}

uint64_t ResidentBytes() {
    unsigned long long size = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    // The second statm field counts resident pages, hence the page-size factor below.
    if (std::fscanf(f, "%llu %llu", &size, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t SettledResidentBytes() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    return ResidentBytes();
}

}  // namespace reliability
