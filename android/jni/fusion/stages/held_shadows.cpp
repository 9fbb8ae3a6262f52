#include "fusion/stages/held_shadows.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "image/banded_blur.h"
#include "image/level_curve.h"
#include "image/smooth_ramp.h"
#include "neon/rows.h"

namespace qohdr {
namespace {

constexpr float kDarkFrom = 40;  // levels of the reference: a shadow up to here
constexpr float kDarkTo = 64;    // and none from here
constexpr int kScale = 4;        // the means are taken at a quarter of the size
// The mean shortfall is laid on by the shadows' share round the place, not pixel by pixel, so that
// a texture whose troughs are shadows and whose crests are not keeps its contrast: whole where they
// are half, and nothing where they are fewer than a twentieth.
constexpr RegionalLiftSettings kRegionalLift{
    // Over this many pixels of the small size: wide enough that the lift fades more gently than
    // the light rises out of a shadow, which would otherwise come out brighter than the tones just
    // above it.
    .sigma = 4,
    .least_share = 0.05f,
    .laid_on = [](float share) { return std::min(share * 2, 1.0f); },
};
constexpr int kSmallRowsPerBand = 32;  // of the lift, laid on at full size band by band

// Calls body(begin, end) on bands that cover the rows 0..rows - 1 of the small size, side by side
// on the capture's workers.
template <typename Body>
void for_each_small_row_band(int rows, const Body& body) {
  neon::side_by_side_bands(rows, std::max(rows / kSmallRowsPerBand, 1), body);
}

// Calls body(y) for each row of the small size, in bands on the capture's workers.
template <typename Body>
void for_each_small_row(int rows, const Body& body) {
  for_each_small_row_band(rows, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) body(y);
  });
}

// By how much the fused luma falls below the reference at each place, weighed by the shadows'
// share there; all three at the small size.
cv::Mat weighed_shortfall(const cv::Mat& reference, const cv::Mat& fused, const cv::Mat& share) {
  cv::Mat shortfall(reference.size(), CV_32F);
  for_each_small_row(reference.rows, [&](int y) {
    const uchar* r = reference.ptr<uchar>(y);
    const uchar* f = fused.ptr<uchar>(y);
    const float* w = share.ptr<float>(y);
    float* s = shortfall.ptr<float>(y);
    for (int x = 0; x < reference.cols; ++x) {
      s[x] = w[x] * (static_cast<float>(r[x]) - static_cast<float>(f[x]));
    }
  });
  return shortfall;
}

// Whether a frame is exactly four times the small size, so that its bands of whole small rows can
// be shrunk and enlarged apart, each as the whole frame would be.
bool whole_scale(const cv::Mat& frame, cv::Size small) {
  return frame.rows == small.height * kScale && frame.cols == small.width * kScale;
}

// The mean of each block of `frame` on the small rows begin..end - 1 of `small`, rounded half to
// even, as an area resize to a size that divides the frame's rounds it.
void block_means(const cv::Mat& frame, cv::Mat& small, int begin, int end) {
  static_assert(kScale == 4);
  std::vector<uint16_t> columns(frame.cols);
  for (int y = begin; y < end; ++y) {
    const uchar* r0 = frame.ptr<uchar>(kScale * y);
    const uchar* r1 = frame.ptr<uchar>(kScale * y + 1);
    const uchar* r2 = frame.ptr<uchar>(kScale * y + 2);
    const uchar* r3 = frame.ptr<uchar>(kScale * y + 3);
    for (int x = 0; x < frame.cols; ++x) columns[x] = r0[x] + r1[x] + r2[x] + r3[x];
    uchar* out = small.ptr<uchar>(y);
    for (int x = 0; x < small.cols; ++x) {
      const uint16_t* c = &columns[kScale * x];
      const int sum = c[0] + c[1] + c[2] + c[3];
      const int mean = sum >> 4, rest = sum & 15;
      out[x] = static_cast<uchar>(mean + (rest > 8 || (rest == 8 && (mean & 1))));
    }
  }
}

