#include "align/flow/motion_edges.h"

#include <algorithm>
#include <array>
#include <limits>

#include "align/flow/patch.h"
#include "support/check.h"

namespace qohdr {
namespace {

// The nodes about a tile disagree when two of them lie further apart than this: luma pixels.
constexpr float kDisagreement = 0.3f;
// How much better than the flow's own vector a node's must match: squared grey levels over a tile.
constexpr float kClearlyBetter = 2 * kPatchArea;
// The nodes tried: those of the square of 4 x 4 about the tile, which holds the 2 x 2 between
// which the flow is read.
constexpr int kReach = 1;

// The level-1 flow's tiles are twice as large as these, as Tiles::vector() reads them.
static_assert(2 * kSharpTile == kPatchSize * kLumaPerLevel1Pixel);

// The finer flow's tiles, read from the level-1 flow, and their matches between target and frame.
class Tiles {
 public:
  Tiles(const Flow& flow, const cv::Mat1b& target, const cv::Mat& curve, const cv::Mat1b& frame,
        cv::Point origin)
      : flow_(flow), target_(target), frame_(frame), origin_(origin) {
    if (!curve.empty()) {
      QO_ASSERT(curve.type() == CV_8UC1 && curve.total() == 256 && curve.isContinuous());
      curve_ = curve.ptr<uint8_t>();
    }
  }

  // The vector of `tile`, in luma pixels: the flow's own, unless a node nearby matches clearly
  // better where the nodes about the tile disagree.
  cv::Vec2f vector(cv::Point tile) const {
    const cv::Size nodes = flow_.size();
    // The tile's centre among the nodes, which stand at the centres of tiles twice as large.
    const float x = std::clamp(tile.x * 0.5f - 0.25f, 0.f, nodes.width - 1.f);
    const float y = std::clamp(tile.y * 0.5f - 0.25f, 0.f, nodes.height - 1.f);
    const cv::Point corner(static_cast<int>(x), static_cast<int>(y));
    const cv::Point far(std::min(corner.x + 1, nodes.width - 1),
                        std::min(corner.y + 1, nodes.height - 1));
    const std::array<cv::Point2f, 4> around = {node(corner), node({far.x, corner.y}),
                                               node({corner.x, far.y}), node(far)};
    const float fx = x - corner.x, fy = y - corner.y;
    cv::Point2f best = (1 - fy) * ((1 - fx) * around[0] + fx * around[1]) +
                       fy * ((1 - fx) * around[2] + fx * around[3]);
    if (agree(around) || !inside_target(tile)) return {best.x, best.y};

    const Patch wanted = target_patch(tile);
    float least = error(wanted, tile, best) - kClearlyBetter;
    for (int row = corner.y - kReach; row <= corner.y + 1 + kReach; ++row) {
      for (int column = corner.x - kReach; column <= corner.x + 1 + kReach; ++column) {
        const cv::Point2f candidate =
            node({std::clamp(column, 0, nodes.width - 1), std::clamp(row, 0, nodes.height - 1)});
        const float candidate_error = error(wanted, tile, candidate);
        if (candidate_error < least) {
          least = candidate_error;
          best = candidate;
        }
      }
    }
    return {best.x, best.y};
  }

 private:
  cv::Point2f node(cv::Point cell) const {
    return static_cast<float>(kLumaPerLevel1Pixel) * flow_.at(cell);
  }

  static bool agree(const std::array<cv::Point2f, 4>& around) {
    for (size_t i = 0; i < around.size(); ++i) {
      for (size_t j = i + 1; j < around.size(); ++j) {
        if (cv::norm(around[i] - around[j]) > kDisagreement) return false;
      }
    }
    return true;
  }

  bool inside_target(cv::Point tile) const {
    return (tile.x + 1) * kSharpTile <= target_.cols && (tile.y + 1) * kSharpTile <= target_.rows;
  }

  Patch target_patch(cv::Point tile) const {
    Patch patch = load_patch_8x8(target_, tile * kSharpTile);
    if (curve_ != nullptr) {
      for (uint8_t& value : patch) value = curve_[value];
    }
    return patch;
  }

  // The squared difference between the target's tile and the frame's patch that `vector` points
  // to; a vector that leads the patch out of the frame matches nothing.
  float error(const Patch& wanted, cv::Point tile, cv::Point2f vector) const {
    const cv::Point2f at = cv::Point2f(tile * kSharpTile + origin_) + vector;
    if (!(at.x >= 0 && at.y >= 0 && at.x + kPatchSize + 1 < frame_.cols &&
          at.y + kPatchSize + 1 < frame_.rows)) {
      return std::numeric_limits<float>::infinity();
    }
    return computeSSD_8x8(wanted, interp_patch_8x8(frame_, at)).ssd;
  }

  const Flow& flow_;
  const cv::Mat1b& target_;
  const uint8_t* curve_ = nullptr;
  const cv::Mat1b& frame_;
  const cv::Point origin_;
};

}  // namespace

cv::Mat luma_flow_with_sharp_motion_edges(const Flow& flow, const cv::Mat1b& target,
                                          const cv::Mat& curve, const cv::Mat1b& frame,
                                          cv::Point origin) {
  const Tiles tiles(flow, target, curve, frame, origin);
  cv::Mat2f sharp((target.rows + kSharpTile - 1) / kSharpTile,
                  (target.cols + kSharpTile - 1) / kSharpTile);
  for_each_cell(sharp.size(), [&](cv::Point tile) { sharp(tile) = tiles.vector(tile); });
  return sharp;
}

}  // namespace qohdr
