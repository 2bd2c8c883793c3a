// The straightforward form of the reveal history, kept as the reference for
// the plug-in's two draws: every pixel compares its nine neighbours in both
// stabilised frames itself (18 fetches). Samplers curTex, prevTex, histTex;
// uniforms texel, thr, decay, warm; drawn with kPassVS; writes (history, raw, 0, 1).
#pragma once

namespace testsupport {

extern const char* const kOnePassRevealFS;

}  // namespace testsupport
