/*
 * Estimates a turn and a shift from the luma of two frames. Corners of one are matched as blocks
 * in the other, and the fit drops weakly correlated blocks, lets pairs of corners propose moves
 * and refits the best supported one to its supporters. The result is a 3x3 matrix, or an empty one
 * when too few blocks, too small a share of them or too narrow a region support the move.
 */
#include "align/global/rigid_motion.h"

#include <algorithm>
#include <cmath>

#include "align/exposures.h"
#include "align/global/global_homography.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr size_t kMinAgreeing = 12;
constexpr double kMinAgreeingShare = 0.5;
constexpr double kAgreement = 1.5;  // pixels between a block's match and where the move takes it
constexpr double kMinPairDistance = 32;  // pixels between two corners that propose a move
constexpr double kMinSpread = 0.25;      // of the frame's diagonal, across the agreeing corners

struct Pair {
  cv::Point2d from;
  cv::Point2d to;
};

// A positive angle turns x towards y: a quarter turn takes (1, 0) to (0, 1).
cv::Point2d turned(double angle, cv::Point2d p) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * p.x - s * p.y, s * p.x + c * p.y};
}

struct Move {
  double angle = 0;  // radians
  cv::Point2d shift;

  cv::Point2d operator()(cv::Point2d p) const { return turned(angle, p) + shift; }

  cv::Mat matrix() const {
    const double c = std::cos(angle), s = std::sin(angle);
    return cv::Mat(cv::Matx33d(c, -s, shift.x, s, c, shift.y, 0, 0, 1));
  }
};

// The least-squares turn and shift of the pairs.
template <typename Pairs>
Move fitted(const Pairs& pairs) {
  // The list must not be empty, since both sums are divided by its size.
  cv::Point2d from_mean, to_mean;
  for (const Pair& pair : pairs) {
    from_mean += pair.from;
    to_mean += pair.to;
  }
  from_mean /= static_cast<double>(std::size(pairs));
  to_mean /= static_cast<double>(std::size(pairs));
  double along = 0, across = 0;
  for (const Pair& pair : pairs) {
    const cv::Point2d f = pair.from - from_mean, t = pair.to - to_mean;
    // Summing dot and cross products weights each pair by its distance from the means. For offsets
    // (10, 0) and (-10, 0) matched to (0, 10) and (0, -10), `along` is 0 and `across` is 200, so
    // the angle is 90 degrees.
    along += f.dot(t);
    across += f.cross(t);
  }
  const double angle = std::atan2(across, along);
  return {angle, to_mean - turned(angle, from_mean)};
}

std::vector<Pair> agreeing(const std::vector<Pair>& pairs, const Move& move) {
  std::vector<Pair> agree;
  for (const Pair& pair : pairs) {
    if (cv::norm(move(pair.from) - pair.to) <= kAgreement) agree.push_back(pair);
  }
  return agree;
}

double spread(const std::vector<Pair>& pairs) {
  cv::Point2d low = pairs.front().from, high = low;
  for (const Pair& pair : pairs) {
    low = {std::min(low.x, pair.from.x), std::min(low.y, pair.from.y)};
    high = {std::max(high.x, pair.from.x), std::max(high.y, pair.from.y)};
  }
  return cv::norm(high - low);
}

}  // namespace

cv::Mat fit_rigid_motion(const std::vector<CornerBlock>& blocks, cv::Size frame) {
  std::vector<Pair> pairs;
  for (const CornerBlock& block : blocks) {
    if (block.ncc > kMinBlockCorrelation) pairs.push_back({cv::Point2d(block.corner), block.match});
  }
  // Every two pairs far enough apart propose a move; the one that most pairs agree with wins.
  std::vector<Pair> best;
  for (size_t i = 0; i < pairs.size(); ++i) {
    for (size_t j = i + 1; j < pairs.size(); ++j) {
      // A short baseline makes the angle unreliable: an error of 1.5 pixels across 32 already
      // turns the move by about 2.7 degrees.
      if (cv::norm(pairs[i].from - pairs[j].from) < kMinPairDistance) continue;
      const Pair two[] = {pairs[i], pairs[j]};
      std::vector<Pair> agree = agreeing(pairs, fitted(two));
      if (agree.size() > best.size()) best = std::move(agree);
    }
  }
  if (best.size() < kMinAgreeing) return {};
  // The move given is fitted again to all the pairs that agree with the first fit.
  best = agreeing(pairs, fitted(best));
  // The refit may lose supporters, even all of them, so an empty list must not reach fitted(), and
  // the count is tested again below.
  const Move move = best.empty() ? Move() : fitted(best);
  const double diagonal = std::hypot(frame.width, frame.height);
  HDR_LOGD("rigid motion: %zu of %zu blocks agree, spread %.0f px, turn %.3f deg, shift %.2f %.2f",
           best.size(), pairs.size(), best.empty() ? 0.0 : spread(best), move.angle * 180 / CV_PI,
           move.shift.x, move.shift.y);
  // The count comes first because spread() needs at least one pair. With 40 pairs in a 4000 x 3000
  // frame, 20 must agree and span at least 1250 pixels.
  if (best.size() < kMinAgreeing || best.size() < kMinAgreeingShare * pairs.size() ||
      spread(best) < kMinSpread * diagonal) {
    return {};
  }
  return move.matrix();
}

cv::Mat rigid_motion(const GLOBAL_ALIGN_PARA& params, const cv::Mat& from, const cv::Mat& to) {
  // A copy, so that the caller's search level stays as it was.
  GLOBAL_ALIGN_PARA full_size = params;
  full_size.total_level = 3;
  const BinnedLuma binned(from);
  std::vector<CornerBlock> blocks;
  for (const CornerPoint& corner :
       block_corners(full_size, binned.quarter, from.size(), /*for_brighter_frame=*/true)) {
    blocks.push_back(match_corner_block(full_size, to, from, {corner.x, corner.y}));
  }
  return fit_rigid_motion(blocks, from.size());
}

}  // namespace qohdr
