/*
 * Improves the flow of one level patch by patch. A patch starts from its own vector, is offered
 * those of two neighbours, and descends from the cheapest by Gauss-Newton steps. PatchSearch holds
 * the state of one such search, and its candidates all pass through try_vector(), which keeps one
 * only if it lowers the sum of absolute differences. search_flow() writes each result straight
 * back into the flow, so that patches later in the same sweep can take it up.
 */
#include "align/flow/search.h"

#include <algorithm>

#include "support/check.h"

namespace qohdr {
namespace {

constexpr float kMaxRefinement = 1.5f;  // pixels per axis and sweep

// How far a candidate's brightness may be shifted towards the reference patch's.
constexpr float kShiftLimitOfMean = 0.3f;
// Takes over in dark patches: at a mean of 50 the share above gives only 15, so 20 is used, while
// a mean of 100 gives 30.
constexpr int kMinShiftLimit = 20;  // grey levels
constexpr int kMaxBrightnessAdjustments = 4;

// The search for one patch of the reference. It remembers the best vector offered so far.
class PatchSearch {
 public:
  PatchSearch(const DisRefLevel& reference, const DisFlowLevel& frame, cv::Point cell, int step)
      : reference_(reference),
        frame_(frame),
        cell_(cell),
        top_left_(cell * step),
        wanted_(load_patch_8x8(reference.img, top_left_)),
        wanted_sum_(patch_sum(wanted_)),
        shift_limit_(std::max(
            static_cast<int>(static_cast<float>(wanted_sum_) / kPatchArea * kShiftLimitOfMean),
            kMinShiftLimit)) {
    try_vector(frame.flow.at(cell));
  }

  void consider(cv::Point2f vector) {
    if (vector != best_) try_vector(vector);
  }

  // Descends from the best vector for as long as that pays.
  cv::Point2f refined(int max_steps) {
    const GradientPatch Ix = load_patch_8x8(reference_.Ix, top_left_);
    const GradientPatch Iy = load_patch_8x8(reference_.Iy, top_left_);
    const float xx = reference_.tensor.invHxx(cell_);
    const float yy = reference_.tensor.invHyy(cell_);
    const float xy = reference_.tensor.invHxy(cell_);
    const cv::Point2f start = best_;
    for (int step = 0; step < max_steps; ++step) {
      const cv::Point2f b = patch_grad_residual_8x8(Ix, Iy, wanted_, best_patch_);
      if (!try_vector(best_ - cv::Point2f(xx * b.x + xy * b.y, xy * b.x + yy * b.y))) break;
    }
    // The limit counts from the candidate that the descent began with, not from the cell's old
    // vector: a start of 2.0 that descends to 4.2 ends at 3.5.
    return start + cv::Point2f(std::clamp(best_.x - start.x, -kMaxRefinement, kMaxRefinement),
                               std::clamp(best_.y - start.y, -kMaxRefinement, kMaxRefinement));
  }

 private:
  bool try_vector(cv::Point2f vector) {
    Patch candidate = frame_.patch_at(top_left_, vector);
    match_patch_mean_bounded(candidate, wanted_sum_, kMaxBrightnessAdjustments, shift_limit_);
    const int cost = patch_sad(candidate, wanted_);
    // A tie keeps the earlier vector, so the patch's own wins over an equally good neighbour's. A
    // descent step that gains nothing also ends here and leaves the best untouched.
    if (cost >= best_cost_) return false;
    best_ = vector;
    best_cost_ = cost;
    best_patch_ = candidate;
    return true;
  }

  // Members initialise in this order, and the constructor reads top_left_ for wanted_ and
  // wanted_sum_ for shift_limit_, so the order must stay.
  const DisRefLevel& reference_;
  const DisFlowLevel& frame_;
  const cv::Point cell_;
  const cv::Point top_left_;
  const Patch wanted_;
  const int wanted_sum_;
  const int shift_limit_;

  cv::Point2f best_;
  int best_cost_ = std::numeric_limits<int>::max();
  Patch best_patch_{};
};

}  // namespace

void search_flow(const DisRefLevel& reference, DisFlowLevel& frame, const DIS_PARA& para, int iters,
                 const cv::Mat1b& mask) {
  const int patch_size = para.patch_size;
  QO_ASSERT(patch_size == 8);
  Flow& flow = frame.flow;
  const cv::Size grid = flow.size();
  QO_ASSERT(reference.tensor.invHxx.size() == grid && (mask.empty() || mask.size() == grid));

  for (const int direction : {1, -1}) {
    // The second sweep mirrors the first: on a 10 x 8 grid, progress (2, 1) is cell (7, 6), and
    // its neighbours are (8, 6) and (7, 7), which this sweep has already passed.
    const cv::Point first = direction > 0 ? cv::Point() : cv::Point(grid) - cv::Point(1, 1);
    for_each_cell(grid, [&](cv::Point progress) {
      const cv::Point cell = first + direction * progress;
      if (!mask.empty() && mask(cell) == 0) {
        flow.set(cell, {});
        return;
      }
      PatchSearch search(reference, frame, cell, para.patch_step);
      if (progress.x > 0) search.consider(flow.at({cell.x - direction, cell.y}));
      if (progress.y > 0) search.consider(flow.at({cell.x, cell.y - direction}));
      // Each sweep gets half the steps, rounded down; with `iters` below 2 a patch only picks
      // among the candidates.
      flow.set(cell, search.refined(iters / 2));
    });
  }
}

}  // namespace qohdr
