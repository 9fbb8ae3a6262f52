/*
 * The blends of three or four frames gather each frame's level at `layer` and the next coarser one
 * into BlendedFrames, adjust masks, gains or weight maps there, and bind the result to a kernel
 * that writes cli_ret. Whether a coarser level exists decides the path: without one, masks and
 * weight maps are left out and the tables alone weigh the frames. The front camera's finer levels
 * use kernels of their own, which also read the reference as it was before its lift. The
 * ocl_Laplace_mad family instead takes one frame per call and adds to what cli_ret already holds.
 */
#include "gpu/ops/weighted_add.h"

#include "gpu/ops/arithmetic.h"
#include "gpu/ops/blended_frames.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/pyramid.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The common end of the blends that need no special treatment of the reference. Both kernels take
// the same arguments, so by_own_level changes nothing but the kernel's name.
void weighted_add(const BlendedFrames& frames, ClImage& cli_ret, bool by_own_level = false,
                  ClImage* base = nullptr) {
  QO_ASSERT(cli_ret.type == kHalf);
  // `base` has the size of cli_ret, not of the coarser level it is made from, because that level
  // is written expanded.
  QO_ASSERT(base == nullptr || (base->type == kHalf && base->dims() == cli_ret.dims()));
  KernelCall call(by_own_level ? "kernel_laplace_weighted_add_by_own_level"
                               : "kernel_laplace_weighted_add");
  // Kernel arguments go by position: the frames come first, then the result, the base and the
  // size. A changed order here needs the same change in both kernels.
  bind_blended_frames(call, frames, cli_ret.dims());
  call.bind_all(cli_ret, or_null(base), cli_ret.dims());
  call.enqueue(spans(cli_ret));
}

// In a BlendedFrame `down` is the level itself and `up` the next coarser one, the reverse of
// cli_Y_down and cli_Y_up in the ocl_Laplace_mad functions. Frame 0 answers for all frames.
bool is_coarsest(const BlendedFrames& frames) { return frames[0].up == nullptr; }

// Among four frames the first two come before the reference, among three the first.
void mask_dark_frames(BlendedFrames& frames, const ClImage* mask, const ClImage* mask_1) {
  // The coarsest level is weighed by the tables alone, so masks passed for it are ignored.
  if (is_coarsest(frames)) return;
  frames[0].mask = mask;
  // Among three frames mask_1 is dropped, as frame 1 is then the reference itself.
  if (frames.size() == 4) frames[1].mask = mask_1;
}

// Frame 2 of `frames`, the lifted reference, with its levels as it came from `came`.
void bind_front_reference(KernelCall& call, const BlendedFrame& lifted, const SharedImages& came,
                          const SharedImages& brightest, int layer, cv::Size dims) {
  const ClImage* came_down = entry_or_null(came, layer);
  const ClImage* came_up = entry_or_null(came, layer + 1);
  const ClImage* nearby = entry_or_null(brightest, layer);
  // The coarser level is required here, so callers must have dealt with the coarsest level before.
  QO_ASSERT(came_down != nullptr && came_up != nullptr && nearby != nullptr);
  // The pyramid from before the lift is held to the same checks as a blended frame; the lifted
  // frame's table is borrowed to complete the struct.
  check_blended_frame({.down = came_down, .up = came_up, .lut = lifted.lut}, dims);
  QO_ASSERT(nearby->type == CV_8UC1 && nearby->dims() == dims);
  call.bind_all(*lifted.down, *lifted.up, *came_down, *came_up, *nearby, lifted.gain,
                kNearingFarWhite, kFarWhite);
}

void front_bottom(const BlendedFrames& frames, const SharedImages& came,
                  const SharedImages& brightest, ClImage& cli_ret, const ClImage& bottom_lut1,
                  const ClImage& bottom_lut2) {
  QO_ASSERT(cli_ret.type == kHalf);
  QO_ASSERT(are_tables(kHalf, bottom_lut1, bottom_lut2));
  KernelCall call("kernel_laplace_weighted_add_3s_front_bottom_8u");
  for (const BlendedFrame& frame : frames) check_blended_frame(frame, cli_ret.dims());
  // The last frame is left out, since bind_front_reference binds it with its further images. Of
  // three frames this binds 0 and 1, without their tables, which level 0 does not use.
  for (size_t k = 0; k + 1 < frames.size(); ++k) call.bind_all(*frames[k].down, *frames[k].up);
  bind_front_reference(call, frames.back(), came, brightest, 0, cli_ret.dims());
  // The two shares nest: if bottom_lut2 gives 0.6 and bottom_lut1 gives 0.5, frame 2 gets 0.6,
  // frame 1 half of the remaining 0.4, thus 0.2, and frame 0 the last 0.2. They add up to 1 by
  // construction.
  call.bind_all(bottom_lut1, bottom_lut2, cli_ret, cli_ret.dims());
  call.enqueue(spans(cli_ret));
}

