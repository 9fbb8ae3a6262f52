// A frame that goes up to the GPU in a task while its flow is still being searched on the CPU.
#pragma once

#include "align/flow/flow.h"
#include "align/warp/gpu_planes.h"
#include "support/thread_pool.h"

namespace qohdr {

class StagedFrame {
 public:
  // `staging` belongs to this object for as long as it lives.
  StagedFrame(const YuvPlanes& frame, GpuPlanes staging) : staging_(staging) {
    frame_upload_task_.run([frame, staging] { staging.upload(frame); });
  }

  // Waits for the upload, and then for the warp.
  void warp_into(GpuPlanes out, const Flow& flow) {
    frame_upload_task_.wait(/*help=*/true);
    warp_on_gpu(staging_, out, flow);
  }

 private:
  GpuPlanes staging_;
  TaskGroup frame_upload_task_;
};

}  // namespace qohdr
