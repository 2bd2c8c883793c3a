#include "bench/debris_pool.h"

#include "tests/support/debris_state.h"

#include <vector>

namespace bench {

void FillDebrisPool() {
    const testsupport::DebrisState debris = testsupport::DebrisState::Find();
    if (!debris.Exists()) return;
    // All 96 pieces alive for good at the body's depth, on a 12 x 8 grid.
    std::vector<testsupport::Piece> pieces(96);
    for (int i = 0; i < 96; ++i) {
        testsupport::Piece& p = pieces[size_t(i)];
        p.s[0] = {(float(i % 12) + 0.5f) / 12.0f, (float(i / 12) + 0.5f) / 8.0f, 0.05f, 0.0f};
        p.s[1] = {1.0f, 0.0f, 0.0f, 1.0f};
        p.s[2] = {0.03f, float(i) * 1.01f, 0.0f, 1.0e6f};
        p.s[3] = {0.0f, 0.0f, 0.3f, 0.0f};
    }
    debris.Write(1, pieces);
}

}  // namespace bench
