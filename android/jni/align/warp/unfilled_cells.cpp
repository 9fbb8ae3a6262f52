#include "align/warp/unfilled_cells.h"

#include <algorithm>

namespace qohdr {
namespace {

// A read this close to the edge is the edge pixel itself, nearly: sub-pixel, and no streak.
constexpr float kSlack = 2;  // pixels

// What the warp adds to a destination pixel to find its source, in luma pixels.
cv::Point2f displacement(const Flow& flow, int x, int y) {
  return flow.at_luma(cv::Point2f(static_cast<float>(x), static_cast<float>(y))) *
         kLumaPerLevel1Pixel;
}

}  // namespace

// The nodes lie on cell boundaries, between pixels 16k + 7 and 16k + 8, so within a cell the
// source position is bilinear in the pixel's and lies farthest out at one of the cell's corners.
// A displacement is a mean of nodes, so no pixel moves further than the largest node: cells that
// lie further than that inside the source need no look.
cv::Mat unfilled_cells(const Flow& flow, cv::Size source, cv::Rect window) {
  const cv::Size cells = cells_covering(window.size());
  cv::Mat marks(cells, CV_8UC1, cv::Scalar(0));
  double largest_x = 0, largest_y = 0;
  cv::minMaxLoc(cv::abs(flow.x), nullptr, &largest_x);
  cv::minMaxLoc(cv::abs(flow.y), nullptr, &largest_y);
  const float reach =
      static_cast<float>(std::max(largest_x, largest_y)) * kLumaPerLevel1Pixel + kSlack + kMapCell;
  const cv::Rect2f safe(reach, reach, source.width - 2 * reach, source.height - 2 * reach);
  const auto reads_beyond = [&](int x, int y) {
    const cv::Point2f from = cv::Point2f(window.x + x, window.y + y) + displacement(flow, x, y);
    return from.x < -kSlack || from.y < -kSlack || from.x > source.width - 1 + kSlack ||
           from.y > source.height - 1 + kSlack;
  };
  for_each_cell(cells, [&](cv::Point cell) {
    const int x0 = cell.x * kMapCell, y0 = cell.y * kMapCell;
    if (safe.contains(cv::Point2f(window.x + x0, window.y + y0))) return;
    const int x1 = std::min(x0 + kMapCell, window.width) - 1;
    const int y1 = std::min(y0 + kMapCell, window.height) - 1;
    if (reads_beyond(x0, y0) || reads_beyond(x1, y0) || reads_beyond(x0, y1) ||
        reads_beyond(x1, y1)) {
      marks.at<uint8_t>(cell) = 255;
    }
  });
  return marks;
}

}  // namespace qohdr
