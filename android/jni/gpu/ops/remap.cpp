/*
 * Both public pairs end in one helper that checks the images and launches a kernel over the
 * destination; luma and chroma differ only in kernel name and pixel type. The uncropped calls are
 * crops with a zero offset and equal sizes.
 */
#include "gpu/ops/remap.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

void remap(std::string_view kernel, int type, const ClImage& src, ClImage& dst, const ClImage& flow,
           int patch_size, cv::Point offset) {
  QO_ASSERT(have_type(type, src, dst) && flow.type == CV_32FC2 && &src != &dst);
  QO_ASSERT(patch_size > 0 && patch_size % 8 == 0);
  // The work follows the destination's size, so a crop costs only its own window, while the
  // source's size goes along for positions that the flow moves.
  launch(kernel, spans(dst), src, dst, flow, patch_size, flow.dims(), src.dims(), dst.dims(),
         offset);
}

}  // namespace

void ocl_remap_y(const ClImage& y_src, ClImage& y_dst, const ClImage& flow, int patch_size) {
  QO_ASSERT(same_size(y_src, y_dst));
  ocl_remap_y_crop(y_src, y_dst, flow, patch_size, {});
}

void ocl_remap_uv(const ClImage& uv_src, ClImage& uv_dst, const ClImage& flow, int patch_size) {
  QO_ASSERT(same_size(uv_src, uv_dst));
  ocl_remap_uv_crop(uv_src, uv_dst, flow, patch_size, {});
}

void ocl_remap_y_crop(const ClImage& y_src, ClImage& y_dst, const ClImage& flow, int patch_size,
                      cv::Point offset) {
  remap("kernel_remap_y_crop", CV_8UC1, y_src, y_dst, flow, patch_size, offset);
}

void ocl_remap_uv_crop(const ClImage& uv_src, ClImage& uv_dst, const ClImage& flow, int patch_size,
                       cv::Point offset) {
  remap("kernel_remap_uv_crop", CV_8UC2, uv_src, uv_dst, flow, patch_size, offset);
}

}  // namespace qohdr
