// The front camera's frames are blended at full size.
#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "fusion/collapse/blend_driver.h"
#include "fusion/curves/merge_tuning.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/selfie/second_phase.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/colour_fit.h"
#include "fusion/stages/front_blend.h"
#include "fusion/stages/held_highlights.h"
#include "fusion/stages/held_shadows.h"
#include "fusion/stages/linear_match.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "fusion/v2/stages.h"
#include "gpu/ops/arithmetic.h"
#include "image/frame_scale.h"
#include "image/level_curve.h"
#include "image/resized.h"
#include "image/smooth_ramp.h"
#include "neon/nv12.h"
#include "support/log.h"

namespace qohdr::v2 {
namespace {

struct Collapsed {
  SharedImage luma;     // half float
  SharedImage darkest;  // as the blend took it
};

// Also notes the frames' half-size luma in `chroma`.
Collapsed fuse_exposure_pyramids(const MergeState& state, const Scene& scene, ChromaSources& chroma,
                                 MyTimer& timer) {
  const FrameLuts luts = scene.luma_luts();
  const FrontBlend blend = blend_front_frames(state, chroma.masks, luts, scene.lighten,
                                              DarkestFramesHighlights::kHeldNearWhite);
  chroma.y_resize = blend.level1_luma;

  begin_collapse(timer);
  Face_relate_para unlocked;
  oclMergeLaplacePyr_y_blend(blend.fused_pyramid, FRONT_CAMERA, {}, {}, {}, {}, state.faces.mask,
                             scene, unlocked, false, false, state.debug_info);
  // The equalization and the brightness match take the luma up to white and no further.
  roll_off_above_white_nearby(*blend.fused_pyramid[0]);
  return {blend.fused_pyramid[0], blend.dark_pyramid[0]};
}

// Cuts the lift of `match` by the share `cut` of what it takes to keep a fused `level`, once
// gained, at the roll-off's knee; the lift is never turned into a fall.
void cut_lift_at_the_knee(float level, float cut, float max_mul, LinearMatch& match) {
  const float gain = 1 + std::clamp(match.linear_mul, 0.0f, max_mul);
  const float least_minus = std::min(0.0f, gain * level - LinearMatch::kRollOffKnee);
  const float minus = std::max(match.linear_minus, least_minus);
  match.linear_minus += cut * (minus - match.linear_minus);
}

// Where the reference is white over much of its frame, what the darker frames recovered there is
// the picture's bright area, and the lift must not carry it past the roll-off's knee, where its
// gradation is flattened. The lift is cut so that the area's fused mean, once gained, stays at the
// knee; it is never turned into a fall. A few small lights keep the whole lift. How much white
// there is is read from the reference's luma, `frame`, and its quarter, `quarter`, as a 2048 x
// 1536 frame of the fused frame's `scale` would read it: a larger frame's own eighth would find
// more of it in the same picture, and so hold back more of the lift and leave the picture darker
// than the same picture at 2 MP (held by 0.85 instead of 0.57, and darker by some 10 levels, at
// 12 MP).
void hold_recovered_highlights(const cv::Mat& reference, const ClImage& frame,
                               const cv::Mat& quarter, const FrameScale& scale,
                               const cv::Mat& fused8, float max_mul, LinearMatch& match) {
  constexpr float kFewLights = 0.02f;  // shares of the reference that read white
  constexpr float kMuchWhite = 0.1f;
  if (match.linear_minus >= 0) return;
  const double white_share =
      share_reading_at_least(frame, quarter, reference.size(), scale, kNearlyWhite);
  const float held = smooth_ramp(kFewLights, kMuchWhite, static_cast<float>(white_share));
  if (held == 0) return;
  const cv::Mat white = reference >= kNearlyWhite;
  cut_lift_at_the_knee(static_cast<float>(cv::mean(fused8, white)[0]), held, max_mul, match);
}

// Where a surface that the reference clips and the middle frame still holds lies, a pale leaf or
// a white cover: eighth-size weights by smooth ramps in the reference's and the middle frame's
// levels, so that the same scene taken again, a little shifted, weighs the same.
cv::Mat1f held_by_the_middle_frame(const MergeState& state) {
  constexpr float kReferenceClipsFrom = 225;  // levels of the eighths: the reference starts to clip
  constexpr float kReferenceClips = 245;      // and clips wholly
  constexpr float kMiddleHolds = 235;  // the middle frame holds the surface wholly up to here
  constexpr float kMiddleClips = 250;  // and not at all from here
  const cv::Mat1f clipped = looked_up(state.luma_eighth(state.reference), [](float level) {
    return smooth_ramp(kReferenceClipsFrom, kReferenceClips, level);
  });
  const cv::Mat1f held = looked_up(state.luma_eighth(kMiddle), [](float level) {
    return 1 - smooth_ramp(kMiddleHolds, kMiddleClips, level);
  });
  return clipped.mul(held);
}

// The fusion gives such a surface the middle frame's gradation, and a lift of up to 30 levels
// would carry it past the roll-off's knee, where that gradation is flattened to about half. On
// the surface the lift is cut so that its brighter part, its weighted mean and 1.3 deviations
// above it (about nine in ten of its pixels), once gained stays at the knee. Returns how much of
// the cut the surface takes, by how much of the frame it weighs: a few such pixels keep the whole
// lift.
float hold_what_the_middle_frame_holds(const cv::Mat1f& weights, const cv::Mat& fused8,
                                       float max_mul, LinearMatch& match) {
  constexpr float kFewHeld = 0.02f;  // weighted shares of the frame
  constexpr float kManyHeld = 0.1f;
  constexpr float kDeviations = 1.3f;
  if (match.linear_minus >= 0) return 0;
  const double weight = cv::sum(weights)[0];
  const float cut = smooth_ramp(kFewHeld, kManyHeld, static_cast<float>(weight / weights.total()));
  if (cut == 0) return 0;
  cv::Mat1f levels;
  fused8.convertTo(levels, CV_32F);
  const cv::Mat1f weighted = weights.mul(levels);
  const double mean = cv::sum(weighted)[0] / weight;
  const double spread = std::sqrt(std::max(0.0, weighted.dot(levels) / weight - mean * mean));
  cut_lift_at_the_knee(static_cast<float>(mean + kDeviations * spread), 1, max_mul, match);
  return cut;
}

// How much of the cut lift each pixel of a frame of `size` takes, 255 for all of it: the held
// surfaces' `weights` widened a little past their edges and softened by a Gaussian whose deviation
// is a sixteenth of the frame's width, so that the lift changes too slowly across the picture to
// draw an edge or a halo of its own, and the rest of the picture keeps the whole lift. So smooth a
// share is softened at a quarter of the weights' size, which a wide Gaussian would take long over.
cv::Mat cut_lift_share(const cv::Mat1f& weights, float cut, cv::Size size) {
  const int widen = std::max(1, weights.cols / 64);
  cv::Mat1f widened;
  cv::dilate(weights, widened,
             cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * widen + 1, 2 * widen + 1}));
  cv::Mat1f share = resized(widened, weights.size() / 4, cv::INTER_AREA);
  cv::GaussianBlur(share, share, {}, share.cols / 16.0);
  cv::Mat share8;
  share.convertTo(share8, CV_8U, 255 * cut);
  return resized(share8, size, cv::INTER_LINEAR);
}

