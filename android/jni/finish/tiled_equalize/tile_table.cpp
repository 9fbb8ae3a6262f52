/*
 * Turns a histogram into an equalizing table: counts become shares of the pixels, the shares are
 * limited, and their running sum, scaled to the image's range, gives the entries. Tiles and whole
 * images take the same path and differ in the number of rounds. Plotting finished tables is
 * separate from this.
 */
#include "finish/tiled_equalize/tile_table.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <span>

#include "image/distribution.h"
#include "image/histogram.h"
#include "support/check.h"
#include "support/dump_config.h"
#include "support/text.h"

namespace qohdr {
namespace {

cv::Mat equalizing_table(const cv::Mat& image, const ContrastLimits& limits, int rounds) {
  cv::Mat shares;
  count_levels(image).convertTo(shares, CV_32F);
  // A view of the memory of `shares`: steps on either name change the same values, so `shares`
  // must not be reallocated while `bins` is in use.
  const std::span bins(shares.ptr<float>(), shares.total());
  const auto levels = static_cast<float>(bins.size());
  normalize_bins(bins);
  for (int round = 0; round < rounds; ++round) {
    if (limits.propagate_max) propragate_max_backward(shares, 0);
    // Dividing by the number of levels turns a factor into a share: for 256 levels, a factor of 2
    // allows 2/256 of the pixels.
    limit_contrast(bins, limits.low_factor / levels, limits.high_factor / levels, 1);
  }
  // The last limiting may have changed the shares below the peak, so they are levelled again.
  if (limits.propagate_max) propragate_max_backward(shares, 0);

  shares *= levels - 1;
  accumulate_bins(bins);
  cv::Mat table;
  shares.convertTo(table, image.depth());
  return table;
}

// A plot has a pixel for each 8-bit level, whatever the table's depth.
constexpr int kPlotSize = 256;
constexpr uint8_t kGuideShade = 64;
constexpr uint8_t kCurveShade = 255;

// Level 0 lies on the row below the plot, which may be beyond the canvas.
void plot_table(const cv::Mat1i& table, cv::Point corner, cv::Mat1b& canvas) {
  const auto mark = [&](int x, int y, uint8_t shade) {
    const cv::Point point = corner + cv::Point(x, kPlotSize - y);
    if (cv::Rect({}, canvas.size()).contains(point)) canvas(point) = shade;
  };
  for (int level = 1; level <= kPlotSize; ++level) mark(level, level, kGuideShade);
  for (int level = 0; level < table.cols; ++level) {
    // Both axes shrink to 256 steps: in a 16-bit table, level 32768 lands on column 128, and 256
    // neighbouring levels share a column.
    mark(level * kPlotSize / table.cols, table(level) * kPlotSize / table.cols, kCurveShade);
  }
}

}  // namespace

cv::Mat count_levels(const cv::Mat& image) {
  if (image.type() == CV_8UC1) return calc_hist_8UC1(image);
  QO_ASSERT(image.type() == CV_16UC1);
  cv::Mat1i counts(1, level_count(image), 0);
  // Goes row by row, because a tile is a view into a larger image and its rows need not be
  // contiguous.
  for (int y = 0; y < image.rows; ++y) {
    for (const uint16_t level : std::span(image.ptr<uint16_t>(y), image.cols)) ++counts(0, level);
  }
  return counts;
}

cv::Mat tile_table(const cv::Mat& tile, const ContrastLimits& limits) {
  constexpr int kRounds = 3;
  return equalizing_table(tile, limits, kRounds);
}

void calglobalclhelut(const cv::Mat& src, cv::Mat& lut, float low_factor, float high_factor) {
  QO_ASSERT(src.type() == CV_8UC1);
  equalizing_table(src, {low_factor, high_factor}, 1).copyTo(lut);
}

void propragate_max_backward(cv::Mat& x, int start) {
  QO_ASSERT(x.rows == 1 || x.cols == 1);
  QO_ASSERT(x.type() == CV_32FC1 && start >= 0);
  if (static_cast<size_t>(start) + 1 >= x.total()) return;
  const auto first = x.begin<float>() + start;
  // Of equal maxima this finds the first: from start 0, the values 1, 4, 2, 4, 3 become 4, 4, 2,
  // 4, 3.
  const auto peak = std::max_element(first, x.end<float>());
  std::fill(first, peak, *peak);
}

void dumpLUT(const cv::Mat& lut, int tilesX, int tilesY, int histSize, cv::Size size) {
  QO_ASSERT(lut.rows == tilesX * tilesY);
  QO_ASSERT(lut.cols == histSize);
  QO_ASSERT(lut.type() == CV_8UC1 || lut.type() == CV_16UC1);
  cv::Mat1b canvas(tilesY * kPlotSize, tilesX * kPlotSize, uint8_t{0});
  for (int x = kPlotSize; x < canvas.cols; x += kPlotSize) canvas.col(x) = kGuideShade;
  for (int y = kPlotSize; y < canvas.rows; y += kPlotSize) canvas.row(y) = kGuideShade;
  for (int k = 0; k < lut.rows; ++k) {
    // Tables are in raster order: with four tiles across, table 6 goes to column 2 of row 1, at
    // corner (512, 256).
    plot_table(lut.row(k), cv::Point(k % tilesX, k / tilesX) * kPlotSize, canvas);
  }
  cv::resize(canvas, canvas, size);
  dump_mat_to_file(canvas, format_text("%s_clahe_lut.y.bmp", get_dump_prefix()));
}

}  // namespace qohdr
