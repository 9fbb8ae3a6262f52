// What processRawData keeps between calls that a capture reads.
#pragma once

#include <cstdint>

namespace qohdr {

// The EV of the raw frame that processRawData kept last, in sixths of a stop; 0 until it keeps
// one. Any thread may ask.
int32_t kept_raw_frame_ev();

}  // namespace qohdr
