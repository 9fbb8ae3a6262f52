/*
 * Fits a tone curve to each colour channel of an image pair and maps images through the three
 * results. The fits that treat channels apart run through fit_channels(), which counts both images
 * under the same margin and mask and matches the two histograms of each channel. Some callers then
 * let reconcile() replace curves that differ too much by a single one, and the front camera
 * variant may fit a second time. get_curve_3_search() instead copies one curve fitted to all
 * channels together.
 */
#include "image/color_curves.h"

#include <algorithm>

#include "image/histogram.h"
#include "neon/binning.h"
#include "neon/channel_extremes.h"
#include "neon/checks.h"
#include "neon/color.h"
#include "support/thread_pool.h"

// Expands to several statements and reads the names target_img and src_img, so it belongs in a
// function body with those parameters, not under an if without braces. It leaves the depth
// unchecked; channel_histogram() insists on 8 bits.
#define ASSERT_COLOR_PAIR()                       \
  QO_ASSERT(target_img.size() == src_img.size()); \
  QO_ASSERT(target_img.channels() == 3);          \
  QO_ASSERT(target_img.channels() == src_img.channels())

namespace qohdr {
namespace {

constexpr int kChannels = 3;

// Of one channel, less a margin; with a mask, only where that is 255.
cv::Mat channel_histogram(const cv::Mat& img, int channel, int border, const cv::Mat& mask) {
  QO_ASSERT(img.type() == CV_8UC3 && border >= 0);
  // Zero or negative when the margins meet, and the histogram then stays empty.
  const int count = img.cols - 2 * border;
  LevelCounter counter;
  for (int y = border; count > 0 && y < img.rows - border; ++y) {
    const uint8_t* values = img.ptr(y, border) + channel;
    if (mask.empty()) {
      counter.add(values, count, kChannels);
      continue;
    }
    // Starts at the same pixel as `values`, so that x indexes both. Any mask value other than 255,
    // even a non-zero one, leaves the pixel out.
    const uint8_t* trusted = mask.ptr(y, border);
    for (int x = 0; x < count; ++x) {
      if (trusted[x] == 255) counter.add(values[x * kChannels]);
    }
  }
  return counter.histogram();
}

void fit_channels(const cv::Mat& target_img, const cv::Mat& src_img, std::vector<cv::Mat>& curves,
                  bool brighten, int border, const cv::Mat& mask = {}) {
  // Each channel is counted and fitted apart from the others, side by side, into a table of its
  // own.
  curves.assign(kChannels, cv::Mat());
  // The set has its three entries before the tasks start, and each task writes only its own, so
  // they need no lock. The lambda refers to this call's arguments, so all tasks must be done
  // before the call returns.
  const auto fit = [&](int channel) {
    get_curves_1_out_of_3_mask(target_img, src_img, curves, brighten, border, channel, mask);
  };
  run_side_by_side(kChannels, fit);
}

// Copies of a cv::Mat share their pixels, hence the clones. `curve` may itself be an entry of
// `curves`: all three clones are made before the assignment replaces it.
void use_for_all(const cv::Mat& curve, std::vector<cv::Mat>& curves) {
  curves = {curve.clone(), curve.clone(), curve.clone()};
}

// The curve's largest step, counting the one from 0 to its first entry.
int roughness(const cv::Mat& curve) {
  // A curve that starts at 12 and then never steps by more than 3 scores 12.
  const uint8_t* table = curve.ptr();
  int largest = table[0];
  for (int i = 1; i < 256; ++i) largest = std::max(largest, std::abs(table[i] - table[i - 1]));
  return largest;
}

// Curves that disagree would tint the picture: the smoothest then replaces all. True if it did.
bool reconcile(std::vector<cv::Mat>& curves) {
  // The sum runs over 3 * 256 = 768 differences. If two curves are equal and the third lies 2
  // levels off throughout, it is 2 * 512 = 1024 and they are replaced; at 1 level off it is 512
  // and they stay.
  constexpr double kMaxDisagreement = 1000;  // levels, summed over entries and pairs of curves
  const auto distance = [&](int a, int b) { return cv::norm(curves[a], curves[b], cv::NORM_L1); };
  if (distance(0, 1) + distance(1, 2) + distance(0, 2) <= kMaxDisagreement) return false;
  use_for_all(*std::ranges::min_element(curves, {}, roughness), curves);
  return true;
}

}  // namespace

void get_curves_1_out_of_3_mask(const cv::Mat& target_img, const cv::Mat& src_img,
                                std::vector<cv::Mat>& curves, bool brighten, int border,
                                int channel, const cv::Mat& mask) {
  QO_ASSERT_SAME_SHAPE(target_img, src_img);
  QO_ASSERT(channel >= 0 && channel < kChannels && curves.size() >= kChannels);
  QO_ASSERT(mask.empty() || (mask.type() == CV_8UC1 && mask.size() == src_img.size()));
  // The source histogram goes first, the reverse of the image order. One mask serves both images,
  // so the two histograms count the same pixels.
  get_curve_from_hists(channel_histogram(src_img, channel, border, mask),
                       channel_histogram(target_img, channel, border, mask), curves[channel],
                       brighten);
}

void get_curves_1_out_of_3(const cv::Mat& target_img, const cv::Mat& src_img,
                           std::vector<cv::Mat>& curves, bool brighten, int border, int channel) {
  get_curves_1_out_of_3_mask(target_img, src_img, curves, brighten, border, channel, {});
}

void get_curve_3(const cv::Mat& target_img, const cv::Mat& src_img, std::vector<cv::Mat>& curves,
                 bool brighten, int border, int thresh) {
  ASSERT_COLOR_PAIR();
  cv::Mat unclipped;
  // No 8-bit value reaches 256, so the default needs no mask. Otherwise a pixel too bright in
  // either image is dropped from both: with thresh 250, peaks of 240 and 252 leave it out.
  if (thresh < 256) {
    unclipped = cv::max(channel_max(target_img), channel_max(src_img)) < thresh;
  }
  fit_channels(target_img, src_img, curves, brighten, border, unclipped);
}

void get_curve_3_with_fix(const cv::Mat& target_img, const cv::Mat& src_img,
                          std::vector<cv::Mat>& curves, bool brighten, int border) {
  get_curve_3_with_fix_mask(target_img, src_img, curves, brighten, border, {});
}

void get_curve_3_with_fix_mask(const cv::Mat& target_img, const cv::Mat& src_img,
                               std::vector<cv::Mat>& curves, bool brighten, int border,
                               const cv::Mat& mask) {
  ASSERT_COLOR_PAIR();
  fit_channels(target_img, src_img, curves, brighten, border, mask);
  reconcile(curves);
}

void get_curve_3_front(const cv::Mat& target_img, const cv::Mat& src_img,
                       std::vector<cv::Mat>& curves, bool brighten, int border) {
  constexpr int kWellMapped = 10;  // levels of error that every channel stays below
  ASSERT_COLOR_PAIR();
  fit_channels(target_img, src_img, curves, brighten, border);
  // One shared curve is final. Only curves that were kept apart go on to the second fit, whose
  // result is not reconciled again.
  if (reconcile(curves)) return;
  cv::Mat error = apply_curve_3(src_img, curves);
  cv::absdiff(error, target_img, error);
  // The worst channel decides: errors of 5, 12 and 0 leave a pixel out, which keeps content that
  // differs between the images from bending the curves.
  fit_channels(target_img, src_img, curves, brighten, border, channel_max(error) < kWellMapped);
}

void get_curve_3_search(const cv::Mat& target_img, const cv::Mat& src_img,
                        std::vector<cv::Mat>& curves, bool brighten) {
  ASSERT_COLOR_PAIR();
  cv::Mat curve;
  get_curve_search(target_img, src_img, curve, brighten);
  use_for_all(curve, curves);
}

cv::Mat apply_curve_3(const cv::Mat& src, const std::vector<cv::Mat>& curves) {
  QO_ASSERT(src.type() == CV_8UC3 && curves.size() == kChannels);
  cv::Mat table, mapped;
  // Interleaves the tables into one of three channels, from which cv::LUT takes a separate column
  // for each channel of the image.
  cv::merge(curves, table);
  cv::LUT(src, table, mapped);
  return mapped;
}

cv::Mat match_color_nv12(const cv::Mat& src_nv12, const cv::Mat& target_nv12) {
  constexpr int kGreen = 1;
  // The curves are fitted on the binned frames, which costs less, and applied to the source at
  // full size. The margin of the fit therefore counts binned pixels.
  const cv::Mat src = yuv2bgr_neon(binning_by4_nv12(src_nv12));
  const cv::Mat target = yuv2bgr_neon(binning_by4_nv12(target_nv12));
  std::vector<cv::Mat> curves;
  get_curve_3(target, src, curves, cv::mean(target)[kGreen] > cv::mean(src)[kGreen]);
  return bgr2yuv_neon(apply_curve_3(yuv2bgr_neon(src_nv12), curves));
}

}  // namespace qohdr
