#include <algorithm>

#include "fusion/curves/curve_tuning.h"
#include "fusion/statistics/face_region.h"
#include "fusion/three_frame/scene.h"
#include "support/log.h"

namespace qohdr::three_frame {
namespace {

// Chroma is taken from the frames that are not much brighter than the reference's faces.
CurveTable face_chroma_curve(const cv::Mat& reference, const FaceMask& faces) {
  constexpr float kSpread = 1600;
  HDR_LOG_HERE();
  const float mean_uv = face_chroma_knee(reference, faces);
  HDR_LOGD("face chroma knee %f", mean_uv);
  return floored(falling_curve(mean_uv, kSpread));
}

// A reference with little clipping outweighs the other frames over nearly its whole range.
CurveTable trusted_reference_curve(const Scene& scene, bool has_face) {
  constexpr double kHardlyClipped = 0.01;
  constexpr float kMaxPlateau = 4;
  HDR_LOGD("---------ev0 re-lut--------  ");
  const float suppression = (scene.tuning.suppress_ratio - 0.5f) * 1.5f;
  const float plateau = scene.ev0_expo_area < kHardlyClipped && !has_face
                            ? 1
                            : kMaxPlateau * std::min(1 - suppression, 1.0f);
  return floored(stepped_plateau_curve(30, 220, plateau));
}

// The curves that the camera's section names, each key that it leaves out at the shipped value; a
// curve that it leaves out keeps the built-in one.
WeightCurves load_tone_luts(const CameraTuning& camera, WeightCurves curves) {
  const auto load = [&](const char* key, const auto& shipped, CurveTable& table) {
    tune_table(camera.node, key, shipped, table, camera.log_name);
  };
  load("y_lut0", NamedCurve{148, 36, "rightmax"}, curves.W_BRIGHT);
  load("y_lut1", PlateauCurve{148, 148, 2592, 2592}, curves.W_UPPER);
  load("y_lut2", PlateauCurve{128, 128, 2592, 2592}, curves.W_CENTRE);
  load("y_lut3", NamedCurve{108, 36, "leftmax"}, curves.W_DARK);
  load("uv_lut0", NamedCurve{76, 64, "normal"}, curves.W_UV_A);
  load("uv_lut1", NamedCurve{128, 36, "normal"}, curves.W_UV_B);
  return curves;
}

}  // namespace

WeightCurves build_weight_curves(const MergeState& state, const Scene& scene) {
  constexpr double kModeratelyClipped = 0.2;
  WeightCurves curves =
      state.is_front() ? front_weight_curves() : rear_weight_curves(state.hdrargs.weight_mean);
  const CurveTable upper_bell = curves.W_UPPER;

  if (state.is_front()) {
    if (!state.faces.empty())
      curves.W_UV_A = face_chroma_curve(state.luma_eighth(state.reference), state.faces);
  } else if (scene.first_ev == 0) {
    if (scene.ev0_expo_area < kModeratelyClipped) {
      curves.W_CENTRE = trusted_reference_curve(scene, !state.faces.empty());
    } else if (const auto camera = camera_tuning(state.camera_id())) {
      curves = load_tone_luts(*camera, curves);
    }
  }

  // The last frame is then no bright frame, and its shadows are nothing to prefer.
  if (two_frames_are_darker(state.exposures)) curves.W_DARK = upper_bell;
  return curves;
}

}  // namespace qohdr::three_frame
