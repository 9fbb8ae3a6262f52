/*
 * Sets up the state that the steps of an alignment share, and copies a run of last frames
 * unaligned.
 */
#include "align/job.h"

#include <utility>

namespace qohdr {

// `exposures` is moved into `frames`, so the later initialisers must read `frames`.
AlignmentJob::AlignmentJob(std::string first_stage, Exposures exposures, const SharedImages& y_clis,
                           const SharedImages& uv_clis, int finest_level)
    : timer(std::move(first_stage)),
      frames(std::move(exposures)),
      out(frames.destinations(y_clis, uv_clis)),
      para(dis_parameters(frames.size(), finest_level)) {
  for (int i = 0; i < frames.count(); ++i) lumas.emplace_back(frames[i].y);
  load_global_align_params(global);
}

void AlignmentJob::copy_from(int first) const {
  for (int i = first; i < frames.count(); ++i) copy(i);
}

}  // namespace qohdr