void front_level(int layer, const BlendedFrames& frames, const SharedImages& came,
                 const SharedImages& brightest, ClImage& cli_ret) {
  QO_ASSERT(cli_ret.type == kHalf);
  KernelCall call("kernel_laplace_weighted_add_3s_front_8u");
  for (const BlendedFrame& frame : frames) check_blended_frame(frame, cli_ret.dims());
  for (size_t k = 0; k + 1 < frames.size(); ++k) {
    // Unlike at level 0, each frame's own table is bound next to its levels; the reference's table
    // follows after its images, just before cli_ret.
    call.bind_all(*frames[k].down, *frames[k].up, *frames[k].lut);
  }
  bind_front_reference(call, frames.back(), came, brightest, layer, cli_ret.dims());
  call.bind_all(*frames.back().lut, cli_ret, cli_ret.dims());
  call.enqueue(spans(cli_ret));
}

// The two levels whose difference is the detail: `up` of 8-bit or half floats at `dims`, and the
// coarser `down` of its type, which is null below the coarsest level.
void check_detail_levels(const SharedImage& down, const SharedImage& up, cv::Size dims) {
  QO_ASSERT(up != nullptr);
  QO_ASSERT(up->type == CV_8UC1 || up->type == kHalf);
  QO_ASSERT(up->dims() == dims);
  // A null `down` is valid and means that `up` is the coarsest level. Otherwise its size must be
  // exactly what one reduction of `dims` gives.
  if (down) {
    QO_ASSERT(down->type == up->type);
    QO_ASSERT(down->dims() == reduced_size(dims));
  }
}

}  // namespace

void ocl_Laplace_weighted_add_4s(int layer, const std::vector<SharedImages>& pyrs, ClImage& cli_ret,
                                 const Tables& luts, float scale, ClImage* base) {
  weighted_add(blended_frames(pyrs, layer, luts, scale), cli_ret, false, base);
}

void ocl_Laplace_weighted_add_4s_uplayer(int layer, const std::vector<SharedImages>& pyrs,
                                         ClImage& cli_ret, const Tables& luts,
                                         const std::vector<SharedImages>& weights, int uplayer_para,
                                         float scale, bool by_own_level, ClImage* base) {
  BlendedFrames frames = blended_frames(pyrs, layer, luts, scale);
  // At the coarsest level `weights` is not looked at, so it may be empty there.
  if (!is_coarsest(frames)) {
    QO_ASSERT(weights.size() == frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      // The map pyramids begin at level uplayer_para: with uplayer_para 3, layer 4 reads entry 1.
      // A frame without a map at this level fails the check instead of falling back to its table.
      frames[k].weight = entry_or_null(weights[k], layer - uplayer_para);
      QO_ASSERT(frames[k].weight != nullptr);
    }
  }
  weighted_add(frames, cli_ret, by_own_level, base);
}

void ocl_Laplace_weighted_add_4s_2mask(int layer, const std::vector<SharedImages>& pyrs,
                                       const SharedImages& masks, const SharedImages& masks_1,
                                       ClImage& cli_ret, const Tables& luts, float scale,
                                       ClImage* base) {
  BlendedFrames frames = blended_frames(pyrs, layer, luts, scale);
  // Both masks are picked at `layer`, so they match the size of the level being blended. A missing
  // entry becomes null, which leaves that frame unmasked.
  mask_dark_frames(frames, entry_or_null(masks, layer), entry_or_null(masks_1, layer));
  weighted_add(frames, cli_ret, false, base);
}

