/*
 * Measures the capture on small copies of its frames and turns the numbers into decisions for the
 * fusion. measure_reference_exposure() creates the Scene with the clipped and dark shares;
 * analyse_clipping() then refines that same Scene and relies on those shares being there. It may
 * lower `ev0_expo_area`, so the order matters to whoever reads the share afterwards,
 * decide_second_phase() among them. plan_last_frame_lift() works from the state alone and needs no
 * Scene.
 */
#include "fusion/three_frame/scene.h"

#include <algorithm>
#include <cmath>

#include "fusion/stages/clipping.h"
#include "fusion/statistics/chroma_follow.h"
#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "image/histogram.h"
#include "support/log.h"

namespace qohdr::three_frame {
namespace {

// 0 if the host has not reported the sensitivities.
float dark_frame_ev_step(const ExposureReports& exposures) {
  const float dark = exposures.sensitivity[kDark];
  const float reference = exposures.sensitivity[kMiddle];
  // Six steps make one stop: sensitivities of 100 and 400 are two stops apart and give 12. The
  // test keeps zero out of the division and the logarithm.
  return dark > 0 && reference > 0 ? 6 * std::log2(reference / dark) : 0;
}

// The top of the highest run of well-populated levels; 255 if there is none.
int brightest_populated_level(const cv::Mat& luma) {
  constexpr double kPopulatedShare = 0.002;
  constexpr int kRunLength = 5;
  constexpr int kLowestNode = 6;
  const cv::Mat histogram = calc_hist_8UC1(luma);
  // Bins are read as int, so the histogram must hold 32-bit integers, not the floats of
  // cv::calcHist.
  const auto share = [&](int level) { return histogram.at<int>(level) / float(luma.total()); };
  // Starts at 254, so fully white pixels do not count, and stops at 6, where the run reaches down
  // to level 2. If 211 to 215 are the highest five populated levels in a row, the result is 215.
  for (int top = 254; top >= kLowestNode; --top) {
    bool populated = share(top) > kPopulatedShare;
    for (int i = 1; i < kRunLength; ++i) populated &= share(top - i) >= kPopulatedShare;
    if (populated) return top;
  }
  return 255;
}

int tone_node(const cv::Mat& reference, float ev0_expo_area) {
  constexpr double kHeavilyClipped = 0.15;
  constexpr int kHighestNodeWhenClipped = 220;
  const int node = brightest_populated_level(reference);
  // With a fifth of the picture clipped, a node of 240 comes down to 220 and one of 200 stays. The
  // 255 that stands for no run is capped as well.
  return ev0_expo_area > kHeavilyClipped ? std::min(node, kHighestNodeWhenClipped) : node;
}

// 255 where the chroma (u, v) is that of a blue sky: u well above neutral, v below it.
cv::Mat sky_blue(const cv::Mat& chroma) {
  // Both bounds are inclusive: (150, 110) is sky, neutral (128, 128) is not.
  const cv::Scalar lowest_sky(132, 0), highest_sky(200, 120);  // u, v
  cv::Mat mask;
  cv::inRange(chroma, lowest_sky, highest_sky, mask);
  return mask;
}

// Where little is clipped, the extra frame is exposed for just those highlights.
float extra_frame_gain(float m10_avg, float ev0_expo_area) {
  constexpr float kDimHighlights = 135;
  constexpr float kMaxGain = 2;
  constexpr double kLittleClipped = 0.05;
  constexpr float kDefaultGain = 1.6f;
  // The second argument lies halfway between the mean and white: 177.5 for a mean of 100.
  const HighlightGain gain(m10_avg, (m10_avg + 255) * 0.5f);
  HDR_LOGD("ev0_expo_area: %f m10_avg: %f  max_mul  %f   lighten_rate: %f", ev0_expo_area, m10_avg,
           gain.max_mul, gain.lighten_rate);
  // The computed gain is taken only if all four conditions hold; a rate of exactly 1 or 2 already
  // falls back to the default.
  if (m10_avg < kDimHighlights && gain.lighten_rate > 1 && gain.lighten_rate < kMaxGain &&
      ev0_expo_area < kLittleClipped) {
    return gain.lighten_rate;
  }
  // Logs the increase, 0.6, not the gain of 1.6 that is returned.
  HDR_PRINT("mul_new_ev:   %f\n", kDefaultGain - 1);
  return kDefaultGain;
}

// measure_chroma_follow() on the frames' eighth-size thumbnails; `dark_chroma` is the dark frame's,
// which the clipping analysis has made already.
float frames_chroma_follow(const MergeState& state, const cv::Mat& dark_chroma, float fallback) {
  std::vector<ColourThumbnail> colours;
  for (size_t k = 0; k < state.uv_images.size(); ++k) {
    const int frame = static_cast<int>(k);
    // Every chroma thumbnail is made at the dark one's size, so that the frames can be compared
    // pixel by pixel.
    colours.push_back(
        {state.luma_eighth(frame),
         frame == kDark ? dark_chroma : chroma_thumbnail(*state.uv_images[k], dark_chroma.size())});
  }
  return measure_chroma_follow(colours, fallback);
}

bool is_second_phase_enabled(int camera_id) {
  const auto camera = camera_tuning(camera_id);
  // The phase is on unless the camera's section turns it off: a missing section and a missing key
  // both mean true.
  if (!camera) return true;
  const bool enabled = camera->node["enable_rear_phase2"].value_or(true);
  HDR_LOGD("yaml %s read value, %d", camera->log_name, enabled);
  return enabled;
}

bool has_little_contrast(int camera_id, const Scene& scene, float ev_response) {
  const double clipped = scene.ev0_expo_area;
  const double dark = scene.ev0_dark_area;
  // The extra-wide camera ignores the dark share. With 0.03 clipped, a response of -10 passes and
  // one of -20 does not.
  if (camera_id == REAR_EXTRA_WIDE) return clipped < 0.015 || (clipped < 0.04 && ev_response > -15);
  // Fewer dark pixels buy more room for clipped ones: at a dark share of 0.10 the clipped share
  // must be below 0.04, at 0.05 it may go up to 0.06.
  return (dark < 0.12 && clipped < 0.04) || (dark < 0.08 && clipped < 0.06);
}

}  // namespace

Scene measure_reference_exposure(const MergeState& state) {
  constexpr int kClipped = 250;
  const cv::Mat& reference = state.luma_eighth(kMiddle);

  Scene scene(state.exposures);
  scene.ev0_expo_area = share_of(reference > kClipped);
  scene.evm_expo_area = share_of(state.luma_eighth(kDark) > kClipped);
  scene.ev0_dark_area = share_of(reference < kDarkAreaLevel);
  // Stands for "not measured": at 1 the small light source test in decide_second_phase() cannot
  // pass until analyse_clipping() has put in a real share.
  scene.ev0_max_area_ratio = 1;
  scene.evm = dark_frame_ev_step(state.exposures);
  // Needs `ev0_expo_area`, which is set above.
  scene.i_tone_node = tone_node(reference, scene.ev0_expo_area);
  if (state.camera_id() == REAR_CAMERA1) scene.tuning = WideTuning::load();

  // Records the share as measured; grey highlights taken out later do not reach this entry.
  state.debug_info.ev0_expo_area = scene.ev0_expo_area;
  state.debug_info.ev0_face_mean = 0;
  HDR_LOGD("i_tone_node: %d", scene.i_tone_node);
  HDR_LOGD("highlight_suppress: %f   dark_boost: %f", scene.tuning.suppress_ratio, 0.5);
  HDR_LOGD("evm: %f ev0_dark_area: %f ev0_expo_area: %f  evm_expo_area: %f", scene.evm,
           scene.ev0_dark_area, scene.ev0_expo_area, scene.evm_expo_area);
  return scene;
}

void analyse_clipping(const MergeState& state, Scene& scene) {
  constexpr int kNearlyClipped = 245;  // levels
  constexpr int kGreyTolerance = 2;
  constexpr double kSmallClippedArea = 0.02;
  constexpr double kSmallUnrecoveredArea = 0.003;
  constexpr int kOverexposedSkin = 200;
  HDR_LOGD("---------4_frames_fusion--------");
  const cv::Mat& dark = state.luma_eighth(kDark);
  const cv::Mat& reference = state.luma_eighth(state.reference);
  const cv::Mat recovered = recovered_highlights(reference, dark, kNearlyClipped);
  // Made at the luma thumbnail's size, because the masks from luma and chroma are used together
  // below.
  const cv::Mat chroma = chroma_thumbnail(*state.uv_images[kDark], dark.size());

  scene.max_blue_area = largest_blob_share(sky_blue(chroma));
  HDR_LOGD("max_blue_area: %f", scene.max_blue_area);
  // Measured in the dark frame: what is still this bright there is taken for a light source.
  scene.ev0_max_area_ratio = largest_blob_share(dark > kNearlyClipped);
  HDR_LOGD("max area of over exposure: %f    max_area_ratio: %f", scene.ev0_max_area_ratio,
           scene.ev0_max_area_ratio);

  const float grey_area = neutral_share(recovered, chroma, kGreyTolerance);
  // Grey highlights are discounted only if little is clipped or the dark frame recovers nearly all
  // of it. With 0.10 clipped, 0.001 of it in the dark frame too, and 0.04 grey, 0.06 remains; with
  // 0.01 in the dark frame it stays 0.10. The floor at 0 covers a grey area larger than the
  // clipped one.
  if (scene.ev0_expo_area < kSmallClippedArea || scene.evm_expo_area < kSmallUnrecoveredArea) {
    scene.ev0_expo_area = std::max(scene.ev0_expo_area - grey_area, 0.0f);
  }
  // Must follow the discount, since the gain depends on the reduced share: 0.07 less 0.03 of grey
  // falls below the limit of 0.05 and allows a computed gain.
  scene.extra_frame_gain = extra_frame_gain(region_mean(dark, recovered), scene.ev0_expo_area);

  if (!state.faces.empty()) {
    scene.face_exposured_ratio = face_share_above(reference, state.faces.mask, kOverexposedSkin);
    HDR_LOGD("face_exposured_ratio: %f", scene.face_exposured_ratio);
  }

  // The present value goes in as the fallback, so a failed measurement leaves it unchanged.
  scene.chroma_follow = frames_chroma_follow(state, chroma, scene.chroma_follow);
  HDR_LOGD("chroma_follow: %f", scene.chroma_follow);
}

Lift plan_last_frame_lift(const MergeState& state) {
  // The bright frame serves both as the source of shadows and as the measure of brightness. Gain
  // is ruled out when two frames are darker than the reference, as the last frame is then no
  // bright one.
  return plan_lift({.darkest = state.luma_quarter(kDark),
                    .reference = state.luma_quarter(state.reference),
                    .shadows = state.luma_quarter(kBright),
                    .brightness = state.luma_quarter(kBright),
                    .lux_index = state.lux_index,
                    .camera_id = state.camera_id(),
                    .has_face = !state.faces.empty(),
                    .allow_gain = !two_frames_are_darker(state.exposures),
                    .ev_step = state.ev_step},
                   state.debug_info);
}

bool decide_second_phase(const MergeState& state, const Scene& scene) {
  constexpr double kSmallLightSource = 0.04;
  constexpr double kModeratelyClipped = 0.12;
  bool is_fusion_phase2 = false;
  if (is_second_phase_enabled(state.camera_id())) {
    const float ev_response = real_ev_response(state.ev_step);
    // Any one of the four reasons is enough: a largest light source of 0.01 turns the phase on
    // even in a scene of strong contrast.
    is_fusion_phase2 =
        has_little_contrast(state.camera_id(), scene, ev_response) ||
        scene.ev0_max_area_ratio < kSmallLightSource ||
        (scene.ev0_expo_area < kModeratelyClipped && scene.tuning.suppress_ratio < 1) ||
        scene.first_ev != 0;
    HDR_LOGD("uw_fusion_phase2:_ev0_exposure_area: %f   ev_negative: %f is_fusion_phase2: %d",
             scene.ev0_expo_area, -ev_response, is_fusion_phase2);
    HDR_LOGD("uw_fusion_phase2:f[7]: %f , is_fusion_phase2: %d , is_Q6W_face_fusion: %d", 0.0,
             is_fusion_phase2, 0);
  }
  // Written for a disabled camera too, so the record always matches the returned answer.
  state.debug_info.is_fusion_phase2 = is_fusion_phase2;
  return is_fusion_phase2;
}

}  // namespace qohdr::three_frame
