// Exposure fusion: the aligned and deghosted frames of a capture become one picture.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "fusion/stages/lift.h"
#include "gpu/cl_image.h"
#include "support/capture_args.h"
#include "support/hdr_data.h"

namespace qohdr {

struct MergeState;

// The frames, in the order that the pipeline expects. The fusion may overwrite their pixels. Move
// the lists in: each image then goes back to the pool as soon as the fusion is done with it.
struct FusionInput {
  SharedImages y_images;   // CV_8UC1
  SharedImages uv_images;  // CV_8UC2, half the size

  // From deghosting, CV_8UC1 of the frames' size: 255 trusts a dark frame, 0 does not. There may be
  // none.
  std::vector<cv::Mat> dark_masks = {};

  float lux_index = -1;  // negative if the host gave none

  // How far the dark frame lies below the reference, as this capture measured it: negative, in
  // sixths of a stop.
  float ev_step = kUnmeasuredEv;
};

// One entry for each capture mode. Each returns the fused luma at full size, and reads the fused
// chroma into `uv_output`, which has the size and type of a chroma plane. A wrong number of frames
// throws, like every other failure.
class MyMergeMertens {
 public:
  MyMergeMertens(bool is_opencl_usable, HdrImplementArgs args);

  // The normal capture: three frames, darkest first, or four on the main camera. The luma is
  // CV_8UC1 for a rear camera and half float for a front one. `uv_output` is left alone if the host
  // no longer wants the picture.
  SharedImage process(FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const;

  // Four frames of a rear camera; the luma is half float.
  SharedImage process_flash(FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const;

  // Bokeh and super resolution: two or three frames, of which the last and brightest is the
  // reference. The luma is half float, and nowhere above the reference's.
  SharedImage process_0mm(FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const;

  // Three frames of a front camera with the reference last; the luma is half float.
  SharedImage process_selfie(FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const;

  // Three frames, in the order and with the type of luma of process().
  SharedImage process_v2(FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const;

  // Three low-light frames with the reference in the middle; the luma is CV_8UC1.
  SharedImage process_ll(FusionInput input, cv::Mat& uv_output) const;
  SharedImage process_ll_v2(FusionInput input, cv::Mat& uv_output) const;

 private:
  using Pipeline = SharedImage (*)(MergeState&);

  SharedImage run(Pipeline pipeline, FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const;

  bool is_opencl_usable;
  HdrImplementArgs hdrargs;
};

}  // namespace qohdr
