#include "fusion/v2/stages.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "gpu/ops/convert.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {

using FrontBrightness = GpuTest;

namespace {

// The frames' size, and the shadows along their bottom.
const cv::Size kSize(640, 480);
const cv::Rect kShadows(0, 456, 640, 24);

// Draws a front camera's reference at 150 over the mid-tones, 40 over the shadows and `level`
// over `box`.
void draw_reference(AlignedBurst& burst, const cv::Rect& box, int level) {
  cv::Mat& reference = burst.frames[burst.reference].y;
  reference = 150;
  reference(kShadows) = 40;
  reference(box) = level;
}

// `fused_luma` as v2::match_front_brightness() matches it to `burst` (CV_32F).
cv::Mat matched_to(AlignedBurst& burst, const cv::Mat1f& fused_luma) {
  cv::Mat uv;
  MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
  state.make_thumbnails();
  ClImage fused = upload_as(fused_luma, kHalf);
  v2::match_front_brightness(
      state, {state.thumbnail(state.reference), state.thumbnail(v2::kMiddle)}, fused);
  cv::Mat matched;
  ocl_converted(fused, CV_32F).to_mat().convertTo(matched, CV_32F);
  return matched;
}

// The mean of `matched` over the mid-tones: all but the shadows and `box`.
float mid_tones_mean(const cv::Mat& matched, const cv::Rect& box) {
  cv::Mat mid_tones(kSize, CV_8UC1, cv::Scalar(255));
  mid_tones(kShadows) = 0;
  mid_tones(box) = 0;
  return static_cast<float>(cv::mean(matched, mid_tones)[0]);
}

}  // namespace

// A bright area of a front camera's scene, and what the frames darker than the reference show.
struct BrightArea {
  const char* name;
  cv::Rect box;
  int middle;          // the middle frame's level there
  cv::Scalar dark_uv;  // the dark frame's chroma there
  bool keeps_lift;     // whether the mid-tones keep the whole gain
};

struct Matched {
  float mid_tones;  // the matched levels' means
  float area;
};

// Mid-tones that the fusion left darker than the reference, which asks for the largest gain,
// shadows that it left as they are, which ask for no offset, and an area that the reference clips
// and the fusion held below white.
Matched match_bright_area(const BrightArea& area) {
  constexpr int kHeld = 232;  // the fused level in the area
  AlignedBurst burst(Scene(kSize), {-18, -9, 0}, SELFIE_CAMERA1);
  draw_reference(burst, area.box, 255);
  burst.frames[v2::kMiddle].y(area.box) = area.middle;
  const cv::Rect half(area.box.tl() / 2, area.box.size() / 2);
  burst.frames[v2::kDark].uv(half) = area.dark_uv;

  cv::Mat1f fused_luma(kSize, 120);
  fused_luma(kShadows) = 40;
  fused_luma(area.box) = kHeld;
  const cv::Mat matched = matched_to(burst, fused_luma);
  return {mid_tones_mean(matched, area.box), static_cast<float>(cv::mean(matched(area.box))[0])};
}

// The gain that brings the mid-tones to the reference's would carry a wide white area that only
// the dark frame holds, a wall or snow, to the top of the roll-off, 247 here, where it shows
// nothing of what that frame held: it is cut to keep the area short of white, and still lifts the
// mid-tones. A small such area, like a light, keeps the whole gain; so do a wide area that the
// middle frame holds too and a coloured one, which the gain does not make white.
TEST_F(FrontBrightness, TheGainKeepsAWideWhiteAreaThatOnlyTheDarkFrameHoldsShortOfWhite) {
  constexpr float kLifted = 120 * 1.15f;  // the mid-tones with the whole gain
  const cv::Rect wide(0, 0, 640, 24);
  const cv::Scalar grey(128, 128);
  const BrightArea areas[] = {
      {"wide white", wide, 255, grey, false},
      {"small white", {560, 200, 8, 8}, 255, grey, true},
      {"held by the middle frame", wide, 230, grey, true},
      {"coloured", wide, 255, cv::Scalar(90, 170), true},
  };
  for (const BrightArea& area : areas) {
    SCOPED_TRACE(area.name);
    const Matched matched = match_bright_area(area);
    if (area.keeps_lift) {
      EXPECT_NEAR(matched.mid_tones, kLifted, 1);
      EXPECT_GT(matched.area, 245);
    } else {
      EXPECT_LE(matched.area, 243.5f);
      EXPECT_GT(matched.area, 238);
      EXPECT_GT(matched.mid_tones, 124);
      EXPECT_LT(matched.mid_tones, kLifted - 5);
    }
  }
}

