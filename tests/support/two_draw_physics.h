// The straightforward form of the physics step, kept as the reference for the
// plug-in's one-draw form: every window point takes its five signal taps, and
// two draws compute the same step, `stage` 0 writing the spring pair and 1 the
// physics pair. Samplers fieldTex, physTex, physVTex; drawn with kPassVS.
#pragma once

namespace testsupport {

extern const char* const kTwoDrawPhysicsFS;

}  // namespace testsupport
