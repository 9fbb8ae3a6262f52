/*
 * Reshapes half-float levels in place on the GPU. The S and gamma curves are computed on the CPU
 * as one float per level, mirrored if the inverse is wanted, and uploaded as a half-float table
 * for a single lookup kernel. The piecewise line and the two passes that correct a level after its
 * lift need no such step: they check their images and hand their parameters straight to a kernel.
 */
#include "gpu/ops/tone_curve.h"

#include <cmath>

#include "gpu/launch.h"

namespace qohdr {
namespace {

constexpr int kByteLevels = 256;

// How much of the identity remains at `steps` from the far end of a segment, whose largest such
// distance is `most`; a segment of one entry keeps all of it.
float identity_share(int steps, int most, int length, float steepness, float power) {
  // The rise is 0 at i = 0, so for a positive steepness and power the share grows from 0 at the
  // far end to 1 at `most`.
  const auto rise = [&](int i) {
    return std::exp(static_cast<float>(i) * steepness / static_cast<float>(length)) - 1;
  };
  const float peak = rise(most);
  // A lower segment of one entry (m = 1) has `most` = 0 and would divide 0 by 0 here. A steepness
  // of 0 also ends up with the plain identity.
  return peak > 0 ? std::pow(rise(steps) / peak, power) : 1;
}

// Reflects the curve in the identity, which is not the same as inverting the function: where the
// curve maps 100 to 90, the mirror maps 100 to 110. An entry's index is taken as its level.
std::vector<float> mirrored(std::vector<float> curve) {
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = 2 * static_cast<float>(i) - curve[i];
  return curve;
}

std::vector<float> gamma_curve() {
  constexpr float kGamma = 1.05f;
  std::vector<float> curve(kByteLevels);
  for (int i = 0; i < kByteLevels; ++i) {
    // 0 and 255 stay where they are and the middle darkens a little: 128 becomes about 123.7.
    curve[i] = std::pow(static_cast<float>(i) / 255, kGamma) * 255;
  }
  return curve;
}

void apply_curve(ClImage& img, const std::vector<float>& curve) {
  QO_ASSERT(img.type == kHalf);
  ClImage lut;
  // A vector wraps as a column; the reshape makes it one row, so that lut.width - 1 below is the
  // index of the last entry.
  lut.create_16f_copy_mat(cv::Mat(curve).reshape(1, 1));
  launch("kernel_lut_curve", spans(img), img, lut, lut.width - 1, img.dims());
}

void apply_s_curve(ClImage& img, const std::vector<float>& curve, ToneCurveMode mode) {
  QO_ASSERT(mode == ToneCurveMode::kS || mode == ToneCurveMode::kInverse);
  apply_curve(img, mode == ToneCurveMode::kS ? curve : mirrored(curve));
}

}  // namespace

void ocl_PWL_lighten(ClImage& dst, const PiecewiseLine& curve) {
  QO_ASSERT(dst.type == kHalf);
  launch("kernel_PWL_lighten", spans(dst), dst, curve.line0.slope, curve.line0.intercept,
         curve.line1.slope, curve.line1.intercept, curve.line2.slope, curve.line2.intercept,
         curve.node_0, curve.node, dst.dims());
}

void ocl_keep_highlight_shading(ClImage& level, const ClImage& before, const ClImage& lost,
                                const KeptShading& how) {
  QO_ASSERT(have_type(kHalf, level, before, lost) && same_size(level, before));
  // Only the product is checked, so the table may be a row or a column.
  QO_ASSERT(lost.width * lost.height == kByteLevels);
  QO_ASSERT(how.reach > 0 && how.step > 0 && how.edge_step > 0 && how.rising > 0 &&
            how.white_from < how.white_at);
  // The blur's offsets down start at a multiple of the step, so that it reads the pixel itself.
  QO_ASSERT(2 * how.reach % how.step == 0);
  // Gives the divisor in a Gaussian's exponent, 2 sigma squared: a reach of 4 is passed as 32.
  const auto spread = [](float sigma) { return 2 * sigma * sigma; };
  launch("kernel_keep_highlight_shading", spans(level), level, before, lost, how.above, how.rising,
         how.white_from, how.white_at, 2 * how.reach, how.step,
         spread(static_cast<float>(how.reach)), spread(how.edge_step), level.dims());
}

void ocl_own_lift_at_edges(ClImage& level, const ClImage& coarse, const ClImage& edge,
                           const ClImage& lift, const ClImage& lift_table, float from, float to,
                           const LiftCeiling* ceiling) {
  QO_ASSERT(have_type(kHalf, level, coarse, edge, lift, lift_table));
  QO_ASSERT(same_size(level, coarse, edge, lift));
  QO_ASSERT(lift_table.width * lift_table.height == kByteLevels);
  QO_ASSERT(from < to);
  QO_ASSERT(!ceiling ||
            (ceiling->reference.type == CV_8UC1 && same_size(level, ceiling->reference)));
  // Kernel arguments go by position, so a missing ceiling still fills both its places, with a null
  // image and a margin of 0.
  launch("kernel_own_lift_at_edges", spans(level), level, coarse, edge, lift, lift_table,
         or_null(ceiling ? &ceiling->reference : nullptr), from, to,
         ceiling ? ceiling->margin : 0.0f, level.dims());
}

std::vector<float> s_curve(int n, int m, ToneCurveShape shape, float top) {
  QO_ASSERT(n > 0 && m >= 0 && m <= n);
  std::vector<float> curve(n);
  for (int i = 0; i < n; ++i) {
    // Both sides meet the identity at the node, where the share is 1. With n = top = 256 and m =
    // 128, a share of 0.5 takes entry 64 to 0.5 * 0.25 * 256 = 32 and entry 192 to (0.5 * 0.75 +
    // 0.5) * 256 = 224.
    const float share = i < m ? identity_share(i, m - 1, m, shape.a, shape.g1)
                              : identity_share(n - i, n - m, n - m, shape.b, shape.g2);
    const float identity = static_cast<float>(i) / static_cast<float>(n);
    const float step = i > m ? 1 : 0;
    curve[i] = (share * identity + (1 - share) * step) * top;
  }
  return curve;
}

void Y_tone_curve(ClImage& img, int n, int m, ToneCurveMode mode, ToneCurveShape shape) {
  // Scaling to n makes the identity part of entry i equal i, so node m maps to m exactly.
  apply_s_curve(img, s_curve(n, m, shape, static_cast<float>(n)), mode);
}

void Y_adj_S_curve_new(ClImage& img, int m, ToneCurveMode mode, ToneCurveShape shape) {
  // The gamma curve ignores `m` and `shape`.
  if (mode == ToneCurveMode::kGamma) {
    apply_curve(img, gamma_curve());
  } else {
    apply_s_curve(img, s_curve(kByteLevels, m, shape, 255), mode);
  }
}

}  // namespace qohdr
