/*
 * Applies fixed tone curves on the GPU, either by looking levels up in a table made from the
 * lightening curve or through a kernel of three linear segments. Tables are built anew on each
 * call, so nothing is kept between calls.
 */
#include "fusion/curves/lighten.h"

#include "fusion/curves/tone_lut.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/color.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/levels.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr ThreeSegments kBlurAdd = {1.5f, -15, -10, 10, 5, 0.5f, -10, 10};
constexpr ThreeSegments kPresetA = {1.1f,        -13.2000008f, -13.2000008f, 13.2000008f,
                                    13.2000008f, 1.1f,         -10,          10};
constexpr ThreeSegments kPresetB = {2.5f, -22.5f, -22.5f, -22.5f, -22.5f, 1.5f, -15, -15};
constexpr float kTenThirds = 3.33333349f;
constexpr ThreeSegments kPresetC = {1.5f, -5,   -kTenThirds, kTenThirds,
                                    5,    1.5f, -kTenThirds, kTenThirds};

}  // namespace

void lighten(const ClImage& input, ClImage& output, float strength) {
  // The type picks both the kernel and the format of its table, so input and output have to agree
  // on it.
  QO_ASSERT(input.type == output.type && (input.type == kHalf || input.type == CV_8UC1));
  if (input.type == kHalf) {
    ocl_LUT_half(input, output, make_lut(lighten_curve(strength)));
  } else {
    // This table holds whole levels: at strength 0.5, level 100 maps to 130.39 and is stored as
    // 130. The half-float table above keeps the fraction.
    ocl_LUT_8UC1(input, make_8u_lut(lighten_curve(strength)), output);
  }
}

void merge_lighten_evm(const ClImage& cl_ev0_y, const ClImage& cl_ev0_uv, ClImage& cl_bright_y,
                       ClImage& cl_bright_uv) {
  constexpr float kStrength = 0.8f;
  HDR_PRINT("merge_lighten_evm: %f\n", kStrength);
  // At this strength, a luma of 64 is looked up as 102.
  ocl_get_bright(cl_ev0_y, cl_ev0_uv, make_8u_lut(lighten_curve(kStrength)), cl_bright_y,
                 cl_bright_uv);
}

void piecewise_linear_blur_add(const ClImage& src, ClImage& dst) {
  // `src` is needed again for the final sum, so the steps before it write to images of their own.
  // `dst` is written last, which lets it be `src`.
  ClImage mapped(src.dims(), src.type);
  ClImage smoothed(src.dims(), src.type);
  ocl_piecewise_linear_3(src, mapped, kBlurAdd);
  ocl_boxBlur3(mapped, smoothed);
  ocl_add(smoothed, src, dst);
}

void piecewise_linear_preset_a(const ClImage& src, ClImage& dst) {
  ocl_piecewise_linear_3(src, dst, kPresetA);
}

void piecewise_linear_preset_b(const ClImage& src, ClImage& dst) {
  ocl_piecewise_linear_3(src, dst, kPresetB);
}

void piecewise_linear_preset_c(const ClImage& src, ClImage& dst) {
  ocl_piecewise_linear_3(src, dst, kPresetC);
}

}  // namespace qohdr
