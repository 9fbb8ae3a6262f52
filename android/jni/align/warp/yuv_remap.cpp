/*
 * Rounds a flow to whole pixels and hands it to the block remaps, luma and chroma apart. The frame
 * functions all end in remap_yuv_mats_by_flow_neon and differ only in where the destination's
 * pixels come from.
 */
#include "align/warp/yuv_remap.h"

#include "align/warp/block_remap.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

cv::Mat whole_pixels(const cv::Mat& displacements, double scale) {
  cv::Mat rounded;
  // Scaling comes before rounding, so luma keeps the finer step: a displacement of 1.3 moves luma
  // by 3 pixels (2.6 rounded) and chroma by 1.
  displacements.convertTo(rounded, CV_32S, scale);
  return rounded;
}

}  // namespace

void remap_Y_neon(const cv::Mat& src_Y, cv::Mat& dst_Y, const Flow& flow) {
  QO_ASSERT(dst_Y.size() == src_Y.size());
  QO_ASSERT(dst_Y.type() == CV_8UC1 && src_Y.type() == CV_8UC1);
  remap_flow_8UC1_neon(src_Y, dst_Y, whole_pixels(flow.x, 2), whole_pixels(flow.y, 2));
}

void remap_yuv_mats_by_flow_neon(const YuvPlanes& src, YuvPlanes dst, const Flow& flow) {
  const MyTimer timer("remap_neon");
  remap_flow_x4_neon(src.uv, dst.uv, whole_pixels(flow.x, 1), whole_pixels(flow.y, 1));
  remap_Y_neon(src.y, dst.y, flow);
}

void remap_yuv_buffer_by_flow_neon(const YuvPlanes& src, cv::Mat& dst_frame, const Flow& flow) {
  remap_yuv_mats_by_flow_neon(src, YuvPlanes::of_buffer(dst_frame, src.y.size()), flow);
}

YuvPlanes remapped(const YuvPlanes& src, const Flow& flow) {
  YuvPlanes dst = YuvPlanes::allocate(src.y.size());
  remap_yuv_mats_by_flow_neon(src, dst, flow);
  return dst;
}

}  // namespace qohdr
