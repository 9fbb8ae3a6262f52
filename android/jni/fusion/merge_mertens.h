// Exposure fusion: the aligned and deghosted frames of a capture become one picture.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "fusion/stages/fusion_input.h"
#include "gpu/cl_image.h"
#include "support/capture_args.h"
#include "support/hdr_data.h"

namespace qohdr {

struct MergeState;

// What each pipeline writes into the debug record as the fusion's branch.
namespace fusion_code {
inline constexpr const char* kMain = "N";
inline constexpr const char* kFourFrame = "NQ4V";
inline constexpr const char* kFlash = "NF";
inline constexpr const char* kZeroMinusMinus = "N0mm";
inline constexpr const char* kSelfie = "NS";
inline constexpr const char* kV2 = "N2";
inline constexpr const char* kLowLight = "NL2";
}  // namespace fusion_code

// One entry for each capture mode. Each returns the fused luma at full size, and reads the fused
// chroma into `uv_output`, which has the size and type of a chroma plane. A wrong number of frames
// throws, like every other failure. What the pipeline chose goes into the capture's `debug_info`.
class MyMergeMertens {
 public:
  MyMergeMertens(bool is_opencl_usable, HdrImplementArgs args, exif_needed_info& debug_info);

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
  struct Pipeline {
    SharedImage (*fuse)(MergeState&);
    const char* code;  // of fusion_code
  };

  SharedImage run(Pipeline pipeline, FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const;

  bool is_opencl_usable;
  HdrImplementArgs hdrargs;
  exif_needed_info& debug_info;
};

}  // namespace qohdr