// A red area of a front camera's scene: the reference clips its red while its luma is a mid-tone,
// and the middle frame holds it at `middle_peak`.
struct RedArea {
  const char* name;
  cv::Rect box;
  int middle_peak;  // the middle frame's brightest channel there
  bool keeps_lift;  // whether the mid-tones keep the whole gain
};

// The reference is 150 in the mid-tones and 160 on the area, whose red, 160 + 1.403 * 80, it
// clips; the fusion left them at 120 and 135, the middle frame's colour at the area's luma.
Matched match_red_area(const RedArea& area) {
  AlignedBurst burst(Scene(kSize), {-18, -9, 0}, SELFIE_CAMERA1);
  draw_reference(burst, area.box, 160);
  const cv::Rect half(area.box.tl() / 2, area.box.size() / 2);
  burst.frames[burst.reference].uv(half) = cv::Scalar(108, 208);
  constexpr int kMiddleLuma = 100;
  const double middle_v = (area.middle_peak - kMiddleLuma) / 1.403;
  burst.frames[v2::kMiddle].y(area.box) = kMiddleLuma;
  burst.frames[v2::kMiddle].uv(half) = cv::Scalar(128 - middle_v / 4, 128 + middle_v);

  cv::Mat1f fused_luma(kSize, 120);
  fused_luma(kShadows) = 40;
  fused_luma(area.box) = 135;
  const cv::Mat matched = matched_to(burst, fused_luma);
  return {mid_tones_mean(matched, area.box), static_cast<float>(cv::mean(matched(area.box))[0])};
}

// Lifted with the mid-tones to the reference's brightness, 135 * 1.15, a wide red area would carry
// the middle frame's red, 1.7 times its luma, past white, where the reference lost it: the gain is
// cut so that it stays below 240, and still lifts the mid-tones; it never lowers the area. A small
// red area keeps the whole gain, and so does one that the middle frame clips as well.
TEST_F(FrontBrightness, TheGainKeepsTheRedOfAWideAreaThatTheReferenceClipsBelowWhite) {
  constexpr float kLifted = 120 * 1.15f;
  const cv::Rect wide(0, 0, 640, 240);  // half of the mid-tones
  const RedArea areas[] = {
      {"wide", wide, 170, false},
      {"small", {560, 200, 8, 8}, 170, true},
      {"clipped by the middle frame too", wide, 250, true},
  };
  for (const RedArea& area : areas) {
    SCOPED_TRACE(area.name);
    const Matched matched = match_red_area(area);
    if (area.keeps_lift) {
      EXPECT_NEAR(matched.mid_tones, kLifted, 1);
      EXPECT_NEAR(matched.area, 135 * 1.15f, 1.5f);
    } else {
      EXPECT_LE(matched.area * 1.7f, 241);
      EXPECT_GE(matched.area, 135);
      EXPECT_GT(matched.mid_tones, 122);
      EXPECT_LT(matched.mid_tones, kLifted - 5);
    }
  }
}

// A surface of a front camera's scene that the reference clips and the middle frame holds at 190.
struct HeldSurface {
  const char* name;
  cv::Rect box;
  int middle;       // the middle frame's level there
  bool keeps_lift;  // whether the mid-tones keep the whole lift
};

struct Rippled {
  float mid_tones;       // the matched levels' mean
  float far_mid_tones;   // the same, in the bottom half of the picture
  float steepest_slope;  // the largest change of the matched mid-tones from one row to the next
  float ripple;          // the matched ripple's deviation over the fused one's
};

