// A capture mode as a row of stages, and the one driver that runs them.
//
// Every capture goes the same way: the mode puts the host's frames in order, OpenCL is set up, the
// mode picks the reference, the frames are aligned onto it on the GPU, repaired where something
// moved and fused, and the fused frame is delivered. The rows differ in what each
// stage calls; the driver owns the rest: the timers, the dumps, the way out without OpenCL or out
// of time, and the fallback frame.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <type_traits>

#include "capture/branch_scope.h"
#include "capture/capture_burst.h"
#include "fusion/merge_mertens.h"

namespace qohdr {

// The fusion entries of MyMergeMertens in one shape: an entry that takes no thumbnails is called
// without them.
using FusionEntry = SharedImage (*)(const MyMergeMertens& merge, FusionInput input,
                                    HDRData& thumbnails, cv::Mat& uv_output);

template <auto entry>
SharedImage fuse_by(const MyMergeMertens& merge, FusionInput input, HDRData& thumbnails,
                    cv::Mat& uv_output) {
  if constexpr (std::is_invocable_v<decltype(entry), const MyMergeMertens&, FusionInput, HDRData&,
                                    cv::Mat&>) {
    return std::invoke(entry, merge, std::move(input), thumbnails, uv_output);
  } else {
    return std::invoke(entry, merge, std::move(input), uv_output);
  }
}

struct CaptureMode {
  BranchNames names;  // the branch's code in the debug record, its trace and its timer
  // What its fusion pipelines write into the debug record: one or two of fusion_code.
  std::array<const char*, 2> fusion_codes;
  bool has_time_budget;     // delivers the fallback frame if alignment or deghosting runs late
  bool defers_release;      // lets a worker release the GPU after the host has its frame
  bool tells_host_aligned;  // calls the host's function once the frames are aligned

  // The ordering or the alignment may start the face search (`burst.face_search`), which then
  // runs beside the stages up to the fusion, where the driver joins it.

  // Logs the burst, throws if the mode cannot take it, puts the frames in order and chooses the
  // fallback frame. Returns false if the mode delivers that frame unfused.
  bool (*order_frames)(CaptureBurst& burst);

  // Returns the reference's index, once OpenCL is ready; may make it the fallback frame.
  int (*choose_reference)(CaptureBurst& burst);

  // Fills `burst.frames`: every frame in the reference's view.
  void (*align)(CaptureBurst& burst);

  // Repairs the frames where something moved, and makes the masks and thumbnails for the fusion.
  void (*deghost)(CaptureBurst& burst);

  FusionEntry fuse;

  // Writes the fused luma where the host takes it, as the fusion has written the chroma. Neither is
  // written once the host answers with a flush order (HdrImplementArgs::host_wants_output()): the
  // fusion asks before it writes the chroma, and the driver before it calls this.
  void (*deliver)(CaptureBurst& burst, ClImage& fused_luma);
};

// Runs a capture of `mode` to its end, or to the point where it delivers its fallback frame.
void run_capture(Capture& capture, const CaptureMode& mode);

// The row of capture/modes.cpp with this branch code, or null.
// No capture calls this; its tests do.
const CaptureMode* mode_with_code(std::string_view code);

// The stages that several modes share.

// localAlign::process_zoom, which works at any zoom, and overwrites the other frames' planes.
void align_by_zoom(CaptureBurst& burst);

// The usual delivery: the fused luma into the host's planes.
void deliver_fused(CaptureBurst& burst, ClImage& fused_luma);

// Reads the fused luma, 8-bit or half float, into `luma`: the delivery of a mode that writes the
// luma elsewhere or filters it first.
void read_fused_luma(const ClImage& fused, cv::Mat& luma);

}  // namespace qohdr
