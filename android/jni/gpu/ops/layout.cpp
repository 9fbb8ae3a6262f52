/*
 * Rearranges pixels between images: kernels split and merge channels and repeat an edge, OpenCV
 * pads on the host, and a buffer copy cuts out a window. The checks on types and sizes come first,
 * as the copies rely on them.
 */
#include "gpu/ops/layout.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

void move_channels(std::string_view kernel, const ClImage& uv, const ClImage& u, const ClImage& v) {
  QO_ASSERT(uv.type == CV_8UC2 || uv.type == CV_32FC2);
  // A one-channel type equals its depth in OpenCV, so CV_8UC2 goes with CV_8UC1 planes and
  // CV_32FC2 with CV_32FC1.
  QO_ASSERT(have_type(uv.depth(), u, v) && same_size(uv, u, v));
  launch(kernel, spans(uv), uv, u, v, uv.depth(), uv.dims());
}

void check_border(const ClImage& cli_src, const ClImage& cli_dst, int border_size) {
  QO_ASSERT(cli_src.type == cli_dst.type);
  QO_ASSERT(cli_src.width + 2 * border_size == cli_dst.width);
  QO_ASSERT(cli_src.height + 2 * border_size == cli_dst.height);
}

}  // namespace

void ocl_splitUV(const ClImage& cli_uv, ClImage& cli_u, ClImage& cli_v) {
  move_channels("kernel_splitUV", cli_uv, cli_u, cli_v);
}

void ocl_mergeUV(const ClImage& cli_u, const ClImage& cli_v, ClImage& cli_uv) {
  move_channels("kernel_mergeUV", cli_uv, cli_u, cli_v);
}

void ocl_uv_split(const ClImage& uv, ClImage& u, ClImage& v) {
  QO_ASSERT(uv.type == CV_8UC2);
  ocl_splitUV(uv, u, v);
}

void ocl_uv_merge_8UC2(const ClImage& u, const ClImage& v, ClImage& uv) {
  QO_ASSERT(uv.type == CV_8UC2);
  ocl_mergeUV(u, v, uv);
}

void ocl_copy_border_8u(const ClImage& src, ClImage& dst, int border_size) {
  check_border(src, dst, border_size);
  QO_ASSERT(src.type == CV_8UC1);
  launch("kernel_copy_border_8u", spans(dst), src, dst, border_size, dst.dims());
}

void oclCopyMakeBorder(const ClImage& cli_src, ClImage& cli_dst, int border_size, int border_type) {
  // This matters beyond the sizes: cv::copyMakeBorder() allocates a new matrix if the one it is
  // given does not fit, and the result would then never reach `cli_dst`.
  check_border(cli_src, cli_dst, border_size);
  const MappedMat inner(cli_src);
  MappedMat padded(cli_dst);
  cv::copyMakeBorder(inner, padded, border_size, border_size, border_size, border_size,
                     border_type);
}

void ocl_copy_rect(const ClImage& src, ClImage& dst, int offset) {
  QO_ASSERT(src.type == dst.type && !src.mapped() && !dst.mapped());
  QO_ASSERT(offset >= 0 && offset + dst.width <= src.width && offset + dst.height <= src.height);
  const size_t pixel = dst.elem_size, skipped = offset;
  // Origins and regions count bytes across but rows down: an offset of 8 in an image of 8-byte
  // pixels gives {64, 8, 0}.
  const size_t src_origin[] = {skipped * pixel, skipped, 0}, dst_origin[] = {0, 0, 0};
  const size_t region[] = {dst.width * pixel, static_cast<size_t>(dst.height), 1};
  // The row pitches assume rows without padding, and a slice pitch of 0 lets OpenCL derive it. The
  // call only queues the copy, so `dst` is not yet filled when it returns.
  check_cl(clEnqueueCopyBufferRect(OpenclResource::instance().queue(), src.buffer, dst.buffer,
                                   src_origin, dst_origin, region, src.width * pixel, 0,
                                   dst.width * pixel, 0, 0, nullptr, nullptr),
           "clEnqueueCopyBufferRect");
}

}  // namespace qohdr
