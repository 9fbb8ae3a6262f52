// A GPU driver starts threads of its own when it is first called, and may end the process where it
// cannot. So until a capture has had the GPU, each first makes sure that the threads can start.
#pragma once

namespace qohdr {

// Throws if as many threads as the machine has cores cannot run at once, each with memory of its
// own. Does nothing once the driver has started.
void check_room_for_gpu_driver();

void note_gpu_driver_started();

}  // namespace qohdr
