/*
 * Runs non-local means in two families. The 5_3 and 7_5 filters pass through non_local_means(),
 * which checks images and table and launches the named kernel; their on_site forms build a
 * half-float table from sigma and h and filter a clone back into the image. The single-layer
 * filter instead works in three stages: differences, their box blurs, then a weighted mean.
 */
#include "gpu/ops/nlm.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gpu/launch.h"
#include "gpu/ops/filters.h"

namespace qohdr {
namespace {

// The highest index into a table of nlm_weights(), which therefore has 32 entries.
constexpr int kMaxDistance = 31;

// The longer side counts, so a 1x32 and a 32x1 table both give 31.
int last_index(const ClImage& lut) { return std::max(lut.width, lut.height) - 1; }

void non_local_means(std::string_view kernel, const ClImage& cli_src, ClImage& cli_dst,
                     const ClImage& lut, int max_diff, float eps) {
  QO_ASSERT(cli_src.type == CV_8UC1 || cli_src.type == kHalf);
  QO_ASSERT(cli_dst.type == cli_src.type);
  // The filter reads the neighbours of a pixel, which must still hold source values, so it cannot
  // write into its input.
  QO_ASSERT(same_size(cli_src, cli_dst) && &cli_src != &cli_dst);
  // A difference may not index past the table: with 16 entries max_diff can be 15 at most.
  QO_ASSERT(lut.type == kHalf && max_diff >= 0 &&
            max_diff <= std::min(last_index(lut), kMaxDistance));
  launch(kernel, spans(cli_dst), cli_src, with_depth(cli_dst), lut, max_diff, eps, cli_dst.dims());
}

ClImage half_weights(float sigma, float h) {
  ClImage lut;
  lut.create_16f_copy_mat(nlm_weights(sigma, h));
  return lut;
}

}  // namespace

cv::Mat nlm_weights(float sigma, float h) {
  QO_ASSERT(h > 0);
  cv::Mat1f weights(1, kMaxDistance + 1, 0.0f);
  for (int d = 0; d < kMaxDistance; ++d) {
    // Differences that noise alone explains cost nothing. With sigma 2 and h 4, d = 2 has no
    // excess over 8 and weighs 1, while d = 4 has an excess of 8 and weighs exp(-0.5), about 0.61.
    // The loop ends before the last entry, which keeps its initial 0.
    const float excess = std::max(static_cast<float>(d * d) - 2 * sigma * sigma, 0.0f);
    weights(d) = std::exp(-excess / (h * h));
  }
  return weights;
}

void ocl_NLM_5_3(const ClImage& cli_src, ClImage& cli_dst, const ClImage& lut) {
  ocl_newnlm_core(cli_src, cli_dst, lut, last_index(lut), 0);
}

void ocl_NLM_patch(const ClImage& cli_src, ClImage& cli_dst, const ClImage& lut) {
  QO_ASSERT(cli_src.type == CV_8UC1);
  ocl_NLM_5_3(cli_src, cli_dst, lut);
}

void ocl_newnlm_core(const ClImage& cli_src, ClImage& cli_dst, const ClImage& cli_lut, int max_diff,
                     float eps) {
  non_local_means("kernel_NLM_5_3", cli_src, cli_dst, cli_lut, max_diff, eps);
}

void ocl_NLM_7_5(const ClImage& cli_src, ClImage& cli_dst, const ClImage& cli_lut) {
  QO_ASSERT(cli_src.type == CV_8UC1);
  non_local_means("kernel_NLM_7_5", cli_src, cli_dst, cli_lut, last_index(cli_lut), 0);
}

void ocl_NLM_5_3_on_site(ClImage& src, float sigma, float h) {
  // The clone supplies the unfiltered pixels while src is overwritten.
  ocl_NLM_5_3(src.clone(), src, half_weights(sigma, h));
}

void ocl_newnlm_on_site(ClImage& cli_src, float sigma, float h, float eps) {
  ocl_newnlm_core(cli_src.clone(), cli_src, half_weights(sigma, h), kMaxDistance, eps);
}

void ocl_NLM_7_5_on_site(ClImage& cli_src, float sigma, float h) {
  ocl_NLM_7_5(cli_src.clone(), cli_src, half_weights(sigma, h));
}

void denoise_sigle_layer_8u_core(const ClImage& src, ClImage& dst, float sigma, float h) {
  QO_ASSERT(have_type(CV_8UC1, src, dst) && same_size(src, dst) && &src != &dst);
  const ClImage lut(nlm_weights(sigma, h));
  std::array<ClImage, 4> differences, distances;
  for (ClImage& image : differences) image.create(src);
  // Four images can serve the eight neighbours of a 3x3 search, because the absolute difference of
  // two pixels is the same from either side.
  launch("kernel_absdiff_4dir_8u", spans(src), src, differences, src.dims());
  for (size_t k = 0; k < distances.size(); ++k) {
    distances[k].create(src);
    // Averaging the pixel differences over 3x3 turns them into distances between patches.
    ocl_boxBlur3(differences[k], distances[k]);
  }
  launch("kernel_weight_mean_8u", spans(dst), src, distances, dst, lut, kMaxDistance, dst.dims());
}

}  // namespace qohdr
