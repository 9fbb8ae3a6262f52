#include "fusion/statistics/face_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "image/clipped.h"
#include "image/resized.h"
#include "image/smooth_ramp.h"
#include "neon/morphology.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The levels at which the reference exposes a face pixel well.
constexpr int kDarkestWellExposed = 36;
constexpr int kBrightestWellExposed = 219;

// How surely a test of a measure holds: not at all at `none`, fully `span` beyond it, linearly
// between; a negative span holds below `none`.
struct Ramp {
  float none;
  float span;

  float at(float measure) const { return std::clamp((measure - none) / span, 0.0f, 1.0f); }
};

// The mask value of a whole face: a mask of 0 and 1, or a confidence up to 255.
double full_weight(const cv::Mat& mask) { return cv::norm(mask, cv::NORM_INF) > 1 ? 255 : 1; }

// The face pixels that `luma` exposes well, each weighted by its mask value.
class WellExposedFace {
 public:
  WellExposedFace(const cv::Mat& luma, const cv::Mat& mask) {
    cv::resize(mask, face_weights_, luma.size(), 0, 0, cv::INTER_LINEAR);
    has_face_ = cv::countNonZero(face_weights_) > 0;
    weights_ = face_weights_.clone();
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

  // The mean level of the face in `image`: over its well-exposed pixels, or over all its pixels
  // where none is, so that a face clipped throughout reads as bright and one in deep shadow as
  // dark, not as no face.
  float level(const cv::Mat& image) const {
    if (total_ > 0 || !has_face_) return mean(image);
    return static_cast<float>(image.dot(face_weights_) / cv::sum(face_weights_)[0]);
  }

 private:
  cv::Mat face_weights_;
  cv::Mat weights_;
  double total_;
  double full_weight_;
  bool has_face_;
};

// The face boxes at `size`, as a mask of 0 and 255.
cv::Mat face_boxes(const cv::Mat& mask, cv::Size size) {
  return resized(mask, size, cv::INTER_LINEAR) > full_weight(mask) / 2;
}

// The width and height of the largest face box in a mask of 0 and 255.
cv::Size largest_box(const cv::Mat& inside) {
  cv::Mat labels, boxes, centres;
  const int count = cv::connectedComponentsWithStats(inside, labels, boxes, centres);
  cv::Size largest;
  for (int i = 1; i < count; ++i) {
    const cv::Size box(boxes.at<int>(i, cv::CC_STAT_WIDTH), boxes.at<int>(i, cv::CC_STAT_HEIGHT));
    if (box.area() > largest.area()) largest = box;
  }
  return largest;
}

// The frame within one face's width and height of the face boxes, the boxes themselves left out;
// the largest face's size serves for all.
cv::Mat around_faces(const cv::Mat& inside) {
  const cv::Size largest = largest_box(inside);
  const cv::Size reach(2 * largest.width + 1, 2 * largest.height + 1);
  cv::Mat around = inside.clone();
  dilate_rect_binary_8UC1(around, 255, reach);
  around.setTo(0, inside);
  return around;
}

// The levels of the CV_8UC1 `luma` where `where` is not 0, row by row.
std::vector<uint8_t> levels_where(const cv::Mat& luma, const cv::Mat& where) {
  std::vector<uint8_t> levels;
  for (int y = 0; y < luma.rows; ++y)
    for (int x = 0; x < luma.cols; ++x)
      if (where.at<uint8_t>(y, x) != 0) levels.push_back(luma.at<uint8_t>(y, x));
  return levels;
}

// The mean of the brighter half of some levels, at least one.
float brighter_half_mean(std::vector<uint8_t> levels) {
  const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
  std::nth_element(levels.begin(), middle, levels.end());
  double brighter_sum = 0;
  for (auto level = middle; level != levels.end(); ++level) brighter_sum += *level;
  return static_cast<float>(brighter_sum / static_cast<double>(levels.end() - middle));
}

// The share (0..1) of some levels, at least one, that is clipped.
float clipped_share(const std::vector<uint8_t>& levels) {
  const auto is_clipped = [](uint8_t level) { return level >= kClippedLevel; };
  return static_cast<float>(std::count_if(levels.begin(), levels.end(), is_clipped)) /
         static_cast<float>(levels.size());
}

// A face and the light around it in `luma`.
struct FaceAndLightAround {
  FaceAndLightAround(const cv::Mat& luma, const cv::Mat& mask) {
    QO_ASSERT(luma.type() == CV_8UC1);
    const cv::Mat inside = face_boxes(mask, luma.size());
    if (cv::countNonZero(inside) == 0) return;
    face = static_cast<float>(cv::mean(luma, inside)[0]);
    std::vector<uint8_t> around = levels_where(luma, around_faces(inside));
    if (around.empty()) return;
    clipped = clipped_share(around);
    // The light behind a person is the brighter half of what lies around the face; hair, clothes
    // and shade make up the darker half.
    light = brighter_half_mean(std::move(around));
  }

