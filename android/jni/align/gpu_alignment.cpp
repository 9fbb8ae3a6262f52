/*
 * Aligns a brighter frame on the GPU by brightening the reference with a curve, searching the flow
 * between the two and remapping the frame by it. Both entry points upload their planes and share
 * the remaining steps; the class runs one of them as a task and hands out its flow after waiting.
 */
#include "align/gpu_alignment.h"

#include "align/flow/gpu_flow.h"
#include "gpu/opencl_resource.h"
#include "gpu/ops/levels.h"
#include "support/timer.h"

namespace qohdr {
namespace {

constexpr char kTimerLabel[] = "local align_brighter ON GPU ...";

// `out.y` holds the brightened reference until the aligned frame takes its place.
Flow align_uploaded(const ClImage& reference_y, GpuPlanes frame, const cv::Mat& curve,
                    const DIS_PARA& para, GpuPlanes out) {
  ocl_LUT_8UC1(reference_y, ClImage(curve), out.y);
  // The search must precede the remap, which overwrites the brightened reference in `out.y`.
  const ClImage flow = gpu_flow_at_level1(out.y, frame.y, para);
  gpu_remap_yuv_by_flow(frame, out, flow);
  ocl_finish();
  return Flow::unpack(flow.to_mat());
}

}  // namespace

Flow local_align_brighter_gpu(const YuvPlanes& reference, const YuvPlanes& frame,
                              const cv::Mat& curve, const DIS_PARA& para, GpuPlanes reference_out,
                              GpuPlanes unaligned, GpuPlanes out) {
  const MyTimer timer(kTimerLabel);
  unaligned.upload(frame);
  reference_out.upload(reference);
  return align_uploaded(reference_out.y, unaligned, curve, para, out);
}

Flow local_align_brighter_gpu_inplace(const cv::Mat& reference_y, const YuvPlanes& frame,
                                      const cv::Mat& curve, const DIS_PARA& para,
                                      GpuPlanes unaligned, GpuPlanes out) {
  const MyTimer timer(kTimerLabel);
  unaligned.upload(frame);
  // Here the curve is applied in place, with `out.y` as both source and target.
  out.y.upload(reference_y);
  return align_uploaded(out.y, unaligned, curve, para, out);
}

BrighterFrameOnGpu::BrighterFrameOnGpu(AlignmentJob& job, int reference, int frame)
    : staging_(job.frames.size()) {
  job.timer.restart("ev6 get_curve");
  const cv::Mat curve = brightening_curve(job.lumas[reference], job.lumas[frame]);
  // The task holds `this` and `job` by reference, so both must stay in place until it ends; the
  // curve is captured by value because it is local to the constructor.
  task_.run([this, &job, reference, frame, curve] {
    flow_ = local_align_brighter_gpu(job.frames[reference], job.frames[frame], curve, job.para,
                                     job.out[reference], staging(), job.out[frame]);
  });
}

}  // namespace qohdr
