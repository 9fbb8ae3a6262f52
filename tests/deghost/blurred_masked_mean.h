// The mean over the marks in every pixel's square written plainly, with two float blurs and a
// division over the whole frame: the yardstick that masked_means_at() is held to, bit for bit in
// its tests and for time in its benchmark.
#pragma once

#include <opencv2/imgproc.hpp>
#include <vector>

namespace qohdr::test {

// The mean of `levels` (CV_8UC3) over the marks of `where` in every pixel's square of `window`
// pixels a side, as CV_32FC3; 0 where the square holds no mark.
inline cv::Mat blurred_masked_mean(const cv::Mat& levels, const cv::Mat& where, int window) {
  cv::Mat sums, counts;
  levels.convertTo(sums, CV_32FC3);
  sums.setTo(cv::Scalar::all(0), ~where);
  where.convertTo(counts, CV_32FC1, 1.0 / 255);
  cv::blur(sums, sums, {window, window});
  cv::blur(counts, counts, {window, window});
  cv::Mat counts3;
  cv::merge(std::vector{counts, counts, counts}, counts3);
  cv::max(counts3, 1e-6f, counts3);
  cv::divide(sums, counts3, sums);
  return sums;
}

}  // namespace qohdr::test
