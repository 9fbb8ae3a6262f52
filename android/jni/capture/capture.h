// A capture, and the branches that can take it: one for each mode.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "align/yuv_planes.h"
#include "support/capture_args.h"
#include "support/exposure_reports.h"

namespace qohdr {

struct Capture {
  // The burst, in the host's order. A branch reorders the lists, and may overwrite any frame but
  // its reference.
  std::vector<cv::Mat> images;
  std::vector<cv::Mat> images_uv;
  YuvPlanes output;

  float lux_index = -1;
  float denoise_level = 50;
  int rotate = 0;           // in degrees
  std::string dump_prefix;  // empty keeps the last one
  HdrImplementArgs args;
  const _tag_ARC_FACEINFO* host_faces = nullptr;  // the eye-aware entry's face record, else null

  // The host's exposure reports of the burst, which the session hands over as they were filed. The
  // frame order keeps them beside their frames: a sort by brightness moves the sensitivities along,
  // a sort by the reported EVs moves both. Exposure times and gains keep the host's order.
  ExposureReports exposures;
  int32_t raw_frame_ev = 0;  // of the raw frame that processRawData kept last, in sixths of a stop

  // What the stages chose and measured. The session starts it from the record that the exported
  // API keeps between captures, and stores it back there when the branch is done.
  exif_needed_info debug_info;

  // What the branch leaves for the driver.
  bool opencl_ready = false;   // the OpenCL environment is set up, and must be released
  bool defer_release = false;  // a worker may do that
  YuvPlanes fallback;          // the frame to deliver if there is no fusion

  int frame_count() const { return static_cast<int>(images.size()); }
  cv::Size size() const { return images.at(0).size(); }
  YuvPlanes frame(int index) const { return {images.at(index), images_uv.at(index)}; }

  void exchange_frames(int a, int b) {
    cv::swap(images.at(a), images.at(b));
    cv::swap(images_uv.at(a), images_uv.at(b));
  }

  void deliver_fallback() { fallback.copy_to(output); }
};

// Each fuses the burst into the output, or copies an input frame there when OpenCL is unusable or
// time has run out. Each throws if it cannot take the burst. Each runs its row of capture/modes.cpp
// through the one driver, run_capture().
using Branch = void (*)(Capture&);

void hdrImplement(Capture& capture);         // normal: three to five frames
void hdrImplement_v2(Capture& capture);      // normal, on the products that ask for it
void hdrImplement_selfie(Capture& capture);  // front camera
void hdrImplement_bokeh(Capture& capture);   // bokeh and super resolution
void hdrImplement_flash(Capture& capture);
void hdrImplement_flash_eyeinfo(Capture& capture);  // no driver chooses it; its tests do
void hdrImplement_ll(Capture& capture);             // low light, three frames
void hdrImplement_ll_v2(Capture& capture);          // low light, four frames

// Releases the face detector and the segmenter, which the branches keep between captures.
void hdr_finalize();

}  // namespace qohdr
