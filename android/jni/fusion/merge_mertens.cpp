/*
 * Maps each capture mode to its fusion pipeline and runs it. The entry points differ in the
 * pipeline and branch code they pick, and they meet in run(), which checks for OpenCL, builds the
 * MergeState, records the code and calls the pipeline. The luma comes back as the return value,
 * the chroma through `uv_output`.
 */
#include "fusion/merge_mertens.h"

#include "fusion/bokeh/pipeline.h"
#include "fusion/flash/pipeline.h"
#include "fusion/four_frame/pipeline.h"
#include "fusion/low_light/pipeline.h"
#include "fusion/selfie/pipeline.h"
#include "fusion/stages/merge_state.h"
#include "fusion/three_frame/pipeline.h"
#include "fusion/v2/pipeline.h"
#include "support/branch_codes.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {

// The arguments are kept by value but `debug_info` by reference, so the record must outlive this
// object; the const entry points still write to it.
MyMergeMertens::MyMergeMertens(bool is_opencl_usable, HdrImplementArgs args,
                               exif_needed_info& debug_info)
    : is_opencl_usable(is_opencl_usable), hdrargs(std::move(args)), debug_info(debug_info) {}

SharedImage MyMergeMertens::process(FusionInput input, HDRData& hdrData, cv::Mat& uv_output) const {
  // Both conditions are needed: four frames from another camera, or three from this one, take the
  // main pipeline. The count is read here because `input` is moved from below.
  const bool device_tuned =
      input.y_images.size() == 4 && hdrargs.meta.config.camera_id == REAR_CAMERA1;
  const Pipeline pipeline = device_tuned ? Pipeline{oclMerge_normalize_Q4V, fusion_code::kFourFrame}
                                         : Pipeline{oclMerge_normalize, fusion_code::kMain};
  return run(pipeline, std::move(input), hdrData, uv_output);
}

SharedImage MyMergeMertens::process_flash(FusionInput input, HDRData& hdrData,
                                          cv::Mat& uv_output) const {
  return run({oclMerge_normalize_flash, fusion_code::kFlash}, std::move(input), hdrData, uv_output);
}

SharedImage MyMergeMertens::process_0mm(FusionInput input, HDRData& hdrData,
                                        cv::Mat& uv_output) const {
  return run({oclMerge_normalize_0mm, fusion_code::kZeroMinusMinus}, std::move(input), hdrData,
             uv_output);
}

SharedImage MyMergeMertens::process_selfie(FusionInput input, HDRData& hdrData,
                                           cv::Mat& uv_output) const {
  // A rear camera's frames are refused as such, whether or not OpenCL is there.
  QO_ASSERT(hdrargs.meta.is_selfie());
  return run({oclMerge_normalize_selfie, fusion_code::kSelfie}, std::move(input), hdrData,
             uv_output);
}

SharedImage MyMergeMertens::process_v2(FusionInput input, HDRData& hdrData,
                                       cv::Mat& uv_output) const {
  return run({oclMerge_normalize_v2, fusion_code::kV2}, std::move(input), hdrData, uv_output);
}

SharedImage MyMergeMertens::process_ll(FusionInput input, cv::Mat& uv_output) const {
  HDRData no_thumbnails;  // this pipeline measures its frames only once it has cleaned them
  return run({oclMerge_normalize_ll_v2, fusion_code::kLowLight}, std::move(input), no_thumbnails,
             uv_output);
}

SharedImage MyMergeMertens::process_ll_v2(FusionInput input, cv::Mat& uv_output) const {
  // Same pipeline and same recorded code as process_ll; only the entry's name differs.
  return process_ll(std::move(input), uv_output);
}

SharedImage MyMergeMertens::run(Pipeline pipeline, FusionInput input, HDRData& hdrData,
                                cv::Mat& uv_output) const {
  MyTimer timer("合并之建表");
  // Checked before the state is built, so without OpenCL no branch is recorded.
  QO_ASSERT(is_opencl_usable);
  MergeState state(std::move(input), hdrargs, hdrData, uv_output, debug_info);
  timer.restart("合并之3张合并");
  // Recorded ahead of the fusion, so the debug record names the branch even when the pipeline
  // throws.
  record_normalize_branch(debug_info, pipeline.code);
  return pipeline.fuse(state);
}

}  // namespace qohdr
