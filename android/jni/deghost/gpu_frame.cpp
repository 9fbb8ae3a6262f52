/*
 * Wraps a capture's plane pairs as frames and makes the reduced host copies for motion analysis.
 * The frames share the slots' planes, so a write through one changes the slot. Reduction runs on
 * the GPU into fresh images, and only the small result is read back.
 */
#include "deghost/gpu_frame.h"

#include "deghost/plane_conversion.h"
#include "gpu/ops/binning.h"
#include "neon/color.h"
#include "neon/nv12.h"
#include "support/check.h"

namespace qohdr {
namespace {

// Halving before doubling keeps both sides even, so the half-size chroma plane fits exactly: at
// factor 4, a width of 4004 gives 4004 / 8 = 500, then 1000 rather than 1001.
cv::Size binned_size(const GpuFrame& frame, int factor) { return frame.size() / (2 * factor) * 2; }

GpuFrame allocate_binned(const GpuFrame& frame, int factor) {
  return allocate_frame(binned_size(frame, factor));
}

BinnedFrame with_bgr(const cv::Mat& nv12) { return {nv12, yuv2bgr_neon(nv12)}; }

}  // namespace

GpuFrames frames_of(const SharedImages& Y, const SharedImages& UV) {
  QO_ASSERT(!Y.empty() && Y.size() == UV.size());
  GpuFrames frames;
  for (size_t i = 0; i < Y.size(); ++i) {
    // Null slots must be caught before the size check below dereferences them.
    QO_ASSERT(Y[i] && UV[i]);
    QO_ASSERT(Y[i]->dims() == Y[0]->dims() && UV[i]->dims() == Y[0]->dims() / 2);
    frames.push_back({Y[i], UV[i]});
  }
  return frames;
}

GpuFrame allocate_frame(cv::Size size) {
  return {make_cli(size, CV_8UC1), make_cli(size / 2, CV_8UC2)};
}

GpuFrame upload_frame(const cv::Mat& nv12) {
  return {make_cli_copy(nv12_luma(nv12)), make_cli_copy(nv12_chroma(nv12))};
}

cv::Mat download_frame(const GpuFrame& frame) { return ocl_y_uv_to_mat(*frame.y, *frame.uv); }

void copy_frame(const GpuFrame& src, const GpuFrame& dst) {
  dst.y->copy_cli(*src.y);
  dst.uv->copy_cli(*src.uv);
}

// The masks are drawn on these, whose kernels bin by four.
static_assert(kBinning == 4);

cv::Mat binned_nv12_by_4(const GpuFrame& frame) {
  const GpuFrame binned = allocate_binned(frame, kBinning);
  ocl_binning_yuv_by_4(*frame.y, *frame.uv, *binned.y, *binned.uv);
  return download_frame(binned);
}

cv::Mat binned_luma_by_4(const GpuFrame& frame) {
  ClImage binned(binned_size(frame, kBinning), CV_8UC1);
  ocl_binning_8UC1_by4(*frame.y, binned);
  return binned.to_mat();
}

BinnedFrame binned_by_4(const GpuFrame& frame) { return with_bgr(binned_nv12_by_4(frame)); }

BinnedFrame binned_by_8(const GpuFrame& frame) {
  const GpuFrame binned = allocate_binned(frame, 8);
  ocl_binning_yuv_by_8(*frame.y, *frame.uv, *binned.y, *binned.uv);
  return with_bgr(download_frame(binned));
}

// Without a chroma plane the sides may stay odd: a width of 4004 gives 1001 here but 1000 in
// binned_by_4().
cv::Mat quarter_bgr(const GpuFrame& frame) {
  ClImage quarter(frame.size() / 4, CV_8UC3);
  ocl_binning_yuv_by4_bgr(*frame.y, *frame.uv, quarter);
  return quarter.to_mat();
}

}  // namespace qohdr
