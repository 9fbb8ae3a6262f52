// A rear camera's frames are blended at half size, and their finest detail is added last.
#include <cmath>

#include "fusion/collapse/blend_driver.h"
#include "fusion/collapse/level_steps.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/lift.h"
#include "fusion/stages/linear_match.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/v2/stages.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/finest_level.h"
#include "gpu/ops/pyramid.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weighted_add.h"
#include "image/banded_blur.h"
#include "image/frame_scale.h"
#include "support/log.h"

namespace qohdr::v2 {
namespace {

constexpr int kWeightLevel = 3;

struct Frames {
  FrameLuts luts;
  SharedPyramids luma;
  SharedPyramid dark_mask;
  float detail_scale;  // takes back, on the finest levels, what the lift added to the noise
};

// Lifts the bright frame, and takes the luma planes out of `state`.
Frames prepare_frames(MergeState& state, const Scene& scene) {
  ClImage& bright = *state.y_images[kBright];
  apply_lift({scene.lighten}, bright, bright, *state.uv_images[kBright], state.debug_info);
  HDR_LOGD("-------Begin normal hdr pyr -------");
  return {scene.luma_luts(), gaussian_pyramids(std::exchange(state.y_images, {}), state.pyr_levels),
          oclBuildGaussianPyr(state.upload_dark_mask(kDark), state.pyr_levels),
          std::sqrt(1 / (1 + scene.lighten))};
}

// From kWeightLevel on.
SharedPyramids make_weight_pyramids(const MergeState& state, const Frames& frames) {
  const SharedImages weights =
      oclGetWeight_3s_mask_step(level_of(frames.luma, 0), state.upload_dark_masks(), {},
                                frames.luts, state.uv_images, 1 << kWeightLevel);
  return gaussian_pyramids(weights, state.pyr_levels - kWeightLevel);
}

// Half float, at half size. `whites_nearby` is the bright frame's brightest_nearby().
SharedImage fuse_exposure_pyramids(const MergeState& state, const Scene& scene,
                                   const Frames& frames, const ClImage& whites_nearby,
                                   MyTimer& timer) {
  timer.restart("---- wei create");
  const SharedPyramids weights = make_weight_pyramids(state, frames);

  timer.restart("---- gaussian merge");
  // Lest the bright frame's coarse levels draw a halo over the sky beside a dark edge.
  constexpr bool kByOwnLevel = true;
  const SharedPyramids& luma = frames.luma;
  // The coarse levels of a dark patch in a bright surround follow the darker frames and its finer
  // ones the brighter frames, which show it deeper: each weighed level keeps the base that its
  // detail stood on, so that the collapse adds that detail in proportion to the base it gets. So
  // does the first, lest the brighter frames' detail lay a dark outline along a strong edge whose
  // bright side they clip.
  SharedImages bases;
  const SharedImages blended = blend_levels(luma[kDark], 1, [&](int level, ClImage& fused) {
    const float scale = level <= kWeightLevel ? frames.detail_scale : 1;
    ClImage* base = nullptr;
    if ((level == 1 || level >= kWeightLevel) && luma[kDark].at(level + 1)) {
      bases.push_back(make_cli(fused.dims(), kHalf));
      base = bases.back().get();
    } else {
      bases.emplace_back();
    }
    if (level < kWeightLevel) {
      ocl_Laplace_weighted_add_3s_1mask(level, luma, *frames.dark_mask[level], fused, frames.luts,
                                        scale, 1, base);
    } else {
      ocl_Laplace_weighted_add_3s_1mask_uplayer(level, luma, fused, frames.luts, weights,
                                                kWeightLevel, scale, kByOwnLevel, base);
    }
  });

  begin_collapse(timer);
  Face_relate_para unlocked;
  oclMergeLaplacePyr_y_blend(blended, REAR_CAMERA, luma[kDark], luma[state.reference],
                             luma[kBright], frames.dark_mask, state.faces.mask, scene, unlocked,
                             false, false, state.debug_info, bases, &whites_nearby);
  HDR_LOGD("111111111111111 isFrontCam = %d", 0);
  return blended[0];
}

// The finer levels bring the darker frames' detail to the base that the tone match lifted, and the
// brightness match lifts it once more, so a pale thing that the darkest frame shows in mid-grey can
// end with the tops of its folds above white, where the finest level's roll-off presses them flat.
// Where the darkest frame holds the light, each level's rise above the level around it (blurred
// over some 16 pixels of a 2048 x 1536 frame), and above the knee, is bent to stay under the
// ceiling, which leaves the finest level's detail the room that its roll-off keeps below white.
// `fused` is at half the frames' size, and `darkest` with it.
void keep_held_highlights_under_white(ClImage& fused, const ClImage& darkest) {
  constexpr RiseBend kBend = {.knee = 245, .ceiling = 252, .held_from = 170, .held_to = 200};
  constexpr int kAround = 16;    // pixels of a 2048 x 1536 frame
  constexpr double kEighth = 8;  // the luma is blurred at a quarter of its half size
  const ClImage quarter = ocl_reduced(ocl_reduced(fused));
  const double sigma = FrameScale(fused.dims() * 2).length(kAround) / kEighth;
  ocl_bend_rise_under(fused, ClImage(gaussian_blur_in_bands(quarter.to_mat(), sigma)), darkest,
                      kBend);
}

// Takes the chroma planes out of `state`.
void read_back_chroma(MergeState& state, const Scene& scene, const Frames& frames,
                      const ClImage& fused) {
  constexpr float kWholeImage = 1;  // the dark frame steps in as early as it ever does
  const ChromaSources sources{.uv = std::exchange(state.uv_images, {}),
                              .y_resize = level_of(frames.luma, 1),
                              .masks = {frames.dark_mask[0]}};
  ocl_uv_merge_adj_rear(sources, make_lut(scene.curves.W_UV_A), make_lut(scene.curves.W_UV_B),
                        fused, REAR_CAMERA, false, kWholeImage, scene.face_exposured_ratio,
                        kWholeImage);
  state.deliver_chroma(*sources.uv[0]);
}

}  // namespace

SharedImage fuse_rear(MergeState& state, const Scene& scene, MyTimer& timer) {
  const Frames frames = prepare_frames(state, scene);
  // Both the collapse and the finest level hold their shadows beside the bright frame's whites.
  const SharedImage whites_nearby = brightest_nearby(*frames.luma[kBright][1]);
  const SharedImage half_size = fuse_exposure_pyramids(state, scene, frames, *whites_nearby, timer);

  timer.restart("---- clhe");
  if (state.discard_dark_frame) {
    match_after_discard(*half_size, state.luma_eighth(state.reference), state.luma_eighth(kBright),
                        state.dark_mask(kDark));
  } else {
    timer.restart("---- mul_minus");
    match_rear_brightness(state, scene, frames.dark_mask[kWeightLevel], *half_size);
    keep_held_highlights_under_white(*half_size, *frames.luma[kDark].at(1));
  }

  timer.restart("---- uv_merge");
  read_back_chroma(state, scene, frames, *half_size);

  timer.restart("---- biggerst layer reconstruct");
  const SharedImage luma = frames.dark_mask[0];  // is read as the mask, and then overwritten
  ocl_PyrUp_add_laplace(*half_size, frames.luma, *luma, frames.luts, frames.detail_scale,
                        kDetailBoost, 1, whites_nearby.get());
  return luma;
}

}  // namespace qohdr::v2