// 255 where a frame's chroma, taken from its binned NV12 copy `nv12`, is nearly grey, at `size`.
cv::Mat grey_chroma(const cv::Mat& nv12, cv::Size size) {
  constexpr int kMostChroma = 12;  // levels from 128
  cv::Mat from_grey;
  cv::absdiff(nv12_chroma(nv12), cv::Scalar(128, 128), from_grey);
  cv::Mat channels[2];
  cv::split(from_grey, channels);
  return resampled(cv::max(channels[0], channels[1]) <= kMostChroma, size);
}

// A white area, a wall or snow, that both brighter frames clip and only the dark frame holds is
// left by the fusion a little below white, and the gain that brings the mid-tones to the
// reference's carries it into the top of the roll-off, where it ends flat and white. The gain is
// cut so that the area's mean comes out no higher than `kHeldTop`; where the fusion left it
// brighter than that, it is not lifted. Small lights and small white areas keep the whole lift,
// and so do coloured highlights: their chroma keeps them from white. So does an area that the
// middle frame holds, which the fusion gives its own gradation.
void hold_gain_below_white(const MergeState& state, const cv::Mat& fused8, float max_mul,
                           LinearMatch& match) {
  // Shares of the frame that only the dark frame holds.
  constexpr float kFewHeld = 0.0005f;
  constexpr float kManyHeld = 0.002f;
  constexpr int kStillWhite = 245;  // fused levels: from here on nothing was held
  constexpr float kHeldTop = 243;   // grey levels of the result
  constexpr int kSteps = 16;
  if (match.capped_mul(max_mul) <= 0) return;
  const cv::Mat held = (state.luma_eighth(state.reference) >= kNearlyWhite) &
                       (state.luma_eighth(kMiddle) >= kNearlyWhite) &
                       grey_chroma(state.hdr_data.YUV_bin4[kDark], fused8.size()) &
                       (fused8 < kStillWhite);
  const float weight = smooth_ramp(kFewHeld, kManyHeld, static_cast<float>(share_of(held)));
  if (weight == 0) return;
  const auto level = static_cast<float>(cv::mean(fused8, held)[0]);
  if (match.rolled_off(level, max_mul) <= kHeldTop) return;
  // The result rises with the gain: the largest increment that keeps the area at the top is found
  // by halving.
  LinearMatch cut = match;
  cut.linear_mul = 0;
  const float top = std::max(kHeldTop, cut.rolled_off(level, max_mul));
  float low = 0, high = match.capped_mul(max_mul);
  for (int i = 0; i < kSteps; ++i) {
    cut.linear_mul = (low + high) / 2;
    if (cut.rolled_off(level, max_mul) <= top) {
      low = cut.linear_mul;
    } else {
      high = cut.linear_mul;
    }
  }
  match.linear_mul = std::lerp(match.capped_mul(max_mul), low, weight);
}

