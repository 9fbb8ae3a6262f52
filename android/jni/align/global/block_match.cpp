#include "align/global/block_match.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "neon/binning.h"

namespace qohdr {
namespace {

// How far a level looks on either side of the coarser level's match. A coarse pixel covers two
// finer ones, so a search that stopped at the match would move every block that lies on the far
// one by a pixel of that level: the fit would take a still frame for a shifted one.
constexpr int kHalfSizeReach = 5;
constexpr int kFullSizeReach = 3;

// A block and the window in which it is searched, at one size.
struct SearchLevel {
  cv::Mat block;
  cv::Mat window;

  SearchLevel halved() const {
    return {binning_by2_8UC1_neon(block), binning_by2_8UC1_neon(window)};
  }
};

struct Match {
  cv::Point position;  // of the block's first pixel in the window
  double ncc = 0;
  cv::Point2f fraction;  // where the correlation peaks between positions, within half a position
};

// The vertex of the parabola through the correlations on either side of the best position. Every
// block of a frame moves by nearly the same amount, so whole positions alone would put them all on
// the same side of their true match, and the homography would carry that error everywhere.
float peak_offset(float before, float best, float after) {
  const float curvature = before - 2 * best + after;
  if (curvature >= 0) return 0;  // no peak: flat, or a best position on a slope's end
  return std::clamp(0.5f * (before - after) / curvature, -0.5f, 0.5f);
}

Match best_match(const SearchLevel& level) {
  cv::Mat1f correlation;
  cv::matchTemplate(level.window, level.block, correlation, cv::TM_CCOEFF_NORMED);
  Match best;
  cv::minMaxLoc(correlation, nullptr, &best.ncc, nullptr, &best.position);
  const cv::Point p = best.position;
  if (p.x > 0 && p.x + 1 < correlation.cols) {
    best.fraction.x =
        peak_offset(correlation(p.y, p.x - 1), correlation(p), correlation(p.y, p.x + 1));
  }
  if (p.y > 0 && p.y + 1 < correlation.rows) {
    best.fraction.y =
        peak_offset(correlation(p.y - 1, p.x), correlation(p), correlation(p.y + 1, p.x));
  }
  return best;
}

Match refine_match(const SearchLevel& level, const Match& coarser, int reach) {
  const cv::Point start(std::max(0, 2 * coarser.position.x - reach),
                        std::max(0, 2 * coarser.position.y - reach));
  const cv::Point end(2 * coarser.position.x + reach, 2 * coarser.position.y + reach);
  const cv::Rect nearby = cv::Rect(start, level.block.size() + cv::Size(end - start)) &
                          cv::Rect({}, level.window.size());
  Match best = best_match({level.block, level.window(nearby)});
  best.position += start;
  return best;
}

}  // namespace

CornerBlock match_corner_block(const GLOBAL_ALIGN_PARA& params, const cv::Mat& I1,
                               const cv::Mat& I2, cv::Point corner) {
  const cv::Point half(params.block_win_size / 2, params.block_win_size / 2);
  const cv::Point reach = half + cv::Point(params.search_range, params.search_range);
  const cv::Rect window = cv::Rect(corner - reach, corner + reach) & cv::Rect({}, I1.size());
  const SearchLevel full_size = {I2(cv::Rect(corner - half, corner + half)), I1(window)};
  const SearchLevel half_size = full_size.halved();

  Match match = refine_match(half_size, best_match(half_size.halved()), kHalfSizeReach);
  cv::Point2f position;
  if (params.total_level == 3) {
    match = refine_match(full_size, match, kFullSizeReach);
    position = cv::Point2f(match.position) + match.fraction;
  } else {
    // The block and its window were both binned from their first pixels: positions just double.
    position = 2 * (cv::Point2f(match.position) + match.fraction);
  }
  return {corner, cv::Point2f(window.tl() + half) + position, static_cast<float>(match.ncc)};
}

}  // namespace qohdr
