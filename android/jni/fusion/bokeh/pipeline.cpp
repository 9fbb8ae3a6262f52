#include "fusion/bokeh/pipeline.h"

#include <opencv2/imgproc.hpp>

#include "fusion/bokeh/stages.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/colour_fit.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/stages/held_highlights.h"
#include "fusion/stages/held_shadows.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/face_lock.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "image/frame_scale.h"
#include "image/resized.h"
#include "support/check.h"
#include "support/exposure_reports.h"
#include "support/log.h"

namespace qohdr {
namespace bokeh {
namespace {

Portrait find_portrait(const MergeState& state, Face_relate_para& lock) {
  constexpr double kMinRoiRatio = 0.02;
  const cv::Mat reference = smooth_thumbnail(state, state.reference);
  const cv::Mat mask =
      state.faces.empty() ? cv::Mat::zeros(reference.size(), CV_8UC1) : state.faces.mask;
  const cv::Mat small_mask = resized(mask, reference.size(), cv::INTER_LINEAR);
  const cv::Mat mid_tones = mid_tone_mask(reference, small_mask);

  const float cal_roi_ratio = share_of(mid_tones);
  HDR_LOGD("cal_roi_ratio %f", cal_roi_ratio);
  const float roi_ratio = lock.latch(lock.roi_ratio, cal_roi_ratio);
  HDR_LOGD("roi_ratio %f", roi_ratio);
  return {mask, mid_tones, roi_ratio > kMinRoiRatio};
}

ClImage merge_chroma(const ChromaSources& frames, const ClImage& reference, const ClImage& fused) {
  const ClImage lut =
      make_lut(floored(plateau_curve(178, 178, 3 * kSpreadOf36Levels, kSpreadOf36Levels)));
  ClImage merged_chroma(frames.uv[0]->dims(), CV_8UC2);
  ocl_uv_merge_adj(frames, lut, lut, reference, merged_chroma, fused, BOKEH_CAMERA);
  return merged_chroma;
}

// A texture that the reference shows in its lower tones, a sea's troughs, takes its fine levels
// from the reference, at their full step, while its coarse levels fall towards the darker frames
// beside a bright sky: the troughs came out near black, darker than the middle frame shows them.
// The middle frame, one step below the reference, is their floor, as the reference is a rear
// capture's; the lift is regional, so the texture keeps its contrast.
void keep_the_middle_frames_shadows(const MergeState& state, ClImage& fused) {
  if (state.frame_cnt() < 3) return;
  const ClImage& middle = *state.y_images[state.reference - 1];
  const cv::Mat lift = held_shadows_lift(ocl_converted(fused, CV_8U).to_mat(), middle.to_mat());
  if (lift.empty()) return;
  ocl_add(fused, ocl_converted(ClImage(lift), kHalf), fused);
}

}  // namespace

HighlightsSpared highlights_to_spare(const MergeState& state) {
  constexpr int kClipped = 250;  // grey levels of the reference's thumbnail
  constexpr int kWhite = 254;
  // Where the reference is white over most of the frame, the grey level up to which the lines
  // lift the brightest highlights that the darker frames hold: an overcast sky keeps some room
  // below white, and its shading.
  constexpr float kCeiling = 240;
  if (state.frame_cnt() < 3) return {};
  const cv::Mat reference = smooth_thumbnail(state, state.reference);
  return {static_cast<float>(share_of(reference > kClipped)),
          static_cast<float>(share_of(reference >= kWhite)), kCeiling};
}

cv::Mat smooth_thumbnail(const MergeState& state, int frame) {
  const cv::Size eighth = state.img_size / 8;
  const cv::Size shrunk = FrameScale(state.img_size).shrunk(eighth);
  if (shrunk == eighth) return resized(state.luma_quarter(frame), eighth, cv::INTER_LINEAR);
  return resized(state.luma_quarter(frame), shrunk, cv::INTER_AREA);
}

}  // namespace bokeh

SharedImage oclMerge_normalize_0mm(MergeState& state) {
  using namespace bokeh;
  const int frame_cnt = state.frame_cnt();
  HDR_LOGW(kLogLevelDebug, "start!!!!\n");
  HDR_LOGD("zero_minus_minus MERGE, frame_cnt: %d", frame_cnt);
  QO_ASSERT(frame_cnt >= 2);
  state.require_reference(frame_cnt - 1);  // the brightest
  QO_ASSERT(state.face_lock != nullptr);
  Face_relate_para& lock = *state.face_lock;
  state.make_thumbnails();
  const Portrait portrait = find_portrait(state, lock);

  const SharedImage reference = state.y_images[state.reference];
  const SharedImages dark_masks = state.upload_dark_masks();
  SharedPyramids pyramids = gaussian_pyramids(state.y_images, state.pyr_levels);
  const SharedImage luma = blend_in_three_phases(pyramids, state.reference, dark_masks, portrait,
                                                 lock, highlights_to_spare(state));
  dump_cli_jpg_if_enabled(*luma, "COLLAPSED_Y");
  roll_off_above_white(*luma);
  const ChromaSources chroma{state.uv_images, level_of(pyramids, 1), reduced_masks(dark_masks)};
  pyramids.clear();

  match_fused_brightness(state, portrait, lock, *luma);
  keep_the_middle_frames_shadows(state, *luma);
  // The reference, the brightest of three, clips what the darker frames hold, and the fine levels'
  // detail and the brightness match lift such a white, a river's foam, back onto white, flat. It is
  // bent while what went over white keeps its shading, before the reference's minimum clips that.
  if (frame_cnt == 3) keep_held_highlights_under_white(*luma, *state.y_images[0]);
  ocl_minimum(*luma, *reference);
  dump_cli_jpg_if_enabled(*luma, "ADJUSTED_Y");

  HDR_LOGD("dark_mask_size: %zu", dark_masks.size());
  ClImage merged_chroma = merge_chroma(chroma, *reference, *luma);
  // The reference is the brightest of three: its strong colours, clipped in one channel, take the
  // darker frames' colour at its level.
  if (two_frames_are_darker(state.exposures)) fit_colours_under_white(*luma, merged_chroma);
  state.deliver_chroma(merged_chroma);
  return luma;
}

}  // namespace qohdr
