// Fragment text of the LED Frame effect: the input picture inset in a border
// of round, twinkling LED dots of one colour, with a glow along the inset.
#pragma once

namespace fx {

extern const char* const kLEDFrameFS;

}  // namespace fx