// The fusion left the mid-tones 30 levels darker than the reference, which asks for the largest
// lift, and gave the surface the middle frame's gradation: a ripple of 12 levels about 200.
Rippled match_rippled_surface(const HeldSurface& surface) {
  AlignedBurst burst(Scene(kSize), {-18, -9, 0}, SELFIE_CAMERA1);
  draw_reference(burst, surface.box, 248);
  burst.frames[v2::kMiddle].y(surface.box) = surface.middle;

  cv::Mat1f fused_luma(kSize, 120);
  fused_luma(kShadows) = 10;
  for (int x = 0; x < kSize.width; ++x) {
    const auto level = static_cast<float>(200 + 12 * std::sin(x * CV_2PI / 80));
    fused_luma(cv::Rect(x, 0, 1, kSize.height) & surface.box) = level;
  }
  const cv::Mat matched = matched_to(burst, fused_luma);
  cv::Scalar mean, before, after;
  cv::meanStdDev(fused_luma(surface.box), mean, before);
  cv::meanStdDev(matched(surface.box), mean, after);
  const int below = surface.box.br().y;
  cv::Mat rows;
  cv::reduce(matched(cv::Range(below, kShadows.y), cv::Range::all()), rows, 1, cv::REDUCE_AVG);
  double steepest = 0;
  cv::minMaxLoc(cv::abs(rows(cv::Range(1, rows.rows), cv::Range::all()) -
                        rows(cv::Range(0, rows.rows - 1), cv::Range::all())),
                nullptr, &steepest);
  return {mid_tones_mean(matched, surface.box),
          static_cast<float>(cv::mean(matched(cv::Rect(0, 240, 640, kShadows.y - 240)))[0]),
          static_cast<float>(steepest), static_cast<float>(after[0] / before[0])};
}

// The whole lift would carry the ripple to 230 and past the roll-off's knee, where it keeps some
// 0.7 of its depth: on the surface the lift is cut so that it stays under the knee and keeps its
// ripple, while the rest of the picture keeps the whole lift, the cut fading out over it too
// slowly to draw an edge, and nothing is lowered. A small surface keeps the whole lift, and so
// does one that the middle frame clips as well.
TEST_F(FrontBrightness, TheLiftKeepsASurfaceThatTheMiddleFrameHoldsUnderTheKnee) {
  constexpr float kLifted = 120 + 30;
  const cv::Rect wide(0, 0, 640, 160);
  const HeldSurface surfaces[] = {
      {"wide", wide, 190, false},
      {"small", {0, 0, 80, 40}, 190, true},
      {"clipped by the middle frame too", wide, 252, true},
  };
  for (const HeldSurface& surface : surfaces) {
    SCOPED_TRACE(surface.name);
    const Rippled matched = match_rippled_surface(surface);
    if (surface.keeps_lift) {
      EXPECT_NEAR(matched.mid_tones, kLifted, 1);
    } else {
      EXPECT_GT(matched.ripple, 0.95f);
      EXPECT_GE(matched.mid_tones, 119.5f);
      EXPECT_NEAR(matched.far_mid_tones, kLifted, 1);
      EXPECT_LT(matched.steepest_slope, 0.5f);
    }
  }
}

// A dark patch of a front camera's scene, as the reference and the middle frame show it and as the
// fusion left it, and the level it must come out at.
struct DarkPatch {
  const char* name;
  int reference, middle, fused;
  int kept;
};

