#include "fusion/statistics/face_region.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The levels at which the reference exposes a face pixel well.
constexpr int kDarkestWellExposed = 36;
constexpr int kBrightestWellExposed = 219;

// The mask value of a whole face: a mask of 0 and 1, or a confidence up to 255.
double full_weight(const cv::Mat& mask) { return cv::norm(mask, cv::NORM_INF) > 1 ? 255 : 1; }

// The face pixels that `luma` exposes well, each weighted by its mask value.
class WellExposedFace {
 public:
  WellExposedFace(const cv::Mat& luma, const cv::Mat& mask) {
    cv::resize(mask, weights_, luma.size(), 0, 0, cv::INTER_LINEAR);
    has_face_ = cv::countNonZero(weights_) > 0;
    weights_.setTo(0, (luma < kDarkestWellExposed) | (luma > kBrightestWellExposed));
    total_ = cv::sum(weights_)[0];
    full_weight_ = full_weight(mask);
  }

  float share() const {
    return static_cast<float>(total_ / full_weight_ / static_cast<double>(weights_.total()));
  }

  // A face wholly backlit or clipped is the face that needs the fusion most, so it still counts,
  // with a share of a trace above 0.
  float share_of_face() const {
    constexpr float kTrace = 1e-8f;
    return has_face_ ? std::max(share(), kTrace) : 0;
  }

  float mean(const cv::Mat& image) const {
    return total_ > 0 ? static_cast<float>(image.dot(weights_) / total_) : 0;
  }

 private:
  cv::Mat weights_;
  double total_;
  double full_weight_;
  bool has_face_;
};

// The mean levels of `luma` under a face mask and around it, every pixel counted.
struct FaceAndSurround {
  FaceAndSurround(const cv::Mat& luma, const cv::Mat& mask) {
    cv::Mat weights;
    cv::resize(mask, weights, luma.size(), 0, 0, cv::INTER_LINEAR);
    weights.convertTo(weights, CV_32F, 1 / full_weight(mask));
    cv::Mat level;
    luma.convertTo(level, CV_32F);
    const double inside = cv::sum(weights)[0];
    const double outside = static_cast<double>(weights.total()) - inside;
    const double all = cv::sum(level)[0];
    const double under = level.dot(weights);
    face = inside > 0 ? static_cast<float>(under / inside) : 0;
    surround = outside > 0 ? static_cast<float>((all - under) / outside) : 0;
  }

  float face;
  float surround;
};

bool has_measurable_face(const FaceMask& faces) { return !faces.empty() && checkFaceRatio(faces); }

}  // namespace

bool checkFaceRatio(const FaceMask& faces) {
  constexpr double kMinFaceRatio = 0.0001;
  const cv::Mat& mask = faces.mask;
  const float ratio =
      faces.max_face_area / static_cast<float>(mask.rows) / static_cast<float>(mask.cols);
  HDR_PRINT("face_ratio: %f\n", ratio);
  return ratio > kMinFaceRatio;
}

float getFaceArea(const cv::Mat& luma, const FaceMask& faces) {
  return has_measurable_face(faces) ? WellExposedFace(luma, faces.mask).share_of_face() : 0;
}

float get_face_mean(const cv::Mat& luma, const FaceMask& faces) {
  return has_measurable_face(faces) ? WellExposedFace(luma, faces.mask).mean(luma) : 0;
}

RegionMeans getFaceRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& mask,
                             Face_relate_para& face_para) {
  QO_ASSERT(ev0.size() == final.size() && !ev0.empty());
  if (mask.empty()) return face_para.latch(face_para.face_map, {});

  const WellExposedFace face(ev0, mask);
  HDR_PRINT("roi_ratio: %f\n", face.share());
  const float fused = face.mean(final);
  RegionMeans means = face_para.latch(face_para.face_map, {face.mean(ev0), fused});
  if (face_para.is_lock_face) {
    // A small drift of the fused face is followed; a jump is taken for a mismeasurement.
    constexpr float kMaxDrift = 8;
    HDR_LOGD("face_map_second: %f  final_val: %f\n", means.fused, fused);
    if (std::abs(means.fused - fused) < kMaxDrift) means.fused = fused;
  }
  return means;
}

float aim_for_backlit_face(float target, const cv::Mat& ev0, const cv::Mat& brighter,
                           const cv::Mat& mask) {
  constexpr float kMostShare = 0.5f;
  if (mask.empty()) return target;
  QO_ASSERT(brighter.size() == ev0.size());
  // How deep in shadow the face lies, every pixel of it counted: by its own level (most at 60, none
  // at 100), so that a face merely dim keeps its tone, and against the frame around it (most at a
  // third of its level, none at a half), so that a dark complexion in an even light keeps its own.
  const FaceAndSurround reference(ev0, mask);
  if (reference.surround <= 0) return target;
  const float by_level = std::clamp((100 - reference.face) / 40, 0.0f, 1.0f);
  const float by_surround =
      std::clamp(6 * (0.5f - reference.face / reference.surround), 0.0f, 1.0f);
  const float share = kMostShare * by_level * by_surround;
  // What the brighter frame shows of the face pixels that the reference exposes well, at most as
  // bright as a pixel that is still well exposed.
  const float shown = std::min(WellExposedFace(ev0, mask).mean(brighter),
                               static_cast<float>(kBrightestWellExposed));
  if (share <= 0 || shown <= target) return target;
  HDR_LOGD("backlit face: %f (%f around it) in the reference, aimed from %f towards %f\n",
           reference.face, reference.surround, target, shown);
  return target + share * (shown - target);
}

}  // namespace qohdr
