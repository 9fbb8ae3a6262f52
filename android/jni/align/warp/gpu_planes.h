// A frame on the GPU, and its warp by a flow.
#pragma once

#include "align/flow/flow.h"
#include "align/yuv_planes.h"
#include "gpu/cl_image.h"

namespace qohdr {

// Names the two images of a frame; it does not own them.
struct GpuPlanes {
  ClImage& y;
  ClImage& uv;

  void upload(const YuvPlanes& frame) const {
    y.upload(frame.y);
    uv.upload(frame.uv);
  }
};

// A pair of images that belong to an alignment.
class GpuFrame {
 public:
  explicit GpuFrame(cv::Size size) : y_(size, CV_8UC1), uv_(size / 2, CV_8UC2) {}

  GpuPlanes planes() { return {y_, uv_}; }

 private:
  ClImage y_;
  ClImage uv_;
};

// The planes of a frame on the GPU as matrices, for as long as this object lives.
class MappedPlanes {
 public:
  explicit MappedPlanes(GpuPlanes frame) : y_(frame.y), uv_(frame.uv) {}

  YuvPlanes planes() const { return {y_, uv_}; }

 private:
  MappedMat y_;
  MappedMat uv_;
};

// Moves `src` by a level-1 flow (CV_32FC2) into `dst`, with sub-pixel precision. `dst` may be
// smaller: it then shows the part of `src` that begins at `origin`, in luma pixels.
void gpu_remap_yuv_by_flow(GpuPlanes src, GpuPlanes dst, const ClImage& flow,
                           cv::Point origin = {});

// The same with a finer flow for the luma, of `luma_tile` pixels a tile and in an eighth of one.
void gpu_remap_yuv_by_flow(GpuPlanes src, GpuPlanes dst, const ClImage& flow,
                           const ClImage& luma_flow, int luma_tile, cv::Point origin);

// The same by a flow that was found on the CPU. Waits for the GPU.
void warp_on_gpu(GpuPlanes src, GpuPlanes dst, const Flow& flow, cv::Point origin = {});

}  // namespace qohdr
