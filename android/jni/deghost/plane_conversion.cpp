/*
 * Downloads both planes straight into one host image, luma rows above interleaved chroma.
 */
#include "deghost/plane_conversion.h"

#include "support/check.h"

namespace qohdr {

void copy_ocl_y_uv_to_mat(const ClImage& cli_y, const ClImage& cli_uv, cv::Mat& mat) {
  QO_ASSERT(cli_y.width == 2 * cli_uv.width);
  QO_ASSERT(cli_y.height == 2 * cli_uv.height || cli_y.height == 2 * cli_uv.height + 1);
  // The division rounds down, which suits odd heights: 1081 luma rows give 1621 in all, leaving
  // 540 for chroma.
  mat.create(3 * cli_y.height / 2, cli_y.width, CV_8UC1);
  cv::Mat luma = mat.rowRange(0, cli_y.height);
  cv::Mat chroma = mat.rowRange(cli_y.height, mat.rows).reshape(2);
  cli_y.download(luma);
  cli_uv.download(chroma);
}

cv::Mat ocl_y_uv_to_mat(const ClImage& cli_y, const ClImage& cli_uv) {
  cv::Mat mat;
  copy_ocl_y_uv_to_mat(cli_y, cli_uv, mat);
  return mat;
}

}  // namespace qohdr
