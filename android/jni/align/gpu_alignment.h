// The local alignment of a frame that is brighter than the reference, all on the GPU. It is meant
// to run as a task beside the CPU alignment of a darker frame.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"
#include "align/job.h"
#include "align/warp/gpu_planes.h"
#include "support/thread_pool.h"

namespace qohdr {

// Both upload `frame` into `unaligned`, leave it aligned in `out`, wait for the GPU, and return the
// level-1 flow. `curve` gives the reference the frame's brightness.

// Also uploads the reference into `reference_out`, for the caller.
Flow local_align_brighter_gpu(const YuvPlanes& reference, const YuvPlanes& frame,
                              const cv::Mat& curve, const DIS_PARA& para, GpuPlanes reference_out,
                              GpuPlanes unaligned, GpuPlanes out);

// Needs no image for the reference, which passes through `out`.
Flow local_align_brighter_gpu_inplace(const cv::Mat& reference_y, const YuvPlanes& frame,
                                      const cv::Mat& curve, const DIS_PARA& para,
                                      GpuPlanes unaligned, GpuPlanes out);

// A brighter frame of a job aligned to another of its frames by local_align_brighter_gpu, in a task
// of its own from here on, while the caller aligns the darker frames. Both frames go into their
// images of the job; the staging images, which hold the frame until then, are the caller's once
// flow() has returned.
class BrighterFrameOnGpu {
 public:
  BrighterFrameOnGpu(AlignmentJob& job, int reference, int frame);

  // Waits for the task, helping, and gives the frame's level-1 flow.
  Flow flow() {
    task_.wait(/*help=*/true);
    return flow_;
  }

  GpuPlanes staging() { return staging_.planes(); }

 private:
  GpuFrame staging_;
  Flow flow_;
  TaskGroup task_;
};

}  // namespace qohdr
