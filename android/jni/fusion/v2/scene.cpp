#include <algorithm>
#include <cmath>

#include "fusion/stages/lift.h"
#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_region.h"
#include "fusion/statistics/thumbnails.h"
#include "fusion/v2/stages.h"
#include "support/log.h"

namespace qohdr::v2 {
namespace {

float last_frame_lift(const MergeState& state) {
  constexpr float kMaxExtraWideFaceLift = 0.1f;
  const float for_highlights = highlight_lift(state.luma_quarter(state.reference), 0);
  const float for_shadows =
      state.is_front() ? 0 : dark_lift(state.luma_quarter(kBright), state.lux_index);
  const float lighten = std::min(state.ExtraP() ? kMaxExtraWideFaceLift : kMaxLift,
                                 std::max(for_shadows, for_highlights));
  HDR_LOGD("lighten %f %f %f %f", lighten, for_highlights, for_shadows, state.lux_index);
  HDR_PRINT("lighten %f %f %f %f\n", lighten, for_highlights, for_shadows, state.lux_index);
  return lighten;
}

WeightCurves built_in_curves(const MergeState& state) {
  WeightCurves curves =
      state.is_front() ? front_weight_curves() : rear_weight_curves(state.hdrargs.weight_mean);
  curves.W_UV_B = floored(state.is_front() ? rising_curve(96, kSpreadOfSigma20)
                                           : bell_curve(128, kSpreadOfSigma64));
  return curves;
}

void measure_faces(const MergeState& state, Scene& scene) {
  constexpr int kOverexposedSkin = 200;
  if (state.is_front()) {
    // Chroma is taken from the frames that are not much brighter than the reference's faces.
    HDR_LOG_HERE();
    const float mean_uv = face_chroma_knee(state.luma_eighth(state.reference), state.faces);
    HDR_LOGD("selfie face chroma knee %f", mean_uv);
    scene.curves.W_UV_A = floored(falling_curve(mean_uv, kSpreadOfSigma20));
  }
  scene.face_exposured_ratio =
      face_share_above(state.luma_eighth(kMiddle), state.faces.mask, kOverexposedSkin);
  HDR_LOGD("face_exposured_ratio: %f", scene.face_exposured_ratio);
}

constexpr int kWhite = 255;

// The share of the reference that is burnt out, on its eighth-size luma. Counted from white alone,
// a sky burnt out over half the frame, which the sensor's noise leaves reading kNearlyWhite over
// much of it, could count as nothing clipped. The rear camera's collapse counts from kNearlyWhite,
// so that its limits tell a clipped sky from small lights. The rear camera's weight curve and the
// front camera's collapse, whose reference is the brightest frame, keep to what reads white, on
// which their limits were set.
void measure_reference_exposure(const cv::Mat& reference, int clipped_from, Scene& scene) {
  const cv::Mat clipped = reference >= clipped_from;
  const double clipped_share = share_of(clipped);
  scene.ev0_expo_area = static_cast<float>(clipped_share);
  // The rear camera's clipped share is the share that reads nearly white.
  scene.ev0_white_area =
      clipped_from == kNearlyWhite ? clipped_share : share_of(reference >= kNearlyWhite);
  scene.ev0_dark_area = share_of(reference < kDarkAreaLevel);
  scene.ev0_max_area_ratio = largest_blob_share(clipped);
  HDR_LOGD("ev0_exposure_area: %f  ev0_dark_area: %f  ev0_max_area_ratio: %f", scene.ev0_expo_area,
           scene.ev0_dark_area, scene.ev0_max_area_ratio);
}

// Whether the middle frame's weight keeps its wide plateau over the mid-tones, which it leaves for
// a bell around mid-grey where the frame is burnt out over much of the scene and the darker frame
// is to hold its bright tones. The rear camera's middle frame is its reference, on whose share that
// reads white the limit was set. The front camera's reference is its brightest frame, which says
// nothing of the middle one: a sky that only it clips would hand the middle frame's bright but
// well-held tones to the darkest frame, and the picture would come out greyer and flatter. So the
// front camera asks the middle frame itself, counted from kNearlyWhite so that noise does not hide
// its white. Nor is the middle frame burnt out where only the top of a bright sky reads white and
// the frame still holds the rest a few levels below: the bell, which leaves it next to nothing from
// 240 on, would hand the whole sky to the darker frame. So its white is weighed against all that it
// shows from 240 on.
bool keeps_plateau(const MergeState& state, const cv::Mat& reference) {
  constexpr double kLittleClipped = 0.08;
  constexpr double kMiddleLittleClipped = 0.02;
  constexpr int kBrightArea = 240;     // from here on the bell leaves the frame next to nothing
  constexpr double kMostlyHeld = 0.3;  // the share of that bright area that may read white
  if (!state.is_front()) return share_of(reference == kWhite) < kLittleClipped;
  const cv::Mat& middle = state.luma_eighth(kMiddle);
  const double white = share_of(middle >= kNearlyWhite);
  return white < kMiddleLittleClipped || white < kMostlyHeld * share_of(middle >= kBrightArea);
}

// Rises in steps, and falls smoothly.
CurveTable wide_plateau_curve() {
  constexpr int kLeft = 60;
  constexpr int kRight = 220;
  const CurveTable rise = stepped_plateau_curve(kLeft, kRight);
  const CurveTable fall = falling_curve(kRight, kSteepSpread);
  return floored(tabulate([&](int level) { return level < kLeft ? rise[level] : fall[level]; }));
}

}  // namespace

Scene measure_scene(const MergeState& state) {
  Scene scene(state.exposures);
  scene.curves = built_in_curves(state);
  scene.lighten = last_frame_lift(state);
  if (!state.faces.empty()) measure_faces(state, scene);
  const cv::Mat& reference = state.luma_eighth(state.reference);
  measure_reference_exposure(reference, state.is_front() ? kWhite : kNearlyWhite, scene);
  state.debug_info.ev0_expo_area = scene.ev0_expo_area;
  if (keeps_plateau(state, reference)) scene.curves.W_CENTRE = wide_plateau_curve();
  return scene;
}

}  // namespace qohdr::v2
