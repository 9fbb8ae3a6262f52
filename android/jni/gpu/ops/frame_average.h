// Averaging aligned frames of one exposure. Luma is CV_8UC1 and chroma CV_8UC2.
#pragma once

#include <vector>

#include "gpu/cl_image.h"

namespace qohdr {

// The CV_8UC1 weight is the first image's share, from 0 to 128. It may have any size, and the
// destination may be a source.
void ocl_my_mix_y(const ClImage& cl_src_y, const ClImage& cl_ref_y, const ClImage& cl_weight,
                  ClImage& cl_dst_y);
void ocl_my_mix_uv(const ClImage& cl_src_uv, const ClImage& cl_ref_uv, const ClImage& cl_weight,
                   ClImage& cl_dst_uv);
// ocl_my_mix_y() that insists on a weight for every pixel.
void ocl_my_mix_y_fullsizew(const ClImage& cl_src_y1, const ClImage& cl_src_y2,
                            const ClImage& cl_weight, ClImage& cl_dst_y);

// Weighted means, with one weight for each frame; the weights are normalised. Luma is averaged
// twice: by `weights` into dst, which is no source, and by `avg_weights` into dst_smooth.
void ocl_weight_average2_y_8u(const ClImage& cl_src_y1, const ClImage& cl_src_y2,
                              const std::vector<float>& weights,
                              const std::vector<float>& avg_weights, ClImage& cl_dst_y,
                              ClImage& cl_dst_smooth_y);
void ocl_weight_average3_y_8u(const ClImage& cl_src_y1, const ClImage& cl_src_y2,
                              const ClImage& cl_src_y3, const std::vector<float>& weights,
                              const std::vector<float>& avg_weights, ClImage& cl_dst_y,
                              ClImage& cl_dst_smooth_y);
void ocl_weight_average2_uv_8u(const ClImage& cl_src_uv1, const ClImage& cl_src_uv2,
                               const std::vector<float>& weights, ClImage& cl_dst_uv);
void ocl_weight_average3_uv_8u(const ClImage& cl_src_uv1, const ClImage& cl_src_uv2,
                               const ClImage& cl_src_uv3, const std::vector<float>& weights,
                               ClImage& cl_dst_uv);

}  // namespace qohdr