  float face = 0;     // the face's mean level, every pixel counted
  float light = 0;    // the mean level of the brighter half of the frame around it; 0 if none
  float clipped = 0;  // the share (0..1) of the frame around it that is clipped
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
  return has_measurable_face(faces) ? WellExposedFace(luma, faces.mask).level(luma) : 0;
}

RegionMeans face_means_over_reference(const cv::Mat& ev0, const cv::Mat& fused,
                                      const FaceMask& faces) {
  if (!has_measurable_face(faces)) return {};
  const WellExposedFace face(ev0, faces.mask);
  return {face.level(ev0), face.level(fused)};
}

float face_chroma_knee(const cv::Mat& luma, const FaceMask& faces) {
  constexpr float kKneeAboveFace = 20;
  return std::min(get_face_mean(luma, faces), static_cast<float>(kBrightestWellExposed)) +
         kKneeAboveFace;
}

float face_pull(const cv::Mat& mask) {
  constexpr float kFullPullOverLeast = 2;
  if (mask.empty() || full_weight(mask) > 1) return 1;
  const cv::Size largest = largest_box(mask > 0);
  const float side = std::sqrt(static_cast<float>(largest.area()));
  const float least = static_cast<float>(std::max(mask.cols, mask.rows)) / kLeastFaceDivisor;
  // Level at both ends, so that a box a pixel larger or smaller there moves nothing.
  return smooth_ramp(least, kFullPullOverLeast * least, side);
}

RegionMeans getFaceRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& mask,
                             Face_relate_para& face_para) {
  QO_ASSERT(ev0.size() == final.size() && !ev0.empty());
  if (mask.empty()) return face_para.latch(face_para.face_map, {});

  const WellExposedFace face(ev0, mask);
  HDR_PRINT("roi_ratio: %f\n", face.share());
  const float fused = face.level(final);
  RegionMeans means = face_para.latch(face_para.face_map, {face.level(ev0), fused});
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
  // How surely the face lies in shadow with the light behind it:
  // - by its own level, so that a face lit well keeps its tone;
  // - by that level over the light around it;
  // - by the share of that light that the reference clips. A dark complexion in an even light lies
  //   as far under a bright wall as a backlit face lies under the sky, but the reference exposes
  //   the wall, and a merely dim picture clips nothing at all.
  constexpr Ramp kDarkFace{.none = 140, .span = -50};          // grey levels: full at 90
  constexpr Ramp kUnderTheLight{.none = 0.9f, .span = -0.3f};  // full at 0.6
  constexpr Ramp kClippedLight{.none = 0.06f, .span = 0.1f};   // full at 0.16
  if (mask.empty()) return target;
  QO_ASSERT(brighter.size() == ev0.size());
  const FaceAndLightAround reference(ev0, mask);
  if (reference.light <= 0) return target;
  const float share = kMostShare * kDarkFace.at(reference.face) *
                      kUnderTheLight.at(reference.face / reference.light) *
                      kClippedLight.at(reference.clipped);
  // What the brighter frame shows of the face pixels that the reference exposes well, at most as
  // bright as a pixel that is still well exposed.
  const float shown = std::min(WellExposedFace(ev0, mask).mean(brighter),
                               static_cast<float>(kBrightestWellExposed));
  if (share <= 0 || shown <= target) return target;
  HDR_LOGD(
      "backlit face: %f (%f around it, %f of that clipped) in the reference, aimed from %f "
      "towards %f\n",
      reference.face, reference.light, reference.clipped, target, shown);
  return target + share * (shown - target);
}

float aim_for_clipped_face(float target, const cv::Mat& ev0,
                           std::initializer_list<const cv::Mat*> others, const cv::Mat& mask) {
  constexpr float kMostShare = 0.5f;
  // How far the face is aimed goes by the share of it that the reference clips. Its target is then
  // set by its few unclipped pixels, which the clipped ones around them have brightened.
  constexpr Ramp kClippedFace{.none = 0.15f, .span = 0.5f};  // full at 0.65
  if (mask.empty()) return target;
  QO_ASSERT(ev0.type() == CV_8UC1);
  const cv::Mat inside = face_boxes(mask, ev0.size());
  const int face_pixels = cv::countNonZero(inside);
  if (face_pixels == 0) return target;
  const float clipped = static_cast<float>(cv::countNonZero(inside & (ev0 >= kClippedLevel))) /
                        static_cast<float>(face_pixels);
  const float share = kMostShare * kClippedFace.at(clipped);
  // What the nearest darker frame shows of the face pixels that the reference exposes well, or of
  // the whole face where it exposes none.
  const WellExposedFace face(ev0, mask);
  float shown = 0;
  for (const cv::Mat* other : others) {
    QO_ASSERT(other->size() == ev0.size());
    const float level = face.level(*other);
    if (level < target) shown = std::max(shown, level);
  }
  if (share <= 0 || shown <= 0 || shown >= target) return target;
  HDR_LOGD("clipped face: %f of it clipped in the reference, aimed from %f towards %f\n", clipped,
           target, shown);
  return target - share * (target - shown);
}

}  // namespace qohdr
