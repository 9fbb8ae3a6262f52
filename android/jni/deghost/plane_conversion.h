// From the two GPU planes of a frame to one NV12 image on the host.
#pragma once

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"

namespace qohdr {

// `mat` keeps its buffer if it has the right size and type. The luma height may be odd.
void copy_ocl_y_uv_to_mat(const ClImage& cli_y, const ClImage& cli_uv, cv::Mat& mat);

cv::Mat ocl_y_uv_to_mat(const ClImage& cli_y, const ClImage& cli_uv);

}  // namespace qohdr