// The lifted levels' least rise for each fused one.
constexpr float kLeastSlope = 0.5f;

// The regional lift of the fused eighth's shadows, over a Gaussian a 128th of the frame's width,
// faded in from a hundredth of shadows round a place to a twentieth. Being the same for a
// shadow's dark and light pixels, it keeps the shadow's texture, which one curve for every pixel
// squeezes where it climbs from the lifted shadows back to the untouched mid-tones.
cv::Mat1f regional_lift_of(const cv::Mat& fused8, const cv::Mat& held8) {
  constexpr float kFewShadows = 0.01f;     // shares round a place: no lift up to here
  constexpr float kEnoughShadows = 0.05f;  // and the whole lift from here
  return regional_shadow_lift(
      fused8, held8,
      {.sigma = std::max(1.0, fused8.cols / 128.0),
       .least_share = kFewShadows,
       .laid_on = [](float share) { return smooth_ramp(kFewShadows, kEnoughShadows, share); }});
}

// Carries the regional lift `lift` of `fused8` on to the places round it, so that the picture
// does not fall where it ends: a place keeps at least a neighbour's lift, less half of each level
// by which it stands above the neighbour (kLeastSlope) and a tenth of a level for the step. A
// light that rises out of a shadow then keeps rising in the picture, and a place as dark as the
// shadow beside it, which the shadows' own weights miss, is lifted as far.
void carry_lift_on(const cv::Mat& fused8, cv::Mat1f& lift) {
  constexpr float kStepLoss = 0.1f;  // levels of lift for each step to a neighbour
  constexpr int kSweeps = 2;
  const auto carry = [&](int row, int col, int from_row, int from_col) {
    if (from_row < 0 || from_row >= lift.rows || from_col < 0 || from_col >= lift.cols) return;
    const float rise = static_cast<float>(fused8.at<uchar>(row, col)) -
                       static_cast<float>(fused8.at<uchar>(from_row, from_col));
    const float carried =
        lift(from_row, from_col) - (1 - kLeastSlope) * std::max(rise, 0.0f) - kStepLoss;
    lift(row, col) = std::max(lift(row, col), carried);
  };
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (int row = 0; row < lift.rows; ++row) {
      for (int col = 0; col < lift.cols; ++col) {
        carry(row, col, row, col - 1);
        carry(row, col, row - 1, col - 1);
        carry(row, col, row - 1, col);
        carry(row, col, row - 1, col + 1);
      }
    }
    for (int row = lift.rows - 1; row >= 0; --row) {
      for (int col = lift.cols - 1; col >= 0; --col) {
        carry(row, col, row, col + 1);
        carry(row, col, row + 1, col + 1);
        carry(row, col, row + 1, col);
        carry(row, col, row + 1, col - 1);
      }
    }
  }
}

// The mean shortfall of the pixels at each level of the fused eighth `fused8` and the few next to
// it, each below its own level in `held8` and weighed by how deep in shadow `held8` shows it, so
// that a mid-tone that the fusion left dark is not lifted, and a shadow that it left brighter holds
// the lift back. A level that too few pixels take is not measured and has no lift of its own.
struct LevelShortfall {
  CurveTable lift{};
  std::array<bool, 256> measured{};
};

