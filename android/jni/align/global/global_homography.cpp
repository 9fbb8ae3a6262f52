/*
 * Fits one homography to matched blocks and returns an empty matrix as soon as a check fails, so
 * callers must test for emptiness. Corners come from the reduced second image, their blocks are
 * looked up in the first, and the pairs that correlate well feed the fit, which runs from match to
 * corner. Limits are read from `params`, and the verdict that the camera hardly moved is written
 * back to it.
 */
#include "align/global/global_homography.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "align/global/find_homography.h"
#include "neon/binning.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr size_t kMinBlocks = 15;
constexpr size_t kMinBlocksWhenSaturated = 45;
constexpr float kInlierDistance = 2.5f;  // pixels

std::vector<CornerBlock> well_matched_blocks(const GLOBAL_ALIGN_PARA& params,
                                             const std::vector<CornerPoint>& corners,
                                             const cv::Mat& I1, const cv::Mat& I2) {
  std::vector<CornerBlock> blocks;
  for (const CornerPoint& corner : corners) {
    const CornerBlock block = match_corner_block(params, I1, I2, {corner.x, corner.y});
    if (block.ncc > kMinBlockCorrelation) blocks.push_back(block);
  }
  return blocks;
}

// Looks at the cells of the 4x4 binning, not at single pixels: of 1000x750 cells, more than 371
// 250 must exceed 252.
bool is_half_saturated(const cv::Mat& image) {
  constexpr int kHighestUnsaturated = 252;
  constexpr double kMaxSaturatedShare = 0.495;
  const cv::Mat binned = binning_by4_8UC1_neon(image);
  const auto saturated = static_cast<float>(cv::countNonZero(binned > kHighestUnsaturated));
  return saturated / binned.cols / binned.rows > kMaxSaturatedShare;
}

// A hand's tremor neither changes areas much nor comes close to collapsing the image.
bool is_plausible(const cv::Mat& H) {
  constexpr float kMinAreaRatio = 0.1f;
  constexpr float kMaxAreaRatio = 1.7f;
  constexpr float kMaxCondition = 1e6f;
  // For a plain scaling by s the determinant is s²: 1.3 gives 1.69 and passes, 1.31 gives 1.72 and
  // fails. A mirrored image gives a negative value and fails too.
  const auto determinant = static_cast<float>(cv::determinant(H));
  cv::Mat1d singular;
  cv::SVD::compute(H, singular, cv::SVD::NO_UV);
  // The singular values come in descending order. A pure shift by t pixels has a condition of
  // about t², so the limit also turns down shifts beyond some 1000 pixels.
  const auto condition = static_cast<float>(singular(0) / singular(2));
  return determinant >= kMinAreaRatio && determinant <= kMaxAreaRatio && condition <= kMaxCondition;
}

// Whether `frame` is brighter than `reference`, judged on every eighth pixel of every eighth row.
bool is_brighter(const cv::Mat& frame, const cv::Mat& reference) {
  constexpr int kStep = 8;
  const auto sparse_mean = [](const cv::Mat1b& image) {
    int64_t sum = 0;
    int64_t count = 0;
    for (int y = 0; y < image.rows; y += kStep) {
      const uint8_t* row = image[y];
      for (int x = 0; x < image.cols; x += kStep, ++count) sum += row[x];
    }
    // An empty image gets a mean of 0 rather than 0/0.
    return static_cast<double>(sum) / static_cast<double>(std::max<int64_t>(count, 1));
  };
  return sparse_mean(frame) > sparse_mean(reference);
}

struct MotionShares {
  float good;
  float bad;
};

// `H` takes matches to corners, so applied to a corner it moves away from the match: the distance
// is twice the block's motion. What is graded here is how far the camera moved, not the fit.
MotionShares grade_motion(const GLOBAL_ALIGN_PARA& params, const std::vector<CornerBlock>& blocks,
                          const cv::Matx33f& H) {
  int cnt_good = 0;
  int cnt_bad = 0;
  for (const CornerBlock& block : blocks) {
    // Under a pure shift, a block that moved 3 pixels misses by 6, which gives 36 here: both
    // limits apply to four times the squared motion. Blocks between the limits count as neither
    // good nor bad.
    const cv::Point2f miss = cv::Point2f(block.match) - project(H, block.corner);
    const float squared = miss.dot(miss);
    if (squared > params.high_thre) ++cnt_bad;
    if (squared < params.low_thre) ++cnt_good;
  }
  // Must not be 0; the caller has already turned down fewer than kMinBlocks.
  const auto count = static_cast<float>(blocks.size());
  const MotionShares shares = {cnt_good / count, cnt_bad / count};
  HDR_LOGD(
      "===== v_good_blk size: %zu  cnt_good : %d good_ratio : %f  cnt_bad : %d  bad_ratio : %f "
      "====\n",
      blocks.size(), cnt_good, shares.good, cnt_bad, shares.bad);
  return shares;
}

}  // namespace

