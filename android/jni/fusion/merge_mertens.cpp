#include "fusion/merge_mertens.h"

#include "fusion/bokeh/pipeline.h"
#include "fusion/flash/pipeline.h"
#include "fusion/four_frame/pipeline.h"
#include "fusion/low_light/pipeline.h"
#include "fusion/selfie/pipeline.h"
#include "fusion/stages/merge_state.h"
#include "fusion/three_frame/pipeline.h"
#include "fusion/v2/pipeline.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {

MyMergeMertens::MyMergeMertens(bool is_opencl_usable, HdrImplementArgs args)
    : is_opencl_usable(is_opencl_usable), hdrargs(std::move(args)) {}

SharedImage MyMergeMertens::process(FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const {
  const bool device_tuned =
      input.y_images.size() == 4 && hdrargs.meta.config.camera_id == REAR_CAMERA1;
  return run(device_tuned ? oclMerge_normalize_Q4V : oclMerge_normalize, std::move(input), hdrData,
             uv_output);
}

SharedImage MyMergeMertens::process_flash(FusionInput input, HDRData& hdrData,
                                          cv::Mat& uv_output) const {
  return run(oclMerge_normalize_flash, std::move(input), hdrData, uv_output);
}

SharedImage MyMergeMertens::process_0mm(FusionInput input, HDRData& hdrData,
                                        cv::Mat& uv_output) const {
  return run(oclMerge_normalize_0mm, std::move(input), hdrData, uv_output);
}

SharedImage MyMergeMertens::process_selfie(FusionInput input, HDRData& hdrData,
                                           cv::Mat& uv_output) const {
  // A rear camera's frames are refused as such, whether or not OpenCL is there.
  QO_ASSERT(hdrargs.meta.is_selfie());
  return run(oclMerge_normalize_selfie, std::move(input), hdrData, uv_output);
}

SharedImage MyMergeMertens::process_v2(FusionInput input, HDRData& hdrData,
                                       cv::Mat& uv_output) const {
  return run(oclMerge_normalize_v2, std::move(input), hdrData, uv_output);
}

SharedImage MyMergeMertens::process_ll(FusionInput input, cv::Mat& uv_output) const {
  HDRData no_thumbnails;  // this pipeline measures its frames only once it has cleaned them
  return run(oclMerge_normalize_ll_v2, std::move(input), no_thumbnails, uv_output);
}

SharedImage MyMergeMertens::process_ll_v2(FusionInput input, cv::Mat& uv_output) const {
  return process_ll(std::move(input), uv_output);
}

SharedImage MyMergeMertens::run(Pipeline pipeline, FusionInput input, HDRData& hdrData,
                                cv::Mat& uv_output) const {
  MyTimer timer("合并之建表");
  QO_ASSERT(is_opencl_usable);
  MergeState state(std::move(input), hdrargs, hdrData, uv_output);
  timer.restart("合并之3张合并");
  return pipeline(state);
}

}  // namespace qohdr
