#include "align/flow/multilevel.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "align/flow/refine.h"
#include "align/flow/search.h"
#include "neon/binning.h"
#include "support/check.h"

namespace qohdr {
namespace {

constexpr int kNoLevel = std::numeric_limits<int>::max();

bool is_searchable(const DIS_PARA& para) { return para.coarsest_level >= para.finest_level; }

// Coarse levels have few patches and far to go.
int iteration_budget(int level) { return std::clamp(2 * level, 2, 16); }

// A patch is left out only where the patches below it are. The coarsest level is searched whole.
std::vector<cv::Mat> mask_pyramid(const cv::Mat& mask, const DisFlowPyramid& frame) {
  std::vector<cv::Mat> masks(frame.size());
  if (mask.empty()) return masks;
  masks[1] = mask;
  for (size_t level = 2; level + 1 < frame.size(); ++level) {
    masks[level] = binning_by2_8UC1_neon(masks[level - 1])(cv::Rect({}, frame[level].flow.size()));
  }
  return masks;
}

void search_levels(const DisRefPyramid& reference, DisFlowPyramid& frame, const DIS_PARA& para,
                   int finest_refined_level, const cv::Mat& mask) {
  if (!is_searchable(para)) return;
  QO_ASSERT(reference.size() == frame.size() && std::ssize(frame) == para.coarsest_level + 1);
  const std::vector<cv::Mat> masks = mask_pyramid(mask, frame);
  frame.back().flow = Flow::zeros(frame.back().flow.size());
  for (int level = para.coarsest_level; level >= para.finest_level; --level) {
    search_flow(reference[level], frame[level], para, iteration_budget(level), masks[level]);
    if (level >= finest_refined_level) {
      refine_flow_level(reference[level], frame[level], para, level);
    }
    if (level > para.finest_level) upsample_flow_by2(frame[level].flow, frame[level - 1].flow);
  }
}

Flow carried_to_level1(DisFlowPyramid& frame, const DIS_PARA& para) {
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
    return Flow::zeros(patch_grid(level_size(reference[0].img.size(), para.finest_level), para));
  }
  search_levels(reference, frame, para, refine ? para.finest_level + 1 : kNoLevel, {});
  return frame[para.finest_level].flow;
}

Flow dis_flow_against_pyramid(const DisRefPyramid& reference, const cv::Mat& frame_y,
                              const DIS_PARA& para) {
  DisFlowPyramid frame = build_binned_pyramid(frame_y, para);
  return dis_flow_multilevel_unmasked(reference, frame, para, /*refine=*/true);
}

void upsample_flow_by2(const Flow& coarse, Flow& fine) {
  const cv::Point last = cv::Point(coarse.size()) - cv::Point(1, 1);
  for_each_cell(fine.size(), [&](cv::Point cell) {
    fine.set(cell, 2 * coarse.at({std::min(cell.x / 2, last.x), std::min(cell.y / 2, last.y)}));
  });
}

}  // namespace qohdr
