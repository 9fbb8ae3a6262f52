#include "image/brightness_curve.h"

#include <algorithm>
#include <array>

#include "image/histogram.h"
#include "image/level_curve.h"
#include "neon/checks.h"

namespace qohdr {
namespace {

// For each level, the rank of its middle pixel: the pixels below it and half of its own.
using Ranks = std::array<int, 256>;

Ranks midpoint_ranks(const cv::Mat& hist) {
  QO_ASSERT(hist.type() == CV_32SC1 && hist.total() >= 256);
  Ranks ranks;
  int sum = 0;
  for (int level = 0; level < 256; ++level) {
    const int count = hist.at<int>(level);
    sum += count;
    ranks[level] = cvRound(sum - count / 2.0);
  }
  return ranks;
}

// The fractional level at which an image reaches a rank.
float level_of_rank(const Ranks& ranks, int rank) {
  const int level = std::ranges::lower_bound(ranks, rank) - ranks.begin();
  if (level == 0) return 0;
  if (level == 256) return 255;
  return level - static_cast<float>(ranks[level] - rank) / (ranks[level] - ranks[level - 1]);
}

// The brighter source is clipped at its top levels, so they continue the slope below them.
void extrapolate_top(LevelCurve& curve) {
  constexpr int kLastTrusted = 251;
  float step = 0;
  for (int i = kLastTrusted - 3; i <= kLastTrusted; ++i) {
    step = std::max(step, curve[i] - curve[i - 1]);
  }
  for (int i = kLastTrusted + 1; i < 256; ++i) curve[i] = std::min(curve[i - 1] + step, 255.0f);
}

// Up to the first level that moves the expected way, the curve becomes a line from black.
void straighten_shadows(LevelCurve& curve, bool brighten) {
  for (int level = 1; level < 256; ++level) {
    const int mapped = static_cast<int>(curve[level]);
    if (brighten ? mapped <= level : mapped >= level) continue;
    if (level == 1) return;
    for (int i = 0; i < level; ++i) curve[i] = curve[level] * i / level;
    return;
  }
}

// All channels together. On the left the margin is counted in bytes, elsewhere in pixels.
cv::Mat inner_histogram(const cv::Mat& img, int border) {
  QO_ASSERT(img.depth() == CV_8U && border >= 0);
  const int count = img.channels() * (img.cols - border) - border;
  LevelCounter counter;
  for (int y = border; count > 0 && y < img.rows - border; ++y) {
    counter.add(img.ptr(y) + border, count);
  }
  return counter.histogram();
}

// The sum of |curve[src] - target| over the first channel.
float mapping_error(const cv::Mat& target_img, const cv::Mat& src_img, const cv::Mat& curve) {
  const uint8_t* table = curve.ptr();
  const int channels = src_img.channels();
  int64_t error = 0;
  for (int y = 0; y < src_img.rows; ++y) {
    const uint8_t *target = target_img.ptr(y), *src = src_img.ptr(y);
    for (int i = 0; i < src_img.cols * channels; i += channels) {
      error += std::abs(table[src[i]] - target[i]);
    }
  }
  return static_cast<float>(error);
}

}  // namespace

void get_curve_from_hists(const cv::Mat& src_hist, const cv::Mat& target_hist, cv::Mat& curve,
                          bool brighten) {
  const Ranks source = midpoint_ranks(src_hist), target = midpoint_ranks(target_hist);
  LevelCurve matched;
  for (int level = 0; level < 256; ++level) matched[level] = level_of_rank(target, source[level]);
  if (brighten) {
    raise_to_minimum_slope(matched);
  } else {
    extrapolate_top(matched);
  }
  straighten_shadows(matched, brighten);
  to_table(matched, CV_8U).copyTo(curve);
}

int curve_border(cv::Size size) {
  return std::min(size.width, size.height) > 2 * kCurveBorder ? kCurveBorder : 0;
}

void get_curve(const cv::Mat& target_img, const cv::Mat& src_img, cv::Mat& curve, bool brighten,
               int border) {
  QO_ASSERT_SAME_SHAPE(target_img, src_img);
  get_curve_from_hists(inner_histogram(src_img, border), inner_histogram(target_img, border), curve,
                       brighten);
}

void get_curve_search(const cv::Mat& target_img, const cv::Mat& src_img, cv::Mat& curve,
                      bool brighten) {
  constexpr int kTriedBorders[] = {20, 30, 40};  // pixels, in the order they are tried
  QO_ASSERT_SAME_SHAPE(target_img, src_img);
  cv::Mat best;
  float best_error = 0;
  for (const int border : kTriedBorders) {
    if (src_img.empty()) break;
    cv::Mat candidate;
    get_curve(target_img, src_img, candidate, brighten, border);
    const float error = mapping_error(target_img, src_img, candidate);
    if (best.empty() || error < best_error) {
      best = candidate;
      best_error = error;
    }
  }
  best.copyTo(curve);
}

float get_slope(const cv::Mat& target_img, const cv::Mat& src_img, int border) {
  constexpr int kProbedLevel = 250;
  QO_ASSERT_SAME_SHAPE(target_img, src_img);
  const Ranks source = midpoint_ranks(inner_histogram(src_img, border));
  const Ranks target = midpoint_ranks(inner_histogram(target_img, border));
  if (source.back() == 0) return 1;  // nothing was counted
  const float level = level_of_rank(source, target[kProbedLevel]);
  return kProbedLevel / (level > 0 ? level : 1);
}

}  // namespace qohdr
