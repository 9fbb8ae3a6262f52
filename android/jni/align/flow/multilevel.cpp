/*
 * Finds how a frame moved against a reference by searching from the coarsest pyramid level to the
 * finest: the coarsest starts from zero, each finer one from the doubled vectors of the level
 * above. The entry points differ in the mask, in where refinement stops and in how they treat the
 * finest level, but their searches all run through search_levels(). The state lies in the frame's
 * pyramid, whose flows are overwritten as the search descends. Results wanted at level 1 are then
 * doubled down to it from the finest level searched.
 */
#include "align/flow/multilevel.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "align/flow/patch.h"
#include "align/flow/refine.h"
#include "align/flow/search.h"
#include "neon/binning.h"
#include "support/check.h"

namespace qohdr {
namespace {

// Lies above every real level, so the test `level >= finest_refined_level` fails throughout and
// nothing is refined.
constexpr int kNoLevel = std::numeric_limits<int>::max();

bool is_searchable(const DIS_PARA& para) { return para.coarsest_level >= para.finest_level; }

// Coarse levels have few patches and far to go.
int iteration_budget(int level) { return std::clamp(2 * level, 2, 16); }

// A patch is left out only where the patches below it are. The coarsest level is searched whole.
std::vector<cv::Mat> mask_pyramid(const cv::Mat& mask, const DisFlowPyramid& frame) {
  // Entries left empty mean no mask at that level. The loop below ends before the last level: with
  // a coarsest level of 5 it fills 2 to 4 and leaves 5 empty.
  std::vector<cv::Mat> masks(frame.size());
  if (mask.empty()) return masks;
  masks[1] = mask;
  for (size_t level = 2; level + 1 < frame.size(); ++level) {
    // The crop fits the binned mask to the level's patch grid, so the binned mask must be no
    // smaller than that grid.
    masks[level] = binning_by2_8UC1_neon(masks[level - 1])(cv::Rect({}, frame[level].flow.size()));
  }
  return masks;
}

// Where the search at `level` found no clearly better match than `carried` gives, the patch keeps
// the carried vector.
void keep_unless_clearly_better(const DisRefLevel& reference, DisFlowLevel& frame,
                                const DIS_PARA& para, const Flow& carried, float margin) {
  for_each_cell(carried.size(), [&](cv::Point cell) {
    const cv::Point top_left = cell * para.patch_step;
    const Patch wanted = load_patch_8x8(reference.img, top_left);
    const float found = computeSSD_8x8(wanted, frame.patch_at(top_left, frame.flow.at(cell))).ssd;
    const float kept = computeSSD_8x8(wanted, frame.patch_at(top_left, carried.at(cell))).ssd;
    // Equality goes to the carried vector: with a margin of 100 and a found error of 500, a
    // carried error of 600 still keeps it, and 601 gives way to the search.
    if (!(found + margin < kept)) frame.flow.set(cell, carried.at(cell));
  });
}

// With `finest_margin`, the finest level corrects the vectors carried to it only where its search
// matches better by more than that (keep_unless_clearly_better()).
void search_levels(const DisRefPyramid& reference, DisFlowPyramid& frame, const DIS_PARA& para,
                   int finest_refined_level, const cv::Mat& mask,
                   std::optional<float> finest_margin = std::nullopt) {
  if (!is_searchable(para)) return;
  // The last entry is taken for the coarsest level below, so a pyramid built with other levels
  // than `para` names must not get past here.
  QO_ASSERT(reference.size() == frame.size() && std::ssize(frame) == para.coarsest_level + 1);
  const std::vector<cv::Mat> masks = mask_pyramid(mask, frame);
  // No level lies above to start from, and a pyramid searched before would still hold its old
  // vectors here. The finer levels need no reset, as upsampling overwrites them.
  frame.back().flow = Flow::zeros(frame.back().flow.size());
  for (int level = para.coarsest_level; level >= para.finest_level; --level) {
    // When only one level is searched nothing was carried to it, so there is nothing to correct
    // and its search stands as it is.
    const bool corrects =
        finest_margin && level == para.finest_level && level < para.coarsest_level;
    // A deep copy, because the search replaces the very values that it has to be compared with
    // afterwards.
    const Flow carried = corrects ? frame[level].flow.clone() : Flow();
    search_flow(reference[level], frame[level], para, iteration_budget(level), masks[level]);
    if (corrects) {
      keep_unless_clearly_better(reference[level], frame[level], para, carried, *finest_margin);
    }
    // Refinement follows the choice between carried and found vectors and precedes the upsampling,
    // so the next level starts from smoothed vectors.
    if (level >= finest_refined_level) {
      refine_flow_level(reference[level], frame[level], para, level);
    }
    if (level > para.finest_level) upsample_flow_by2(frame[level].flow, frame[level - 1].flow);
  }
}

Flow carried_to_level1(DisFlowPyramid& frame, const DIS_PARA& para) {
  // The searchable test also guards the index: with finest level 3 and coarsest 2 the pyramid has
  // no level 3, and the zero flow that level 1 was built with is returned.
  for (int level = para.finest_level; is_searchable(para) && level > 1; --level) {
    upsample_flow_by2(frame[level].flow, frame[level - 1].flow);
  }
  return frame[1].flow;
}

}  // namespace

Flow dis_flow_at_level1(const DisRefPyramid& reference, DisFlowPyramid& frame, const DIS_PARA& para,
                        const cv::Mat& mask) {
  dis_flow_multilevel(reference, frame, para, /*refine=*/true, mask);
  return carried_to_level1(frame, para);
}

Flow dis_flow_at_level1_over_level2(const DisRefPyramid& reference, DisFlowPyramid& frame,
                                    const DIS_PARA& para, const cv::Mat& mask, float margin) {
  QO_ASSERT(para.finest_level == 1);
  // Refining from level 2 up leaves level 1 out, so each of its vectors is either the carried or
  // the found one, not a blend with its neighbours.
  search_levels(reference, frame, para, /*finest_refined_level=*/2, mask, margin);
  return frame[1].flow;
}

Flow dis_flow_unmasked_at_level1(const DisRefPyramid& reference, DisFlowPyramid frame,
                                 const DIS_PARA& para) {
  dis_flow_multilevel_unmasked(reference, frame, para, /*refine=*/true);
  return carried_to_level1(frame, para);
}

void dis_flow_multilevel(const DisRefPyramid& reference, DisFlowPyramid& frame,
                         const DIS_PARA& para, bool refine, const cv::Mat& mask) {
  search_levels(reference, frame, para, refine ? 2 : kNoLevel, mask);
}

Flow dis_flow_multilevel_unmasked(const DisRefPyramid& reference, DisFlowPyramid& frame,
                                  const DIS_PARA& para, bool refine) {
  if (!is_searchable(para)) {
    // The pyramid may not reach the finest level here, so the grid is worked out from the
    // reference's full size instead of read from a level.
    return Flow::zeros(patch_grid(level_size(reference[0].img.size(), para.finest_level), para));
  }
  // The limit moves with the finest level: for 2, refinement begins at 3, where
  // dis_flow_multilevel() would begin at 2. For 1 both begin at 2.
  search_levels(reference, frame, para, refine ? para.finest_level + 1 : kNoLevel, {});
  return frame[para.finest_level].flow;
}

Flow dis_flow_against_pyramid(const DisRefPyramid& reference, const cv::Mat& frame_y,
                              const DIS_PARA& para) {
  DisFlowPyramid frame = build_binned_pyramid(frame_y, para);
  return dis_flow_multilevel_unmasked(reference, frame, para, /*refine=*/true);
}

// A pixel of the coarse level spans two of the fine one, hence the factor: (1.5, -2) becomes (3,
// -4). `fine` must already have its size, and `coarse` at least one cell. Where the fine grid is
// more than twice as large the index is clamped: over 3 coarse columns, fine column 6 would ask
// for 3 and takes 2.
void upsample_flow_by2(const Flow& coarse, Flow& fine) {
  const cv::Point last = cv::Point(coarse.size()) - cv::Point(1, 1);
  for_each_cell(fine.size(), [&](cv::Point cell) {
    fine.set(cell, 2 * coarse.at({std::min(cell.x / 2, last.x), std::min(cell.y / 2, last.y)}));
  });
}

}  // namespace qohdr
