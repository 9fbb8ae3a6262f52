// Equalizing tables for CV_8UC1 and CV_16UC1 images. A table is one row of the image's type, with
// an entry for each level.
// No capture calls what this file declares; only the tiled equalization does, for its tests.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

struct ContrastLimits {
  // The least and the most that a level's share of the pixels, and with it the table's slope,
  // counts, as multiples of the uniform share.
  float low_factor;
  float high_factor;
  bool propagate_max = false;  // the table rises evenly from black to the commonest level
};

inline int level_count(const cv::Mat& image) { return image.depth() == CV_8U ? 256 : 65536; }

// A row of CV_32S counts, one for each level.
cv::Mat count_levels(const cv::Mat& image);

// Shares are limited and normalised three times over.
cv::Mat tile_table(const cv::Mat& tile, const ContrastLimits& limits);

// For a whole CV_8UC1 image, whose shares are limited once.
// No capture calls this; its tests do.
void calglobalclhelut(const cv::Mat& src, cv::Mat& lut, float low_factor, float high_factor);

// In a row or column of floats, raises those from `start` up to the first maximum after it to that
// maximum.
void propragate_max_backward(cv::Mat& x, int start);

// Plots a grid's tables, one in each row of `lut`, side by side into <dump prefix>_clahe_lut.y.bmp.
// No capture calls this; its tests do.
void dumpLUT(const cv::Mat& lut, int tilesX, int tilesY, int histSize, cv::Size size);

}  // namespace qohdr
