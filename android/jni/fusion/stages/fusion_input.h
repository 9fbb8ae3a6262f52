// What a capture hands its fusion pipeline.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "fusion/stages/lift.h"
#include "fusion/statistics/face_mask.h"
#include "gpu/cl_image.h"
#include "support/exposure_reports.h"

namespace qohdr {

struct Face_relate_para;

// The frames, in the order that the pipeline expects. The fusion may overwrite their pixels. Move
// the lists in: each image then goes back to the pool as soon as the fusion is done with it.
struct FusionInput {
  SharedImages y_images;   // CV_8UC1
  SharedImages uv_images;  // CV_8UC2, half the size

  // The frame whose tones the fused picture keeps. Each pipeline takes it at the place where it
  // fuses its reference, and throws if the capture hands it elsewhere.
  int reference = -1;

  // From deghosting, CV_8UC1 of the frames' size: 255 trusts a dark frame, 0 does not. There may be
  // none.
  std::vector<cv::Mat> dark_masks = {};

  float lux_index = -1;  // negative if the host gave none

  // How far the dark frame lies below the reference, as this capture measured it: negative, in
  // sixths of a stop.
  float ev_step = kUnmeasuredEv;

  // Deghosting's verdict that something moved inside the reference's clipped highlights: the fusion
  // leaves the dark frame out.
  bool discard_dark_frame = false;

  // The brightest frame is the reference, as taken or averaged from frames, through a brightening
  // curve: the reference's noise comes with it, lifted.
  bool bright_frame_lifts_reference = false;

  // The faces, once the capture's search for them is done.
  FaceMask faces = {};

  // The record that steadies successive captures of one scene, owned by the capture; null where
  // the mode's pipelines keep nothing between captures. The fusion reads and updates it.
  Face_relate_para* face_lock = nullptr;

  // The host's exposure reports, with the EVs and sensitivities in the frames' order.
  ExposureReports exposures = {};
};

}  // namespace qohdr