cv::Mat estimate_global_homography(GLOBAL_ALIGN_PARA& params, const cv::Mat& I1, const cv::Mat& I2,
                                   const cv::Mat& reduced) {
  return homography_from_corner_blocks(
      params, block_corners(params, reduced, I1.size(), is_brighter(I1, I2)), I1, I2);
}

std::vector<CornerPoint> block_corners(const GLOBAL_ALIGN_PARA& params, const cv::Mat& reduced,
                                       cv::Size image, bool for_brighter_frame) {
  std::vector<CornerPoint> corners = detect_align_corners(params, reduced, for_brighter_frame);
  // The corners are in full-size pixels, so the full size is needed here, not that of `reduced`. A
  // block of 16 gives a margin of 9.
  remove_border_corners(corners, params.block_win_size / 2 + 1, image);
  return corners;
}

cv::Mat homography_from_corner_blocks(GLOBAL_ALIGN_PARA& params,
                                      const std::vector<CornerPoint>& corners, const cv::Mat& I1,
                                      const cv::Mat& I2) {
  const std::vector<CornerBlock> blocks = well_matched_blocks(params, corners, I1, I2);
  if (blocks.size() < kMinBlocks) return {};
  // The count is tested first, so the image is binned only when there are 15 to 44 blocks.
  if (blocks.size() < kMinBlocksWhenSaturated && is_half_saturated(I2)) return {};

  cv::Mat H = fit_block_homography(params, blocks);
  if (H.empty() || !is_plausible(H)) return {};

  const MotionShares shares = grade_motion(params, blocks, H);
  if (shares.bad > params.bad_ratio) return {};
  // The flag is raised here but never cleared, so its earlier value survives a rejected fit or one
  // with too few good blocks.
  if (shares.good >= params.good_ratio) params.global_align_good = true;
  return H;
}

cv::Mat fit_block_homography(const GLOBAL_ALIGN_PARA& params,
                             const std::vector<CornerBlock>& blocks) {
  std::vector<cv::Point2f> matches;
  std::vector<cv::Point2f> corners;
  for (const CornerBlock& block : blocks) {
    matches.push_back(block.match);
    corners.push_back(block.corner);
  }
  cv::Mat H;
  // The returned score is not needed: `H` starts out empty and stays or becomes so when no model
  // is found.
  findHomography_RANSAC_score(matches, corners, H, params.maxIteration, kInlierDistance);
  if (!H.empty()) refine_on_inliers(matches, corners, H, kInlierDistance);
  return H;
}

bool check_homography_corners(const cv::Mat& H, int margin, cv::Size image) {
  constexpr float kMaxScaleChange = 0.05f;
  // A margin of 10 in a 100x80 image insets by 8: (8, 8), (91, 8), (8, 71) and (91, 71) must land
  // within 0 to 99 and 0 to 79.
  const auto inset = static_cast<float>(margin - 2);
  const cv::Point2f last(image.width - 1.f, image.height - 1.f);
  std::vector<cv::Point2f> corners = {{inset, inset},
                                      {last.x - inset, inset},
                                      {inset, last.y - inset},
                                      {last.x - inset, last.y - inset}};
  cv::perspectiveTransform(corners, corners, H);
  const auto inside = [&](cv::Point2f p) {
    return p.x >= 0 && p.x <= last.x && p.y >= 0 && p.y <= last.y;
  };
  // The two diagonal coefficients stand in for the scale. Reading them with at<double> requires a
  // CV_64F matrix.
  return std::ranges::all_of(corners, inside) &&
         std::abs(H.at<double>(0, 0) - 1) <= kMaxScaleChange &&
         std::abs(H.at<double>(1, 1) - 1) <= kMaxScaleChange;
}

}  // namespace qohdr
