// The low-light capture of four frames: a dark one, and three normal exposures that are averaged
// onto the sharpest of them.
#include <opencv2/imgproc.hpp>
#include <optional>

#include "align/local_align.h"
#include "capture/branch_scope.h"
#include "capture/frame_order.h"
#include "capture/padded_burst.h"
#include "deghost/deghost.h"
#include "finish/denoise.h"
#include "fusion/merge_mertens.h"
#include "gpu/ops/convert.h"
#include "support/check.h"
#include "support/log.h"
#include "support/tuning.h"

namespace qohdr {
namespace {

// It grows with the host's denoise level. Nothing if the tuning turns the denoiser off.
std::optional<float> denoise_strength(const Capture& capture) {
  constexpr float kSlope = 0.02f, kBase = 6;
  const Tuning root = tuning_config();
  if (!root || capture.args.meta.config.hdr_type != QOAI_HDR_LOWLIGHT) {
    return kBase + kSlope * capture.denoise_level;
  }

  HDR_LOG_HERE();
  const Tuning tuning = root["algo_params"]["merge"]["low_light"]["denoise"];
  const bool enabled = tuning["enabled"].value_or(false);
  const float mul = tuning["mul"].value_or(kSlope);
  const float plus = tuning["plus"].value_or(kBase);
  const float strength = plus + mul * capture.denoise_level;
  HDR_LOGD("yaml lowlight denoise read value, denoise %d, mul%f, plus%f, denoise_level_strong%f\n",
           enabled, mul, plus, strength);
  return enabled ? std::optional(strength) : std::nullopt;
}

// Where the reference is clipped, the detail comes from the dark frame alone, and the fusion has
// pressed it into a few levels: the denoiser would take it for noise and leave the lights flat.
// 255 where the denoiser may work, 0 around the reference's lights; an eighth of the frame's size.
SharedImage away_from_lights(const cv::Mat& reference) {
  constexpr int kScale = 8;
  constexpr int kMostlyClipped = 240;  // the mean of a block of 8 x 8
  cv::Mat small;
  cv::resize(reference, small, reference.size() / kScale, 0, 0, cv::INTER_AREA);
  cv::Mat away = small < kMostlyClipped;
  cv::erode(away, away, cv::Mat::ones(3, 3, CV_8UC1));
  return make_cli_copy(away);
}

}  // namespace

void hdrImplement_ll_v2(Capture& capture) {
  const HdrImplementArgs& args = capture.args;
  const std::vector<cv::Mat>& images = capture.images;
  HDR_LOGD("QOAI HDR LOWLIGHT MODE V2\n");
  HDR_LOGD("QOAI_HDR_CAMERA_ID %d\n", args.meta.config.camera_id);
  BranchScope branch(capture, {"IL2", "hdrImplement_ll_v2", "hdrImplement_ll_v2 ALL"});
  branch.log_inputs("hdrImplement_lowlight");
  QO_ASSERT(images.size() == 3 || images.size() == 4);
  const bool is_bracket = capture.frame_count() == 3;
  if (is_bracket) sort_yuv_ascending_8UC1(capture.images, capture.images_uv, nullptr);
  capture.fallback = capture.frame(1);
  PaddedBurst padded(capture);

  branch.begin_stage(stage::kStartOpencl);
  branch.start_opencl();
  if (branch.ends_for_lack_of_opencl()) return;
  branch.dump_inputs();

  branch.begin_stage(stage::kPickReference);
  std::vector<float> ev0_sharpness(images.size() - 1);
  const int ref = is_bracket ? 1 : pickRef_4s(images, ev0_sharpness);
  HDR_LOGD("Pick %d as ref\n", ref);
  capture.fallback = padded.host_frame(ref);

  branch.begin_stage(stage::kAlign);
  GpuFrames frames(capture.frame_count(), capture.size());
  bool dark_is_aligned = true;
  localAlign(args).process_ll_v2(images, capture.images_uv, frames.y, frames.uv, ref,
                                 dark_is_aligned);
  branch.dump_aligned(frames);
  args.notify_host();

  branch.begin_deghosting(ref);
  if (is_bracket) {
    Deghost(args).deghost_process_ll_2Frame(frames.y, frames.uv, ref, dark_is_aligned);
  } else {
    Deghost(args).deghost_process_ll(frames.y, frames.uv, ev0_sharpness, ref, dark_is_aligned);
  }
  const SharedImage denoised_area = away_from_lights(images[ref]);
  capture.images.clear();  // padded copies go before the fusion needs the memory
  capture.images_uv.clear();
  branch.dump_deghosted(frames);

  branch.begin_stage(stage::kFuse);
  HDR_LOG_HERE();
  const SharedImage fused =
      MyMergeMertens(capture.opencl_ready, args)
          .process_ll_v2({std::move(frames.y), std::move(frames.uv)}, padded.result().uv);
  if (const std::optional<float> strength = denoise_strength(capture); strength > 0) {
    ocl_denoise(ocl_converted(*fused, kHalf), *fused, denoised_area, *strength);
  }
  read_fused_luma(*fused, padded.result().y);
  padded.deliver();
  branch.dump_result(padded.result(), "final.bmp");
  branch.finish();
}

}  // namespace qohdr
