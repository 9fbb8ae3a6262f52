// The coarse levels decide the tones, and are blended apart from the finest (two of a 2048 x 1536
// frame): that leaves room to blend them a second time, cheaply, for the sake of a person.
#include "fusion/bokeh/stages.h"
#include "fusion/collapse/bokeh_driver.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/stages/weighted_merge.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/frame_lists.h"
#include "gpu/ops/portrait_weight.h"
#include "image/frame_scale.h"
#include "support/check.h"

namespace qohdr::bokeh {
namespace {

// The coarse phase starts at the level whose pixels span 4 of a 2048 x 1536 frame's, and the fine
// phase blends everything finer, so that the same detail of a scene takes the same weights and the
// same phase's lines at any size of frame.
int first_coarse_level(const SharedPyramids& frames) {
  constexpr int kFirstCoarseLevel = 2;  // of a 2048 x 1536 frame
  return FrameScale(frames.front().at(0)->dims()).level(kFirstCoarseLevel);
}

constexpr float kNarrowSpread = kSpreadOf36Levels;
constexpr float kWideSpread = 5 * kNarrowSpread;

// The dark frames count far into their highlights, and hardly at all in their shadows.
FrameLuts frame_luts(size_t frame_cnt, int reference, const CurveTable& reference_curve) {
  std::vector<CurveTable> curves(frame_cnt, plateau_curve(128, 128, kNarrowSpread, kWideSpread));
  curves.at(reference) = reference_curve;
  return FrameLuts(curves);
}

// The weights of some other image, and of the reference, which counts most within the person: in
// that order.
SharedImages weights_for_portrait(const ClImage& reference, const CurveTable& curve,
                                  const Portrait& portrait) {
  constexpr float kBackgroundShare = 0.7f;
  const SharedImage other = make_cli(reference.dims(), kHalf);
  const SharedImage own = make_cli(reference.dims(), kHalf);
  ocl_calc_weight_with_mask(reference, *own, make_lut(curve), ClImage(portrait.mask),
                            kBackgroundShare);
  ocl_stretch_shift(*own, *other, -1, 1);
  return {other, own};
}

// A phase's picture, and the gain that the range lines of the phases so far left on its contrast.
// A later phase that adds the frames' finer detail to it must narrow that detail alike, or the
// edges keep their full step over flattened tones and stand a bright rim beside a dark edge.
struct Collapsed {
  SharedImage picture;
  float contrast;
};

// `blended` starts at the frames' level `finest_level`; its coarsest entry carries `contrast`.
// The lines spare the `highlights` some of their lift.
Collapsed collapse(const SharedImages& blended, const SharedPyramids& frames, BokehPhase phase,
                   int finest_level, Face_relate_para& lock, const HighlightsSpared& highlights,
                   float contrast = 1) {
  const float gain = oclMergeLaplacePyr_y(blended, frames.front(), BOKEH_CAMERA, phase, lock,
                                          finest_level, contrast, highlights);
  return {blended[0], gain};
}

// A clipped sky spreads a few pixels past a dark edge in the reference, and nowhere near as far in
// the darker frames, which show the edge where it is. The coarse levels would carry that spill
// out as a glow along the edge: so near white, the reference is weighed by its brightest pixel
// within about 12 pixels.
SharedImages coarse_weights(const SharedPyramids& frames, int first_coarse, int reference,
                            const FrameLuts& luts, const SharedImages& dark_masks) {
  constexpr float kNearingWhite = 232;
  constexpr float kWhite = 250;
  SharedImages levels = level_of(frames, first_coarse);
  levels.at(reference) = ocl_toward_bright_nearby(*levels[reference], kNearingWhite, kWhite);
  return calculateWeight(levels, luts, dark_masks);
}

Collapsed blend_coarse_levels(const SharedPyramids& frames, int first_coarse, int reference,
                              const SharedImages& dark_masks, Face_relate_para& lock,
                              const HighlightsSpared& highlights) {
  const FrameLuts luts = frame_luts(frames.size(), reference,
                                    scaled(plateau_curve(128, 128, kWideSpread, kNarrowSpread), 2));
  const SharedImages weights = coarse_weights(frames, first_coarse, reference, luts, dark_masks);
  return collapse(mergeGaussianPyr(frames, weights, first_coarse), frames, kCoarsePhase,
                  first_coarse, lock, highlights);
}

// The picture that it blends the reference into has its own pyramid, whose detail the coarse
// phase's lines have flattened already: these lines flatten it further.
Collapsed restore_portrait(const Collapsed& coarse, const SharedPyramids& frames, int first_coarse,
                           int reference, const Portrait& portrait, Face_relate_para& lock,
                           const HighlightsSpared& highlights) {
  const SharedPyramid& all_levels = frames.at(reference);
  const SharedPyramid coarse_levels(all_levels.begin() + first_coarse, all_levels.end());
  const SharedPyramid fused =
      oclBuildGaussianPyr(std::make_shared<ClImage>(ocl_converted(*coarse.picture, CV_8U)),
                          static_cast<int>(coarse_levels.size()) - 2);
  const SharedImages weights =
      weights_for_portrait(*coarse_levels[0], falling_curve(158, kNarrowSpread), portrait);
  const Collapsed restored = collapse(mergeGaussianPyr({fused, coarse_levels}, weights, 0), frames,
                                      kPortraitPhase, first_coarse, lock, highlights);
  return {restored.picture, coarse.contrast * restored.contrast};
}

// A sky far over white, which even the next darker frame, `darker`, nears clipping, spills a few
// pixels over a thin dark thing before it in the `reference`, a cable or a twig, and leaves it
// pale, where the darker frames show it dark. Weighed by its own level, the pale thing would hand
// its fine detail to the reference. There, the reference is weighed by the lower of its own and
// `darker`'s brightest pixel nearby (kFarWhiteReach), much as the coarse levels weigh it by its
// own. Texture that the reference merely clips in spots, beside mid-tones of the darker frame,
// keeps the reference's sharper detail.
SharedImage beside_a_far_clipped_sky(const ClImage& reference, const ClImage& darker) {
  const int reach = FrameScale(reference.dims()).length(kFarWhiteReach);
  return ocl_toward_bright(reference, *ocl_brightest_nearby_in_both(reference, darker, reach),
                           kNearingFarWhite, kFarWhite);
}

SharedImages fine_weights(const SharedPyramids& frames, int reference,
                          const SharedImages& dark_masks, const Portrait& portrait) {
  if (frames.size() == 2) {
    constexpr float kReferenceFallSpread = 36 * 20;  // a fall by e over some 27 levels above 200
    SharedImages weights = weights_for_portrait(*frames.at(reference)[0],
                                                falling_curve(200, kReferenceFallSpread), portrait);
    // Away from the person the dark frame keeps a share of the fine detail in every tone, and
    // where it shows a thing that has moved since, its mask must withhold that share, or the
    // thing's outline and texture stand at its old place as a see-through copy.
    if (const ClImage* dark_mask = entry_or_null(dark_masks, 0)) {
      ocl_share_with_trust(*weights[1], *weights[0], *dark_mask);
    }
    return weights;
  }
  const FrameLuts luts =
      frame_luts(frames.size(), reference, scaled(bell_curve(128, kNarrowSpread), 3));
  SharedImages levels = level_of(frames, 0);
  levels.at(reference) = beside_a_far_clipped_sky(*levels[reference], *levels.at(reference - 1));
  return calculateWeight(levels, luts, dark_masks);
}

}  // namespace

SharedImage blend_in_three_phases(const SharedPyramids& pyramids, int reference,
                                  const SharedImages& dark_masks, const Portrait& portrait,
                                  Face_relate_para& lock, const HighlightsSpared& highlights) {
  // Two frames' fine weights come as the other's and then the reference's.
  QO_ASSERT(pyramids.size() != 2 || reference == 1);
  const int first_coarse = first_coarse_level(pyramids);
  Collapsed coarse =
      blend_coarse_levels(pyramids, first_coarse, reference, dark_masks, lock, highlights);
  if (portrait.valid_roi) {
    coarse =
        restore_portrait(coarse, pyramids, first_coarse, reference, portrait, lock, highlights);
  }

  SharedImages blended = mergeGaussianPyr(
      pyramids, fine_weights(pyramids, reference, dark_masks, portrait), 0, first_coarse);
  blended.push_back(coarse.picture);
  return collapse(blended, pyramids, kFinePhase, 0, lock, highlights, coarse.contrast).picture;
}

}  // namespace qohdr::bokeh