bool ocl_Laplace_weighted_add_4s_1mask_ev6(int layer, const std::vector<SharedImages>& pyrs,
                                           const SharedImage& ev6, const SharedImages& masks,
                                           ClImage& cli_ret, const Tables& luts, float scale,
                                           ClImage* base) {
  QO_ASSERT(cli_ret.type == kHalf && !pyrs.empty());
  // Any other level returns before cli_ret is touched, so the caller must look at the result
  // before using the image. The checks above still apply to such a level.
  if (layer != 0 && layer != 1) {
    HDR_LOGD("---error input layer---\n");
    return false;
  }
  if (pyrs.size() == 4) HDR_PRINT("DDDD %d \n", layer);
  // The blend reads `layer` and, if there is one, the next coarser level, so the replaced frame
  // must reach as deep: at layer 1 the depth is 2 when entry 2 exists, else 1.
  const int depth = entry_or_null(pyrs[0], layer + 1) ? layer + 1 : layer;
  // The same masks go in twice, once for each dark frame; with three frames the second use is
  // ignored.
  ocl_Laplace_weighted_add_4s_2mask(layer, with_last_frame(pyrs, ev6, depth), masks, masks, cli_ret,
                                    luts, scale, base);
  return true;
}

void ocl_Laplace_weighted_add_3s_1mask(int layer, const std::vector<SharedImages>& cli_src_ys,
                                       const ClImage& mask, ClImage& cli_ret, const Tables& luts,
                                       float scale, float decay_scale, ClImage* base) {
  QO_ASSERT(cli_src_ys.size() == 3);
  BlendedFrames frames = blended_frames(cli_src_ys, layer, luts, scale);
  // `mask` is a single image and not a pyramid, so it must already have the size of this level.
  mask_dark_frames(frames, &mask, nullptr);
  // This sets the gain of the darkest frame alone; `scale` went to the last frame in
  // blended_frames. It is set at the coarsest level too, where the mask is not.
  frames[0].gain = decay_scale;
  weighted_add(frames, cli_ret, false, base);
}

void ocl_Laplace_weighted_add_3s_1mask_uplayer(int layer,
                                               const std::vector<SharedImages>& cli_src_ys,
                                               ClImage& cli_ret, const Tables& luts,
                                               const std::vector<SharedImages>& weights,
                                               int uplayer_para, float scale, bool by_own_level,
                                               ClImage* base) {
  QO_ASSERT(cli_src_ys.size() == 3);
  HDR_PRINT("DDDD-uplayer %d %zu\n", layer, cli_src_ys.size());
  // The four-frame function takes the number of frames from the lists, so it serves three as well.
  // The weight maps stand in for a mask, which is why none is passed.
  ocl_Laplace_weighted_add_4s_uplayer(layer, cli_src_ys, cli_ret, luts, weights, uplayer_para,
                                      scale, by_own_level, base);
}

void ocl_Laplace_weighted_add_3s_front(int layer, const std::vector<SharedImages>& cli_src_ys,
                                       const SharedImages& reference_as_came,
                                       const SharedImages& reference_brightest, ClImage& cli_ret,
                                       const Tables& luts, const ClImage& bottom_lut1,
                                       const ClImage& bottom_lut2, float scale) {
  QO_ASSERT(cli_src_ys.size() == 3);
  HDR_PRINT("DDDD %d %zu\n", layer, cli_src_ys.size());
  const BlendedFrames frames = blended_frames(cli_src_ys, layer, luts, scale);
  // This test must come before the one for layer 0: a pyramid of a single level is coarsest at
  // layer 0, and the front kernels need a coarser level, which it lacks.
  if (is_coarsest(frames)) {
    weighted_add(frames, cli_ret);
  } else if (layer == 0) {
    front_bottom(frames, reference_as_came, reference_brightest, cli_ret, bottom_lut1, bottom_lut2);
  } else {
    front_level(layer, frames, reference_as_came, reference_brightest, cli_ret);
  }
}

void ocl_Laplace_weighted_add_3s_front_uplayer(int layer,
                                               const std::vector<SharedImages>& cli_src_ys,
                                               ClImage& cli_ret, const Tables& luts,
                                               const std::vector<SharedImages>& weights,
                                               int uplayer_para, float scale) {
  QO_ASSERT(layer > 0);  // level 0 weighs the reference as it came: ..._3s_front()
  QO_ASSERT(cli_src_ys.size() == 3);
  HDR_PRINT("DDDD %d %zu\n", layer, cli_src_ys.size());
  ocl_Laplace_weighted_add_4s_uplayer(layer, cli_src_ys, cli_ret, luts, weights, uplayer_para,
                                      scale, false);
}

