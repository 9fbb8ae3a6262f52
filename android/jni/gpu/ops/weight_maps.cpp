/*
 * Two helpers do the work: one weighs up to four listed frames against each other, the other
 * weighs a fused luma against the reference. Each checks its inputs, allocates new half-float maps
 * and fills them all with a single kernel launch. The public functions mostly choose settings,
 * which they pass in a small struct whose defaults stand for whatever they leave out.
 */
#include "gpu/ops/weight_maps.h"

#include <bit>

#include "gpu/launch.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/pyramid.h"

namespace qohdr {
namespace {

cv::Size map_size(cv::Size dims, int step) {
  QO_ASSERT(step > 0 && std::has_single_bit(static_cast<unsigned>(step)));
  // Halves step by step, rounding up each time, to match the sizes of pyramid levels. A width of
  // 4001 with step 4 goes to 2001 and then 1001, where a plain division would give 1000. Step 1
  // leaves the size alone.
  for (; step > 1; step /= 2) dims = reduced_size(dims);
  return dims;
}

// The defaults mean no masks, no chroma, no portrait and full-size maps, with tables taken by
// frame index. The portrait mask is borrowed, not owned.
struct Weighing {
  SharedImages masks = {};
  SharedImages uvs = {};
  const ClImage* portrait_mask = nullptr;
  int reference = 0;
  bool by_rank = false;  // each frame takes the table of its rank in brightness at the position
  int step = 1;
};

SharedImages weigh_frames(const SharedImages& srcs, size_t count, const Tables& luts,
                          const Weighing& how) {
  // The number of frames must match exactly, while spare tables at the end are allowed and stay
  // unused.
  QO_ASSERT(srcs.size() == count && luts.size() >= count && srcs[0] != nullptr);
  const cv::Size dims = map_size(srcs[0]->dims(), how.step);
  // Frame 0 sets the chroma size for all. Later frames may lack chroma, but one that has it must
  // match this size.
  const ClImage* first_uv = entry_or_null(how.uvs, 0);
  const cv::Size uv_dims = first_uv ? first_uv->dims() : cv::Size();

  SharedImages weights;
  for (size_t k = 0; k < count; ++k) {
    const ClImage* uv = entry_or_null(how.uvs, k);
    QO_ASSERT(srcs[k] && srcs[k]->type == CV_8UC1 && same_size(*srcs[k], *srcs[0]));
    QO_ASSERT(!uv || (uv->type == CV_8UC2 && uv->dims() == uv_dims));
    QO_ASSERT(are_tables(kHalf, luts[k].get()));
    weights.push_back(make_cli(dims, kHalf));
  }

  KernelCall call("kernel_get_weight_maps");
  // The kernel has a fixed set of five arguments for each possible frame: luma, mask, chroma,
  // table and output map. Places beyond `count` must be filled too, with nulls, or the arguments
  // after the loop would land in the wrong positions.
  for (size_t k = 0; k < kMostFrames; ++k) {
    call.bind_all(or_null(entry_or_null(srcs, k)), AnyMask{entry_or_null(how.masks, k)},
                  or_null(entry_or_null(how.uvs, k)), or_null(k < count ? &luts[k].get() : nullptr),
                  or_null(entry_or_null(weights, k)));
  }
  call.bind_all(static_cast<int>(count), how.reference, how.by_rank, srcs[0]->dims(), uv_dims,
                AnyMask{how.portrait_mask}, dims);
  // One launch over the size of the maps, not of the frames, writes the maps of all frames
  // together.
  call.enqueue(spans(dims));
  return weights;
}

struct SecondPhaseWeighing {
  const ClImage* portrait_mask = nullptr;
  const ClImage* weight_mask = nullptr;
  bool favour_fused = false;
  bool spare_lifted_shadows = false;
  float inside_gain = 1;
  float outside_gain = 1;
  float seg_thre = 0;
  int step = 1;
};

SecondPhaseWeights weigh_second_phase(const ClImage& fused, const ClImage& ev0, const ClImage& lut,
                                      const ClImage& lut1, const SecondPhaseWeighing& how) {
  // Half-float luma is converted to 8 bits first, as the kernel takes both images in that type.
  // The recursion goes one deep, because the converted image no longer meets this condition.
  if (fused.type == kHalf) {
    return weigh_second_phase(ocl_converted(fused, CV_8U), ev0, lut, lut1, how);
  }
  QO_ASSERT(have_type(CV_8UC1, fused, ev0) && same_size(fused, ev0));
  QO_ASSERT(are_tables(kHalf, lut, lut1));
  const cv::Size dims = map_size(ev0.dims(), how.step);
  SecondPhaseWeights weights = {make_cli(dims, kHalf), make_cli(dims, kHalf)};
  // The inputs go fused first but the output maps reference first; swapping the two maps would
  // raise no error, since they have the same type and size.
  launch("kernel_get_weight_2s", spans(dims), fused, ev0, ev0.dims(), lut, lut1,
         AnyMask{how.portrait_mask}, AnyMask{how.weight_mask}, how.favour_fused,
         how.spare_lifted_shadows, how.inside_gain, how.outside_gain, how.seg_thre, weights.ev0,
         weights.fused, dims);
  return weights;
}

}  // namespace

SharedImages oclGetWeight_2s_mask(const SharedImages& srcs, const SharedImages& masks,
                                  const Tables& luts) {
  return weigh_frames(srcs, 2, luts, {.masks = masks});
}

SharedImages oclGetWeight_3s_mask(const SharedImages& srcs, const SharedImages& masks,
                                  const Tables& luts, const SharedImages& srcs_uv) {
  return weigh_frames(srcs, 3, luts, {.masks = masks, .uvs = srcs_uv});
}

SharedImages oclGetWeight_3s_mask_step(const SharedImages& srcs, const SharedImages& masks,
                                       const ClImage& portrait_mask, const Tables& luts,
                                       const SharedImages& srcs_uv, int step) {
  // Reference 2 is the last of the three frames, counted from 0.
  return weigh_frames(srcs, 3, luts,
                      {.masks = masks,
                       .uvs = srcs_uv,
                       .portrait_mask = &portrait_mask,
                       .reference = 2,
                       .step = step});
}

SharedImages oclGetWeight_3s_ll(const std::vector<SharedImages>& pyramids, const Tables& luts,
                                const SharedImages& srcs_uv) {
  // Each pyramid needs at least four entries. The maps take the size of this level, an eighth of
  // the frame's sides rounded up, so `step` stays 1: the reduction is already in the images.
  constexpr size_t kLevel = 3;
  SharedImages levels;
  for (const SharedImages& pyramid : pyramids) {
    QO_ASSERT(pyramid.size() > kLevel);
    levels.push_back(pyramid[kLevel]);
  }
  // The count of 3 is checked against the number of pyramids gathered above.
  return weigh_frames(levels, 3, luts, {.uvs = srcs_uv});
}

SharedImages oclGetWeight_4s_mask(const SharedImages& srcs, const SharedImage& src_new,
                                  const SharedImages& masks, const Tables& luts) {
  QO_ASSERT(srcs.size() >= 3);
  SharedImages three_masks = masks;
  // Cuts off a fourth mask, which would otherwise apply to `src_new`, and pads a shorter list with
  // nulls, which count as trusted.
  three_masks.resize(3);
  return weigh_frames({srcs[0], srcs[1], srcs[2], src_new}, 4, luts, {.masks = three_masks});
}

SharedImages oclGetWeight_4s_mask_sort(const SharedImages& srcs, const ClImage& portrait_mask,
                                       const SharedImages& masks, const Tables& luts, int step) {
  // Only the tables go by rank; `reference` remains a frame index, whatever the brightness order
  // at a position.
  return weigh_frames(srcs, 4, luts,
                      {.masks = masks,
                       .portrait_mask = &portrait_mask,
                       .reference = 2,
                       .by_rank = true,
                       .step = step});
}

SecondPhaseWeights oclGetWeight_2s_Q4V(const ClImage& fused, const ClImage& ev0, const ClImage& lut,
                                       const ClImage& lut1, const ClImage& portrait_mask,
                                       const ClImage& weight_mask, bool indoor_phase_fusion,
                                       float decay_non_portrait, float seg_thre, int step) {
  // The inside gain keeps its default of 1, so the portrait is favoured only by holding the
  // reference back outside it.
  return weigh_second_phase(fused, ev0, lut, lut1,
                            {.portrait_mask = &portrait_mask,
                             .weight_mask = &weight_mask,
                             .favour_fused = indoor_phase_fusion,
                             .outside_gain = decay_non_portrait,
                             .seg_thre = seg_thre,
                             .step = step});
}

SecondPhaseWeights oclGetWeight_2s_Q8DXO_flash(const ClImage& fused, const ClImage& ev0,
                                               const ClImage& lut, const ClImage& lut1,
                                               const ClImage& portrait_mask,
                                               bool indoor_phase_fusion, float decay_non_portrait,
                                               float seg_thre, int step) {
  // The braces make an empty image, not a null pointer, so the mask argument of the shared helper
  // has to cope with both.
  return oclGetWeight_2s_Q4V(fused, ev0, lut, lut1, portrait_mask, {}, indoor_phase_fusion,
                             decay_non_portrait, seg_thre, step);
}

SecondPhaseWeights oclGetWeight_2s_selfie(const ClImage& fused, const ClImage& ev0,
                                          const ClImage& lut, const ClImage& lut1,
                                          const ClImage& portrait_mask, bool portrait_enhance,
                                          float decay_weight) {
  constexpr float kPortraitGain = 4;
  constexpr float kHalfConfidence = 128;
  // The threshold splits the 0 to 255 mask at its middle: a mask value of 100 counts as outside
  // and takes `decay_weight`, while 200 counts as inside and takes a gain of 4, or 1 without
  // `portrait_enhance`.
  return weigh_second_phase(fused, ev0, lut, lut1,
                            {.portrait_mask = &portrait_mask,
                             .spare_lifted_shadows = true,
                             .inside_gain = portrait_enhance ? kPortraitGain : 1,
                             .outside_gain = decay_weight,
                             .seg_thre = kHalfConfidence});
}

}  // namespace qohdr
