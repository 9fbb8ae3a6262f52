/*
 * Measures how the capture is exposed and turns the completed Scene into one luma weight curve per
 * frame. measure_reference_exposure() runs first and reads the thumbnails;
 * brighten_before_fusion() then corrects its figures and adds the flags that build_weight_curves()
 * depends on. The face and black levels are latched here, the clipped and dark shares only later,
 * once they are corrected.
 */
#include "fusion/four_frame/scene.h"

#include <algorithm>

#include "fusion/stages/lift.h"
#include "fusion/statistics/face_region.h"
#include "fusion/statistics/thumbnails.h"
#include "support/log.h"

namespace qohdr::four_frame {
namespace {

void measure_face(const cv::Mat& reference, const FaceMask& faces, Scene& scene,
                  Face_relate_para& face_para) {
  scene.ev0_face_mean = face_para.latch(face_para.ev0_face_mean, get_face_mean(reference, faces));
  HDR_LOGD("ev0_face_mean: %f", scene.ev0_face_mean);
}

// How far the reference's shadows stay above black.
void measure_black_level(const cv::Mat& reference, Scene& scene, Face_relate_para& face_para) {
  constexpr double kShadowShare = 0.02;
  constexpr int kDeepShadow = 30;
  // One below the darkest level, but not under 0: 20 gives 19, and 0 stays 0.
  const int below_darkest = std::max(bottom_level(reference, 0) - 1, 0);
  const float ev0_minus = face_para.latch(face_para.ev0_minus, below_darkest);
  scene.ev0_P2 = face_para.latch(face_para.ev0_P2, bottom_level(reference, kShadowShare));
  // A black level is kept only if the darkest 2 % lie above 30. At 35 the 19 from above is used,
  // at 30 it becomes 0.
  scene.ev0_hist_clip = scene.ev0_P2 > kDeepShadow ? ev0_minus : 0;
  HDR_LOGD("ev0_P2: %d   ev0_minus: %f", scene.ev0_P2, ev0_minus);
}

}  // namespace

Scene measure_reference_exposure(const MergeState& state, Face_relate_para& face_para) {
  constexpr double kLightSourceShare = 0.002;
  const cv::Mat& m18 = state.luma_eighth(kM18);
  const cv::Mat& m10 = state.luma_eighth(kM10);
  const cv::Mat& reference = state.luma_eighth(state.reference);

  Scene scene(state.exposures);
  // The sign is turned, so that a response of -12 gives 12, which has_small_ev_step() compares
  // with 17.
  scene.ev1x = state.debug_info.ev1x = -real_ev_response(state.ev_step);
  measure_face(reference, state.faces, scene, face_para);
  state.debug_info.ev0_face_mean = scene.ev0_face_mean;
  measure_black_level(reference, scene, face_para);

  // One mask serves both frames, so m18_b and m10_b compare the same pixels.
  const cv::Mat bright_mask = m18 >= top_level(m18, kLightSourceShare);
  scene.m18_b = region_mean(m18, bright_mask);
  scene.m10_b = region_mean(m10, bright_mask);

  scene.ev0_expo_area = share_of(reference == 255);
  scene.evm_10 = share_of(m10 == 255);
  scene.evm_18 = share_of(m18 == 255);
  scene.ev0_dark_area = share_of(reference < kDarkAreaLevel);
  HDR_LOGD("m10_b: %f    m18_b: %f   ev0_exposure: %f", scene.m10_b, scene.m18_b,
           scene.ev0_expo_area);
  return scene;
}

std::vector<CurveTable> build_weight_curves(const Scene& scene) {
  constexpr float kDarkestSteeringFace = 110;
  constexpr float kBrightestSteeringFace = 180;
  const CurveTable mid_bell = floored(bell_curve(128, kSpreadOfSigma36));
  CurveTable lut_m18 = floored(rising_curve(118, kSpreadOfSigma36));
  CurveTable lut_ev0 = mid_bell;
  CurveTable lut_ev0b = floored(falling_curve(108, kSpreadOfSigma36));

  // A well-exposed face stays at its level.
  if (scene.ev0_face_mean > kDarkestSteeringFace && scene.ev0_face_mean < kBrightestSteeringFace) {
    // A face mean of 150.6 centres the reference's bell on 150 and moves the bright frame's
    // falling curve there too.
    const int face_level = static_cast<int>(scene.ev0_face_mean);
    lut_ev0 = floored(bell_curve(face_level, kSpreadOfSigma36));
    lut_ev0b = floored(falling_curve(face_level, kSpreadOfSigma36));
  }
  // Later choices override earlier ones: this replaces the face's bell, but the bright frame's
  // curve stays at the face.
  if (scene.wide_ev0_curve) lut_ev0 = plateau_curve(60, 190, kSteepSpread, kSteepSpread);
  if (scene.bell_end_curves) lut_m18 = lut_ev0b = mid_bell;
  // Has to come last, or the bell above would bring the darkest frame back.
  if (scene.m10_top_dark) lut_m18.fill(0);
  return {lut_m18, mid_bell, lut_ev0, lut_ev0b};
}

}  // namespace qohdr::four_frame
