/*
 * Blends two warps of one frame by how close each comes to the reference. mix_global_and_local
 * reduces both lumas to an eighth, scores them there and turns the score into a weight, by which
 * mix_warps then blends both full planes into `local`.
 */
#include "align/warp/warp_mix.h"

#include <opencv2/imgproc.hpp>

#include "gpu/opencl_resource.h"
#include "gpu/ops/alignment_masks.h"
#include "gpu/ops/binning.h"
#include "gpu/ops/mix.h"
#include "image/components.h"
#include "neon/binning.h"

namespace qohdr {

cv::Mat global_warp_weight(const cv::Mat& score, int max_speck) {
  constexpr int kClearlyCloser = 128 + 10;
  cv::Mat local_share = score > kClearlyCloser;
  cv::medianBlur(local_share, local_share, 3);
  remove_small_blobs(local_share, max_speck);
  cv::blur(local_share, local_share, {5, 5});
  // The product saturates at 255. Across a straight edge the blur leaves 153 in the last cell
  // inside and 102 and 51 in the two outside, which become 255, 204 and 102.
  local_share *= 2;  // moves the soft edge outside the region
  return 255 - local_share;
}

void mix_warps(GpuPlanes global, GpuPlanes local, const cv::Mat& global_weight) {
  const ClImage weight(global_weight);
  ocl_mix_y(global.y, local.y, weight, 1);
  ocl_mix_uv(global.uv, local.uv, weight, 1);
  ocl_finish();
}

void mix_global_and_local(GpuPlanes global, GpuPlanes local, const BinnedLuma& reference,
                          const cv::Mat& curve) {
  constexpr int kMaxSpeck = 20;  // cells
  const cv::Size eighth = reference.full.size() / 8;
  cv::Mat reference_eighth(eighth, CV_8UC1);
  binning_by2_8UC1_neon(reference.quarter, reference_eighth);

  ClImage global_eighth(eighth, CV_8UC1), local_eighth(eighth, CV_8UC1), score(eighth, CV_8UC1);
  ocl_binning_8UC1_by8(global.y, global_eighth);
  ocl_binning_8UC1_by8(local.y, local_eighth);
  ocl_get_weight(local_eighth, global_eighth, ClImage(reference_eighth), ClImage(curve), score);
  mix_warps(global, local, global_warp_weight(score.to_mat(), kMaxSpeck));
}

}  // namespace qohdr
