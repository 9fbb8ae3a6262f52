#include "align/zoom/frame_tones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/zoom/hue_lost.h"
#include "image/color_curves.h"
#include "image/levels.h"
#include "support/check.h"

namespace qohdr::zoom::hidden_fill {
namespace {

// How many of the pixels at each level of one CV_8UC1 plane stand at each level of another, of the
// same size: their joint histogram.
class LevelPairs {
 public:
  void add(int level, int other) {
    ++counts_[level * kLevels + other];
    ++at_level_[level];
  }
  // The pixels at `level`.
  int at_level(int level) const { return at_level_[level]; }
  // Pixels at a level that give it a median of its own.
  static constexpr int kFewest = 16;
  // The levels that kFewest pixels or more stand at, rising.
  std::vector<int> held() const;
  // Which of the two middle levels of an even count of pixels is their median.
  enum class Middle { kLower, kUpper };
  // The median of the other plane's levels over the pixels at `level`, which hold one or more.
  int median(int level, Middle middle) const;

 private:
  std::vector<int> counts_ = std::vector<int>(kLevels * kLevels, 0);  // [level][other's level]
  std::vector<int> at_level_ = std::vector<int>(kLevels, 0);
};

std::vector<int> LevelPairs::held() const {
  std::vector<int> levels;
  for (int v = 0; v < kLevels; ++v) {
    if (at_level_[v] >= kFewest) levels.push_back(v);
  }
  return levels;
}

int LevelPairs::median(int level, Middle middle) const {
  // The first of the other's levels at which the pixels up to it reach half of them: the lower
  // middle; or pass half: the upper.
  const int count = at_level_[level] + (middle == Middle::kUpper ? 1 : 0);
  const int* row = &counts_[level * kLevels];
  int median = 0, seen = row[0];
  while (2 * seen < count) seen += row[++median];
  return median;
}

// `values` at the levels between two of `held`, rising, taken from theirs in proportion.
void filled_in_between(const std::vector<int>& held, std::vector<float>& values) {
  for (size_t k = 1; k < held.size(); ++k) {
    const int low = held[k - 1], high = held[k];
    for (int v = low + 1; v < high; ++v) {
      values[v] = values[low] + (values[high] - values[low]) * static_cast<float>(v - low) /
                                    static_cast<float>(high - low);
    }
  }
}

// The curve (CV_8UC1, 1 x 256) through `values`, one a level, rounded, that never falls.
cv::Mat never_falling(const std::vector<float>& values) {
  cv::Mat curve(1, kLevels, CV_8UC1);
  for (int v = 0, level = 0; v < kLevels; ++v) {
    level = std::max(level, cv::saturate_cast<int>(std::lround(values[v])));
    curve.ptr()[v] = cv::saturate_cast<uint8_t>(level);
  }
  return curve;
}

// The pixels of `bgr` (CV_8UC3) at `points`, in a column.
cv::Mat at_pixels(const cv::Mat& bgr, const std::vector<cv::Point>& points) {
  cv::Mat column(static_cast<int>(points.size()), 1, CV_8UC3);
  for (size_t i = 0; i < points.size(); ++i) {
    column.at<cv::Vec3b>(static_cast<int>(i)) = bgr.at<cv::Vec3b>(points[i]);
  }
  return column;
}

// The curve (CV_8UC1, 1 x 256) that carries the levels of `darker` to the medians that `brighter`
// shows at their pixels, both CV_8UC1 columns of one length, never falling. A level that too few
// pixels hold takes the medians of the nearest levels that enough hold, in proportion, and a level
// beyond them the brightest's ratio of median to level, as an exposure scales its levels. A fit of
// the histograms bends where few pixels lie, and the red of a cap brought from the darkest frame
// stood five levels redder than the frame shows it.
cv::Mat curve_through_medians(const cv::Mat& brighter, const cv::Mat& darker) {
  LevelPairs pairs;  // the darker levels and the brighter
  for (int i = 0; i < darker.rows; ++i) pairs.add(darker.at<uint8_t>(i), brighter.at<uint8_t>(i));
  const std::vector<int> held = pairs.held();
  if (held.empty()) {
    cv::Mat curve(1, kLevels, CV_8UC1);
    for (int v = 0; v < kLevels; ++v) curve.ptr()[v] = static_cast<uint8_t>(v);
    return curve;
  }
  std::vector<float> medians(kLevels, 0);
  for (const int v : held)
    medians[v] = static_cast<float>(pairs.median(v, LevelPairs::Middle::kLower));
  for (int v = 0; v < held.front(); ++v) {
    medians[v] = medians[held.front()] * static_cast<float>(v) / std::max(held.front(), 1);
  }
  filled_in_between(held, medians);
  const int top = held.back();
  for (int v = top + 1; v < kLevels; ++v) {
    medians[v] = medians[top] * static_cast<float>(v) / std::max(top, 1);
  }
  return never_falling(medians);
}

}  // namespace

cv::Mat darkening_curve(const cv::Mat& curve) {
  QO_ASSERT(curve.type() == CV_8UC1 && curve.total() == kLevels);
  cv::Mat table(1, kLevels, CV_8UC1);
  const uint8_t* up = curve.ptr();
  for (int v = 0, d = 0; v < kLevels; ++v) {
    while (d < kLevels - 1 && up[d] < v) ++d;
    table.ptr()[v] = static_cast<uint8_t>(d);
  }
  return table;
}

cv::Mat darkening_as_the_frame_shows(const cv::Mat& table, const cv::Mat& frame_y,
                                     const cv::Mat& reference, const cv::Mat& still) {
  constexpr float kMostRefinement = 32;  // levels
  LevelPairs pairs;                      // the reference's levels and the frame's
  for (int y = 0; y < reference.rows; ++y) {
    const uint8_t* seen = reference.ptr<uint8_t>(y);
    const uint8_t* own = frame_y.ptr<uint8_t>(y);
    const uint8_t* shown = still.ptr<uint8_t>(y);
    for (int x = 0; x < reference.cols; ++x) {
      if (shown[x]) pairs.add(seen[x], own[x]);
    }
  }
  const uint8_t* fitted = table.ptr();
  std::vector<float> refinement(kLevels, 0);
  const std::vector<int> refined = pairs.held();
  if (refined.empty()) return table;
  for (const int v : refined) {
    const int median = pairs.median(v, LevelPairs::Middle::kUpper);
    refinement[v] = std::clamp<float>(median - fitted[v], -kMostRefinement, kMostRefinement);
  }
  for (int v = 0; v < refined.front(); ++v) refinement[v] = refinement[refined.front()];
  filled_in_between(refined, refinement);
  for (int v = refined.back() + 1; v < kLevels; ++v) refinement[v] = refinement[refined.back()];
  std::vector<float> tones(kLevels);
  for (int v = 0; v < kLevels; ++v) tones[v] = fitted[v] + refinement[v];
  // The runs near white, rising, as sums of their weighted tones and weights, and the levels they
  // span.
  struct Run {
    double tones, weight;
    int levels;
    double tone() const { return tones / weight; }
  };
  std::vector<Run> runs;
  for (int v = kNearlyClipped; v < kLevels; ++v) {
    const double weight = std::max(pairs.at_level(v), 1);
    runs.push_back({tones[v] * weight, weight, 1});
    while (runs.size() > 1 && runs[runs.size() - 2].tone() > runs.back().tone()) {
      const Run last = runs.back();
      runs.pop_back();
      runs.back() = {runs.back().tones + last.tones, runs.back().weight + last.weight,
                     runs.back().levels + last.levels};
    }
  }
  for (int v = kNearlyClipped; const Run& run : runs) {
    for (int k = 0; k < run.levels; ++k) tones[v++] = static_cast<float>(run.tone());
  }
  return never_falling(tones);
}

cv::Mat levels_as_the_table_reads_them(const cv::Mat& reference) {
  constexpr int kWindow = 3;    // pixels across
  constexpr int kNoiseDip = 5;  // levels: a sky at the clip dips to 250
  cv::Mat settled, moved;
  cv::medianBlur(reference, settled, kWindow);
  cv::absdiff(settled, reference, moved);
  cv::Mat levels = reference.clone();
  settled.copyTo(levels, (reference >= kNearlyClipped) & (moved <= kNoiseDip));
  return levels;
}

ToneCurves darkening_by_primary(const cv::Mat& frame_bgr, const cv::Mat& reference_bgr,
                                const cv::Mat& still) {
  std::vector<cv::Point> shown;
  cv::findNonZero(still, shown);
  return darkening_curves(at_pixels(frame_bgr, shown), at_pixels(reference_bgr, shown));
}

cv::Mat matched_to_the_frame(const cv::Mat& frame_bgr, const cv::Mat& other_bgr,
                             const cv::Mat& ground) {
  constexpr int kLeastShare = 4;  // a quarter of the area, that the ground must hold
  cv::Mat frame_pixels = frame_bgr;
  cv::Mat other_pixels = other_bgr;
  if (!ground.empty() &&
      kLeastShare * cv::countNonZero(ground) >= static_cast<int>(ground.total())) {
    std::vector<cv::Point> shown;
    cv::findNonZero(ground, shown);
    frame_pixels = at_pixels(frame_bgr, shown);
    other_pixels = at_pixels(other_bgr, shown);
  }
  return apply_curve_3(
      other_bgr, fit_curves(frame_pixels, other_pixels, ToneShift::kBrighten, kDarkeningClip));
}

cv::Mat toned_as_the_frame(const cv::Mat& frame_bgr, const cv::Mat& other_bgr,
                           const cv::Mat& still) {
  std::vector<cv::Point> shown;
  cv::findNonZero(still, shown);
  std::vector<cv::Mat> brighter, darker;
  cv::split(at_pixels(frame_bgr, shown), brighter);
  cv::split(at_pixels(other_bgr, shown), darker);
  ToneCurves curves(3);
  for (int c = 0; c < 3; ++c) curves[c] = curve_through_medians(brighter[c], darker[c]);
  return apply_curve_3(other_bgr, curves);
}

}  // namespace qohdr::zoom::hidden_fill
