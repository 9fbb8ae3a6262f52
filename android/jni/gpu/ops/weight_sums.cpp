/*
 * One kernel serves the raw weights, their sum and each frame's share of it: the callers choose
 * among these by which of mask, addend and divisor they leave null. A sum over frames grows by
 * passing its image as both addend and destination. The shares divide by the finished sum, so
 * oclCalcWeight completes the first pass over all frames before it starts the second.
 * Normalize_weight stands apart and rescales existing maps in place with a kernel of its own.
 */
#include "gpu/ops/weight_sums.h"

#include <algorithm>

#include "gpu/launch.h"

namespace qohdr {
namespace {

// dst = (addend + lut[src] * mask) / divisor; each of the pointers may be null.
void single_weight(const ClImage& src, const ClImage* mask, const ClImage& lut,
                   const ClImage* addend, const ClImage* divisor, ClImage& dst) {
  QO_ASSERT(src.type == CV_8UC1 && dst.type == kHalf && same_size(src, dst));
  QO_ASSERT(are_tables(kHalf, lut));
  QO_ASSERT(is_absent_or(mask, src.dims(), CV_8UC1) && is_absent_or(divisor, src.dims(), kHalf));
  launch("kernel_get_single_weight", spans(dst), src, or_null(mask), lut, or_null(addend),
         or_null(divisor), dst, dst.dims());
}

const ClImage& table_of(const Tables& luts, size_t frame) {
  QO_ASSERT(!luts.empty());
  // With two tables, frames 0, 1 and 2 take tables 0, 1 and 1. For an empty list size() - 1 would
  // wrap around and the index would go out of range, hence the check above.
  return luts[std::min(frame, luts.size() - 1)];
}

}  // namespace

void oclGetRawWeight_mask(const ClImage& src, const ClImage& mask, ClImage& weight_single,
                          const ClImage& lut) {
  single_weight(src, &mask, lut, nullptr, nullptr, weight_single);
}

void oclGetLaplaceWeight(const ClImage& src, ClImage& weight, const ClImage& lut) {
  single_weight(src, nullptr, lut, nullptr, nullptr, weight);
}

void oclGetWeiSum(const SharedImages& srcs, const SharedImages& masks, ClImage& weight_sum,
                  const Tables& luts) {
  QO_ASSERT(!srcs.empty());
  for (size_t k = 0; k < srcs.size(); ++k) {
    QO_ASSERT(srcs[k] != nullptr);
    // Frame 0 has no addend, so it overwrites whatever weight_sum held and the caller need not
    // clear it. Later frames read the running sum and write it back.
    single_weight(*srcs[k], entry_or_null(masks, k), table_of(luts, k),
                  k == 0 ? nullptr : &weight_sum, nullptr, weight_sum);
  }
}

void oclGetSingleWeight(const ClImage& src, const ClImage& weight_sum, ClImage& weight_single,
                        const ClImage& lut) {
  single_weight(src, nullptr, lut, nullptr, &weight_sum, weight_single);
}

void oclGetSingleWeight_mask(const ClImage& src, const ClImage& mask, const ClImage& weight_sum,
                             ClImage& weight_single, const ClImage& lut) {
  single_weight(src, &mask, lut, nullptr, &weight_sum, weight_single);
}

SharedImages oclCalcWeight(const SharedImages& srcs, const Tables& luts) {
  QO_ASSERT(entry_or_null(srcs, 0) != nullptr);
  ClImage weight_sum(srcs[0]->dims(), kHalf);
  oclGetWeiSum(srcs, {}, weight_sum, luts);
  SharedImages weights;
  for (size_t k = 0; k < srcs.size(); ++k) {
    weights.push_back(make_cli_like(weight_sum));
    // The raw weight is looked up afresh, by the same table as in the sum: raw weights 0.5 and 1.5
    // give the sum 2 and the shares 0.25 and 0.75.
    oclGetSingleWeight(*srcs[k], weight_sum, *weights[k], table_of(luts, k));
  }
  return weights;
}

void Normalize_weight(const std::vector<SharedImages>& weights, int level) {
  QO_ASSERT(weights.size() == 4);
  SharedImages maps;
  for (const SharedImages& pyramid : weights) {
    QO_ASSERT(entry_or_null(pyramid, level) != nullptr);
    // This copies the handle, not the pixels, so the kernel changes the callers' maps although
    // `weights` is const.
    maps.push_back(pyramid[level]);
    QO_ASSERT(maps.back()->type == kHalf && same_size(*maps.back(), *maps[0]));
  }
  launch("kernel_normalize_weight", spans(*maps[0]), maps, maps[0]->dims());
}

}  // namespace qohdr
