/*
 * Converts between homographies and flows by way of cell centres. To make a flow, each centre is
 * projected and its displacement kept; to fit a homography, sampled centres are paired with the
 * points their vectors lead to and passed to RANSAC. The global homography is inverted before it
 * is used, a fitted one is applied as it stands.
 */
#include "align/flow/homography_flow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "align/global/find_homography.h"

namespace qohdr {
namespace {

FlowFit fit_cells(const Flow& flow, int step, int stride, const cv::Mat1b& mask, int maxIters,
                  float threshold) {
  std::vector<cv::Point2f> src;
  std::vector<cv::Point2f> dst;
  for (int i = 0; i < flow.size().height; i += stride) {
    for (int j = 0; j < flow.size().width; j += stride) {
      if (!mask.empty() && mask(i, j) == 0) continue;
      src.push_back(cell_centre({j, i}, step));
      // Built from the centre just pushed, so the two lists stay paired by index.
      dst.push_back(src.back() + flow.at({j, i}));
    }
  }
  FlowFit fit;
  fit.score = findHomography_RANSAC_score(src, dst, fit.H, maxIters, threshold);
  fit.H.convertTo(fit.H, CV_32F);
  return fit;
}

}  // namespace

Flow global_flow(const cv::Mat& H, cv::Size frame) {
  Flow flow = Flow::zeros(patch_grid(level_size(frame, 1)));
  homography_to_flow_grid(flow, H, kPatchSize, 1);
  return flow;
}

Flow after_global_flow(const cv::Mat& H, const Flow& flow) {
  const cv::Matx33f to_frame = cv::Mat(cv::Mat1f(H).inv(cv::DECOMP_LU));
  Flow total = Flow::zeros(flow.size());
  for_each_cell(flow.size(), [&](cv::Point cell) {
    const cv::Point2f centre(cell_centre(cell, kPatchSize));
    // The vector ends in the moved frame, so it is added before the projection leads back to the
    // unmoved one.
    const cv::Point2f moved = (centre + flow.at(cell)) * kLumaPerLevel1Pixel;
    total.set(cell, project(to_frame, moved) / kLumaPerLevel1Pixel - centre);
  });
  return total;
}

cv::Mat level1_homography(const cv::Mat& H) {
  constexpr double kLevel1PerLuma = 1.0 / kLumaPerLevel1Pixel;
  const cv::Matx33d to_level1(kLevel1PerLuma, 0, 0, 0, kLevel1PerLuma, 0, 0, 0, 1);
  const cv::Matx33d to_frame = cv::Matx33d(cv::Mat1d(H)).inv(cv::DECOMP_LU);
  // Applied right to left: up to luma pixels, into the frame, back to level 1. A shift of 6 luma
  // pixels becomes 3. The copy is needed because the matrix is a temporary.
  return cv::Mat(cv::Matx33f(to_level1 * to_frame * to_level1.inv()), true);
}

bool moves_whole_pixels(const Flow& flow) {
  constexpr double kHalfFramePixel = 0.25;  // pixels at level 1, half a pixel of the frame
  return cv::norm(flow.x, cv::NORM_INF) >= kHalfFramePixel ||
         cv::norm(flow.y, cv::NORM_INF) >= kHalfFramePixel;
}

void homography_to_flow_grid(Flow& flow, const cv::Mat& H, int step, int level) {
  const cv::Matx33f to_frame = cv::Mat(cv::Mat1f(H).inv(cv::DECOMP_LU));
  const int scale = 1 << level;
  for_each_cell(flow.size(), [&](cv::Point cell) {
    const cv::Point2f centre = cell_centre(cell, step) * scale;
    // If the global homography shifts by 6 in x, its inverse gives -6, which is -3 at level 1.
    flow.set(cell, (project(to_frame, centre) - centre) / scale);
  });
}

FlowFit fit_flow_homography(const Flow& flow, int step, int maxIters, float threshold) {
  constexpr float kEnoughSamples = 2000;
  // A grid of 250 x 188 gives a root of 4.8, so stride 4 and 2961 samples. Below 2000 cells this
  // is 0, which would keep the loops from advancing, hence the minimum of 1.
  const auto stride = static_cast<int>(std::sqrt(flow.size().area() / kEnoughSamples));
  return fit_cells(flow, step, std::max(stride, 1), {}, maxIters, threshold);
}

cv::Mat fit_flow_homography_masked(const Flow& flow, int step, const cv::Mat1b& mask, int maxIters,
                                   float threshold) {
  constexpr int kStride = 4;
  return fit_cells(flow, step, kStride, mask, maxIters, threshold).H;
}

Flow flow_of_fit(const cv::Matx33f& H, cv::Size grid, int step) {
  Flow flow = Flow::zeros(grid);
  for_each_cell(grid, [&](cv::Point cell) {
    const cv::Point2f centre = cell_centre(cell, step);
    flow.set(cell, project(H, centre) - centre);
  });
  return flow;
}

}  // namespace qohdr
