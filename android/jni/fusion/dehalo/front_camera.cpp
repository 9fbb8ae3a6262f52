// The de-halo around the person in a selfie.
#include "fusion/dehalo/dehalo.h"
#include "fusion/dehalo/halo.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/dehalo.h"
#include "image/local_statistics.h"
#include "support/log.h"

namespace qohdr {
namespace {

// In levels.
struct FrontLimits {
  int th_selfie = 0;  // the least distance between the highlights' two means that is corrected
  int diff_hi = 120;  // the first that is not
  int th_u1b = 100;   // the exposure's highlights must be brighter
  int diff_lo = -10;  // the fused ones must lie more than this above them
};

int byte_or(const Tuning& node, int fallback) {
  const int value = node.value_or(fallback);
  return value >= 0 && value <= 255 ? value : fallback;
}

FrontLimits read_limits(const Tuning& node) {
  const FrontLimits defaults;
  if (!tuning_config()) return defaults;
  HDR_LOG_HERE();
  const FrontLimits limits{
      byte_or(node["th_selfie"], defaults.th_selfie), byte_or(node["diff_hi"], defaults.diff_hi),
      node["th_u1b"].value_or(defaults.th_u1b), node["diff_lo"].value_or(defaults.diff_lo)};
  HDR_LOGD("yaml read value, %d, %d, %d, %d", limits.th_selfie, limits.th_u1b, limits.diff_hi,
           limits.diff_lo);
  return limits;
}

// Shifted up to the fused highlights, the exposure takes the place of every fused pixel at least as
// bright as they are. Where both highlights are nearly white, their distance is measured instead
// over all that the exposure carries, a mean of surfaces that the fusion lifted by very different
// amounts. A broad tone that it lifted by less, such as a sky that only the darkest frame holds, is
// no halo, and lifted by that whole distance it came out nearly white. So the shifted exposure then
// stands no higher than the brighter of the fused pixel and the exposure's own: it takes a glow
// off, and lifts nothing. Read from the fused levels nearby instead, the bound carried the glow
// along a dark edge, leaves against such a sky, out over the sky around it.
ClImage lifted_no_further(const ClImage& shifted, const ClImage& fused8, const ClImage& exposure) {
  return ClImage(cv::Mat(cv::min(shifted.to_mat(), cv::max(fused8.to_mat(), exposure.to_mat()))));
}

}  // namespace

void dehalo_front(ClImage& cli_final, const ClImage& cli_ref, const cv::Mat& ref_small,
                  const ClImage& faces, const ClImage& cli_weight, const Tuning& selfie,
                  ShareLevel share_level, BroadTones broad_tones) {
  constexpr float kNearlyWhite = 245;
  Halo halo(cli_final, download_resampled(cli_ref, ref_small.size()), ref_small);
  HDR_LOGD("---front_dehalo: u1_b  %f , u2_b  %f , diff %f , pos99 %d ---", halo.u1_b, halo.u2_b,
           halo.diff(), halo.pos99);
  const bool refined =
      halo.u1_b > kNearlyWhite && halo.u2_b > kNearlyWhite && halo.refine(cli_weight);

  const FrontLimits limits = read_limits(selfie["dehalo"]);
  const int adj = halo.distance();
  if (adj < limits.diff_hi && halo.u1_b > limits.th_u1b && halo.diff() > limits.diff_lo) {
    HDR_LOGD("### starting dehalo ###");
    if (adj >= limits.th_selfie) {
      HDR_LOGD("### dehalo front ###");
      const bool shift = halo.has_means() && (adj > limits.th_selfie || halo.diff() <= 0);
      ClImage aligned = halo.aligned(cli_ref, shift);
      // Only a shift up by a distance measured again over the whole exposure can lift a broad tone.
      if (broad_tones == BroadTones::kHeld && refined && shift && halo.diff() > 0) {
        aligned = lifted_no_further(aligned, halo.fused8, cli_ref);
      }
      const ClImage light =
          share_level == ShareLevel::kOfSurface
              ? ClImage(light_of_surfaces(cv::min(halo.fused8.to_mat(), aligned.to_mat())))
              : ClImage();
      ocl_dehalo_front(halo.fused8, aligned, halo.highlight_lut(), faces, halo.u2_b,
                       light.empty() ? nullptr : &light);
    }
  } else {
    HDR_LOGD("### do not dehalo ###");
  }
  ocl_convert_8u_to_16f(halo.fused8, cli_final);
}

}  // namespace qohdr
