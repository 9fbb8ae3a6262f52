#include "deghost/source_weight.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "image/pyramids.h"
#include "neon/binning.h"
#include "neon/detail_layer.h"
#include "support/check.h"
#include "support/dump_config.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// Saturates at 255, that is from a difference of 16 on.
cv::Mat squared(const cv::Mat& difference) { return difference.mul(difference); }

cv::Mat squared_difference(const cv::Mat& ref_bgr, const cv::Mat& src_bgr) {
  check_bgr_pair(ref_bgr, src_bgr);
  return squared(max_channel_difference(ref_bgr, src_bgr));
}

int largest_channel_difference(const cv::Vec3b& ref, const cv::Vec3b& src) {
  const int channel = largest_channel(ref);
  return std::abs(ref[channel] - src[channel]);
}

// The common end of the builders that distrust a clipped reference.
cv::Mat spread_and_weigh(cv::Mat difference, const cv::Mat& ref_bgr, WeightRamp ramp) {
  spread_differences(difference, {3, 5});
  return look_up(difference, ramp_table(ramp)).setTo(0, near_white(ref_bgr));
}

// An opening takes out specks narrower than three pixels: the grain of a texture that the two
// frames render a little differently. A thing that moved is wider. But where the alignment set a
// thing a pixel or two away from where the reference shows it, only a thin arc along its outline
// differs, and the opening would take that out too and leave the edge doubled. So a run of pixels
// that do not agree at all, long and no more than about two pixels thick, is kept whole. So is a
// patch of them that holds a square of two by two: grain does not disagree wholly over four
// neighbouring pixels of a binned map, while a small block of a thing that the alignment drew onto
// still ground, narrower than three pixels one way, does, and opened away it came through the
// repair as a dull patch of the thing's colour.
void remove_specks(cv::Mat& squared_difference) {
  constexpr int kDisagreeing = 255;  // a squared difference of 16 levels or more
  constexpr int kShortestRun = 4;    // pixels along the longer side of its box
  constexpr int kMostThickness = 2;  // pixels of area for each pixel of its box's width and height
  cv::Mat opened = squared_difference.clone();
  open_square(opened, 3);
  const cv::Mat disagreeing = squared_difference >= kDisagreeing;
  cv::Mat1i labels, stats;
  cv::Mat centroids;
  const int runs =
      cv::connectedComponentsWithStats(disagreeing, labels, stats, centroids, 8, CV_32S);
  std::vector<uint8_t> kept_whole(runs, 0);
  for (int run = 1; run < runs; ++run) {
    const int width = stats(run, cv::CC_STAT_WIDTH);
    const int height = stats(run, cv::CC_STAT_HEIGHT);
    kept_whole[run] = std::max(width, height) >= kShortestRun &&
                      stats(run, cv::CC_STAT_AREA) <= kMostThickness * (width + height);
  }
  // At the top left pixel of each square of two by two that disagrees wholly.
  cv::Mat squares;
  cv::erode(disagreeing, squares, cv::Mat::ones(2, 2, CV_8UC1), cv::Point(0, 0), 1,
            cv::BORDER_CONSTANT, cv::Scalar(0));
  for (int y = 0; y < squares.rows; ++y) {
    const uint8_t* square = squares.ptr<uint8_t>(y);
    const int* label = labels[y];
    for (int x = 0; x < squares.cols; ++x) {
      if (square[x]) kept_whole[label[x]] = 1;
    }
  }
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels[y];
    const uint8_t* original = squared_difference.ptr<uint8_t>(y);
    uint8_t* kept = opened.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (kept_whole[label[x]]) kept[x] = original[x];
    }
  }
  squared_difference = opened;
}

// How far `actual` lies outside the tones that `curve` gives the levels within `tolerance` of
// `level`.
int distance_from_band(const cv::Mat& curve, int level, int tolerance, int actual) {
  const int high = curve.data[std::min(level + tolerance, 255)];
  const int low = curve.data[std::max(level - tolerance, 0)];
  return actual > high ? actual - high : std::max(low - actual, 0);
}

// A curve is least certain in the shadows.
int band_tolerance(int level) { return level <= 10 ? 3 : level <= 20 ? 2 : 1; }

bool is_curve(const cv::Mat& curve) {
  return curve.total() == kLevels && curve.type() == CV_8UC1 && curve.isContinuous();
}

void dump_png(const char* name, const cv::Mat& image) {
  dump_mat_to_file(image, std::string(get_dump_prefix()) + name);
}

}  // namespace

cv::Mat get_src_weight_old(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp) {
  cv::Mat difference = squared_difference(ref_bgr, src_bgr);
  remove_specks(difference);
  return spread_and_weigh(difference, ref_bgr, ramp);
}

cv::Mat get_src_weight_old_Q5(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp) {
  return get_src_weight_old(ref_bgr, src_bgr, ramp);
}

