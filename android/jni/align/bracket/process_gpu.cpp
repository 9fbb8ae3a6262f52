// localAlign::process into GPU images: picks the layout of the burst.

#include <utility>

#include "align/bracket/layouts.h"
#include "align/local_align.h"

namespace qohdr {
namespace {

// From spare, darker, brighter, reference to darker, reference, brighter, spare.
void move_reference_second(SharedImages& images) {
  // The order of the swaps matters: spare, darker, brighter, reference becomes darker, spare,
  // brighter, reference, and the second swap then trades spare for reference.
  std::swap(images[0], images[1]);
  std::swap(images[1], images[3]);
}

}  // namespace

// Only reference 2 fills `unfilled` and `cut_outs`, and only the unstaggered reference 1 sets
// `global_align_failed`; otherwise they stay as the caller left them. Any reference beyond 2
// aligns nothing and returns no flows.
std::vector<FlowPair> localAlign::process(const std::vector<cv::Mat>& y_mats,
                                          const std::vector<cv::Mat>& uv_mats, SharedImages& y_clis,
                                          SharedImages& uv_clis, int ref, bool& global_align_failed,
                                          TaskGroup* earlier_work, std::vector<cv::Mat>* unfilled,
                                          std::vector<CutOutCells>* cut_outs) const {
  AlignmentJob job(kFirstAlignStage, {y_mats, uv_mats, ref}, y_clis, uv_clis, finest_level(ref));
  std::vector<Flow> flows;
  if (ref == 2) {
    flows = align_chain(job, unfilled, cut_outs);
  } else if (ref == 0) {
    flows = args_.use_stagger ? align_staggered_pairs(job, earlier_work)
                              : align_to_first(job, earlier_work);
  } else if (ref == 1 && args_.use_stagger) {
    flows = align_staggered_chain(job, earlier_work);
  } else if (ref == 1) {
    flows = align_neighbours(job, args_.stage_in_first_images, global_align_failed);
    // Three frames already lie as darker, reference, brighter. Luma and chroma must move alike to
    // stay paired.
    if (job.frames.count() == 4) {
      move_reference_second(y_clis);
      move_reference_second(uv_clis);
    }
  }

  std::vector<FlowPair> full_size;
  // Vectors count half-size pixels, so 3 becomes 6; the grid keeps its cells.
  for (const Flow& flow : flows) full_size.emplace_back(2 * flow.x, 2 * flow.y);
  return full_size;
}

}  // namespace qohdr
