/*
 * Warps a frame's chroma and luma on the GPU with one crop remap each, at an origin given in luma
 * pixels; warp_on_gpu alone also waits for the result.
 */
#include "align/warp/gpu_planes.h"

#include "gpu/opencl_resource.h"
#include "gpu/ops/remap.h"

namespace qohdr {

void gpu_remap_yuv_by_flow(GpuPlanes src, GpuPlanes dst, const ClImage& flow, cv::Point origin) {
  // Chroma has half the luma's resolution, so its tile is half as wide and an origin of (6, 10)
  // becomes (3, 5).
  ocl_remap_uv_crop(src.uv, dst.uv, flow, kPatchSize, {origin.x / 2, origin.y / 2});
  ocl_remap_y_crop(src.y, dst.y, flow, 2 * kPatchSize, origin);
}

void gpu_remap_yuv_by_flow(GpuPlanes src, GpuPlanes dst, const ClImage& flow,
                           const ClImage& luma_flow, int luma_tile, cv::Point origin) {
  ocl_remap_uv_crop(src.uv, dst.uv, flow, kPatchSize, {origin.x / 2, origin.y / 2});
  ocl_remap_y_crop(src.y, dst.y, luma_flow, luma_tile, origin);
}

void warp_on_gpu(GpuPlanes src, GpuPlanes dst, const Flow& flow, cv::Point origin) {
  gpu_remap_yuv_by_flow(src, dst, ClImage(flow.packed()), origin);
  ocl_finish();
}

}  // namespace qohdr
