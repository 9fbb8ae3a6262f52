/*
 * Corrects the fused luma from a dark frame through two kernels, both of which write `fused` in
 * place. The variants for a shifted dark frame differ only in the limits that they hand to
 * dehalo_shifted(), which checks them and prepares what the kernel reads. The variants for an
 * unshifted frame share ocl_dehalo3(), ocl_dehalo2() being the case without a level.
 */
#include "gpu/ops/dehalo.h"

#include "gpu/launch.h"
#include "gpu/ops/filters.h"

namespace qohdr {
namespace {

void check_images(const ClImage& src1, const ClImage& src2, const ClImage* dark_mask) {
  QO_ASSERT(have_type(CV_8UC1, src1, src2) && same_size(src1, src2));
  QO_ASSERT(is_absent_or(dark_mask, src1.dims(), CV_8UC1));
}

// Null stands for a limit that the caller does not set. The callers name the fields in designated
// initialisers, which must follow the order of declaration, so moving a field can stop them from
// compiling.
struct Limits {
  const ClImage* dark_mask = nullptr;
  const ClImage* weight = nullptr;
  const ClImage* portrait = nullptr;
  const ClImage* light = nullptr;
};

void dehalo_shifted(ClImage& fused, const ClImage& aligned, const ClImage& lut, float b,
                    const Limits& limits) {
  check_images(fused, aligned, limits.dark_mask);
  QO_ASSERT(are_tables(kHalf, lut) && is_absent_or(limits.weight, fused.dims(), kHalf));
  QO_ASSERT(is_absent_or(limits.light, fused.dims(), CV_8UC1));
  // With a light image both stay empty and the kernel gets null for them; otherwise it gets the
  // two maxima and no light. They are filtered before the launch because that overwrites `fused`,
  // and they are held here until it has been issued.
  SharedImage fused_nearby, aligned_nearby;
  if (!limits.light) {
    fused_nearby = ocl_max_filter7(fused);
    aligned_nearby = ocl_max_filter7(aligned);
  }
  launch("kernel_dehalo_shifted", spans(fused), fused, aligned, or_null(fused_nearby.get()),
         or_null(aligned_nearby.get()), or_null(limits.light), b, lut, or_null(limits.dark_mask),
         or_null(limits.weight), AnyMask{limits.portrait}, fused.dims());
}

}  // namespace

void ocl_dehalo1(ClImage& fused, const ClImage& aligned, const ClImage& lut,
                 const ClImage& dark_mask, float b) {
  dehalo_shifted(fused, aligned, lut, b, {.dark_mask = &dark_mask});
}

void ocl_dehalo_body(ClImage& fused, const ClImage& aligned, const ClImage& lut,
                     const ClImage& dark_mask, const ClImage& weim, float b) {
  dehalo_shifted(fused, aligned, lut, b, {.dark_mask = &dark_mask, .weight = &weim});
}

// No dark mask is set, so the portrait alone says where the correction is held back. Its size is
// not checked against the frame, as the mask may have any; `light` must match the frame.
void ocl_dehalo_front(ClImage& fused, const ClImage& aligned, const ClImage& lut,
                      const ClImage& mask, float b, const ClImage* light) {
  dehalo_shifted(fused, aligned, lut, b, {.portrait = &mask, .light = light});
}

void ocl_dehalo2(const ClImage& dark, ClImage& fused, const ClImage& lut, const ClImage& lut0,
                 const ClImage& lut1, const ClImage& lut2, const ClImage& dark_mask) {
  // No 8-bit level lies above 255, so the extra correction above `b` in ocl_dehalo3() never sets
  // in.
  constexpr float kAboveNoLevel = 255;
  ocl_dehalo3(dark, fused, lut, lut0, lut1, lut2, dark_mask, kAboveNoLevel);
}

void ocl_dehalo3(const ClImage& dark, ClImage& fused, const ClImage& lut, const ClImage& lut0,
                 const ClImage& lut1, const ClImage& lut2, const ClImage& dark_mask, float b) {
  check_images(dark, fused, &dark_mask);
  QO_ASSERT(are_tables(CV_8UC1, lut) && are_tables(kHalf, lut0, lut1, lut2));
  launch("kernel_dehalo_curve", spans(fused), fused, dark, b, lut, lut0, lut1, lut2,
         or_null(dark_mask), fused.dims());
}

}  // namespace qohdr
