/*
 * Pairs the levels of two images in a joint histogram, reduces its lines to points and turns a
 * polynomial through them into a 256-entry curve. get_curve_hist2d() builds the histogram itself
 * and fits two curves, through the lower and upper ends of each row's spread;
 * get_curve_hist2d_median() is given the histogram and fits one curve through medians. Either way
 * the sampled polynomial is then forced to rise, since it may dip between or beyond its points.
 */
#include "image/brightness_band.h"

#include <algorithm>
#include <cmath>

#include "image/polyfit.h"
#include "support/check.h"

namespace qohdr {
namespace {

constexpr int kMidGrey = 128;

// Rows are levels of a_img, columns levels of b_img. The matrix is allocated here in one block, so
// a flat index reaches every cell: levels 2 and 5 are counted at 2 * 256 + 5 = 517. A border that
// leaves no pixels gives all zeros.
cv::Mat_<int> joint_histogram(const cv::Mat& a_img, const cv::Mat& b_img, int border, int channel) {
  cv::Mat_<int> joint(256, 256, 0);
  int* counts = joint[0];
  for (int y = border; y < a_img.rows - border; ++y) {
    const uint8_t *a = a_img.ptr(y) + channel, *b = b_img.ptr(y) + channel;
    for (int x = border, end = a_img.cols - border; x < end; ++x)
      ++counts[a[3 * x] * 256 + b[3 * x]];
  }
  return joint;
}

// A fitted polynomial is most trustworthy in the mid-tones: where it first passes mid-grey.
int anchor_level(const LevelCurve& curve) {
  const auto above =
      std::find_if(curve.begin() + 1, curve.end(), [](float v) { return v > kMidGrey; });
  return above == curve.end() ? kMidGrey : static_cast<int>(above - curve.begin());
}

// Works outwards from the anchor, whose own value stays. With 130 at the anchor, a 127 just above
// it is raised to 130, and a 133 just below it is lowered to 130.
void make_monotone(LevelCurve& curve, int anchor) {
  for (int x = anchor + 1; x < 256; ++x) curve[x] = std::max(curve[x], curve[x - 1]);
  for (int x = anchor - 1; x >= 0; --x) curve[x] = std::min(curve[x], curve[x + 1]);
}

LevelCurve fit_rising_curve(const std::vector<cv::Point>& points, int degree) {
  LevelCurve curve = sample_polynomial(ransac_polyfit(points, degree));
  make_monotone(curve, anchor_level(curve));
  raise_to_minimum_slope(curve);
  return curve;
}

// The points (column, row) in raster order, leaving out the clipped top levels.
std::vector<cv::Point> line_medians(const cv::Mat& hist2d, bool by_rows) {
  constexpr int kUnclippedLevels = 252;
  const cv::Mat_<int> lines = by_rows ? hist2d : cv::Mat(hist2d.t());
  std::vector<cv::Point> medians;
  for (int line = 0; line < kUnclippedLevels; ++line) {
    // Half of the whole line, clipped levels included, so a line with half or more of its samples
    // up there gives no point. Nor does an empty line, as its sum never exceeds 0. Of 5 samples
    // half is 2, and the third sets the median.
    const int half = static_cast<int>(cv::sum(lines.row(line))[0]) / 2;
    for (int i = 0, sum = 0; i < kUnclippedLevels; ++i) {
      sum += lines(line, i);
      if (sum <= half) continue;
      medians.push_back(by_rows ? cv::Point(i, line) : cv::Point(line, i));
      break;
    }
  }
  std::ranges::stable_sort(medians, {}, &cv::Point::y);
  return medians;
}

}  // namespace

HistogramSpread hist_mean_3sigma(const int* hist) {
  HistogramSpread spread;
  float sum = 0, square_sum = 0;
  for (int level = 0; level < 256; ++level) {
    spread.total += hist[level];
    const float weighted = static_cast<float>(level) * static_cast<float>(hist[level]);
    sum += weighted;
    square_sum += weighted * static_cast<float>(level);
  }
  // Dividing by a total of zero would make the mean and both bounds NaN.
  if (spread.total == 0) return spread;

  const auto total = static_cast<float>(spread.total);
  spread.mean = sum / total;
  // Rounding can leave a spread of one level a little below zero.
  const float sigma = std::sqrt(std::max(square_sum / total - spread.mean * spread.mean, 0.0f));
  // Ten samples at level 100 and ten at 110 have mean 105 and sigma 5, so the bounds are 90 and
  // 120.
  spread.lo = spread.mean - 3 * sigma;
  spread.hi = spread.mean + 3 * sigma;
  for (int level = 0; level < 256; ++level) {
    if (level < spread.lo || level > spread.hi) spread.outside += hist[level];
  }
  return spread;
}

void get_curve_hist2d(const cv::Mat& a_img, const cv::Mat& b_img, BrightnessBand& band, int border,
                      int channel) {
  constexpr int kFirstFittedLevel = 6, kLastFittedLevel = 239;
  constexpr int kDegree = 4;
  constexpr int kShadowLevels = 20;
  constexpr float kMinShadowWidth = 2;
  QO_ASSERT(a_img.type() == CV_8UC3 && b_img.type() == CV_8UC3 && a_img.size() == b_img.size());
  QO_ASSERT(channel >= 0 && channel < 3 && border >= 0);

  const cv::Mat_<int> joint = joint_histogram(a_img, b_img, border, channel);
  std::vector<cv::Point> low_points, high_points;
  for (int level = kFirstFittedLevel; level <= kLastFittedLevel; ++level) {
    const HistogramSpread spread = hist_mean_3sigma(joint[level]);
    // The cast drops the fraction, so 90.6 becomes 90. A level without samples still adds a point,
    // at 0, to both lists.
    low_points.emplace_back(level, static_cast<int>(spread.lo));
    high_points.emplace_back(level, static_cast<int>(spread.hi));
  }
  LevelCurve low = fit_rising_curve(low_points, kDegree);
  const LevelCurve high = fit_rising_curve(high_points, kDegree);

  band.resize(256);
  for (int x = 0; x < 256; ++x) {
    // Keeps the band open in the shadows: with high at 5, a low of 4 drops to 3. Clamping comes
    // afterwards, so near black the band can still end up narrower than two levels.
    if (x < kShadowLevels) low[x] = std::min(low[x], high[x] - kMinShadowWidth);
    band[x] = {std::clamp(low[x], 0.0f, 255.0f), std::clamp(high[x], 0.0f, 255.0f)};
  }
}

bool get_curve_hist2d_median(const cv::Mat& hist2d, cv::Mat& curve, bool by_rows) {
  constexpr size_t kMinPoints = 5, kMinPointsForQuartic = 20;
  QO_ASSERT(hist2d.type() == CV_32SC1 && hist2d.size() == cv::Size(256, 256));
  const std::vector<cv::Point> medians = line_medians(hist2d, by_rows);
  if (medians.size() < kMinPoints) return false;

  const int degree = medians.size() < kMinPointsForQuartic ? 3 : 4;
  LevelCurve fitted;
  if (by_rows) {
    fitted = fit_rising_curve(medians, degree);
  } else {
    // Fitted by columns, the curve pivots on level 128 itself and gets no minimum slope, so it may
    // stay flat.
    fitted = sample_polynomial(ransac_polyfit(medians, degree));
    make_monotone(fitted, kMidGrey);
  }
  curve = to_table(fitted, CV_8U).reshape(1, 256);
  return true;
}

}  // namespace qohdr
