/*
 * Finishes a fusion by binding the half-size fused luma and the frames' finest levels to one
 * kernel that writes the full-size 8-bit result. Three of the entry points prepare a list of
 * blended frames, with their masks and gains, and hand it to add_finest_level(). The two-frame one
 * binds its sources through SecondPhaseCall instead, first for a map of highlight room and then
 * for the final kernel. In several cases the destination is also an input, so whatever else needs
 * the old pixels must be launched before the final kernel.
 */
#include "gpu/ops/finest_level.h"

#include "gpu/ops/blended_frames.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/pyramid.h"

namespace qohdr {
namespace {

// What the low-light fusion does on top of the others.
struct LowLightShaping {
  // The defaults leave the result alone, since the other fusions bind them too: null images, a
  // gain of 1, and a `mul` and `offset` of 0.
  const ClImage* y1_dilate = nullptr;
  const ClImage* lut_lap = nullptr;
  float noise_gain = 1;
  const ClImage* bright_detail_gain = nullptr;
  // The result becomes value * (1 + mul) + offset: with mul 0.25 and offset -5, a level of 100
  // becomes 120.
  float mul = 0;
  float offset = 0;
};

// The kernels expand `ret_y` by one pyramid step, so its size must be exactly what reduced_size()
// gives for the destination.
void check_luma(const ClImage& ret_y, const ClImage& dst) {
  QO_ASSERT(ret_y.type == kHalf && dst.type == CV_8UC1);
  QO_ASSERT(ret_y.dims() == reduced_size(dst.dims()));
}

void add_finest_level(const ClImage& ret_y, const BlendedFrames& frames, float boost, ClImage& dst,
                      const ClImage* brightest_nearby, const LowLightShaping& shaping = {}) {
  check_luma(ret_y, dst);
  QO_ASSERT(frames[0].up != nullptr);
  QO_ASSERT(brightest_nearby == nullptr || brightest_nearby->type == CV_8UC1);
  KernelCall call("kernel_PyrUp_add_laplace");
  bind_blended_frames(call, frames, dst.dims());
  // The order of binding is the order of the kernel's parameters, after those that
  // bind_blended_frames() has bound. Optional images are bound even when null, so that the later
  // arguments keep their places.
  call.bind_all(ret_y, boost, or_null(shaping.y1_dilate), or_null(shaping.lut_lap),
                shaping.noise_gain, AnyMask{shaping.bright_detail_gain}, AnyMask{brightest_nearby},
                shaping.mul, shaping.offset, dst, dst.dims());
  call.enqueue(spans(dst));
}

// The arguments that the second phase's finest-level kernels share: its two sources, the
// half-size result `ret_y` and the boost.
struct SecondPhaseCall {
  // These references own nothing, so the images and lists must outlive the struct.
  const ClImage& ret_y;
  const SharedImages& pyr_fused;
  const SharedImages& pyr_ev0;
  const ClImage& lut0;
  const ClImage& lut1;
  bool is_fusion_indoor;
  float decay_para;
  float boost_para;