cv::Mat get_src_weight_old_v2(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp) {
  cv::Mat difference = squared_difference(ref_bgr, src_bgr);
  remove_specks(difference);
  spread_differences(difference, {3, 5, 7});
  return look_up(difference, ramp_table(ramp));
}

cv::Mat get_src_weight_2x(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp) {
  cv::Mat weight = look_up(squared_difference(ref_bgr, src_bgr), ramp_table(ramp));
  smooth_gaussian(weight, 3);
  return weight;
}

cv::Mat get_src_weight_largest_channel(const cv::Mat& ref_bgr, const cv::Mat& src_bgr,
                                       WeightRamp ramp) {
  check_bgr_pair(ref_bgr, src_bgr);
  return spread_and_weigh(map_pixels(largest_channel_difference, ref_bgr, src_bgr), ref_bgr, ramp);
}

cv::Mat get_src_weight_largest_channel(const cv::Mat& dark_ref_bgr, const cv::Mat& ref_bgr,
                                       const cv::Mat& src_bgr, bool dump, WeightRamp ramp,
                                       float dark_div) {
  constexpr int kDarkLevel = 30;
  check_bgr_pair(ref_bgr, src_bgr);
  QO_ASSERT(dark_ref_bgr.type() == CV_8UC3);
  QO_ASSERT(dark_ref_bgr.size() == ref_bgr.size());
  if (dump) {
    dump_png("dark_ref_bgr.png", dark_ref_bgr);
    dump_png("ref_bgr.png", ref_bgr);
    dump_png("src_bgr.png", src_bgr);
  }
  const bool relieve_dark = dark_div > 0.999;
  const auto relieved_difference = [=](const auto& dark_ref, const auto& ref, const auto& src) {
    const int difference = largest_channel_difference(ref, src);
    const bool relieved = relieve_dark && max_channel(dark_ref) < kDarkLevel;
    return relieved ? cv::saturate_cast<uint8_t>(difference / dark_div) : difference;
  };
  cv::Mat weight = spread_and_weigh(map_pixels(relieved_difference, dark_ref_bgr, ref_bgr, src_bgr),
                                    ref_bgr, ramp);
  if (dump) dump_png("src_weight.png", weight);
  return weight;
}

cv::Mat get_src_weight_with_lut(const cv::Mat& ref_bgr, const cv::Mat& tar_bgr,
                                const ToneCurves& lut_3, WeightRamp ramp) {
  check_bgr_pair(ref_bgr, tar_bgr);
  QO_ASSERT(lut_3.size() == 3);
  QO_ASSERT(std::ranges::all_of(lut_3, is_curve));
  const auto band_distance = [&](const cv::Vec3b& ref, const cv::Vec3b& tar) {
    const int c = largest_channel(ref);
    return distance_from_band(lut_3[c], ref[c], band_tolerance(ref[c]), tar[c]);
  };
  cv::Mat distance = map_pixels(band_distance, ref_bgr, tar_bgr);
  erode_square(distance, 3);
  dilate_square(distance, 7);
  cv::Mat weight = look_up(distance, ramp_table(ramp));
  smooth_gaussian(weight, 5);
  return weight.setTo(0, near_white(ref_bgr));
}

cv::Mat get_src_weight_y(const cv::Mat& src, const cv::Mat& curve, const cv::Mat& ref, int tol,
                         WeightRamp ramp) {
  QO_ASSERT(src.size() == ref.size());
  QO_ASSERT(src.type() == CV_8UC1 && ref.type() == CV_8UC1);
  QO_ASSERT(is_curve(curve) && tol >= 0);
  cv::Mat distance(src.size(), CV_8UC1);
  for (int y = 0; y < src.rows; ++y) {
    std::transform(
        src.ptr(y), src.ptr(y) + src.cols, ref.ptr(y), distance.ptr(y),
        [&](int level, int actual) { return distance_from_band(curve, level, tol, actual); });
  }
  distance = squared(distance);
  erode_square(distance, 5);
  dilate_square(distance, 11);
  cv::Mat weight = look_up(distance, ramp_table(ramp));
  smooth_gaussian(weight, 7);
  return weight;
}

cv::Mat get_src_weight(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp) {
  const MyTimer timer("get_src_weight");
  cv::Mat difference = binning_by2_8UC3_neon(diff_8U_plus128_neon(ref_bgr, src_bgr));
  box_mean(difference, 7);
  cv::absdiff(difference, cv::Scalar::all(128), difference);
  cv::Mat energy = squared(difference);
  box_mean(energy, 9);
  const cv::Mat measure =
      map_pixels([](const cv::Vec3b& e) { return (e[0] + e[1] + e[2]) / 3; }, energy);
  cv::Mat weight;
  mytestpyrUp(look_up(measure, ramp_table(ramp)), weight, {}, cv::BORDER_DEFAULT);
  return weight;
}

}  // namespace qohdr
