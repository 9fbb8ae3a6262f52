// Contrast-limited equalization in tiles: each tile gets a table from its own histogram, and each
// pixel a bilinear blend of the four nearest tables.
// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>

#include "finish/tiled_equalize/tile_table.h"

namespace qohdr {

// One thread at a time may use an object.
class W_CLAHE {
 public:
  // The factors and the flag are those of ContrastLimits. A grid below 1 x 1 throws.
  W_CLAHE(int tiles_x, int tiles_y, bool propagate_max, float low_factor, float high_factor);

  // Equalizes a CV_8UC1 or CV_16UC1 image; the destination may be the source. A grid of one tile
  // takes percentile_table() instead. If that is the identity, the result is false and the
  // destination is not written.
  bool apply(cv::InputArray _src, cv::OutputArray _dst);

  // No capture calls this; its tests do.
  void setFactors(float low_factor, float high_factor);
  void setTileGrid(cv::Size grid);
  cv::Size getTileGrid() const { return grid_; }

 private:
  cv::Mat padded_to_grid(const cv::Mat& src);
  void make_tables(const cv::Mat& tiled, cv::Size tile);

  ContrastLimits limits_;
  cv::Size grid_;
  cv::Mat src_ext_;
  cv::Mat lut_;  // a row for each tile, in raster order
};

}  // namespace qohdr
