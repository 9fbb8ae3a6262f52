#include "align/warp/distorted_cells.h"

#include <algorithm>
#include <cmath>

namespace qohdr {

cv::Mat distorted_cells(const Flow& flow, cv::Size frame, float tolerance) {
  const cv::Size cells = cells_covering(frame);
  cv::Mat1b distorted(cells, 0);
  if (flow.x.empty() || cells.empty()) return distorted;
  // The flow at the cells' corners, the outer pixels' outer edges, where a short cell ends at the
  // frame's. Bilinear within the cell, it changes across the cell by the mean of the changes along
  // its top and its bottom side.
  cv::Mat2f corners(cells.height + 1, cells.width + 1);
  for_each_cell(corners.size(), [&](cv::Point corner) {
    const cv::Point edge(std::min(corner.x * kMapCell, frame.width),
                         std::min(corner.y * kMapCell, frame.height));
    const cv::Point2f at = flow.at_luma(cv::Point2f(edge) - cv::Point2f(0.5f, 0.5f));
    corners(corner) = {at.x, at.y};
  });
  // Level-1 pixels of motion across a cell `pixels` wide, as luma pixels of motion per luma pixel.
  const auto most = [&](int pixels) { return tolerance * pixels / kLumaPerLevel1Pixel; };
  for_each_cell(cells, [&](cv::Point cell) {
    const cv::Size side = cell_pixels(cell, frame).size();
    const cv::Vec2f top_left = corners(cell), top_right = corners(cell.y, cell.x + 1);
    const cv::Vec2f bottom_left = corners(cell.y + 1, cell.x);
    const cv::Vec2f bottom_right = corners(cell.y + 1, cell.x + 1);
    const cv::Vec2f across = 0.5f * (top_right - top_left + bottom_right - bottom_left);
    const cv::Vec2f down = 0.5f * (bottom_left - top_left + bottom_right - top_right);
    if (std::max(std::abs(across[0]), std::abs(across[1])) > most(side.width) ||
        std::max(std::abs(down[0]), std::abs(down[1])) > most(side.height)) {
      distorted(cell) = 255;
    }
  });
  return distorted;
}

}  // namespace qohdr