// `frame` at the small size by the mean of each block, band by band on the capture's workers where
// the size divides the frame's.
cv::Mat shrunk(const cv::Mat& frame, cv::Size small) {
  cv::Mat shrunk;
  if (!whole_scale(frame, small)) {
    cv::resize(frame, shrunk, small, 0, 0, cv::INTER_AREA);
    return shrunk;
  }
  shrunk.create(small, frame.type());
  for_each_small_row_band(small.height,
                          [&](int begin, int end) { block_means(frame, shrunk, begin, end); });
  return shrunk;
}

// Adds `lift` enlarged to the size of `fused`, band by band on the capture's workers, passing over
// the bands where it is nought. A band enlarges the small rows it covers with one more on either
// side, as the whole image would have them, so the sum is that of a single enlargement.
void add_enlarged(cv::Mat& fused, const cv::Mat& lift) {
  const int bands =
      whole_scale(fused, lift.size()) ? std::max(lift.rows / kSmallRowsPerBand, 1) : 1;
  neon::side_by_side_bands(lift.rows, bands, [&](int begin, int end) {
    const int from = std::max(begin - 1, 0);
    const int to = std::min(end + 1, lift.rows);
    const cv::Mat read = lift.rowRange(from, to);
    if (cv::countNonZero(read) == 0) return;
    if (bands == 1) {
      cv::Mat lift_full;
      cv::resize(lift, lift_full, fused.size(), 0, 0, cv::INTER_LINEAR);
      cv::add(fused, lift_full, fused);
      return;
    }
    cv::Mat enlarged;
    cv::resize(read, enlarged, read.size() * kScale, 0, 0, cv::INTER_LINEAR);
    cv::Mat rows = fused.rowRange(begin * kScale, end * kScale);
    cv::add(rows, enlarged.rowRange((begin - from) * kScale, (end - from) * kScale), rows);
  });
}

// The lift, at the small size, that brings the shadows of `fused` that `reference` holds up to it;
// empty where the reference has no shadow.
cv::Mat small_lift(const cv::Mat& fused, const cv::Mat& reference) {
  CV_Assert(fused.type() == CV_8UC1 && reference.type() == CV_8UC1 &&
            fused.size() == reference.size());
  const cv::Size small(fused.cols / kScale, fused.rows / kScale);
  if (small.empty()) return {};
  const cv::Mat reference_small = shrunk(reference, small);
  double darkest = 0;
  cv::minMaxLoc(reference_small, &darkest);
  if (darkest >= kDarkTo) return {};  // no shadow to lift
  const cv::Mat fused_small = shrunk(fused, small);
  cv::Mat lift;
  regional_shadow_lift(fused_small, reference_small, kRegionalLift).convertTo(lift, CV_8U);
  return lift;
}

}  // namespace

cv::Mat1f shadow_share(const cv::Mat& levels) {
  return looked_up(levels, [](float level) { return 1 - smooth_ramp(kDarkFrom, kDarkTo, level); });
}

cv::Mat1f regional_shadow_lift(const cv::Mat& fused, const cv::Mat& reference,
                               const RegionalLiftSettings& settings) {
  const cv::Mat weight = shadow_share(reference);
  const cv::Mat shortfall = gaussian_blur_in_bands(weighed_shortfall(reference, fused, weight),
                                                   settings.sigma, cv::BORDER_REFLECT);
  const cv::Mat share = gaussian_blur_in_bands(weight, settings.sigma, cv::BORDER_REFLECT);
  cv::Mat1f lift(share.size());
  for_each_small_row(share.rows, [&](int y) {
    const float* s = shortfall.ptr<float>(y);
    const float* w = share.ptr<float>(y);
    float* out = lift[y];
    for (int x = 0; x < share.cols; ++x) {
      out[x] =
          w[x] < settings.least_share ? 0 : std::max(0.0f, s[x] / w[x]) * settings.laid_on(w[x]);
    }
  });
  return lift;
}

void keep_held_shadows(cv::Mat& fused, const cv::Mat& reference) {
  const cv::Mat lift = small_lift(fused, reference);
  if (!lift.empty()) add_enlarged(fused, lift);
}

cv::Mat held_shadows_lift(const cv::Mat& fused, const cv::Mat& reference) {
  const cv::Mat small = small_lift(fused, reference);
  if (small.empty() || cv::countNonZero(small) == 0) return {};
  cv::Mat lift = cv::Mat::zeros(fused.size(), CV_8UC1);
  add_enlarged(lift, small);
  return lift;
}

}  // namespace qohdr
