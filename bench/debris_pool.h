// The debris render's worst case for benchmarks: every piece of the pool in
// flight for good, spread over the picture.
#pragma once

namespace bench {

// Writes the full pool into the side the next debris frame reads; call it
// after an odd number of debris frames (side 1 is read next). Does nothing
// when the debris made no state yet.
void FillDebrisPool();

}  // namespace bench
