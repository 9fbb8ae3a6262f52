// The low-light capture of four frames: a dark one, and three normal exposures that are averaged
// onto the sharpest of them.
#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "align/local_align.h"
#include "capture/capture_mode.h"
#include "capture/frame_order.h"
#include "capture/mode_stages.h"
#include "capture/top_padded_burst.h"
#include "deghost/deghost.h"
#include "finish/denoise.h"
#include "fusion/curves/curve_table.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/pyramid.h"
#include "image/noise_level.h"
#include "image/resized.h"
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
  const bool enabled = tuning["enabled"].value_or(true);
  const float mul = tuning["mul"].value_or(kSlope);
  const float plus = tuning["plus"].value_or(kBase);
  const float strength = plus + mul * capture.denoise_level;
  HDR_LOGD("yaml lowlight denoise read value, denoise %d, mul%f, plus%f, denoise_level_strong%f\n",
           enabled, mul, plus, strength);
  return enabled ? std::optional(strength) : std::nullopt;
}

// The reference at an eighth of its size, the size of the denoiser's mask.
cv::Mat mask_thumbnail(const cv::Mat& reference) {
  constexpr int kMaskScale = 8;
  return resized(reference, reference.size() / kMaskScale, cv::INTER_AREA);
}

// Where the reference is clipped, the detail comes from the dark frame alone, and the fusion has
// pressed it into a few levels: the denoiser would take it for noise and leave the lights flat.
// 255 where the denoiser may work, 0 around the reference's lights.
cv::Mat away_from_lights(const cv::Mat& thumbnail) {
  constexpr int kMostlyClipped = 240;  // the mean of a block of 8 x 8
  cv::Mat away = thumbnail < kMostlyClipped;
  cv::erode(away, away, cv::Mat::ones(3, 3, CV_8UC1));
  return away;
}

// For each grey level, the finest-level noise of the bands of brightness around it, linear between
// their middles and flat beyond; nothing if no band was measured.
std::optional<cv::Mat1f> noise_by_grey_level(const std::vector<std::optional<float>>& bands) {
  std::optional<CurveTable> noise = through_band_middles(bands);
  if (!noise) return std::nullopt;
  return cv::Mat1f(1, static_cast<int>(noise->size()), noise->data()).clone();
}

// The host's strength is meant for the noise of a dark scene: patches that differ by up to about
// that much count as alike. The averaged reference of a brighter scene holds far less noise, at
// some brightness much less, and there the filter would take fine texture for noise. So at each
// brightness of the reference the denoiser's result is taken only in proportion to the noise that
// the reference holds there, and wholly from the noise that the strength is meant for. 255: all.
// A brightness without a flat part shows its texture as noise, and is denoised as the host asks.
cv::Mat share_for_noise(const ClImage& reference, const cv::Mat& thumbnail, float strength) {
  constexpr float kStrengthPerNoise = 3;  // per grey level of finest-level noise
  constexpr int kBands = 8;               // of brightness, 32 grey levels each
  const ClImage reduced = ocl_reduced(reference);
  const std::optional<cv::Mat1f> noise = noise_by_grey_level(
      finest_noise_by_brightness(MappedMat(reference), MappedMat(reduced), kBands));
  if (!noise) return cv::Mat(thumbnail.size(), CV_8UC1, cv::Scalar(255));
  cv::Mat share_by_level, share;
  noise->convertTo(share_by_level, CV_8U, 255 * kStrengthPerNoise / strength);
  cv::LUT(thumbnail, share_by_level, share);
  return share;
}

// The denoiser of the fused luma; nothing if the tuning turns it off. `averaged` is the reference
// that deghosting has averaged the normal exposures onto, `reference` the host's frame of it.
std::optional<FusedLumaDenoiser> fused_luma_denoiser(const Capture& capture,
                                                     const ClImage& averaged,
                                                     const cv::Mat& reference) {
  const std::optional<float> strength = denoise_strength(capture);
  if (!(strength > 0)) return std::nullopt;
  const cv::Mat thumbnail = mask_thumbnail(reference);
  const cv::Mat share = share_for_noise(averaged, thumbnail, *strength);
  return FusedLumaDenoiser{*strength, make_cli_copy(cv::min(away_from_lights(thumbnail), share))};
}

}  // namespace

namespace low_light_v2_capture {

bool order_frames(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  HDR_LOGD("QOAI HDR LOWLIGHT MODE V2\n");
  HDR_LOGD("QOAI_HDR_CAMERA_ID %d\n", capture.args.meta.config.camera_id);
  burst.branch.log_inputs("hdrImplement_lowlight");
  QO_ASSERT(capture.frame_count() == 3 || capture.frame_count() == 4);
  if (capture.frame_count() == 3) {
    sort_yuv_ascending_8UC1(capture.images, capture.images_uv, nullptr);
  }
  capture.fallback = capture.frame(1);
  burst.padded.emplace(capture);
  return true;
}

// A bracket takes its middle frame; four frames, the sharpest of the three normal exposures.
int choose_reference(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  burst.sharpness.resize(capture.frame_count() - 1);
  const int ref = capture.frame_count() == 3 ? 1 : pickRef_4s(capture.images, burst.sharpness);
  capture.fallback = burst.padded->host_frame(ref);
  return ref;
}

void align(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  localAlign(capture.args)
      .process_ll_v2(capture.images, capture.images_uv, burst.frames.y, burst.frames.uv,
                     burst.reference, burst.dark_frame_aligned, &burst.untrusted_dark_cells);
}

void deghost(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  const Deghost deghost = burst.deghosting();
  if (burst.frames.count() == 3) {
    deghost.deghost_process_ll_2Frame(burst.frames.y, burst.frames.uv, burst.reference,
                                      burst.dark_frame_aligned);
  } else {
    deghost.deghost_process_ll(burst.frames.y, burst.frames.uv, burst.sharpness, burst.reference,
                               burst.dark_frame_aligned, burst.untrusted_dark_cells);
    burst.bright_frame_lifts_reference = true;
  }
  // Deghosting leaves the dark frame, the reference and the bright frame.
  burst.denoiser =
      fused_luma_denoiser(capture, *burst.frames.y[1], capture.images[burst.reference]);
  burst.reference = 1;
  capture.images.clear();  // padded copies go before the fusion needs the memory
  capture.images_uv.clear();
}

void deliver(CaptureBurst& burst, ClImage& fused_luma) {
  if (const std::optional<FusedLumaDenoiser>& denoiser = burst.denoiser) {
    ocl_denoise(ocl_converted(fused_luma, kHalf), fused_luma, denoiser->share, denoiser->strength);
  }
  read_fused_luma(fused_luma, burst.result().y);
  burst.padded->deliver();
}

}  // namespace low_light_v2_capture
}  // namespace qohdr
