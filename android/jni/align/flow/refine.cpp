#include "align/flow/refine.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace qohdr {
namespace {

// `weight(cell, neighbour)` is how much the neighbour counts beside the cell itself, from 0 to 2.
template <typename Weight>
void recursive_filter(Flow& flow, Weight weight) {
  const auto pull = [&](cv::Point cell, cv::Point neighbour) {
    const float w = weight(cell, neighbour);
    flow.set(cell, (flow.at(cell) + w * flow.at(neighbour)) / (1 + w));
  };
  const int rows = flow.size().height, cols = flow.size().width;
  // The rows advance side by side, so that no step has to wait for the one just before it.
  for (int j = 1; j < cols; ++j) {
    for (int i = 0; i < rows; ++i) pull({j, i}, {j - 1, i});
  }
  for (int j = cols - 2; j >= 0; --j) {
    for (int i = 0; i < rows; ++i) pull({j, i}, {j + 1, i});
  }
  for (int i = 1; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) pull({j, i}, {j, i - 1});
  }
  for (int i = rows - 2; i >= 0; --i) {
    for (int j = 0; j < cols; ++j) pull({j, i}, {j, i + 1});
  }
}

// Falls from 2 at no difference to 0 at `limit`.
float similarity(float difference, float limit) {
  return 2 / limit * std::max(limit - difference, 0.f);
}

}  // namespace

void recursive_filter_flow_guided(const cv::Mat1b& guide, Flow& flow, float sigma) {
  recursive_filter(flow, [&](cv::Point cell, cv::Point neighbour) {
    return similarity(static_cast<float>(std::abs(guide(neighbour) - guide(cell))), sigma);
  });
}

void recursive_filter_flow_self(Flow& flow, float s) {
  recursive_filter(flow, [&](cv::Point cell, cv::Point neighbour) {
    const cv::Point2f difference = flow.at(neighbour) - flow.at(cell);
    return similarity(difference.dot(difference), s * s);
  });
}

void smooth_flow_guided(const cv::Mat1b& image, Flow& flow, int level) {
  constexpr float kBrightnessEdge = 40;  // grey levels
  constexpr float kMotionEdge = 4;       // full-size pixels
  cv::Mat1b means(flow.size());
  for_each_cell(flow.size(), [&](cv::Point cell) {
    means(cell) =
        (patch_sum(load_patch_8x8(image, cell * kPatchSize)) + kPatchArea / 2) / kPatchArea;
  });
  recursive_filter_flow_guided(means, flow, kBrightnessEdge);
  recursive_filter_flow_self(flow, std::ldexp(kMotionEdge, -level));
}

void refine_flow_level(const DisRefLevel& reference, DisFlowLevel& frame, const DIS_PARA& para,
                       int level) {
  // Squared grey levels over a patch. A coarse level's flow is searched again below, so there the
  // smoothed vector is taken unless it matches far worse. Nothing searches the finest level again:
  // there it is taken only within about what noise explains, or the smoothing would pull a thing
  // that moved a few pixels by itself back towards its surroundings and leave its edges doubled.
  constexpr float kCoarseTolerance = 128 * kPatchArea;
  constexpr float kFinestTolerance = 12 * kPatchArea;
  const float tolerance = level == para.finest_level ? kFinestTolerance : kCoarseTolerance;
  Flow smoothed;
  cv::medianBlur(frame.flow.x, smoothed.x, 3);
  cv::medianBlur(frame.flow.y, smoothed.y, 3);
  smooth_flow_guided(reference.img, smoothed, level);

  for_each_cell(smoothed.size(), [&](cv::Point cell) {
    const cv::Point top_left = cell * para.patch_step;
    const Patch wanted = load_patch_8x8(reference.img, top_left);
    const PatchError own = computeSSD_8x8(wanted, frame.patch_at(top_left, frame.flow.at(cell)));
    const PatchError smooth = computeSSD_8x8(wanted, frame.patch_at(top_left, smoothed.at(cell)));
    if (smooth.ssd < own.ssd + tolerance && smooth.zero_mean_ssd < own.zero_mean_ssd + tolerance) {
      frame.flow.set(cell, smoothed.at(cell));
    }
  });
}

}  // namespace qohdr