LevelShortfall shortfall_by_level(const cv::Mat& fused8, const cv::Mat& held8) {
  constexpr int kLevels = 256;
  constexpr int kNextLevels = 4;         // on each side
  constexpr double kLeastShare = 0.001;  // of the pixels, for a level's mean to count
  const cv::Mat1f share = shadow_share(held8);
  std::array<double, kLevels> count{}, shortfall{};
  for (int row = 0; row < fused8.rows; ++row) {
    for (int col = 0; col < fused8.cols; ++col) {
      const int level = fused8.at<uchar>(row, col);
      count[level] += 1;
      shortfall[level] += share(row, col) * (held8.at<uchar>(row, col) - level);
    }
  }
  const double least = kLeastShare * static_cast<double>(fused8.total());
  LevelShortfall found;
  for (int level = 0; level < kLevels; ++level) {
    double pixels = 0, levels = 0;
    for (int next = std::max(0, level - kNextLevels);
         next <= std::min(kLevels - 1, level + kNextLevels); ++next) {
      pixels += count[next];
      levels += shortfall[next];
    }
    found.measured[level] = pixels >= least;
    if (found.measured[level]) {
      found.lift[level] = std::max(0.0f, static_cast<float>(levels / pixels));
    }
  }
  return found;
}

// From white down, each measured level is lifted to no more than kLeastSlope levels below the
// next measured one for each fused level between them, so that a shadow keeps at least that share
// of its contrast.
void keep_shadow_contrast(LevelShortfall& found) {
  CurveTable& lift = found.lift;
  const int levels = static_cast<int>(lift.size());
  int above = levels;
  for (int level = levels - 1; level >= 0; --level) {
    if (!found.measured[level]) continue;
    if (above < levels) {
      lift[level] = std::min(lift[level],
                             lift[above] + static_cast<float>(above - level) * (1 - kLeastSlope));
    }
    above = level;
  }
}

// Raises `lift` where needed so that the lifted levels never fall as the fused ones rise.
void never_falling(CurveTable& lift) {
  float highest = 0;  // the highest lifted level so far
  for (int level = 0; level < static_cast<int>(lift.size()); ++level) {
    highest = std::max(highest, static_cast<float>(level) + lift[level]);
    lift[level] = highest - static_cast<float>(level);
  }
}

// How far each level of the fused eighth `fused8` is lifted to bring the shadows to the levels
// that `held8`, of the same size, gives them (shortfall_by_level), with the shadows' contrast
// kept: one curve for every pixel keeps the picture's order of tones.
CurveTable shadow_lift(const cv::Mat& fused8, const cv::Mat& held8) {
  LevelShortfall found = shortfall_by_level(fused8, held8);
  keep_shadow_contrast(found);
  never_falling(found.lift);
  return found.lift;
}

ClImage merge_chroma(const MergeState& state, const Scene& scene, const ChromaSources& frames,
                     const SelfiePhase2& fused) {
  const ClImage lut = make_lut(scene.curves.W_UV_A);
  const ClImage lut1 = make_lut(scene.curves.W_UV_B);
  const ClImage& reference = *state.y_images[state.reference];
  ClImage merged_chroma(frames.uv[0]->dims(), CV_8UC2);
  if (state.faces.empty()) {
    ocl_uv_merge_adj({frames.uv, frames.y_resize, {}}, lut, lut1, reference, merged_chroma,
                     *fused.luma, SELFIE_PHASE2);
  } else {
    ocl_uv_merge_adj_front({frames.uv, frames.y_resize, reduced_masks(frames.masks)}, lut, lut1,
                           reference, merged_chroma, *fused.luma, SELFIE_PHASE2,
                           ClImage(cv::Mat(state.faces.mask != 0)), QOAI_HDR_NORMAL,
                           fused.face_oe_ratio);
  }
  return merged_chroma;
}

}  // namespace

