// What the tuning file says about the selfie fusion.
#pragma once

#include <opencv2/core.hpp>

#include "fusion/stages/weight_curves.h"
#include "fusion/statistics/face_mask.h"
#include "support/tuning.h"

namespace qohdr::selfie {

class Settings {
 public:
  explicit Settings(const HDRMetaData& meta);

  // For the steps that read keys of their own.
  const Tuning& section() const { return section_; }

  WeightCurves weight_curves() const;

  // Chroma is taken from the frames that are not much brighter than the faces in `reference`.
  CurveTable face_chroma_curve(const cv::Mat& reference, const FaceMask& faces) const;

  // The parts of the brightness match's gain and offset that are applied.
  struct MatchRatios {
    float mul_ratio = 0.5f;
    float minus_ratio = 1;
  };
  MatchRatios match_ratios() const;

 private:
  bool is_tuned_;  // only the first front camera is; the other keeps the built-in values
  Tuning section_;
};

}  // namespace qohdr::selfie
