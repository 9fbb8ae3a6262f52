/*
 * Blends an 8-bit frame into a half-float level through one kernel. The public variants differ
 * only in which factor they put into MixFactors; mix_exposure() checks the images and passes null
 * for the rest.
 */
#include "gpu/ops/exposure_mix.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

// What else scales a mix.
struct MixFactors {
  // A null factor leaves the weight as it is. With a table entry of 0.5 and a mask of 51, the
  // weight is 0.1, and a fused 100 under a frame's 200 becomes 110.
  const ClImage* dst_lut = nullptr;
  const ClImage* mask = nullptr;
  const ClImage* weight = nullptr;
};

void mix_exposure(ClImage& dst, const ClImage& evm, const ClImage& lut, const MixFactors& by) {
  QO_ASSERT(dst.width == evm.width && dst.height == evm.height);
  QO_ASSERT(dst.type == kHalf && evm.type == CV_8UC1 && are_tables(kHalf, lut));
  QO_ASSERT(is_absent_or(by.mask, dst.dims(), CV_8UC1));
  QO_ASSERT(is_absent_or(by.weight, dst.dims(), kHalf));
  launch("kernel_mix_exposure", spans(dst), dst, evm, lut, or_null(by.dst_lut), or_null(by.mask),
         or_null(by.weight), dst.dims());
}

}  // namespace

void ocl_mix_evm(ClImage& dst, const ClImage& evm, const ClImage& lut) {
  mix_exposure(dst, evm, lut, {});
}

void ocl_mix_evm_mask(ClImage& dst, const ClImage& evm, const ClImage& lut, const ClImage& mask) {
  mix_exposure(dst, evm, lut, {.mask = &mask});
}

void ocl_mix_ev0(ClImage& dst, const ClImage& ev0, const ClImage& lut, const ClImage& cli_weight) {
  mix_exposure(dst, ev0, lut, {.weight = &cli_weight});
}

void ocl_mix_ev0_new(ClImage& dst, const ClImage& ev0, const ClImage& lut1, const ClImage& lut2) {
  // mix_exposure() checks its other tables and maps but not `dst_lut`, so the check is made here.
  QO_ASSERT(are_tables(kHalf, lut2));
  mix_exposure(dst, ev0, lut1, {.dst_lut = &lut2});
}

}  // namespace qohdr
