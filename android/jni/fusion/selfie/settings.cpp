/*
 * Chooses the selfie fusion's parameters by camera and capture type: the tuning file's values for
 * the first front camera, built-in ones for the other. The constructor fixes that choice once, and
 * the const methods then build their curves and ratios from it on request. A key that the file
 * lacks falls back to its built-in value on its own, without affecting its neighbours.
 */
#include "fusion/selfie/settings.h"

#include <algorithm>

#include "fusion/curves/curve_tuning.h"
#include "fusion/curves/merge_tuning.h"
#include "fusion/statistics/face_region.h"
#include "support/log.h"

namespace qohdr::selfie {

// `is_tuned_` has to stay declared before `section_`, because the section's name is chosen from it
// during initialisation.
Settings::Settings(const HDRMetaData& meta)
    : is_tuned_(tuning_config() && meta.config.camera_id == SELFIE_CAMERA1),
      section_(merge_tuning(
          is_tuned_ && meta.config.hdr_type == QOAI_HDR_LOWLIGHT ? "selfie_lowlight" : "selfie")) {}

WeightCurves Settings::weight_curves() const {
  if (is_tuned_) {
    HDR_LOG_HERE();
  } else {
    HDR_LOGE_ALWAYS("yaml selfie read value error!!!!!!! \n");
  }
  // What the file leaves out keeps its built-in value.
  const auto curve = [&](const char* key, const NamedCurve& built_in) {
    // The untuned camera also holds a section, so this test is what keeps that section's curves
    // from applying to it.
    if (!is_tuned_) return built_in.table();
    const NamedCurve tuned = built_in.tuned_by(section_[key]);
    HDR_LOGE_ALWAYS("yaml selfie read value, %s\n", tuned.text().c_str());
    return tuned.table();
  };
  return {.W_BRIGHT = curve("y_lut0", {108, 36, "rightmax"}),
          .W_UPPER = curve("y_lut1", {148, 36, "normal"}),
          .W_CENTRE = curve("y_lut2", {128, 36, "normal"}),
          .W_DARK = curve("y_lut3", {148, 36, "leftmax"}),
          .W_UV_A = curve("uv_lut0", {198, 20, "leftmax"}),
          .W_UV_B = curve("uv_lut1", {96, 20, "rightmax"})};
}

CurveTable Settings::face_chroma_curve(const cv::Mat& reference, const FaceMask& faces) const {
  constexpr float kHighestKnee = 220;
  constexpr float kSigma = 28.28f;
  int face_uv_gain = 20;  // levels from the faces' mean to the knee
  if (is_tuned_) {
    HDR_LOG_HERE();
    face_uv_gain = section_["face_uv_gain"].value_or(face_uv_gain);
    HDR_LOGD("yaml selfie read face_uv_gain, %d", face_uv_gain);
  }
  const float ev0_face_mean = get_face_mean(reference, faces);
  // With the built-in gain, a face mean of 150 puts the knee at 170, while a mean of 210 would
  // give 230 and is held at 220.
  const float mean_uv = std::min(ev0_face_mean + face_uv_gain, kHighestKnee);
  HDR_LOGD("myyyyyy selfie ev0_face_mean %f, mean_uv %f ", ev0_face_mean, mean_uv);
  return NamedCurve{static_cast<int>(mean_uv), kSigma, "leftmax"}.table();
}

Settings::MatchRatios Settings::match_ratios() const {
  const MatchRatios built_in;
  if (!is_tuned_) return built_in;
  HDR_LOG_HERE();
  const Tuning node = section_["y_linear_adjust"];
  const MatchRatios ratios{node["mul_ratio"].value_or(built_in.mul_ratio),
                           node["minus_ratio"].value_or(built_in.minus_ratio)};
  HDR_LOGD("yaml selfie read value, %f, %f", ratios.mul_ratio, ratios.minus_ratio);
  return ratios;
}

}  // namespace qohdr::selfie
