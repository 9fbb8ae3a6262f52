#pragma once

namespace qohdr {

// Where the camera service looks for the EV list of a low-light burst.
inline constexpr char kLowLightEvProperty[] = "camera.debug.superlowlight";

// For a developer at a phone: takes four pictures with four EV lists, by tapping the shutter.
// Returns the status of the last tap.
// No capture calls this; only the interface keeps it.
int superlowlight_capture_sweep();

}  // namespace qohdr
