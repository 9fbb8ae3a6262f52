// Non-local means: a pixel becomes the mean of its neighbours, each weighted by how like its own
// the patch around that neighbour is. The weight is a table entry, indexed by the rounded
// root-mean-square difference of the two patches.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// The 1x32 CV_32F table exp(-max(d^2 - 2 sigma^2, 0) / h^2), whose last entry is 0.
cv::Mat nlm_weights(float sigma, float h);

// These take a half-float table of up to 32 entries and write another image of the source's size
// and type.

// A 5x5 search with 3x3 patches, on CV_8UC1 or half float.
void ocl_NLM_5_3(const ClImage& cli_src, ClImage& cli_dst, const ClImage& lut);
// The same on CV_8UC1 alone.
// No capture calls this; only the interface keeps it.
void ocl_NLM_patch(const ClImage& cli_src, ClImage& cli_dst, const ClImage& lut);
// ocl_NLM_5_3() that forgives `eps` of every difference, and uses the entries up to max_diff.
void ocl_newnlm_core(const ClImage& cli_src, ClImage& cli_dst, const ClImage& cli_lut, int max_diff,
                     float eps);
// A 7x7 search with 5x5 patches, on CV_8UC1.
// No capture calls this; only ocl_NLM_7_5_on_site, which its tests run, does.
void ocl_NLM_7_5(const ClImage& cli_src, ClImage& cli_dst, const ClImage& cli_lut);

// In place, with the table of nlm_weights().
void ocl_NLM_5_3_on_site(ClImage& src, float sigma, float h);
// No capture calls these; their tests do.
void ocl_newnlm_on_site(ClImage& cli_src, float sigma, float h, float eps);
void ocl_NLM_7_5_on_site(ClImage& cli_src, float sigma, float h);

// A cheap relative for CV_8UC1: a 3x3 search, with patches compared by mean absolute difference.
// No capture calls this; only denoise_sigle_layer_8u, which its tests run, does.
void denoise_sigle_layer_8u_core(const ClImage& src, ClImage& dst, float sigma, float h);

}  // namespace qohdr
