// Weights in two passes, for any number of frames: first the sum over the frames, then each one's
// share of it. Sources and masks are 8-bit, tables and results half float, all images of one size.
// A mask that is empty, null or beyond the end of its list trusts its frame.
#pragma once

#include "gpu/cl_image.h"
#include "gpu/ops/frame_lists.h"

namespace qohdr {

// weight_single = lut[src] * mask / 255.
// No capture calls this; its tests do.
void oclGetRawWeight_mask(const ClImage& src, const ClImage& mask, ClImage& weight_single,
                          const ClImage& lut);

// The weight of an 8-bit detail level, in which 128 means no detail: weight = lut[src].
// No capture calls this; only the interface keeps it.
void oclGetLaplaceWeight(const ClImage& src, ClImage& weight, const ClImage& lut);

// The sum of the frames' raw weights. Frames beyond the end of `luts` take its last table. This one
// body is oclGetWeiSum_3s and oclGetWeiSum_5s, and with masks oclGetWeiSum_3s_mask,
// oclGetWeiSum_4s_mask and oclGetWeiSum_5s_mask.
// No capture calls this; only oclCalcWeight, which its tests run, does.
void oclGetWeiSum(const SharedImages& srcs, const SharedImages& masks, ClImage& weight_sum,
                  const Tables& luts);

// The raw weight divided by `weight_sum`.
// No capture calls this; only oclCalcWeight, which its tests run, does.
void oclGetSingleWeight(const ClImage& src, const ClImage& weight_sum, ClImage& weight_single,
                        const ClImage& lut);
// No capture calls this; only the interface keeps it.
void oclGetSingleWeight_mask(const ClImage& src, const ClImage& mask, const ClImage& weight_sum,
                             ClImage& weight_single, const ClImage& lut);

// Both passes: the normalised weight of every frame, as oclCalcWeight_3s and oclCalcWeight_5s.
// No capture calls this; its tests do.
SharedImages oclCalcWeight(const SharedImages& srcs, const Tables& luts);

// Makes entry `level` of four weight pyramids sum to 1 again.
void Normalize_weight(const std::vector<SharedImages>& weights, int level);

}  // namespace qohdr
