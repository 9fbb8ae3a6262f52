/*
 * Builds a contrast-limited tone curve from a luma histogram and applies it in one of three ways:
 * as a smoothed gain on a luma plane, to the HSV value, or to the colour channels.
 * equalizing_curve is common to all of them. The gain map that CLHE hands out is what CLHE_UV
 * expects, so CLHE runs first when both planes are treated.
 */
#include "image/equalize.h"

#include <opencv2/imgproc.hpp>

#include "image/distribution.h"
#include "image/histogram.h"
#include "image/level_curve.h"
#include "neon/binning.h"
#include "neon/color.h"
#include "neon/nv12.h"
#include "support/check.h"

namespace qohdr {
namespace {

LevelCurve equalizing_curve(const cv::Mat& hist, float clip_hi, float clip_lo) {
  constexpr int kPasses = 10;
  LevelCurve curve = to_level_curve(hist);
  normalize_bins(curve);
  limit_contrast(curve, clip_lo / 256, clip_hi / 256, kPasses);
  // Scaled to add up to 255, a bin is the rise of the curve at its level: a share of 3/256 lifts
  // it by about 3.
  for (float& bin : curve) bin *= 255;
  accumulate_bins(curve);
  return curve;
}

// From every second pixel of every second luma row.
cv::Mat equalizing_table(const cv::Mat& nv12, float clip_hi, float clip_lo) {
  const cv::Mat luma = nv12_luma(nv12);
  LevelCounter counter;
  // Rounding up includes the last column of an odd width: 5 columns give bytes 0, 2 and 4.
  for (int y = 0; y < luma.rows; y += 2) counter.add(luma.ptr(y), (luma.cols + 1) / 2, 2);
  return to_table(equalizing_curve(counter.histogram(), clip_hi, clip_lo), CV_8U);
}

}  // namespace

void CLHE(const cv::Mat& src, cv::Mat& dst, cv::Mat* pRatioImg, float clip_hi, float clip_lo) {
  const cv::Mat small = binning_by2_8UC1_neon(src);
  LevelCurve gain = equalizing_curve(calc_hist_8UC1(small), clip_hi, clip_lo);
  // Level 0 has no ratio to take, and a gain of 1 keeps the division below away from zero.
  gain[0] = 1;
  for (int level = 1; level < 256; ++level) gain[level] /= level;

  cv::Mat ratio_resize;
  cv::LUT(small, to_table(gain, CV_32F), ratio_resize);
  // Blurs the gain and not the picture, so neighbouring pixels get similar gains and src keeps its
  // fine detail.
  cv::blur(ratio_resize, ratio_resize, {3, 3});
  if (pRatioImg) {
    // A map that the caller has already allocated must have the reduced size, not that of src.
    QO_ASSERT(pRatioImg->empty() || pRatioImg->size() == ratio_resize.size());
    ratio_resize.copyTo(*pRatioImg);
  }
  cv::Mat ratio;
  cv::resize(ratio_resize, ratio, src.size());
  cv::multiply(src, ratio, dst, 1, CV_8U);
}

void CLHE_UV(const cv::Mat& src, const cv::Mat& y_ratio, cv::Mat& dst) {
  constexpr float kLumaShare = 0.8f;  // of the luma's gain that the chroma follows
  constexpr double kMaxGain = 2;
  QO_ASSERT(src.type() == CV_8UC2);
  QO_ASSERT(y_ratio.type() == CV_32FC1);
  cv::Mat gain = y_ratio * kLumaShare + (1 - kLumaShare);
  // A luma gain of 1.5 gives 1.4 here. One of 0.5 gives 0.6, which is raised to 1, so darkened
  // areas keep their colour.
  gain = cv::min(cv::max(gain, 1.0), kMaxGain);

  cv::Mat gain_pairs, chroma;
  // The gain needs a copy for each of the two interleaved chroma channels, as cv::multiply works
  // channel by channel.
  cv::merge(std::vector{gain, gain}, gain_pairs);
  // Neutral chroma is 128, so it must be 0 while the gain applies: 138 with a gain of 1.4 becomes
  // 142, and grey stays grey.
  src.convertTo(chroma, CV_32F, 1, -128);
  cv::multiply(chroma, gain_pairs, chroma);
  chroma.convertTo(dst, CV_8U, 1, 128);
}

void CLHE_NV12_HSV(const cv::Mat& nv12, cv::Mat& dst, float* sat_gain, float clip_hi,
                   float clip_lo) {
  constexpr int kSaturation = 1, kValue = 2;
  constexpr double kGainForGrey = 1.97, kGainPerSaturation = -0.007;
  cv::Mat picture;
  cv::cvtColor(yuv2bgr_neon(nv12), picture, cv::COLOR_BGR2HSV);
  std::vector<cv::Mat> hsv;
  cv::split(picture, hsv);
  // The more saturated the frame, the smaller the gain: a mean of 100 gives 1.97 - 0.7 = 1.27.
  const auto saturation = static_cast<float>(cv::mean(hsv[kSaturation])[0]);
  *sat_gain = static_cast<float>(saturation * kGainPerSaturation + kGainForGrey);

  // The table comes from the frame's luma, not from the value channel that it is applied to.
  cv::LUT(hsv[kValue], equalizing_table(nv12, clip_hi, clip_lo), hsv[kValue]);
  cv::merge(hsv, picture);
  cv::cvtColor(picture, picture, cv::COLOR_HSV2BGR);
  bgr2yuv_neon(picture, dst);
}

void CLHE_NV12_BGR(const cv::Mat& nv12, cv::Mat& dst, float clip_hi, float clip_lo) {
  cv::Mat bgr = yuv2bgr_neon(nv12);
  cv::LUT(bgr, equalizing_table(nv12, clip_hi, clip_lo), bgr);
  bgr2yuv_neon(bgr, dst);
}

}  // namespace qohdr
