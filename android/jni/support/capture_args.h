#pragma once

#include <qohdr/qohdr.h>

#include <functional>

namespace qohdr {

// What the driver hands to a capture branch. The branch adds what it finds out about the burst to
// its own copy, and hands that to alignment, deghosting and fusion.
struct HdrImplementArgs {
  HDRMetaData meta = {};

  FlushCallback callback = nullptr;
  void* callback_ctx = nullptr;
  std::function<void()> host_function;  // the host wants to know when the alignment is over

  float weight_mean = 128;  // the grey level that counts as best exposed
  int max_pyr_levels = 99;

  // Set by the normal branch.
  bool extra_frame_usable = false;  // the frame beyond the bracket may serve deghosting
  bool has_zsl_frame = false;       // that frame is a separate zero-shutter-lag frame
  bool five_frames = false;         // a staggered capture
  bool use_zsl_input = false;       // the frames come from the zero-shutter-lag stream
  float sensitivity_ratio = 1;

  // Layouts of a burst that alignment knows, and that no branch produces at present.
  bool use_stagger = false;            // the sensor has interleaved the exposures
  bool stage_in_first_images = false;  // frame 0 is the dark frame at the reference's brightness

  // Set by the flash branches.
  bool isSeTrigger = false;  // the first frame of the burst is the brightest
  uint8_t ev_pos_value = 0;  // the flash frame lies at EV +6 (0), +9 (1) or +12 (2)

  // Asks the host whether it still wants the photograph, and logs a refusal. Without a callback it
  // does.
  bool host_wants_output() const;

  void notify_host() const;
};

}  // namespace qohdr
