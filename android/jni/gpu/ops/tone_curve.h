// Curves that reshape a half-float level of the fused luma in place. None clamps its result to 8
// bits.
#pragma once

#include <vector>

#include "gpu/cl_image.h"

namespace qohdr {

struct ToneLine {
  float slope = 1;
  float intercept = 0;

  float at(float level) const { return slope * level + intercept; }

  // `share` of the way from the identity to this line; the whole way is the line itself, to the
  // last bit.
  ToneLine partly(float share) const {
    if (share == 1) return *this;
    return {1 + share * (slope - 1), share * intercept};
  }
};

// Three lines: `line0` below `node_0`, `line2` above `node` and `line1` between them.
struct PiecewiseLine {
  ToneLine line0;
  ToneLine line1;
  ToneLine line2;
  float node_0 = 0;
  float node = 0;

  // As ocl_PWL_lighten() maps `level`.
  float at(float level) const {
    return level > node ? line2.at(level) : level < node_0 ? line0.at(level) : line1.at(level);
  }
  // `share` of the way from the identity to this curve, at the same nodes.
  PiecewiseLine partly(float share) const {
    return {line0.partly(share), line1.partly(share), line2.partly(share), node_0, node};
  }
};

void ocl_PWL_lighten(ClImage& dst, const PiecewiseLine& curve);

// How a level whose tone curve flattened its bright tones takes back their shading: its detail
// before the curve, over a blur that keeps to smaller steps than an edge, in the share that the
// curve took from each level.
struct KeptShading {
  int reach;                   // the blur's sigma, in pixels of the level; it reaches twice as far
  int step;                    // and reads every step-th pixel across and down; it divides 2 reach
  float edge_step;             // grey levels: the blur's sigma across tones
  float above, rising;         // a tone counts from `above` and fully from `above` + `rising`
  float white_from, white_at;  // and fades out as the level nears white, gone at `white_at`
};

// `before` is `level` before its curve, half float as it is; `lost` holds 256 half floats, the
// share of contrast that the curve took at each level (1 - its slope there, where it is less
// than 1).
void ocl_keep_highlight_shading(ClImage& level, const ClImage& before, const ClImage& lost,
                                const KeptShading& how);

// How far a lift may take a pixel that stands darker than the blur around it above the reference,
// 8-bit at the level's size: `margin` grey levels. A pixel that stood higher without the lift keeps
// its value.
struct LiftCeiling {
  const ClImage& reference;
  float margin;
};

// `level` was given `lift`, a lift made on a coarser level and expanded to its size, on `coarse`,
// that level as it was before the lift, expanded the same way. Where a pixel stands `from` to `to`
// levels brighter than `coarse`, as far as `edge` (0 to 1) finds an edge of the coarser level
// there, it is lifted no more than `lift_table`[its value without the lift]: 256 half floats,
// linear between them. All images half float. Then, if there is a `ceiling`, a pixel that stands
// `from` to `to` levels darker than `coarse` is held under it.
void ocl_own_lift_at_edges(ClImage& level, const ClImage& coarse, const ClImage& edge,
                           const ClImage& lift, const ClImage& lift_table, float from, float to,
                           const LiftCeiling* ceiling = nullptr);

enum class ToneCurveMode {
  kInverse = 0,  // draws the levels towards the node
  kS = 1,        // pushes them away from it
  kGamma = 2,    // Y_adj_S_curve_new() only: a gamma of 1.05
};

// How the curve leaves the identity: by an exponential of steepness `a` raised to the power `g1`
// below the node, and by `b` and `g2` above it.
struct ToneCurveShape {
  float a;
  float b;
  float g1;
  float g2;
};

// The S curve of `n` entries that passes through node `m` and is scaled to end near `top`.
std::vector<float> s_curve(int n, int m, ToneCurveShape shape, float top);

// Applies the curve for the levels 0 to n - 1; those beyond take the nearer end's value.
void Y_tone_curve(ClImage& img, int n, int m, ToneCurveMode mode, ToneCurveShape shape);

// The same for the levels 0 to 255.
// No capture calls this; its tests do.
void Y_adj_S_curve_new(ClImage& img, int m, ToneCurveMode mode, ToneCurveShape shape);

}  // namespace qohdr