void ocl_Laplace_weighted_add_2s(int layer, const SharedImages& pyr_ev0,
                                 const SharedImages& pyr_fused, ClImage& cli_ret,
                                 const ClImage& lut0, const ClImage& lut1, bool is_indoor_phase2,
                                 float decay_weight) {
  QO_ASSERT(cli_ret.type == kHalf);
  KernelCall call("kernel_laplace_weighted_add_2s_8u");
  // The order matters: the reference comes first and the fused luma second, and decay_weight acts
  // on the reference. The coarsest level has no branch of its own here.
  bind_second_phase(call, blended_frame(pyr_ev0, layer, lut0),
                    blended_frame(pyr_fused, layer, lut1), is_indoor_phase2, decay_weight,
                    cli_ret.dims());
  call.bind_all(cli_ret, cli_ret.dims());
  call.enqueue(spans(cli_ret));
}

void ocl_Laplace_mad(const SharedImage& cli_Y_down, const SharedImage& cli_Y_up,
                     const ClImage& cli_weight, ClImage& cli_ret, float scale) {
  // With an empty src_y and lut the factor lut[src_y] drops out, so both functions share one
  // kernel.
  ocl_Laplace_mad_rbl(cli_Y_down, cli_Y_up, {}, {}, cli_weight, cli_ret, scale);
}

void ocl_Laplace_mad_rbl(const SharedImage& cli_Y_down, const SharedImage& cli_Y_up,
                         const ClImage& src_y, const ClImage& lut, const ClImage& cli_weight,
                         ClImage& cli_ret, float scale) {
  check_detail_levels(cli_Y_down, cli_Y_up, cli_ret.dims());
  QO_ASSERT(have_type(kHalf, cli_weight, cli_ret) && same_size(cli_ret, cli_weight));
  // The table decides whether the further factor applies; src_y is checked only along with it.
  if (!lut.empty()) {
    QO_ASSERT(are_tables(kHalf, lut) && src_y.type == CV_8UC1 && same_size(src_y, cli_ret));
  }
  // The kernel adds to cli_ret, so the caller must have initialised it before the first frame.
  // With scale 0.5 and weight 0.5, a detail of 8 adds 2. The finer level is bound before the
  // coarser one, opposite to this function's parameters, and its depth tells the kernel whether to
  // read 8-bit or half-float levels.
  launch("kernel_laplace_mad", spans(cli_ret), cli_Y_up, or_null(cli_Y_down), cli_Y_up->depth(),
         or_null(src_y), or_null(lut), cli_weight, scale, cli_ret, cli_ret.dims());
}

void ocl_Laplace_mad_rbl_and_mad(const SharedImage& cli_Y_down, const SharedImage& cli_Y_up,
                                 const ClImage& src_y, const ClImage& lut,
                                 const ClImage& cli_weight, const ClImage& plain_weight,
                                 ClImage& cli_ret, float scale) {
  check_detail_levels(cli_Y_down, cli_Y_up, cli_ret.dims());
  QO_ASSERT(have_type(kHalf, cli_weight, plain_weight, cli_ret));
  QO_ASSERT(same_size(cli_ret, cli_weight, plain_weight));
  // Here the table is required, whereas ocl_Laplace_mad_rbl accepts an empty one.
  QO_ASSERT(are_tables(kHalf, lut) && src_y.type == CV_8UC1 && same_size(src_y, cli_ret));
  // Both weights act on the same detail: with lut[src_y] 0.5, cli_weight 0.4 and plain_weight 0.3,
  // cli_ret gains scale * (0.2 + 0.3) times the detail.
  launch("kernel_laplace_mad_twice", spans(cli_ret), cli_Y_up, or_null(cli_Y_down),
         cli_Y_up->depth(), src_y, lut, cli_weight, plain_weight, scale, cli_ret, cli_ret.dims());
}

void ocl_mad_uv(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst) {
  ocl_mad(cli_src1, cli_src2, cli_dst);
}

}  // namespace qohdr