// Where the middle frame holds a shadow that the fusion left darker, the shadow is lifted to the
// middle frame's level; where the fusion kept it brighter, or the middle frame shows a mid-tone,
// it stays; and a thing that moved, which the reference shows darker than the middle frame does,
// is lifted no further than the reference's own tone. The rest of the picture is not touched.
TEST_F(FrontBrightness, TheShadowsThatTheMiddleFrameHoldsAreLiftedToItsLevel) {
  const cv::Rect patch(240, 160, 160, 160);
  const DarkPatch patches[] = {
      {"held by the middle frame", 40, 24, 6, 24},
      {"kept by the fusion", 40, 24, 30, 30},
      {"a mid-tone in the middle frame", 150, 100, 60, 60},
      {"moved between the frames", 10, 30, 4, 10},
  };
  for (const DarkPatch& dark : patches) {
    SCOPED_TRACE(dark.name);
    AlignedBurst burst(Scene(kSize), {-18, -9, 0}, SELFIE_CAMERA1);
    burst.frames[burst.reference].y = 200;
    burst.frames[burst.reference].y(patch) = dark.reference;
    burst.frames[v2::kMiddle].y = 110;
    burst.frames[v2::kMiddle].y(patch) = dark.middle;
    cv::Mat1f fused_luma(kSize, 150);
    fused_luma(patch) = static_cast<float>(dark.fused);

    cv::Mat uv;
    MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
    state.make_thumbnails();
    ClImage fused = upload_as(fused_luma, kHalf);
    v2::keep_the_middle_frames_shadows(state, fused);
    cv::Mat kept;
    ocl_converted(fused, CV_32F).to_mat().convertTo(kept, CV_32F);

    const cv::Rect inner(patch.tl() + cv::Point(32, 32), patch.size() - cv::Size(64, 64));
    EXPECT_NEAR(cv::mean(kept(inner))[0], dark.kept, 0.5);
    cv::Mat far(kSize, CV_8UC1, cv::Scalar(255));
    far(cv::Rect(patch.tl() - cv::Point(64, 64), patch.size() + cv::Size(128, 128))) = 0;
    double lowest = 0, highest = 0;
    cv::minMaxLoc(kept, &lowest, &highest, nullptr, nullptr, far);
    EXPECT_EQ(lowest, 150);
    EXPECT_EQ(highest, 150);
  }
}

// A shadow whose stripes the middle frame shows 12 levels apart and the fusion left 10 levels
// darker each, beside a deeper shadow that the fusion left at the level of the first one's dark
// stripes. One curve for both lifts that level for the deeper shadow's sake, and so lifts the dark
// stripes further than the light ones and squeezes their contrast to two thirds; the lift round
// each place keeps it. The deeper shadow is lifted as far as the curve lifts its level, no further.
TEST_F(FrontBrightness, AShadowKeepsItsTextureBesideADeeperOne) {
  const cv::Rect striped(64, 160, 192, 160), deeper(384, 96, 192, 288);
  AlignedBurst burst(Scene(kSize), {-18, -9, 0}, SELFIE_CAMERA1);
  cv::Mat& reference = burst.frames[burst.reference].y;
  cv::Mat& middle = burst.frames[v2::kMiddle].y;
  reference = 200;
  middle = 110;
  cv::Mat1f fused_luma(kSize, 150);
  const cv::Mat stripes = cv::Mat::zeros(kSize, CV_8UC1);
  for (int x = striped.x; x < striped.br().x; x += 64) {
    stripes(cv::Rect(x + 32, striped.y, 32, striped.height)) = 255;
  }
  middle(striped) = 14;
  middle(striped).setTo(26, stripes(striped));
  fused_luma(striped) = 4;
  fused_luma(striped).setTo(16, stripes(striped));
  reference(striped) = 40;
  middle(deeper) = 34;
  reference(deeper) = 50;
  fused_luma(deeper) = 4;

  cv::Mat uv;
  MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
  state.make_thumbnails();
  ClImage fused = upload_as(fused_luma, kHalf);
  v2::keep_the_middle_frames_shadows(state, fused);
  cv::Mat kept;
  ocl_converted(fused, CV_32F).to_mat().convertTo(kept, CV_32F);

  const cv::Rect inner(striped.tl() + cv::Point(32, 32), striped.size() - cv::Size(64, 64));
  cv::Mat light_stripes = stripes(inner).clone(), dark_stripes = 255 - stripes(inner);
  cv::erode(light_stripes, light_stripes, cv::Mat::ones(1, 9, CV_8UC1));
  cv::erode(dark_stripes, dark_stripes, cv::Mat::ones(1, 9, CV_8UC1));
  const double light = cv::mean(kept(inner), light_stripes)[0];
  const double dark = cv::mean(kept(inner), dark_stripes)[0];
  EXPECT_NEAR(light - dark, 12, 1);
  EXPECT_NEAR(dark, 14, 1);
  const cv::Rect deep_inner(deeper.tl() + cv::Point(32, 32), deeper.size() - cv::Size(64, 64));
  EXPECT_NEAR(cv::mean(kept(deep_inner))[0], 18, 1);
  double lowest = 0;
  cv::minMaxLoc(kept - fused_luma, &lowest);
  EXPECT_GE(lowest, -0.5);
}

}  // namespace qohdr::test
