/*
 * Frames 3 and 2 are each aligned straight to frame 0, one in a task and one on the calling
 * thread, into separate mapped images, so neither waits for the other's result.
 */
#include "align/bracket/layouts.h"
#include "align/frame_alignment.h"
#include "support/check.h"

namespace qohdr {

std::vector<Flow> align_to_first(const AlignmentJob& job, TaskGroup* earlier_work) {
  QO_ASSERT(job.frames.count() >= 4);
  const BinnedLuma& reference = job.lumas[0];
  const MappedPlanes second(job.out[1]), third(job.out[2]);

  Flow flow_3;
  TaskGroup align_frame3_task;
  align_frame3_task.run([&] {
    flow_3 = local_align_brighter_cpu(reference.full, job.frames[3],
                                      matching_curve(reference, job.lumas[3]), job.para,
                                      second.planes());
  });
  const Flow flow_2 = local_align_brighter_cpu(reference.full, job.frames[2],
                                               brightening_curve(reference, job.lumas[2]), job.para,
                                               third.planes());
  // The task writes `flow_3` and `second` by reference, so it must end before they are read or go
  // out of scope.
  align_frame3_task.wait();
  if (earlier_work) earlier_work->wait();

  job.out[0].upload(job.frames[1]);
  job.out[3].upload(job.frames[0]);
  job.copy_from(4);
  return {flow_3, flow_2};
}

}  // namespace qohdr
