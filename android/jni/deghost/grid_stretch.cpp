#include "deghost/grid_stretch.h"

#include <opencv2/imgproc.hpp>
#include <vector>

#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

// Calls `stretch(window, tile)` for the tiles of `area` (pixels), with the window of a grid of
// `grid` cells of `scale` pixels that stretching each tile reads: its own cells and one more on
// each side, within the grid. A bilinear stretch of a window gives each pixel of its tile (in the
// window's pixels) the value that the stretch of the whole grid gives it, so that a tile can be
// left out where the window holds only zeros, and the cost follows the cells that hold something.
// The tiles are apart, and each row of them is a task on the pool.
template <typename Stretch>
void for_each_tile(cv::Size grid, int scale, cv::Rect area, const Stretch& stretch) {
  constexpr int kTile = 8;  // cells of the grid, the side of a tile
  // A power of two places a window's pixels on the grid exactly as the whole grid's.
  QO_ASSERT(scale > 0 && (scale & (scale - 1)) == 0);
  const int side = kTile * scale;
  TaskGroup rows;
  for (int top = area.y; top < area.br().y; top += side) {
    rows.run([=, &stretch] {
      for (int left = area.x; left < area.br().x; left += side) {
        const cv::Rect tile = area & cv::Rect(left, top, side, side);
        const cv::Rect window =
            cv::Rect(cv::Point(tile.x / scale - 1, tile.y / scale - 1),
                     cv::Point(tile.br().x / scale + 2, tile.br().y / scale + 2)) &
            cv::Rect(cv::Point(), grid);
        const cv::Point origin = window.tl() * scale;
        const cv::Rect inside = (tile - origin) & cv::Rect(cv::Point(), window.size() * scale);
        if (!inside.empty()) stretch(window, inside);
      }
    });
  }
  rows.wait(true);
}

bool holds_nonzero(const cv::Mat& map) { return cv::countNonZero(map.reshape(1)) > 0; }

}  // namespace

void add_stretched(cv::Mat& plane, const cv::Mat& correction, int scale, cv::Rect area) {
  // Stretched apart, the lifts and the cuts keep to 8 bits; their difference is the same.
  cv::Mat lifts, cuts;
  cv::Mat(cv::max(correction, 0.0f)).convertTo(lifts, plane.type());
  cv::Mat(cv::max(-correction, 0.0f)).convertTo(cuts, plane.type());
  for_each_tile(correction.size(), scale, area, [&](cv::Rect window, cv::Rect inside) {
    cv::Mat corrected = plane(inside + window.tl() * scale);
    for (const cv::Mat* levels : {&lifts, &cuts}) {
      if (!holds_nonzero((*levels)(window))) continue;
      cv::Mat stretched;
      cv::resize((*levels)(window), stretched, window.size() * scale, 0, 0, cv::INTER_LINEAR);
      if (levels == &lifts) {
        corrected += stretched(inside);
      } else {
        corrected -= stretched(inside);
      }
    }
  });
}

void blend_stretched(cv::Mat& plane, const cv::Mat& fill, const cv::Mat& weight, int scale,
                     cv::Rect area) {
  const cv::Rect weighted = cv::boundingRect(weight > 0);
  if (weighted.empty()) return;
  // A cell's weight reaches the pixels up to the centres of its neighbours.
  area &= cv::Rect((weighted.tl() - cv::Point(1, 1)) * scale,
                   (weighted.br() + cv::Point(1, 1)) * scale);
  for_each_tile(fill.size(), scale, area, [&](cv::Rect window, cv::Rect inside) {
    if (!holds_nonzero(weight(window))) return;
    cv::Mat stretched_fill, stretched_weight;
    cv::resize(fill(window), stretched_fill, window.size() * scale, 0, 0, cv::INTER_LINEAR);
    cv::resize(weight(window), stretched_weight, window.size() * scale, 0, 0, cv::INTER_LINEAR);
    cv::Mat own;
    cv::Mat blended = plane(inside + window.tl() * scale);
    blended.convertTo(own, fill.type());
    if (fill.channels() == 2)
      cv::merge(std::vector<cv::Mat>{stretched_weight, stretched_weight}, stretched_weight);
    cv::Mat towards = stretched_fill(inside) - own;
    own += towards.mul(stretched_weight(inside));
    own.convertTo(blended, plane.type());
  });
}

}  // namespace qohdr