  void bind(KernelCall& call, cv::Size dims) const {
    // The reference comes first, with `lut0`, and the first phase's luma second, with `lut1`,
    // although the fields above list `pyr_fused` first. Swapping them would rate each source by
    // the other's table.
    bind_second_phase(call, blended_frame(pyr_ev0, 0, lut0), blended_frame(pyr_fused, 0, lut1),
                      is_fusion_indoor, decay_para, dims);
    call.bind_all(ret_y, boost_para);
  }
};

// How far the base under a textured white must come down, in grey levels, 8-bit, at an eighth of
// the size of `like`. Each reduction first spreads the room over 5 x 5 pixels of its level, so
// that the base comes down smoothly under the whole white, not pixel by pixel under its texture.
SharedImage highlight_room(const SecondPhaseCall& sources, const ClImage& like) {
  constexpr int kReductions = 3;
  // The maximum reaches 2 pixels at each level, which is 2, 4 and 8 pixels of full size, so the
  // three maxima alone carry the room some 14 pixels outwards.
  constexpr int kSpread = 5;  // pixels of each level
  SharedImage room = make_cli_like(like);
  {  // a call holds the kernels until it ends, and the filters below launch kernels too
    KernelCall call("kernel_highlight_room_2frame");
    sources.bind(call, like.dims());
    call.bind_all(*room, like.dims());
    call.enqueue(spans(like));
  }
  // The maximum comes before the reduction, so that a narrow peak is widened before it is averaged
  // with its surroundings.
  for (int k = 0; k < kReductions; ++k)
    room = std::make_shared<ClImage>(ocl_reduced(*ocl_max_filter(*room, kSpread)));
  return room;
}

}  // namespace

void ocl_PyrUp_add_laplace(const ClImage& cli_dst_y, const std::vector<SharedImages>& pyrs,
                           ClImage& cli_mask, const Tables& luts, float decay_para,
                           float boost_para, float laplace_scale, const ClImage* brightest_nearby) {
  BlendedFrames frames = blended_frames(pyrs, 0, luts, decay_para);
  // Masks every frame before the reference: frame 0 of three, frames 0 and 1 of four. Adding 2 to
  // k, rather than taking 2 from the unsigned size, cannot wrap round on a short list.
  for (size_t k = 0; k + 2 < frames.size(); ++k) frames[k].mask = &cli_mask;
  // Multiplies the gain that blended_frames() has set, so that each frame's own factor still
  // counts.
  for (BlendedFrame& frame : frames) frame.gain *= laplace_scale;
  add_finest_level(cli_dst_y, frames, boost_para, cli_mask, brightest_nearby);
}

void ocl_PyrUp_add_laplace_ev6(const ClImage& ret_y, const std::vector<SharedImages>& pyrs,
                               const SharedImage& last_down, ClImage& mask, const ClImage& mask1,
                               const Tables& luts, float decay_para, float boost_para,
                               const ClImage* brightest_nearby) {
  const std::vector<SharedImages> sources = with_last_frame(pyrs, last_down, 1);
  BlendedFrames frames = blended_frames(sources, 0, luts, decay_para);
  frames[0].mask = &mask;
  // Among three frames, frame 1 is the reference and stays unmasked, so `mask1` has a use only
  // with four.
  if (frames.size() == 4) frames[1].mask = &mask1;
  add_finest_level(ret_y, frames, boost_para, mask, brightest_nearby);
}

void ocl_PyrUp_add_laplace_2frame(const ClImage& ret_y, const SharedImages& pyr_fused,
                                  const SharedImages& pyr_ev0, ClImage& dst, const ClImage& lut0,
                                  const ClImage& lut1, bool is_fusion_indoor, float decay_para,
                                  float boost_para, const ClImage* brightest_nearby) {
  check_luma(ret_y, dst);
  QO_ASSERT(brightest_nearby == nullptr || brightest_nearby->type == CV_8UC1);
  QO_ASSERT(entry_or_null(pyr_ev0, 1) != nullptr);
  const SecondPhaseCall sources = {ret_y, pyr_fused,        pyr_ev0,    lut0,
                                   lut1,  is_fusion_indoor, decay_para, boost_para};
  // The room is measured before the final kernel because `dst` may be level 0 of `pyr_fused`,
  // whose old pixels it reads. It also has to precede the KernelCall below, which would hold the
  // kernels that highlight_room() launches.
  const SharedImage room = highlight_room(sources, dst);
  KernelCall call("kernel_PyrUp_add_laplace_2frame");
  sources.bind(call, dst.dims());
  call.bind_all(AnyMask{room.get()}, AnyMask{brightest_nearby}, dst, dst.dims());
  call.enqueue(spans(dst));
}

void ocl_PyrUp_add_laplace_ll(const ClImage& ret_y, const std::vector<SharedImages>& cli_src_ys,
                              ClImage& y1_dilate, const ClImage& lut_lap, const Tables& luts,
                              float decay_para, float boost_para, float mul, float minus,
                              float noise_gain, const ClImage* bright_detail_gain) {
  QO_ASSERT(cli_src_ys.size() == 3);
  QO_ASSERT(are_tables(kHalf, lut_lap));
  QO_ASSERT(bright_detail_gain == nullptr || bright_detail_gain->type == CV_8UC1);
  const LowLightShaping shaping = {.y1_dilate = &y1_dilate,
                                   .lut_lap = &lut_lap,
                                   .noise_gain = noise_gain,
                                   .bright_detail_gain = bright_detail_gain,
                                   .mul = mul,
                                   .offset = minus};
  // `y1_dilate` is bound twice, as the input that `lut_lap` is looked up by and as the
  // destination, so its old content is gone afterwards.
  add_finest_level(ret_y, blended_frames(cli_src_ys, 0, luts, decay_para), boost_para, y1_dilate,
                   nullptr, shaping);
}

}  // namespace qohdr
