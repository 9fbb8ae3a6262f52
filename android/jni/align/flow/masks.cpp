#include "align/flow/masks.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/flow/patch.h"
#include "image/components.h"

namespace qohdr {
namespace {

cv::Mat1b block_mean_differences(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat1b difference;
  cv::absdiff(a, b, difference);
  return block_means(difference);
}

// Drops stray cells and grows what remains by two.
cv::Mat despeckled_and_grown(cv::Mat mask) {
  cv::medianBlur(mask, mask, 3);
  cv::dilate(mask, mask, cv::Mat(), {-1, -1}, 2);
  return mask;
}

// Red, green and blue in fixed point, unclamped, so that red keeps growing past white.
cv::Vec3i unclamped_rgb(const YuvPlanes& frame, cv::Point p) {
  const int y = 1024 * frame.y.at<uint8_t>(p) + 512;
  const cv::Vec2b chroma = frame.uv.at<cv::Vec2b>(p.y / 2, p.x / 2);
  const int u = chroma[0] - 128, v = chroma[1] - 128;
  return {(y + 1437 * v) >> 10, (y - 352 * u - 731 * v) >> 10, (y + 1816 * u) >> 10};
}

// Judges a block by its four central pixels.
bool is_red_block(const YuvPlanes& frame, cv::Point cell) {
  constexpr int kMinRed = 200;
  constexpr int kBlock = 2 * kPatchSize;
  const cv::Point centre = cell * kBlock + cv::Point(kBlock / 2 - 1, kBlock / 2 - 1);
  cv::Vec3i sum;
  for_each_cell({2, 2}, [&](cv::Point offset) { sum += unclamped_rgb(frame, centre + offset); });
  const int red = sum[0] >> 2;
  return red >= kMinRed && red > 2 * (std::max(sum[1], sum[2]) >> 2);
}

}  // namespace

cv::Mat1b block_means(const cv::Mat1b& image) {
  cv::Mat1b means(image.size() / kPatchSize);
  for_each_cell(means.size(), [&](cv::Point cell) {
    means(cell) = patch_sum(load_patch_8x8(image, cell * kPatchSize)) / kPatchArea;
  });
  return means;
}

cv::Mat block_difference_mask(const cv::Mat& a, const cv::Mat& b) {
  constexpr int kMaxAlignedDifference = 4;  // grey levels
  return despeckled_and_grown(block_mean_differences(a, b) > kMaxAlignedDifference);
}

cv::Mat graded_block_difference_mask(const cv::Mat& a, const cv::Mat& b) {
  constexpr double kGain = 4;
  return despeckled_and_grown(block_mean_differences(a, b) * kGain);
}

void exclude_large_mask_regions(cv::Mat& mask) {
  constexpr double kMinArea = 50;
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(mask, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  mask.setTo(255);
  // One at a time: drawn together, the outline of a hole would cut the hole out again.
  for (int i = 0; i < std::ssize(outlines); ++i) {
    if (cv::contourArea(outlines[i]) >= kMinArea) {
      cv::drawContours(mask, outlines, i, 0, cv::FILLED);
    }
  }
}

cv::Mat build_redness_mask(const YuvPlanes& frame) {
  constexpr int kMaxSpeck = 20;  // cells
  cv::Mat mask(level_size(frame.y.size(), 1) / kPatchSize, CV_8UC1);
  for_each_cell(mask.size(), [&](cv::Point cell) {
    mask.at<uint8_t>(cell) = is_red_block(frame, cell) ? 255 : 0;
  });
  cv::medianBlur(mask, mask, 3);
  remove_small_blobs(mask, kMaxSpeck);
  return mask;
}

}  // namespace qohdr
