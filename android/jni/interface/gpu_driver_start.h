// A GPU driver starts threads of its own when it is first called, and may end the process where it
// cannot. So until it has brought up an environment (or shown that there is no platform), each
// capture first makes sure that the threads can start.
#pragma once

namespace qohdr {

// Throws if as many threads as the machine has cores cannot run at once, each with memory of its
// own. Does nothing once the driver has settled.
void check_room_for_gpu_driver();

}  // namespace qohdr
