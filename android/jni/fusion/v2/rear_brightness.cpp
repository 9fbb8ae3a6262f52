#include "fusion/collapse/tone_match.h"
#include "fusion/stages/linear_match.h"
#include "fusion/v2/stages.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/pyramid.h"
#include "gpu/ops/weight_maps.h"
#include "image/clipped.h"
#include "image/frame_scale.h"
#include "support/log.h"

namespace qohdr::v2 {
namespace {

// Where the match is measured: masks at an eighth of the frames' size.
struct Regions {
  Regions(const MergeState& state, double bright_share, double dark_share)
      : pos99(top_level(state.luma_eighth(kDark), bright_share)),
        pos15(bottom_level(state.luma_eighth(kBright), dark_share)),
        bright(state.luma_eighth(kDark) >= pos99),
        dark(state.luma_eighth(kBright) < pos15) {}

  int pos99;  // the dark frame's level from which the bright region begins
  int pos15;  // the bright frame's level below which the dark region lies
  cv::Mat bright;
  cv::Mat dark;
};

// Larger ones, but only as far as they come wholly from the dark and from the bright frame.
Regions extra_wide_regions(const MergeState& state, const Scene& scene,
                           const SharedImage& dark_mask) {
  constexpr double kSoleSource = 0.99;
  SharedImages thumbnails;
  for (const cv::Mat& luma : state.hdr_data.y_bin8) thumbnails.push_back(make_cli_copy(luma));
  const SharedImages weights =
      oclGetWeight_3s_small_mask(thumbnails, {dark_mask}, scene.luma_luts(), state.uv_images);

  Regions regions(state, 0.01, 0.15);
  regions.bright &= weights[kDark]->to_mat() > kSoleSource;
  regions.dark &= weights[kBright]->to_mat() > kSoleSource;
  return regions;
}

// The bright region's means. Where the reference clips, its level says only that the scene is
// bright there, and the fused level, held below white to show the dark frame's detail, is the
// target itself: a gain towards white would flatten what the dark frame gave back.
RegionMeans bright_means(const cv::Mat& reference, const cv::Mat& fused8, const cv::Mat& region) {
  cv::Mat target = reference.clone();
  fused8.copyTo(target, reference >= kClippedLevel);
  return region_means(target, fused8, region);
}

// The means of the reference's highlights short of clipping as `fused` stands: there its level is
// the scene's. Its brightest alone would not do: they are often a few near-white or clipped
// pixels, which the fusion holds below white, while a wide sky or wall below them comes out far
// above the reference and pale. A thing that moves in the frames beside the reference does not move
// them, as it would move the dark frame's brightest, which the gain is measured on.
RegionMeans unclipped_highlight_means(const MergeState& state, const ClImage& fused) {
  const cv::Mat& reference = state.luma_eighth(state.reference);
  const cv::Mat region = (reference >= kDimHighlights) & (reference < kClippedLevel);
  return region_means(reference, fused_thumbnail(fused, reference.size()), region);
}

// Draws the highlights back on the coarse tones of `fused` that the collapse matches, and adds what
// that took from them to every pixel, so that the finer levels keep their detail: drawn on the
// pixels themselves, the curve would flatten the texture of a bright surface where it bends it
// towards the reference, and sharpen it on to white.
void draw_back_coarse_highlights(ClImage& fused, RegionMeans bright, float draw) {
  // `fused` stands at level 0 of the collapse's pyramid, at half the frames' size.
  const int levels = FrameScale(fused.dims() * 2).level(kToneLevel);
  Levels coarse;
  for (int i = 0; i < levels; ++i) coarse.push_back(ocl_reduced(i ? coarse.back() : fused));
  ClImage drawn = coarse.back().clone();
  draw_back_highlights(drawn, bright, draw);
  ocl_diff(drawn, coarse.back(), drawn);
  for (int i = levels - 1; i >= 0; --i) {
    ClImage finer(i ? coarse[i - 1].dims() : fused.dims(), drawn.type);
    oclPyrUp(drawn, finer);
    drawn = std::move(finer);
  }
  ocl_add(fused, drawn, fused);
}

LinearMatch measure(const MergeState& state, const Scene& scene, const Regions& regions,
                    const ClImage& fused) {
  const cv::Mat& reference = state.luma_eighth(state.reference);
  const cv::Mat fused8 = fused_thumbnail(fused, reference.size());
  RegionMeans dark = region_means(reference, fused8, regions.dark);
  dark.ev0 /= 1 + scene.lighten;
  LinearMatch match =
      solve_match(bright_means(reference, fused8, regions.bright), dark, {.max_minus = 15});
  match.pos_5 = regions.pos15;
  return match;
}

void report(const LinearMatch& match, int pos99, bool isExtraWide) {
  if (isExtraWide) {
    HDR_PRINT(
        "TTT NOT DISCARD, EV0b,%f finalb,%f EV0d,%f finald,%f mul,%f minus,%f minus1,%f pos99,%d "
        "pos15,%d\n",
        match.bright.ev0, match.bright.fused, match.dark.ev0, match.dark.fused, match.linear_mul,
        match.linear_minus, match.raw_minus, pos99, match.pos_5);
  } else {
    HDR_PRINT("TTT %s\n", match.text(pos99).c_str());
  }
  HDR_LOGW(kLogLevelDebug, "~~~~~~~~~~~~~~~~~~TTT NOT DISCARD%s\n", match.text(pos99).c_str());
}

}  // namespace

void match_rear_brightness(const MergeState& state, const Scene& scene,
                           const SharedImage& dark_mask, ClImage& fused) {
  constexpr double kDarkScene = 0.12;
  constexpr float kMaxMul = 0.15f;
  const bool isExtraWide = state.camera_id() == REAR_EXTRA_WIDE;
  HDR_PRINT("****** hdrargs.meta.config.camera_id %d, isExtraWide %d ******\n", state.camera_id(),
            isExtraWide);

  const Regions regions = isExtraWide ? extra_wide_regions(state, scene, dark_mask)
                                      : Regions(state, kBrightRegionShare, kDarkRegionShare);
  const LinearMatch match = measure(state, scene, regions, fused);
  report(match, regions.pos99, isExtraWide);
  match.record(state.debug_info);
  // Highlights that the gain would take past white roll off instead: a bright region where the
  // reference lies near white, short of clipping, asks for such a gain.
  if (isExtraWide || scene.ev0_dark_area < kDarkScene) match.apply_rolling_off(fused, kMaxMul);
  // The gain only lifts, so highlights that the collapse left above those of the reference are
  // drawn back here, once it has run; drawn back in the collapse, they would only have asked it for
  // a gain that lifts the whole frame. They are measured where the reference is not clipped, so a
  // few clipped lights do not stop it; where more is clipped, the highlights may be what the dark
  // frame gave back of them, and the draw fades out.
  constexpr float kDrawnBackFully = 0.01f;  // shares of the reference clipped
  constexpr float kNotDrawnBack = 0.02f;
  if (scene.ev0_expo_area >= kNotDrawnBack) return;
  const RegionMeans bright = unclipped_highlight_means(state, fused);
  const float draw =
      highlight_draw_back(bright, scene.ev0_expo_area, kDrawnBackFully, kNotDrawnBack);
  if (draw != 0) draw_back_coarse_highlights(fused, bright, draw);
}

}  // namespace qohdr::v2
