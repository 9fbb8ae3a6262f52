// Dense inverse search (DIS) optical flow: its parameters, its grid and its result.
//
// Level 0 of a pyramid is the luma plane and each further level the 2x2 binning of the one before.
// A level is tiled with 8x8 patches, and the flow has one vector per patch.
#pragma once

#include <opencv2/core.hpp>
#include <utility>

namespace qohdr {

inline constexpr int kPatchSize = 8;

// Luma pixels between the nodes of a level-1 flow: the side of the tile that each stands for.
inline constexpr int kLevel1Tile = 2 * kPatchSize;

// Luma pixels along either side of a pixel of level 1, which bins 2 x 2 of them: a level-1 vector
// moves the frame twice its length.
inline constexpr int kLumaPerLevel1Pixel = 2;

// The side of the smallest image that has a patch at level 1.
inline constexpr int kMinFlowImageSide = 2 * kPatchSize;

struct DIS_PARA {
  int patch_size = kPatchSize;
  int patch_step = kPatchSize;
  int finest_level = 1;    // the last level searched: 1 or 2
  int coarsest_level = 1;  // the first; below `finest_level` for tiny images, whose flow is zero
  int border_size = 16;    // replicated around the image that is searched
};

// The parameters for an image of the given size. Raises when a side is below kMinFlowImageSide.
DIS_PARA dis_parameters(cv::Size image, int finest_level);

// The size of a pyramid level.
cv::Size level_size(cv::Size image, int level);

// How many patches lie across and down a level of the given size.
cv::Size patch_grid(cv::Size level, const DIS_PARA& para = {});

// A flow as the stages after alignment receive it: the x map and the y map.
using FlowPair = std::pair<cv::Mat, cv::Mat>;

// One vector per patch, in pixels of its level: what the reference shows at p, the frame shows at
// p + vector. A finished flow is at level 1, where a patch stands for 16x16 luma pixels.
// Like cv::Mat, copies share their values.
struct Flow {
  cv::Mat1f x;
  cv::Mat1f y;

  static Flow zeros(cv::Size grid) { return {cv::Mat1f(grid, 0.f), cv::Mat1f(grid, 0.f)}; }
  // The same `vector` at every cell: a motion of the whole frame.
  static Flow constant(cv::Size grid, cv::Point2f vector) {
    return {cv::Mat1f(grid, vector.x), cv::Mat1f(grid, vector.y)};
  }

  // From and to one CV_32FC2 image, the form that the GPU uses. Both copy.
  static Flow unpack(const cv::Mat& packed);
  cv::Mat packed() const;
  // A copy that shares nothing with this flow.
  Flow clone() const { return {x.clone(), y.clone()}; }

  FlowPair pair_less_mean() const { return {x - cv::mean(x), y - cv::mean(y)}; }
  cv::Size size() const { return x.size(); }

  cv::Point2f at(cv::Point cell) const { return {x(cell), y(cell)}; }
  // A level-1 flow read at a luma position (pixel centres at whole numbers) as the warp reads it:
  // bilinear between the nodes, which stand at their tiles' centres, and constant beyond the outer
  // ones; in pixels of level 1.
  cv::Point2f at_luma(cv::Point2f position) const;
  void set(cv::Point cell, cv::Point2f vector) {
    x(cell) = vector.x;
    y(cell) = vector.y;
  }

  // No motion wherever `mask` is not 0.
  void clear(const cv::Mat& mask) {
    x.setTo(0, mask);
    y.setTo(0, mask);
  }
  // The vectors of `other` wherever `mask` is not 0.
  void take(const Flow& other, const cv::Mat& mask) {
    other.x.copyTo(x, mask);
    other.y.copyTo(y, mask);
  }
};

// Calls `visit` with every cell of a grid, row by row.
template <typename Visit>
void for_each_cell(cv::Size grid, Visit visit) {
  for (int i = 0; i < grid.height; ++i) {
    for (int j = 0; j < grid.width; ++j) visit(cv::Point(j, i));
  }
}

}  // namespace qohdr
