// The stages of each capture mode, as its row in capture/modes.cpp names them. Each mode's file
// defines its own; what a stage reads and leaves is in CaptureBurst. A mode that needs nothing of
// its own for a stage takes the shared one of capture_mode.h.
#pragma once

#include "capture/capture_burst.h"

namespace qohdr {

namespace normal_capture {
bool order_frames(CaptureBurst& burst);
int choose_reference(CaptureBurst& burst);
void align(CaptureBurst& burst);    // localAlign::process_zoom
void deghost(CaptureBurst& burst);  // Deghost::deghost_process
void deliver(CaptureBurst& burst, ClImage& fused_luma);
}  // namespace normal_capture

namespace v2_capture {
bool order_frames(CaptureBurst& burst);
int choose_reference(CaptureBurst& burst);
void align(CaptureBurst& burst);    // localAlign::process, with the global ghost
void deghost(CaptureBurst& burst);  // Deghost::deghost_process_v2
void deliver(CaptureBurst& burst, ClImage& fused_luma);
}  // namespace v2_capture

namespace selfie_capture {
bool order_frames(CaptureBurst& burst);
int choose_reference(CaptureBurst& burst);
void align(CaptureBurst& burst);    // localAlign::process, with the flows
void deghost(CaptureBurst& burst);  // Deghost::deghost_process
}  // namespace selfie_capture

namespace bokeh_capture {
bool order_frames(CaptureBurst& burst);
int choose_reference(CaptureBurst& burst);
void align(CaptureBurst& burst);    // localAlign::process_zoom
void deghost(CaptureBurst& burst);  // Deghost::deghost_process or deghost_process_bokeh
}  // namespace bokeh_capture

namespace flash_capture {
bool order_frames(CaptureBurst& burst);
// No capture calls this; only hdrImplement_flash_eyeinfo, which its tests run, does.
bool order_frames_with_eyes(CaptureBurst& burst);
int choose_reference(CaptureBurst& burst);
void align(CaptureBurst& burst);    // localAlign::process_flash
void deghost(CaptureBurst& burst);  // Deghost::deghost_process_flash
void deliver(CaptureBurst& burst, ClImage& fused_luma);
}  // namespace flash_capture

namespace low_light_capture {
bool order_frames(CaptureBurst& burst);
int choose_reference(CaptureBurst& burst);
void deghost(CaptureBurst& burst);  // Deghost::deghost_process_ll, _ll_2Frame or deghost_process
}  // namespace low_light_capture

namespace low_light_v2_capture {
bool order_frames(CaptureBurst& burst);
int choose_reference(CaptureBurst& burst);
void align(CaptureBurst& burst);    // localAlign::process_ll_v2
void deghost(CaptureBurst& burst);  // Deghost::deghost_process_ll or deghost_process_ll_2Frame
void deliver(CaptureBurst& burst, ClImage& fused_luma);
}  // namespace low_light_v2_capture

}  // namespace qohdr
