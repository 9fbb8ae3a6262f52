// The GPU counts and maps the pixels; only the table visits the CPU.
#include "gpu/ops/equalize.h"
#include "image/distribution.h"
#include "image/equalize_wide.h"
#include "support/log.h"

namespace qohdr {

void ocl_CLHE_wide(ClImage& y, float clip_hi, float clip_lo) {
  constexpr int kBinsPerLevel = 3;
  // 3 * 255 + 1 = 766, so that levels 0 and 255 both have a bin.
  constexpr int kBins = kBinsPerLevel * 255 + 1;
  ClImage cli_hist(kBins, 1, CV_32FC1);
  ocl_calc_clhe_hist(y, cli_hist, kBinsPerLevel, kBins);
  HDR_LOGD("cli_hist.height= %d,cli_hist.width= %d, cli_hist.type = %d, cli_hist.size = %d",
           cli_hist.height, cli_hist.width, cli_hist.type, cli_hist.size);
  {
    // The mapping is confined to this scope, so it ends before the GPU step below reads the table.
    MappedMat hist(cli_hist);
    const std::span bins(hist.ptr<float>(), kBins);
    to_shares(bins, static_cast<double>(y.width) * y.height);
    // The uniform share is 1/766 here. The sum that follows turns the shares into output levels up
    // to about 255.
    limit_contrast(bins, clip_lo / kBins, clip_hi / kBins, kWideClipPasses);
    accumulate_bins(bins, 255);
  }
  ocl_apply_clhe_wide(y, kBinsPerLevel, cli_hist, kBins, 0, 255);
}

}  // namespace qohdr
