/*
 * Scores two aligned images block by block and returns true once the share of low-scoring blocks
 * reaches a limit. Gradients are taken once over the whole images, then each block's covariance is
 * weighed against its gradient mismatch. The limit comes from the first image alone, so the
 * arguments' order matters.
 */
#include "align/zoom/flat_blocks.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "align/flow/flow.h"

namespace qohdr {
namespace {

constexpr int kBlockSide = 16;
constexpr int kBlockArea = kBlockSide * kBlockSide;

// Burnt-out blocks are flat whatever the alignment, so a reference with many of them excuses more.
float max_flat_share(const cv::Mat& reference) {
  constexpr int kBurntOutAbove = 250;    // levels of the reference
  constexpr float kMuchBurntOut = 0.3f;  // of the reference's pixels
  const float burnt_out = static_cast<float>(cv::countNonZero(reference > kBurntOutAbove)) /
                          static_cast<float>(reference.total());
  return burnt_out < kMuchBurntOut ? 0.82f : 0.9f;
}

}  // namespace

float block_score_16x16(const cv::Mat1b& a, const cv::Mat1b& b, const cv::Mat1s& gx_difference,
                        const cv::Mat1s& gy_difference) {
  // An int holds each sum: 256 squared gradient differences of at most 2040 come to about 1.07
  // billion.
  int sum_a = 0, sum_b = 0, sum_ab = 0, squares_x = 0, squares_y = 0;
  for_each_cell({kBlockSide, kBlockSide}, [&](cv::Point p) {
    sum_a += a(p);
    sum_b += b(p);
    sum_ab += a(p) * b(p);
    squares_x += gx_difference(p) * gx_difference(p);
    squares_y += gy_difference(p) * gy_difference(p);
  });
  const auto mean = [](int sum) { return static_cast<float>(sum) / kBlockArea; };
  const float covariance = mean(sum_ab) - mean(sum_a) * mean(sum_b);
  const float norm = std::sqrt(static_cast<float>(squares_x) + static_cast<float>(squares_y));
  // Equal gradients leave no divisor, so the covariance stands alone: two uniform blocks score 0,
  // which counts as flat.
  return norm > 0 ? covariance / norm : covariance;
}

bool judge_zoom_flat_blocks(const cv::Mat& a, const cv::Mat& b) {
  constexpr float kMinScore = 0.3f;
  cv::Mat gx_a, gy_a, gx_b, gy_b;
  cv::spatialGradient(a, gx_a, gy_a);
  cv::spatialGradient(b, gx_b, gy_b);
  const cv::Mat gx = gx_a - gx_b, gy = gy_a - gy_b;

  int flat = 0;
  for_each_cell(a.size() / kBlockSide, [&](cv::Point cell) {
    const cv::Rect block(cell * kBlockSide, cv::Size(kBlockSide, kBlockSide));
    if (block_score_16x16(a(block), b(block), gx(block), gy(block)) < kMinScore) ++flat;
  });
  // The divisor is fixed at 256 blocks, so both images must have kFlatJudgementSize; with a limit
  // of 0.82, 210 low blocks reach it.
  const int blocks = kFlatJudgementSize.area() / kBlockArea;
  return static_cast<float>(flat) / blocks >= max_flat_share(a);
}

}  // namespace qohdr