// The offset lifts the fused luma by no more than it may lower it. Where the reference clips nearly
// everything but a little shade, the fusion leaves that shade far darker than the reference shows
// it, and a lift of some 80 levels to match it would carry all that the darker frames recovered
// into the last levels below white, where the roll-off flattens it. Surfaces that the middle frame
// holds take a smaller lift than the rest of the picture, which keeps the whole lift and so the
// reference's brightness.
void match_front_brightness(const MergeState& state, const HeldColourFrames& colours,
                            ClImage& fused) {
  constexpr float kMaxMul = 0.15f;
  constexpr float kMostLifted = 30;  // grey levels
  const cv::Mat& reference = state.luma_eighth(state.reference);
  const cv::Mat fused8 = fused_thumbnail(fused, reference.size());
  const cv::Mat mid_tones = mid_tone_mask(reference, state.faces.mask);
  LinearMatch match = match_mid_tones(reference, fused8, mid_tones, -kMostLifted);
  hold_recovered_highlights(reference, *state.y_images[state.reference],
                            state.luma_quarter(state.reference), FrameScale(fused.dims()), fused8,
                            kMaxMul, match);
  hold_gain_below_white(state, fused8, kMaxMul, match);
  const cv::Mat1f held = held_by_the_middle_frame(state);
  LinearMatch on_held = match;
  const float cut = hold_what_the_middle_frame_holds(held, fused8, kMaxMul, on_held);
  hold_colour_below_white(colours, mid_tones, fused8, kMaxMul, match);
  // Where nothing is cut, the held surfaces take the picture's own lift, colour hold and all.
  if (cut == 0) {
    on_held = match;
  } else {
    hold_colour_below_white(colours, mid_tones, fused8, kMaxMul, on_held);
  }
  match.record(state.debug_info);
  HDR_LOGD("%s:%d, ", __FILE_NAME__, __LINE__);
  HDR_LOGD("TTT front %s", match.text().c_str());
  HDR_LOGD("front offset on held surfaces %f, share %f", on_held.linear_minus, cut);
  if (cut == 0 || on_held.linear_minus == match.linear_minus) {
    match.apply_rolling_off(fused, kMaxMul);
    return;
  }
  ClImage surfaces = fused.clone();
  on_held.apply_rolling_off(surfaces, kMaxMul);
  match.apply_rolling_off(fused, kMaxMul);
  ocl_alpha8u_blending(surfaces, fused, ClImage(cut_lift_share(held, cut, fused.dims())), fused);
}

// Each pixel takes the regional lift round it, so that a shadow keeps its texture, but no more
// than the curve lifts its level, which keeps the picture's order of tones where the regional lift
// changes, and no less than seven tenths of that: the regional lift is the mean of a shadow's
// shortfall, and alone it would leave the shadow's darkest parts, which fall shortest, a few
// levels below the middle frame (a shaded river at 17 against its 20).
void keep_the_middle_frames_shadows(const MergeState& state, ClImage& fused) {
  constexpr float kLeastOfTheCurve = 0.7f;
  const cv::Mat& reference = state.luma_eighth(state.reference);
  cv::Mat held;
  cv::min(reference, state.luma_eighth(kMiddle), held);
  const cv::Mat fused8 = fused_thumbnail(fused, reference.size());
  const CurveTable most = shadow_lift(fused8, held);
  if (std::ranges::all_of(most, [](float levels) { return levels == 0; })) return;
  // What a place takes of the regional lift is carried on, not what it is offered.
  cv::Mat1f regional = regional_lift_of(fused8, held);
  cv::min(cv::Mat(regional), looked_up(fused8, most), regional);
  carry_lift_on(fused8, regional);
  ClImage map;
  map.create_16f_copy_mat(regional);
  CurveTable least = most;
  for (float& levels : least) levels *= kLeastOfTheCurve;
  ocl_lift_by_map_within_tables(fused, map, make_lut(least), make_lut(most));
}

SharedImage fuse_front(MergeState& state, const Scene& scene, MyTimer& timer) {
  ChromaSources chroma{.uv = state.uv_images, .y_resize = {}, .masks = state.upload_dark_masks()};
  const Collapsed collapsed = fuse_exposure_pyramids(state, scene, chroma, timer);
  SelfiePhase2 fused{collapsed.luma, 0};
  // The face line and the brightness match hold the same colours below white.
  const HeldColourFrames colours(state.thumbnail(state.reference), state.thumbnail(kMiddle));
  if (!state.faces.empty()) {
    fused = selfie_fusion_phase2(fused.luma, state.y_images[state.reference], state.y_images[kDark],
                                 state.hdr_data, state.faces, merge_tuning("selfie"), colours);
  }
  HDR_LOGD("111111111111111 isFrontCam = %d", 1);

  timer.restart("---- clhe");
  equalize_contrast(*fused.luma);
  if (!state.discard_dark_frame) {
    match_front_brightness(state, colours, *fused.luma);
  }
  keep_the_middle_frames_shadows(state, *fused.luma);
  // The roll-off after the collapse leaves room under white, but the brightness match lifts a pale
  // wall that the darkest frame shows at half its clip back into it, where its shading flattens.
  // Much of a front camera's scene can sit just below white, a lit facade with its window frames:
  // a third of the room is left unbent, or all of it would lose its faint shading.
  constexpr float kUnbent = 0.35f;
  keep_held_highlights_under_white(*fused.luma, *collapsed.darkest, kUnbent);

  ClImage merged_chroma = merge_chroma(state, scene, chroma, fused);
  fit_colours_under_white(*fused.luma, merged_chroma);
  state.deliver_chroma(merged_chroma);
  return fused.luma;
}

}  // namespace qohdr::v2
