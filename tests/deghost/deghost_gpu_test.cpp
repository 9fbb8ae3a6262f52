// The entry points of the normal, selfie, bokeh and v2 captures.
#include <functional>
#include <opencv2/imgproc.hpp>

#include "deghost/plane_conversion.h"
#include "deghost/source_weight.h"
#include "deghost/tone_residual.h"
#include "image/cell_map.h"
#include "tests/deghost/burst_fixture.h"
#include "tests/deghost/images.h"

namespace qohdr::test {
namespace {

const cv::Rect kPatch(16, 160, 32, 32);  // in the dim part of the room

// Light of a flat colour `light` (linear BGR) over `area` of `frame`, as taken at `ev`, with noise
// of `noise` grey levels drawn from `seed`.
void expose_flat(Frame& frame, cv::Rect area, cv::Scalar light, int ev, double noise, int seed) {
  const cv::Mat seen = exposed_light(cv::Mat(area.size(), CV_32FC3, light), ev);
  cv::Mat grain(area.size(), CV_32FC3);
  cv::RNG(seed).fill(grain, cv::RNG::NORMAL, 0, noise / 255);
  cv::Mat bgr;
  cv::Mat(seen + grain).convertTo(bgr, CV_8UC3, 255);
  const Frame look = from_bgr(bgr);
  look.y.copyTo(frame.y(area));
  look.uv.copyTo(frame.uv(cv::Rect(area.tl() / 2, area.size() / 2)));
}

class DeghostTest : public BurstTest {
 protected:
  void process(int ref, bool align_flag = false, const std::vector<cv::Mat>& filled = {},
               const std::vector<cv::Mat>& followed = {},
               const std::vector<cv::Mat>& unfilled = {}) {
    const cv::Mat zsl_uv = args_.extra_frame_usable ? taken_.back().uv : cv::Mat();
    verdict_ = deghost().deghost_process(Y_, UV_, masks_, hdr_, ref, zsl_uv, align_flag, unfilled,
                                         filled, followed);
  }
  void process_v2(int ref, bool global_ghost = false, const cv::Mat& untrusted_bright = {},
                  const std::vector<cv::Mat>& followed = {},
                  const std::vector<cv::Mat>& filled = {},
                  const std::vector<cv::Mat>& unfilled = {}) {
    verdict_ = deghost().deghost_process_v2(Y_, UV_, masks_, hdr_.YUV_bin4, ref, global_ghost, 0,
                                            unfilled, untrusted_bright, {}, followed, filled);
  }
  void process_bokeh(int ref) { deghost().deghost_process_bokeh(Y_, UV_, masks_, hdr_, ref); }

  // Puts `shown` into the slot's GPU frame.
  void show(int slot, const Frame& shown) {
    MappedMat y(*Y_[slot]), uv(*UV_[slot]);
    shown.y.copyTo(y);
    shown.uv.copyTo(uv);
  }

  // The EVs of a burst whose reference, the last frame, is the brightest.
  static constexpr int kBrightestLast[] = {-24, -12, 0};

  // Takes a burst of kBrightestLast whose `area` shows a flat `light` (linear BGR) in each frame,
  // under a grain of `noise` grey levels drawn from the frame's `seed` on.
  void take_flat(cv::Rect area, cv::Scalar light, double noise, int seed) {
    take({{.ev = kBrightestLast[0]}, {.ev = kBrightestLast[1]}, {.ev = kBrightestLast[2]}});
    for (int k = 0; k < 3; ++k) {
      expose_flat(taken_[k], area, light, kBrightestLast[k], noise, k + seed);
      show(k, taken_[k]);
    }
  }

  void expect_masks(size_t count) const {
    ASSERT_EQ(masks_.size(), count);
    for (const cv::Mat& mask : masks_) EXPECT_EQ(mask.size(), scene_.size());
    EXPECT_EQ(hdr_.YUV_bin4.size(), Y_.size());
  }

  // The mask is 0 on the object in both its places, and 255 in the still part above.
  void expect_motion_in(const cv::Mat& mask) const {
    EXPECT_LT(cv::mean(mask(at_rest()))[0], 24);
    EXPECT_LT(cv::mean(mask(aside()))[0], 24);
    EXPECT_GT(cv::mean(mask.rowRange(0, path().y - 16))[0], 252);
  }

  // The object moved where the reference is well exposed: the dark frame is repainted from the
  // reference along its path, and trusted there.
  void expect_repainted_dark_frame() const {
    EXPECT_LT(ghost_error(0, -12), kRepaired);
    EXPECT_GT(cv::mean(masks_[0](path()))[0], 240);
  }

  // A dark thing that moved before what the dark frame showed as `truth`: painted over `thing` in
  // the dark frame, which the normal or the v2 capture's deghosting then repaints there and trusts.
  void repaint_dark_thing(cv::Rect thing, const Frame& truth, bool v2) {
    paint(0, thing, 20);
    ASSERT_GT(error(frame(0), truth, inside_of(thing)), 100);
    v2 ? process_v2(1) : process(1);
    expect_masks(1);
    EXPECT_GT(cv::mean(masks_[0](inside_of(thing)))[0], 200);
  }
  // Clear of a repainted thing's outline.
  static cv::Rect inside_of(cv::Rect thing) { return thing + cv::Point(4, 4) - cv::Size(8, 8); }

  std::vector<cv::Mat> masks_;
  HDRData hdr_;
  // As a capture that discarded left it.
  DeghostVerdict verdict_{.discard_dark_frame = true,
                          .measures = {.is_discard_frame = true, .ghost_val = 2000}};
};

// The three ways to a mask for the dark frame and a repaired bright frame.
enum class Rear { kNormal, kZslInput, kV2 };

class RearTest : public DeghostTest, public ::testing::WithParamInterface<Rear> {
 protected:
  void run(bool global_ghost = false) {
    args_.use_zsl_input = GetParam() == Rear::kZslInput;
    GetParam() == Rear::kV2 ? process_v2(1, global_ghost) : process(1, global_ghost);
    expect_masks(1);
  }

  // With ZSL input, differences in nearly clipped pixels count a tenth, and the object's red is
  // nearly clipped in the bright frame.
  double repaired() const { return GetParam() == Rear::kZslInput ? 10 : kRepaired; }
};

INSTANTIATE_TEST_SUITE_P(, RearTest, ::testing::Values(Rear::kNormal, Rear::kZslInput, Rear::kV2));

TEST_P(RearTest, AStillBracketIsLeftAlone) {
  take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
  run();
  EXPECT_TRUE(all_are(masks_[0], 255));
  // Only in and beside its clipped parts may the bright frame take the prediction.
  EXPECT_LT(error(frame(2), taken_[2], {0, 0, 280, 380}), 0.01);
  EXPECT_LT(error(frame(2), taken_[2], {{}, scene_.size()}), 0.15);
  EXPECT_FALSE(verdict_.discard_dark_frame);
  EXPECT_FALSE(verdict_.measures.is_discard_frame);
  EXPECT_EQ(verdict_.measures.ghost_val, -1);
}

TEST_P(RearTest, WhatMovedIsRepaintedInTheDarkFrameAndRepairedInTheBrightOne) {
  take({{.ev = -12, .object_at = kAside}, {.ev = 0}, {.ev = 6, .object_at = kAside}});
  ASSERT_GT(ghost_error(2, 6), 5 * kRepaired);
  ASSERT_GT(ghost_error(0, -12), 4 * kRepaired);
  run();
  expect_repainted_dark_frame();
  EXPECT_LT(ghost_error(2, 6), repaired());
  EXPECT_TRUE(unchanged(1));
}

TEST_P(RearTest, FramesOfAnyEvenSize) {
  scene_ = Scene({654, 494});
  take({{.ev = -12}, {.ev = 0}, {.ev = 6, .object_at = kAside}});
  run();
  EXPECT_EQ(hdr_.YUV_bin4[2].size(), cv::Size(162, 122 * 3 / 2));
  EXPECT_LT(ghost_error(2, 6), repaired());
}

// The fixed curves brighten by some two stops, far more than the residual may take back.
TEST_P(RearTest, AGlobalGhostBringsTheFixedCurvesExceptWithZslInput) {
  take({{.ev = -12}, {.ev = 0}, {.ev = 1, .object_at = kAside}});
  run(true);
  EXPECT_EQ(ghost_error(2, 1) < kRepaired, GetParam() == Rear::kZslInput);
}

// A thing as large as a person across the room, in the bright frame alone. Measured over all
// pixels, the residual would carry its brightness into the prediction of the room around it, and
// the repair would paint a pale patch where it stood, some 11 levels from the room.
TEST_P(RearTest, ALargeThingInTheBrightFrameAloneLeavesNoPatchWhereItStood) {
  const cv::Rect thing(32, 48, 128, 128);  // left of the window
  take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
  paint(2, thing, 200);
  run();
  EXPECT_LT(error(frame(2), taken_[2], thing + cv::Point(16, 16) - cv::Size(32, 32)), kRepaired);
}

// A sliver of a thing two or three pixels wide, in the bright frame alone, as an outline leaves
// that moved otherwise than its thing's texture. At an eighth of the size it averages down towards
// the grain, and the repair took it only in part: 7 to 14 levels were left on average over a sliver
// 90 to 150 levels from the frame around it.
TEST_F(DeghostTest, ASliverInTheBrightFrameAloneIsRepaired) {
  const struct {
    cv::Rect sliver;
    int luma;
  } kSlivers[] = {{{32, 100, 160, 3}, 250}, {{100, 40, 3, 140}, 10}, {{100, 40, 2, 140}, 250}};
  for (const auto& [sliver, luma] : kSlivers) {
    SCOPED_TRACE(sliver);
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    paint(2, sliver, luma);
    process(1);
    EXPECT_LT(error(frame(2), taken_[2], sliver), kRepaired);
  }
}

// Heavy grain in a still bracket: the v2 repair must not take it for motion. Spread into repairs,
// its lone cells painted the reference's grain into the frame, 0.2 levels over the whole of it.
TEST_F(DeghostTest, TheV2RepairLeavesTheGrainOfAStillBracketAlone) {
  take({{.ev = -12, .noise = 12, .noise_seed = 1},
        {.ev = 0, .noise = 12, .noise_seed = 2},
        {.ev = 6, .noise = 12, .noise_seed = 3}});
  process_v2(1);
  EXPECT_LT(error(frame(2), taken_[2], {{}, scene_.size()}), 0.08);
}

// A flaw of the alignment too faint for the weight to see, as a warp leaves that dragged the
// background along with something that moved: the v2 repair keeps it, unless the alignment has
// marked its cells as untrusted, and then replaces them wholly and nothing else. The alignment's
// map has a cell for every 8 pixels, one more than the repair's here, whose binning drops an odd
// last cell.
TEST_F(DeghostTest, TheV2RepairReplacesTheBrightFrameInItsUntrustedCells) {
  scene_ = Scene({654, 494});
  const cv::Rect flaw(32, 160, 48, 32);  // in the dim part of the room; 8 px to a cell
  const cv::Rect around(0, 120, 160, 120);
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked);
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    const Frame before = frame(2);
    cv::Mat untrusted(cells_covering(scene_.size()), CV_8UC1, cv::Scalar(0));
    untrusted(cv::Rect(flaw.tl() / 8, flaw.size() / 8)).setTo(255);
    {
      MappedMat luma{*Y_[2]};
      luma(flaw) += 3;
    }
    process_v2(1, false, marked ? untrusted : cv::Mat());
    const Frame after = frame(2);
    // Replaced, the flaw is as far from the frame as the prediction is, under a level.
    if (marked) {
      EXPECT_LT(error(after, before, flaw), 1.5);
    } else {
      EXPECT_NEAR(error(after, before, flaw), 3, 0.25);
    }
    cv::Mat elsewhere;
    cv::absdiff(after.y(around), before.y(around), elsewhere);
    elsewhere(flaw - around.tl()).setTo(0);
    EXPECT_LT(cv::mean(elsewhere)[0], 0.1);
  }
  const cv::Mat wrong_size(scene_.size() / 16, CV_8UC1, cv::Scalar(255));
  EXPECT_THROW(process_v2(1, false, wrong_size), cv::Exception);
}

// The room, with the place that the alignment filled in the dark frame, and a doubled edge there
// or beside it: `level` up over `light` and as far down over as many columns right of it.
class FilledPlaceTest : public DeghostTest {
 protected:
  // Takes the room and gives the map of the filled `place` over the frame.
  cv::Mat take_with_doubled_edge(cv::Rect place, cv::Rect light, int level) {
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    MappedMat luma{*Y_[0]};
    luma(light) += level;
    luma(light + cv::Point(light.width, 0)) -= level;
    cv::Mat filled(scene_.size(), CV_8UC1, cv::Scalar(0));
    filled(place).setTo(255);
    return filled;
  }
};

// Where the alignment filled the place that the dark frame's thing hid, the frame shows the
// reference's prediction, in which a flaw, such as a doubled edge one binned pixel wide where the
// place meets the reference's thing, differs from the scene too faintly for the mask to refuse it.
// The mask keeps the flaw unless it is told of the filled place, and then the dark frame is
// repainted there, and nowhere else.
TEST_F(FilledPlaceTest, TheNormalDarkFrameIsRepaintedThere) {
  constexpr int kFlaw = 8;                // grey levels of the dark frame, either way
  const cv::Rect place(32, 160, 48, 32);  // in the dim part of the room
  const cv::Rect light(48, 160, 4, 32);
  const cv::Rect flawed(light.tl(), cv::Size(2 * light.width, light.height));
  const cv::Rect around(0, 120, 160, 120);
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked);
    const cv::Mat filled = take_with_doubled_edge(place, light, kFlaw);
    process(1, false, {marked ? filled : cv::Mat()});
    const Frame after = frame(0);
    const double flaw = error(after, taken_[0], flawed);
    if (marked) {
      EXPECT_LT(flaw, 1) << "the filled place kept its flaw";
    } else {
      EXPECT_NEAR(flaw, kFlaw, 0.5) << "the mask refused the flaw by itself";
    }
    cv::Mat elsewhere;
    cv::absdiff(after.y(around), taken_[0].y(around), elsewhere);
    elsewhere(place - around.tl()).setTo(0);
    EXPECT_LT(cv::mean(elsewhere)[0], 0.05);
  }
}

// Beside the filled place the dark frame shows what it saw, such as the rim of the thing that
// moved, which the reference may not predict where it is white. The repaint reaches no further
// than the outline of a binned pixel that it gives the place, however the place's edge falls in
// the cells of 8 x 8 pixels. Here the place covers five eighths of a cell: had that whole cell
// been repainted, with its outline, the frame's own detail a binned pixel further on would have
// been taken in part.
TEST_F(FilledPlaceTest, TheNormalDarkFrameKeepsItsOwnPixelsBesideIt) {
  constexpr int kDetail = 8;  // grey levels of the dark frame's own detail, either way
  const cv::Rect place(8, 160, 37, 32);
  const cv::Rect light(52, 160, 2, 32);
  const cv::Mat filled = take_with_doubled_edge(place, light, kDetail);
  const Frame before = frame(0);
  process(1, false, {filled});
  const cv::Rect detail(light.tl(), cv::Size(2 * light.width, light.height));
  EXPECT_LT(error(frame(0), before, detail), 0.25) << "the repaint took the frame's own detail";
}

// A bright thing as large as a person close by, in the bright frame alone. Were the tone curves
// fitted over all pixels, its levels would bend them, and the prediction would be off by some 6 to
// 11 levels across the whole frame, far from the thing too.
TEST_P(RearTest, ALargeBrightThingInTheBrightFrameAloneLeavesTheRestOfItAlone) {
  const cv::Rect far_from_it(320, 0, 320, 480);  // the right half
  for (const int side : {128, 144, 160}) {
    SCOPED_TRACE(side);
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    paint(2, {32, 48, side, side}, 250);
    run();
    EXPECT_LT(error(frame(2), taken_[2], far_from_it), 0.5);
  }
}

// In front of the window, which the reference clips, the reference cannot judge the object, which
// is no darker than the window in every channel, and the dark frame keeps what it showed. Where the
// object rests in the reference, the dark frame is repainted.
TEST_F(DeghostTest, TheDarkFrameKeepsWhatAClippedReferenceCannotJudge) {
  const cv::Rect window = scene_.window(), object = scene_.object();
  const cv::Point into_window = (window.tl() + window.br() - object.tl() - object.br()) / 2;
  take({{.ev = -12, .object_at = into_window}, {.ev = 0}, {.ev = 6}});
  const Frame truth = scene_.render({.ev = -12});
  const double ghost = error(taken_[0], truth, at_rest());
  process(1);
  expect_masks(1);
  EXPECT_EQ(error(frame(0), taken_[0], at_rest() + into_window), 0);
  EXPECT_LT(error(frame(0), truth, at_rest()), ghost / 2);
  EXPECT_GT(cv::mean(masks_[0](at_rest()))[0], 200);
}

// A dark thing that moved in front of the sky, which the reference clips: the reference can say
// only in which tone the dark frame sees its white. The dark frame is repainted in that tone and
// trusted, where leaving it out would let the fused sky blow out to white. A curve fitted to the
// histograms would have repainted the thing some 76 levels too dark and grey.
// The v2 capture's mask trusts whatever the dark frame shows there: the thing, too dark to count
// in the fusion, left a pale patch where it stood.
TEST_F(DeghostTest, ADarkThingBeforeAClippedSkyIsRepaintedInTheSkysTone) {
  constexpr double kFromTheSky = 16;  // grey levels: the sky has clouds, the repaint is flat
  for (const bool v2 : {false, true}) {
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    const cv::Rect thing(sky().tl() + cv::Point(8, 8), cv::Size(32, 32));
    ASSERT_TRUE(sky().contains(thing.br()));
    paint(0, thing, 20);
    const cv::Rect inside = thing + cv::Point(4, 4) - cv::Size(8, 8);
    ASSERT_GT(error(frame(0), taken_[0], inside), 10 * kFromTheSky);
    v2 ? process_v2(1) : process(1);
    expect_masks(1);
    EXPECT_LT(error(frame(0), taken_[0], inside), kFromTheSky) << v2;
    EXPECT_GT(cv::mean(masks_[0](inside))[0], 200) << v2;
  }
}

// One tone for the whole sky misses a graded one. Where the thing stood, the repaint takes the tone
// that the dark frame shows around it: with the sky's halves 40 levels apart, the one tone left
// the thing over 40 levels off.
TEST_F(DeghostTest, ADarkThingBeforeAGradedClippedSkyTakesTheToneAroundIt) {
  constexpr int kHalfStep = 20;      // grey levels between each half of the sky and their mean
  constexpr double kFromTheSky = 8;  // grey levels
  take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
  const int sky_level = static_cast<int>(cv::mean(taken_[0].y(sky()))[0]);
  const cv::Rect left(sky().tl(), cv::Size(sky().width / 2, sky().height));
  paint(0, left, sky_level + kHalfStep);
  paint(0, left + cv::Point(left.width, 0), sky_level - kHalfStep);
  const Frame graded = frame(0);
  const cv::Rect thing(left.tl() + cv::Point(32, 24), cv::Size(32, 32));
  paint(0, thing, 20);
  const cv::Rect inside = thing + cv::Point(4, 4) - cv::Size(8, 8);
  process(1);
  expect_masks(1);
  EXPECT_LT(error(frame(0), graded, inside), kFromTheSky);
  EXPECT_GT(cv::mean(masks_[0](inside))[0], 200);
}

// The outline of a dark thing that moved in front of the sky is not darker than the reference in
// every channel, and the mask takes it for still. A thing of some size is repainted a little beyond
// the mask's edge, so that no dark outline remains where it was; it kept nine tenths of its
// darkness before.
TEST_F(DeghostTest, ADarkThingBeforeAClippedSkyLeavesNoOutline) {
  take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
  const cv::Point corner = (sky().tl() + cv::Point(19, 19)) / 4 * 4;  // on the binned grid
  const cv::Rect outline(corner, cv::Size(40, 40));
  const cv::Rect thing = outline + cv::Point(4, 4) - cv::Size(8, 8);
  ASSERT_TRUE(sky().contains(outline.br()));
  paint(0, outline, static_cast<int>(cv::mean(taken_[0].y(outline))[0]) - 40);
  paint(0, thing, 20);
  const cv::Rect top_edge(outline.tl(), cv::Size(outline.width, 4));
  const double before = error(frame(0), taken_[0], top_edge);
  process(1);
  EXPECT_LT(error(frame(0), taken_[0], top_edge), before / 2);
}

// Water glitters otherwise in each exposure, and where a thing moved nearby, the frames' noise
// moves the outline of what the repaint replaces by a binned pixel from take to take. With a hard
// edge, that strip of the picture took the dark frame's glitter or the reference's prediction
// whole, and the water's blocks flipped between the takes by the glitter's full depth. Beyond
// what moved the repaint fades out, and the strip moves by half as much.
TEST_F(DeghostTest, ARepaintedOutlineThatMovesByABinnedPixelMovesThePictureByLittle) {
  constexpr int kGlitter = 12;  // grey levels of the dark frame, either way, pixel by pixel
  const cv::Rect ramp = scene_.grey_ramp() + cv::Point(8, 8) - cv::Size(16, 16);
  const cv::Point corner = (ramp.tl() + cv::Point(203, 7)) / 4 * 4;  // on the binned grid
  // The dark frame, glittering over the ramp where the binned frames do not see it, before and
  // after its thing, `width` pixels wide, has been repainted.
  const auto repainted = [&](int width) {
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    {
      MappedMat luma{*Y_[0]};
      for (int y = ramp.y; y < ramp.br().y; ++y) {
        for (int x = ramp.x; x < ramp.br().x; ++x)
          luma.at<uint8_t>(y, x) += (x + y) % 2 ? kGlitter : -kGlitter;
      }
    }
    const Frame glittering = frame(0);
    paint(0, {corner, cv::Size(width, 24)}, 20);
    process(1);
    return std::pair{glittering, frame(0)};
  };
  const auto [glittering, narrow] = repainted(32);
  const Frame wide = repainted(36).second;
  // Of each column along the thing's rows, how far the two pictures lie apart, and how far the
  // wider thing's lies from the glitter.
  const cv::Rect rows(ramp.x, corner.y, ramp.width, 24);
  const auto column_means = [&rows](const Frame& a, const Frame& b) {
    cv::Mat apart, means;
    cv::absdiff(a.y(rows), b.y(rows), apart);
    cv::reduce(apart, means, 0, cv::REDUCE_AVG, CV_32F);
    double most = 0;
    cv::minMaxLoc(means, nullptr, &most);
    return most;
  };
  ASSERT_GT(column_means(glittering, wide), kGlitter - 1) << "the repaint kept the glitter";
  EXPECT_LT(column_means(narrow, wide), 0.6 * kGlitter);
}

// Where the reference clips, the dark frame's highlight is all the picture has of it, and the
// repaint, which can only flatten it, keeps to what moved.
TEST_F(DeghostTest, TheRepaintDoesNotFadeIntoAClippedSky) {
  take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
  const cv::Rect thing(sky().tl() + cv::Point(24, 24), cv::Size(32, 32));
  const cv::Rect beyond = thing + cv::Point(-16, -16) + cv::Size(32, 32);
  ASSERT_TRUE(sky().contains(beyond.br()));
  paint(0, thing, 20);
  process(1);
  cv::Mat changed;
  cv::absdiff(frame(0).y(beyond), taken_[0].y(beyond), changed);
  changed(cv::Rect(thing.tl() - beyond.tl(), thing.size()) + cv::Point(-8, -8) + cv::Size(16, 16))
      .setTo(0);  // the thing, its outline and rims
  EXPECT_EQ(cv::countNonZero(changed), 0);
}

// A noisy reference clips the sky to a grain of levels a little below white, and the one curve
// turns that grain into a mottle of the dark frame's tones. Where the reference is white, the dark
// frame's own sky around the thing fills the hole instead: smooth, and in the sky's tone.
TEST_F(DeghostTest, ADarkThingBeforeANoisyClippedSkyIsFilledFromTheSkyAroundIt) {
  constexpr double kFromTheSky = 12;  // grey levels: the sky has clouds, the fill is smooth
  take({noisy(-12, 1), noisy(0, 2), noisy(6, 3)});
  const Frame truth = scene_.render({.ev = -12});
  const cv::Rect thing(sky().tl() + cv::Point(16, 12), cv::Size(40, 40));
  ASSERT_TRUE(sky().contains(thing.br()));
  paint(0, thing, 20);
  const cv::Rect inside = thing + cv::Point(6, 6) - cv::Size(12, 12);
  process(1);
  expect_masks(1);
  const cv::Rect around = inside + cv::Point(thing.width + 8, 0);  // the dark frame's own sky
  ASSERT_TRUE(sky().contains(around.br()));
  EXPECT_LT(fine_detail(frame(0).y(inside)), fine_detail(frame(0).y(around)));
  EXPECT_LT(error(frame(0), truth, inside), kFromTheSky);
  EXPECT_GT(cv::mean(masks_[0](inside))[0], 200);
}

// A thin part of a thing, too narrow to be a thing itself, such as a sliver that the alignment
// cut from it: its outline is repainted too, where it kept over half its darkness before.
TEST_F(DeghostTest, AThinPartOfADarkThingBeforeAClippedSkyLeavesNoOutline) {
  take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
  const cv::Point corner = (sky().tl() + cv::Point(19, 19)) / 4 * 4;  // on the binned grid
  const cv::Rect outline(corner, cv::Size(40, 40));
  const cv::Rect bar_outline(corner + cv::Point(36, 12), cv::Size(20, 20));
  ASSERT_TRUE(sky().contains(bar_outline.br()));
  const int sky_level = static_cast<int>(cv::mean(taken_[0].y(outline | bar_outline))[0]);
  paint(0, outline, sky_level - 40);
  paint(0, bar_outline, sky_level - 40);
  paint(0, outline + cv::Point(4, 4) - cv::Size(8, 8), 20);
  paint(0, {corner + cv::Point(36, 16), cv::Size(16, 12)}, 20);  // three binned pixels thick
  const cv::Rect far_edge(bar_outline.x + 16, bar_outline.y, 4, bar_outline.height);
  const double before = error(frame(0), taken_[0], far_edge);
  process(1);
  EXPECT_LT(error(frame(0), taken_[0], far_edge), before / 2);
}

// Lit texture, such as glints on water, that clips some of the reference's channels only: the
// curves take a clipped channel to the tone of everything clipped, mostly the sky, and where
// something had stood on the water the repaint stood 11.75 levels of chroma from the water's
// colour, now 1.5. Near white the reference's hue stands in, at the saturation that the reference
// shows for its luma: at the reference's own saturation, the orange stood 5.5 levels off. Where the
// reference is white in every channel it has no hue to give, and the curves give the tone in which
// the dark frame sees white, the sky's: with the reference's grey there, glints stood 8.5 levels
// off, now 2.5.
TEST_F(DeghostTest, TextureThatClipsSomeChannelsKeepsItsColourWhereSomethingMoved) {
  constexpr double kFromTheTexture = 4;  // levels of chroma, the mean of U and V
  const cv::Rect area(32, 352, 96, 64);
  const cv::Rect thing(area.tl() + cv::Point(32, 16), cv::Size(32, 32));
  // The reference's colours of the texture's bright and dim stripes, and the dark frame's: the
  // same light two stops down, where a clipped channel had 1.15 of white. White glints are as
  // bright as the sky, whose colour the dark frame gives them.
  const struct {
    const char* texture;
    cv::Vec3b reference_bright, reference_dim, dark_bright, dark_dim;
  } cases[] = {
      {"water, blue clipped", {255, 238, 205}, {232, 214, 182}, {145, 127, 109}, {124, 114, 97}},
      {"orange, red clipped", {150, 205, 255}, {110, 160, 215}, {80, 109, 145}, {59, 85, 114}},
      {"water, white glints", {255, 255, 255}, {232, 214, 182}, {238, 209, 189}, {124, 114, 97}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    const auto paint_texture = [&](int slot, cv::Vec3b bright, cv::Vec3b dim) {
      cv::Mat bgr = to_bgr(frame(slot));
      for (int row = 0; row < area.height; ++row)  // four rows of each, on the binned grid
        bgr(area).row(row).setTo(row / 4 % 2 ? dim : bright);
      const Frame painted = from_bgr(bgr);
      Y_[slot] = make_cli_copy(painted.y);
      UV_[slot] = make_cli_copy(painted.uv);
    };
    paint_texture(0, c.dark_bright, c.dark_dim);
    paint_texture(1, c.reference_bright, c.reference_dim);
    const Frame truth = frame(0);
    paint(0, thing, 20);
    process(1);
    expect_masks(1);
    const cv::Rect inside = thing + cv::Point(4, 4) - cv::Size(8, 8);
    const cv::Rect half(inside.tl() / 2, inside.size() / 2);
    EXPECT_LT(cv::norm(frame(0).uv(half), truth.uv(half), cv::NORM_L1) / (2 * half.area()),
              kFromTheTexture);
    EXPECT_GT(cv::mean(masks_[0](inside))[0], 200);
  }
}

// Small things that moved on water whose blue alone nears the clip in the reference, each over
// cells of the local tone in part, as the ripples that the mask keeps in a large frame lie. Near
// white the prediction takes the reference's hue, paled by its shoulder, and the local tone takes
// that error away; by the share of all of a cell's pixels, the things took a part of it only and
// stood 5.2 levels of chroma off the water, greyer than it; now 1.8.
TEST_F(DeghostTest, SmallThingsThatMovedOnWaterNearWhiteKeepItsColour) {
  constexpr double kFromTheWater = 3;  // levels of chroma, the mean of U and V
  const cv::Rect area(64, 288, 192, 96);
  take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
  cv::Mat dark = to_bgr(frame(0)), reference = to_bgr(frame(1));
  dark(area).setTo(cv::Scalar(179, 139, 99));  // BGR, the same water two stops down
  reference(area).setTo(cv::Scalar(251, 238, 196));
  const Frame truth = from_bgr(dark);
  for (const auto& [slot, bgr] : {std::pair{0, truth}, std::pair{1, from_bgr(reference)}}) {
    Y_[slot] = make_cli_copy(bgr.y);
    UV_[slot] = make_cli_copy(bgr.uv);
  }
  // Three binned pixels on a side, each straddling the cells of two binned pixels.
  std::vector<cv::Rect> things;
  for (int i = 0; i < 3; ++i)
    things.emplace_back(area.tl() + cv::Point(36 + 40 * i, 36), cv::Size(12, 12));
  for (const cv::Rect& thing : things) paint(0, thing, 20);
  process(1);
  expect_masks(1);
  for (const cv::Rect& thing : things) {
    SCOPED_TRACE(thing);
    EXPECT_GT(cv::mean(masks_[0](thing))[0], 200);
    const cv::Rect half(thing.tl() / 2, thing.size() / 2);
    EXPECT_LT(cv::norm(frame(0).uv(half), truth.uv(half), cv::NORM_L1) / (2 * half.area()),
              kFromTheWater);
  }
}

// Just below a sky that the reference clips in every channel, a strip of it that the reference
// still holds in one channel shares the clipped sky's band of levels, and the repaint took that
// sky's hue error along: where the white fill mends it, the curves give the white the hue of
// everything clipped, which says nothing of the strip. A thing that moved before the strip was
// repainted 8 levels of chroma off the strip's own colour, in the white sky's tint; now 2.
TEST_F(DeghostTest, ADarkThingJustBelowAClippedSkyTakesTheColourOfItsStrip) {
  constexpr double kFromTheStrip = 4;  // levels of chroma, the mean of U and V
  constexpr double kRepainted = 12;  // grey levels: the curve misses the strip's flat luma a little
  const cv::Rect area(sky().tl() / 8 * 8 + cv::Point(8, 0), cv::Size(160, 80));
  const cv::Rect strip(area.x, area.y + 48, area.width, area.height - 48);
  const cv::Rect thing(strip.tl() + cv::Point(24, 0), cv::Size(32, 32));
  ASSERT_TRUE(sky().contains(area.br()));
  for (const bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "v2" : "normal");
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    cv::Mat dark = to_bgr(frame(0)), reference = to_bgr(frame(1));
    dark(area).setTo(cv::Scalar(150, 185, 250));  // a warm sky, white in the reference
    dark(strip).setTo(cv::Scalar(200, 190, 180));
    reference(area).setTo(cv::Scalar(255, 255, 255));
    reference(strip).setTo(cv::Scalar(255, 254, 246));
    const Frame truth = from_bgr(dark);
    for (const auto& [slot, bgr] : {std::pair{0, truth}, std::pair{1, from_bgr(reference)}}) {
      Y_[slot] = make_cli_copy(bgr.y);
      UV_[slot] = make_cli_copy(bgr.uv);
    }
    ASSERT_NO_FATAL_FAILURE(repaint_dark_thing(thing, truth, v2));
    const cv::Rect inside = inside_of(thing);
    EXPECT_LT(error(frame(0), truth, inside), kRepainted);
    const cv::Rect half(inside.tl() / 2, inside.size() / 2);
    EXPECT_LT(cv::norm(frame(0).uv(half), truth.uv(half), cv::NORM_L1) / (2 * half.area()),
              kFromTheStrip);
  }
}

// A thin strip of sky in the window's white, which the reference holds short of the clip, shares
// its band of levels with a far patch of deep sky that the reference clips in two channels: the
// curves give that patch the hue of everything that clipped, many levels off its own. Beside a
// thing that moved before the strip, the strip's pixels make too few of any block's to answer
// alone, and the far patch's hue error tinted the repaint, 6.1 levels of chroma off the strip's
// own colour; now 0.8. Its luma is the same either way.
TEST_F(DeghostTest, AFarSkyThatTheReferenceClipsInTwoChannelsLendsAThinStripNoHue) {
  constexpr double kFromTheStrip = 3;  // levels of chroma, the mean of U and V
  const cv::Rect strip(sky().x, sky().br().y - 32, sky().width, 16);
  const cv::Rect thing(strip.tl() + cv::Point(strip.width / 2 / 8 * 8, -8), cv::Size(32, 32));
  const cv::Rect far(16, 24, 192, 96);
  ASSERT_FALSE(far.contains(path().tl()) || far.contains(path().br()));
  for (const bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "v2" : "normal");
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    cv::Mat dark = to_bgr(frame(0)), reference = to_bgr(frame(1));
    dark(far).setTo(cv::Scalar(240, 160, 100));  // a deep blue sky
    reference(far).setTo(cv::Scalar(255, 255, 226));
    dark(strip).setTo(cv::Scalar(162, 158, 150));  // a pale one
    reference(strip).setTo(cv::Scalar(252, 248, 241));
    const Frame truth = from_bgr(dark);
    for (const auto& [slot, bgr] : {std::pair{0, truth}, std::pair{1, from_bgr(reference)}}) {
      Y_[slot] = make_cli_copy(bgr.y);
      UV_[slot] = make_cli_copy(bgr.uv);
    }
    ASSERT_NO_FATAL_FAILURE(repaint_dark_thing(thing, truth, v2));
    const cv::Rect inside = inside_of(thing) & strip;  // the thing stands out of the strip
    const cv::Rect half(inside.tl() / 2, inside.size() / 2);
    EXPECT_LT(cv::norm(frame(0).uv(half), truth.uv(half), cv::NORM_L1) / (2 * half.area()),
              kFromTheStrip);
  }
}

// A pale cloth and a yellow thing that the reference clips in red and green stand side by side at
// one level, and a dark thing moved before both. The yellow thing's hue error is its own, far from
// the cloth's, and the repaint of either half took the witnesses of both: the cloth's half came
// out 5.3 levels of chroma off its own colour and the yellow half 6.4; each now takes the
// witnesses of its own hue, and is within 0.1.
TEST_F(DeghostTest, TwoThingsOfOneLevelKeepTheirOwnHuesInOneRepaint) {
  constexpr double kFromItsOwn = 3;  // levels of chroma, the mean of U and V
  const cv::Rect area(sky().tl() / 8 * 8 + cv::Point(8, 8), cv::Size(160, 64));
  const cv::Rect cloth(area.tl(), cv::Size(area.width / 2, area.height));
  const cv::Rect yellow = cloth + cv::Point(cloth.width, 0);
  const cv::Rect thing(cloth.br() - cv::Point(16, 48), cv::Size(32, 32));
  ASSERT_TRUE(sky().contains(area.br()));
  for (const bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "v2" : "normal");
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    cv::Mat dark = to_bgr(frame(0)), reference = to_bgr(frame(1));
    dark(cloth).setTo(cv::Scalar(162, 158, 150));
    reference(cloth).setTo(cv::Scalar(252, 248, 241));
    dark(yellow).setTo(cv::Scalar(75, 160, 210));
    reference(yellow).setTo(cv::Scalar(150, 255, 255));
    const Frame truth = from_bgr(dark);
    for (const auto& [slot, bgr] : {std::pair{0, truth}, std::pair{1, from_bgr(reference)}}) {
      Y_[slot] = make_cli_copy(bgr.y);
      UV_[slot] = make_cli_copy(bgr.uv);
    }
    ASSERT_NO_FATAL_FAILURE(repaint_dark_thing(thing, truth, v2));
    for (const cv::Rect& own : {cloth, yellow}) {
      const cv::Rect inside = inside_of(thing) & (own + cv::Point(4, 0) - cv::Size(8, 0));
      const cv::Rect half(inside.tl() / 2, inside.size() / 2);
      EXPECT_LT(cv::norm(frame(0).uv(half), truth.uv(half), cv::NORM_L1) / (2 * half.area()),
                kFromItsOwn);
    }
  }
}

// A pale thing that the reference clips in red stands before the sky, where a dark thing moved
// before it in the dark frame, with two more like it at either side. The dark frame shows the one
// as the reference does, and the other not at all: the sky, as it was before the thing came. The
// mask trusts that sky, as it trusts any dark frame that is not darker than a clipped reference;
// but it is no witness of how the dark frame sees the pale thing, and the repaint took its error
// of the sky's tone as much as the other's. The thing stood 27 to 33 levels too bright, its chroma
// 38 to 41 levels off; now within 6.
TEST_F(DeghostTest, AFarClippedThingThatTheDarkFrameContradictsLendsTheRepaintNoCast) {
  constexpr double kRepainted = 8;  // grey levels: the curve misses the flat thing a little
  const cv::Scalar kPale(150, 235, 255), kPaleInTheDark(75, 140, 200);  // BGR
  const cv::Rect thing((sky().tl() + cv::Point(87, 15)) / 8 * 8, cv::Size(32, 32));
  const cv::Rect shown = thing - cv::Point(80, 0), unshown = thing + cv::Point(80, 0);
  ASSERT_TRUE(sky().contains(shown.tl()) && sky().contains(unshown.br()));
  for (const bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "v2" : "normal");
    take({{.ev = -12}, {.ev = 0}, {.ev = 6}});
    const auto show = [this](int slot, cv::Rect at, const cv::Scalar& bgr) {
      const Frame look = from_bgr(cv::Mat(at.size(), CV_8UC3, bgr));
      look.y.copyTo(MappedMat{*Y_[slot]}(at));
      look.uv.copyTo(MappedMat{*UV_[slot]}(cv::Rect(at.tl() / 2, at.size() / 2)));
    };
    for (const cv::Rect& at : {thing, shown, unshown}) show(1, at, kPale);
    for (const cv::Rect& at : {thing, shown}) show(0, at, kPaleInTheDark);
    const Frame truth = frame(0);
    ASSERT_NO_FATAL_FAILURE(repaint_dark_thing(thing, truth, v2));
    EXPECT_LT(error(frame(0), truth, inside_of(thing)), kRepainted);
    EXPECT_EQ(error(frame(0), truth, unshown), 0);
  }
}

TEST_F(DeghostTest, AnExtraFrameGivesTheMask) {
  args_.has_zsl_frame = true;
  take({{.ev = -12}, {.ev = 0}, {.ev = 6}, {.ev = 0, .object_at = kAside}});
  process(1);
  expect_masks(1);
  EXPECT_LT(cv::mean(masks_[0](path()))[0], 100);
  EXPECT_TRUE(all_are(masks_[0].rowRange(0, path().y - 16), 255));
}

// A fourth frame as dark as the first is no separate zero-shutter-lag frame: the dark frame is
// compared with the reference, as in a burst of three.
TEST_F(DeghostTest, AFourthDarkFrameLeavesTheMaskToTheDarkFrame) {
  args_.extra_frame_usable = true;
  take({{.ev = -12, .object_at = kAside}, {.ev = 0}, {.ev = 6}, {.ev = -12}});
  process(1);
  expect_masks(1);
  expect_repainted_dark_frame();
}

TEST_F(DeghostTest, Reference2ReplacesTheDarkerFramesOutsideItsHighlights) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  for (const bool v2 : {false, true}) {
    // The object is too bright to be replaced at EV 0.
    take({{.ev = -24, .object_at = kAside}, {.ev = -18, .object_at = kAside}, {.ev = -12}});
    ASSERT_GT(ghost_error(0, -24), 2 * kRepaired);
    v2 ? process_v2(2) : process(2);
    expect_masks(v2 ? 0 : 1);
    EXPECT_LT(ghost_error(0, -24), kRepaired);
    EXPECT_LT(ghost_error(1, -18), kRepaired);
    EXPECT_EQ(error(frame(0), taken_[0], sky()), 0);
    EXPECT_TRUE(unchanged(2));
  }
}

// Where the reference is too bright for the fill, a darker frame that moved is repainted: from the
// other darker frame where that one is still, else from the reference. The rest of each is kept.
TEST_F(DeghostTest, Reference2RepaintsWhatMovedInTheDarkerFramesInsideItsHighlights) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const struct {
    bool first_moved, second_moved;
  } kMoves[] = {{true, false}, {false, true}, {true, true}};
  for (const bool v2 : {false, true}) {
    for (const auto [first_moved, second_moved] : kMoves) {
      SCOPED_TRACE(::testing::Message()
                   << "v2 " << v2 << ", moved " << first_moved << " " << second_moved);
      const auto place = [](bool moved) { return moved ? kAside : cv::Point(); };
      take({{.ev = -24, .object_at = place(first_moved)},
            {.ev = -12, .object_at = place(second_moved)},
            {.ev = 0}});
      ASSERT_GT(ghost_error(first_moved ? 0 : 1, first_moved ? -24 : -12), 2 * kRepaired);
      v2 ? process_v2(2) : process(2);
      expect_masks(v2 ? 0 : 1);
      EXPECT_LT(ghost_error(0, -24), kRepaired);
      EXPECT_LT(ghost_error(1, -12), kRepaired);
      EXPECT_EQ(error(frame(0), taken_[0], sky()), 0);
      EXPECT_EQ(error(frame(1), taken_[1], sky()), 0);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// A hand-held frame that the alignment moved shows, where it had nothing of the frame to show, the
// frame's last column stretched: streaks that no frame saw, which the fusion kept along the
// picture's edge. A darker frame takes the reference's view there, or where the reference is white,
// frame 1 takes frame 0's; the rest of each is kept.
TEST_F(DeghostTest, Reference2RepaintsTheDarkerFramesWhereTheAlignmentHadNothingOfThem) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  constexpr int kStrip = 12;          // pixels, as far as a hand's shake moves a frame
  constexpr int kBar = 4, kBars = 8;  // pixels wide, and how many at either edge
  const struct {
    const char* name;
    cv::Scalar lights[2];  // of the bars in turn, linear BGR
    std::vector<int> repainted;
  } kCases[] = {{"bright", {{0.4, 0.4, 0.35}, {0.7, 0.8, 0.8}}, {0, 1}},
                {"white", {{1.6, 1.6, 1.4}, {3, 3.2, 3.2}}, {1}}};
  for (const bool v2 : {false, true}) {
    for (const auto& [name, lights, repainted] : kCases) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", " << name);
      take({{.ev = kBrightestLast[0]}, {.ev = kBrightestLast[1]}, {.ev = kBrightestLast[2]}});
      const cv::Size size = scene_.size();
      // Bars across either edge, which a stretched column turns into streaks.
      for (int k = 0; k < 3; ++k) {
        for (int bar = 0; bar < kBars; ++bar) {
          for (const int x : {bar * kBar, size.width - (bar + 1) * kBar}) {
            expose_flat(taken_[k], {x, 0, kBar, size.height}, lights[bar % 2], kBrightestLast[k], 2,
                        k);
          }
        }
        show(k, taken_[k]);
      }
      // How much brighter the strip's bars of the second light are than those of the first, in
      // luma: a stretched column has all of them alike.
      const auto contrast = [&](const cv::Mat& y, cv::Rect strip) {
        double sums[2] = {0, 0};
        int counts[2] = {0, 0};
        for (int x = strip.x; x < strip.br().x; ++x) {
          const int bar = std::min(x, size.width - 1 - x) / kBar;
          sums[bar % 2] += cv::mean(y.col(x))[0];
          ++counts[bar % 2];
        }
        return sums[1] / counts[1] - sums[0] / counts[0];
      };
      // Frame 0 was moved to the left and frame 1 to the right.
      const cv::Rect strips[] = {{size.width - kStrip, 0, kStrip, size.height},
                                 {0, 0, kStrip, size.height}};
      std::vector<cv::Mat> unfilled(3);
      for (const int slot : {0, 1}) {
        const cv::Rect strip = strips[slot];
        const int edge = slot == 0 ? strip.x - 1 : strip.br().x;  // the last column it has
        MappedMat y(*Y_[slot]), uv(*UV_[slot]);
        for (int x = strip.x; x < strip.br().x; ++x) {
          y.col(edge).copyTo(y.col(x));
          uv.col(edge / 2).copyTo(uv.col(x / 2));
        }
        unfilled[slot] = cv::Mat::zeros(cells_covering(size), CV_8UC1);
        unfilled[slot].colRange(strip.x / kMapCell, (strip.br().x - 1) / kMapCell + 1).setTo(255);
      }
      for (const int slot : repainted) {
        ASSERT_LT(std::abs(contrast(frame(slot).y, strips[slot])), 1);
      }
      v2 ? process_v2(2, false, {}, {}, {}, unfilled) : process(2, false, {}, {}, unfilled);
      for (const int slot : repainted) {
        SCOPED_TRACE(::testing::Message() << "frame " << slot);
        const double shot = contrast(taken_[slot].y, strips[slot]);
        ASSERT_GT(shot, 12);
        EXPECT_NEAR(contrast(frame(slot).y, strips[slot]), shot, shot / 5);
        EXPECT_EQ(error(frame(slot), taken_[slot], sky()), 0);
      }
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// A sliver that the alignment cut from a thing that moved, two binned pixels thick and dark before
// the reference's white, in either darker frame: the grain of so thin a run told nothing, and the
// mean of its neighbourhood averaged it below what counts as moved in the white, so it stayed as a
// ribbon in the picture. It is repainted as a thing that moved is.
TEST_F(DeghostTest, Reference2RepaintsASliverBeforeItsWhiteInTheDarkerFrames) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  constexpr double kFromTheSky = 16;  // grey levels: the sky has clouds, the repaint is flat
  for (const bool v2 : {false, true}) {
    for (const int slot : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", frame " << slot);
      take({{.ev = -24}, {.ev = -12}, {.ev = 0}});
      const cv::Rect sliver((sky().tl() + cv::Point(11, 11)) / 4 * 4, cv::Size(96, 8));
      ASSERT_TRUE(sky().contains(sliver.br()));
      ASSERT_GE(cv::mean(taken_[2].y(sliver))[0], 250);
      paint(slot, sliver, 20);
      ASSERT_GT(error(frame(slot), taken_[slot], sliver), 4 * kFromTheSky);
      v2 ? process_v2(2) : process(2);
      EXPECT_LT(error(frame(slot), taken_[slot], sliver), kFromTheSky);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// A thing in frame 1 alone, a little darker than the sky that the reference clips in every
// channel, as a shaded fence before a white wall: matched to the reference, it lay within what a
// curve misses near white, and frame 1 kept it, a ghost of the fence in the picture. Frame 0 shows
// the sky there, and the two disagree: frame 1 is repainted, and frame 0 keeps what it shows.
TEST_F(DeghostTest, Reference2RepaintsAFaintThingInTheWhiteWhereTheDarkerFramesDisagree) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  constexpr double kFromTheSky = 16;  // grey levels: the sky has clouds, the repaint is flat
  const int kDarker[] = {40, 60};     // grey levels of frame 1 that the thing lies below its sky
  for (const bool v2 : {false, true}) {
    for (const int darker : kDarker) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", darker " << darker);
      take({{.ev = -24}, {.ev = -12}, {.ev = 0}});
      const cv::Rect thing((sky().tl() + cv::Point(15, 15)) / 8 * 8, cv::Size(48, 48));
      ASSERT_TRUE(sky().contains(thing.br()));
      ASSERT_GE(cv::mean(taken_[2].y(thing))[0], 250);
      MappedMat{*Y_[1]}(thing) -= darker;
      ASSERT_GT(error(frame(1), taken_[1], thing), darker - 1);
      v2 ? process_v2(2) : process(2);
      EXPECT_LT(error(frame(1), taken_[1], inside_of(thing)), kFromTheSky);
      EXPECT_EQ(error(frame(0), taken_[0], thing), 0);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// A dark coloured thing in frame 1 alone, before a sky that the reference clips, owns a good part
// of what lies about it: fitted there alone, the curves that carry frame 0 to frame 1's tones
// paired frame 0's sky with the thing's own levels and bent each primary its own way, and frame 1
// took the sky in a tint 10 to 13 levels of chroma off its own. Frame 1 takes it nearer the sky's
// hue.
TEST_F(DeghostTest, Reference2LendsTheSkyBesideAThingThatMovedInFrame1NearTheSkysHue) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  constexpr double kOffTheSkysHue = 8;                // levels of chroma
  const cv::Scalar kHues[] = {{200, 60}, {220, 40}};  // the thing's U and V
  for (const bool v2 : {false, true}) {
    for (const cv::Scalar& hue : kHues) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", hue " << hue);
      take({{.ev = -24}, {.ev = -12}, {.ev = 0}});
      const cv::Rect thing((sky().tl() + cv::Point(15, 15)) / 8 * 8, cv::Size(96, 48));
      ASSERT_TRUE(sky().contains(thing.br()));
      ASSERT_GE(cv::mean(taken_[2].y(thing))[0], 250);
      MappedMat{*Y_[1]}(thing) -= 140;
      MappedMat{*UV_[1]}(cv::Rect(thing.tl() / 2, thing.size() / 2)).setTo(hue);
      v2 ? process_v2(2) : process(2);
      const cv::Rect half(inside_of(thing).tl() / 2, inside_of(thing).size() / 2);
      EXPECT_LT(cv::norm(frame(1).uv(half), taken_[1].uv(half), cv::NORM_L1) / (2 * half.area()),
                kOffTheSkysHue);
      EXPECT_EQ(error(frame(0), taken_[0], thing), 0);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// Water whose waves changed between the exposures, where the reference is white: frame 1's waves
// lie where frame 0 shows troughs, and the two disagree in the mean as over a thing that moved.
// Repainted from the reference, frame 1 became its white fill there, a flat block in the waves;
// frame 0, which is still, shows the water, and frame 1 takes it in its own tones.
TEST_F(DeghostTest, Reference2KeepsWavesInTheWhiteThatTheDarkerFramesShowDifferently) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  constexpr int kPeriod = 64;    // pixels across a wave
  constexpr double kSwell = 40;  // grey levels of frame 1 from crest to mean; frame 0's are half
  const auto waves = [](cv::Size size, double swell, double phase) {
    cv::Mat rows(1, size.width, CV_32FC1);
    for (int x = 0; x < size.width; ++x) {
      rows.at<float>(x) = static_cast<float>(swell * std::sin(2 * CV_PI * x / kPeriod + phase));
    }
    return cv::repeat(rows, size.height, 1);
  };
  const auto texture = [](const cv::Mat& luma) {
    cv::Mat mean, deviation;
    cv::meanStdDev(luma, mean, deviation);
    return deviation.at<double>(0);
  };
  for (const bool v2 : {false, true}) {
    SCOPED_TRACE(::testing::Message() << "v2 " << v2);
    take({{.ev = -30}, {.ev = -18}, {.ev = 0}});
    const cv::Rect water(sky().tl() / 8 * 8 + cv::Point(8, 8), cv::Size(2 * kPeriod, 48));
    ASSERT_TRUE(sky().contains(water.br()));
    ASSERT_GE(cv::mean(taken_[2].y(water))[0], 250);
    for (const int slot : {0, 1}) {
      cv::Mat luma;
      MappedMat{*Y_[slot]}(water).convertTo(luma, CV_32F);
      luma += waves(water.size(), slot == 0 ? kSwell / 2 : kSwell, slot == 0 ? CV_PI : 0);
      luma.convertTo(MappedMat{*Y_[slot]}(water), CV_8U);
    }
    const double shown = texture(frame(1).y(water));
    v2 ? process_v2(2) : process(2);
    EXPECT_GT(texture(frame(1).y(water)), shown / 2);
    EXPECT_TRUE(unchanged(2));
  }
}

// A thing that moved in both darker frames, which frame 1's flow followed: frame 1 shows at the
// thing's old place in frame 0 a copy of a paler part of the sky a step away. Over the reference's
// white the copy contradicts nothing, and frame 0, whose own thing stood there, borrowed it: both
// kept it, a pale haze. Where frame 1's flow followed a thing and frame 0 moved, both take the
// reference's repaint; where frame 0 is still and shows what frame 1 does, frame 1 keeps it.
TEST_F(DeghostTest, Reference2DistrustsWhatAFlowDraggedWhereTheOtherDarkerFrameMoved) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  constexpr double kFromTheSky = 16;  // grey levels: the sky has clouds, the repaint is flat
  constexpr int kPaler = 40;          // grey levels of frame 1 that its copy lies above the sky
  for (const bool v2 : {false, true}) {
    for (const bool followed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", followed " << followed);
      take({{.ev = -24}, {.ev = -12}, {.ev = 0}});
      const cv::Rect place((sky().tl() + cv::Point(15, 15)) / 8 * 8, cv::Size(48, 48));
      const cv::Rect alone = place + cv::Point(64, 0);  // frame 0 is still there
      ASSERT_TRUE(sky().contains(alone.br()));
      ASSERT_GE(cv::mean(taken_[2].y(place | alone))[0], 250);
      paint(0, place, 20);
      MappedMat{*Y_[1]}(place) += kPaler;
      const Frame copied = frame(1);
      cv::Mat cells(cells_covering(scene_.size()), CV_8UC1, cv::Scalar(0));
      for (const cv::Rect& at : {place, alone}) cells(cv::Rect(at.tl() / 8, at.size() / 8)) = 255;
      const std::vector<cv::Mat> flow_followed = {cv::Mat(), followed ? cells : cv::Mat()};
      v2 ? process_v2(2, false, {}, flow_followed) : process(2, false, {}, flow_followed);
      const cv::Rect inside = inside_of(place);
      if (followed) {
        EXPECT_LT(error(frame(0), taken_[0], inside), kFromTheSky);
        EXPECT_LT(error(frame(1), taken_[1], inside), kFromTheSky);
      } else {
        EXPECT_GT(error(frame(1), taken_[1], inside), kPaler / 2);
      }
      EXPECT_EQ(error(frame(1), copied, inside_of(alone)), 0);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// A pale thing that only the reference shows, before the sky: it clips some channels and not the
// others, and the darker frames show the sky there, as bright as the clip in those channels but far
// brighter than the reference in the others. The dark mask trusted them for the clipped highlight,
// and left them the sky's hue where the thing stands. They are repainted there, nearer the thing's
// hue; the rest of the sky is kept.
TEST_F(DeghostTest, Reference2RepaintsAPaleThingThatOnlyTheReferenceShowsBeforeItsSky) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Scalar kPale[] = {{170, 255, 255}, {180, 255, 230}};  // BGR
  for (const bool v2 : {false, true}) {
    for (const cv::Scalar& pale : kPale) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", BGR " << pale);
      take({{.ev = -24}, {.ev = -12}, {.ev = 0}});
      const cv::Rect thing((sky().tl() + cv::Point(16, 8)) / 4 * 4, cv::Size(64, 64));
      ASSERT_TRUE(sky().contains(thing.br()));
      const Frame look = from_bgr(cv::Mat(thing.size(), CV_8UC3, pale));
      look.y.copyTo(MappedMat{*Y_[2]}(thing));
      look.uv.copyTo(MappedMat{*UV_[2]}(cv::Rect(thing.tl() / 2, thing.size() / 2)));
      const Frame reference = frame(2);
      v2 ? process_v2(2) : process(2);
      const cv::Rect inside = thing + cv::Point(8, 8) - cv::Size(16, 16);
      const cv::Rect inside_half(inside.tl() / 2, inside.size() / 2);
      const cv::Scalar hue = cv::mean(reference.uv(inside_half));
      const int beyond = thing.br().x + 24;  // the repaint reaches a little past the thing
      const cv::Rect far_sky(beyond, sky().y, sky().br().x - beyond, sky().height);
      ASSERT_GT(far_sky.width, 64);
      for (const int slot : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "frame " << slot);
        const cv::Scalar shown = cv::mean(frame(slot).uv(inside_half));
        const cv::Scalar sky_hue = cv::mean(taken_[slot].uv(inside_half));
        ASSERT_GT(cv::norm(sky_hue - hue), 12);
        EXPECT_GT(cv::norm(shown - sky_hue), 4);
        EXPECT_LT(cv::norm(shown - hue), cv::norm(sky_hue - hue));
        EXPECT_EQ(error(frame(slot), taken_[slot], far_sky), 0);
      }
      EXPECT_EQ(error(frame(2), reference, {{}, scene_.size()}), 0);
    }
  }
}

// A thing that moved over a bright face whose red the reference clips, in one darker frame: it lies
// some 50 levels off the face in blue and 17 in green, which the reference shows. The dark mask
// trusted the clipped pixels, and the change of the mean asks for more near white, so it stayed in
// the picture. It is repainted in the face's hue, and the rest of the face is kept.
TEST_F(DeghostTest, Reference2RepaintsAThingThatDepartsInAChannelThatTheClippedReferenceShows) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Rect face(16, 16, 256, 224);  // in the room, left of the window
  const cv::Rect thing(112, 96, 48, 48);
  const cv::Scalar kFace(0.55, 0.7, 1.4);  // linear BGR: red clips at EV 0, 194 and 217 the others
  const cv::Scalar kThing(0.92, 0.59, 1.4);  // 245 and 200 at EV 0
  // How far the hue inside the thing lies from the face's, as the slot's frame shows it.
  const cv::Rect inside = inside_of(thing);
  const auto hue_off = [&](int slot) {
    const cv::Rect half(inside.tl() / 2, inside.size() / 2);
    return cv::norm(cv::mean(frame(slot).uv(half)) - cv::mean(taken_[slot].uv(half)));
  };
  for (const bool v2 : {false, true}) {
    for (const int slot : {-1, 0, 1}) {  // the frame that shows the thing, or none
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", thing in frame " << slot);
      take_flat(face, kFace, 1.5, 7);
      if (slot >= 0) {
        Frame shown = taken_[slot].clone();
        expose_flat(shown, thing, kThing, kBrightestLast[slot], 1.5, slot + 7);
        show(slot, shown);
        ASSERT_GT(hue_off(slot), 8);
      }
      v2 ? process_v2(2) : process(2);
      for (const int k : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "frame " << k);
        EXPECT_LT(hue_off(k), 3.5);
        // The face away from the thing keeps what the darker frames show of it.
        EXPECT_EQ(error(frame(k), taken_[k], {face.tl() + cv::Point(8, 8), cv::Size(64, 64)}), 0);
      }
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// The alignment filled, in frame 1, the place that its thing hid on a face whose red the reference
// clips. A fill made with gains a little too low lies some levels below the face in every channel,
// which departs in the channels that the reference shows over the whole place: repainted from the
// reference there, the place took the curve's level of the clipped red and the others' own, an
// olive patch on the red. Told of the filled place, where frame 0's own thing hid it too, the
// deghosting leaves it as the fill made it; where frame 0 saw it, frame 1 takes the face from
// there. The same patch, not filled, is the frame's own and is repainted. A fill bluer than the
// face shows what the reference's face darkened cannot: a flaw, repainted though it is filled. So
// is the darker patch where the filled place reaches well past it and keeps the face's tones
// there, since gains that ran low would have darkened the whole place.
TEST_F(DeghostTest, Reference2LeavesAFilledPlaceDarkerThanASurfaceThatTheReferenceClips) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Rect face(16, 16, 256, 224);  // in the room, left of the window
  const cv::Rect place(96, 96, 48, 32);
  // Below the face, a wall of the fill's light, which the reference does not clip: the curve that
  // matches frame 1 to the reference reads the fill's levels there.
  const cv::Rect wall(16, 256, 256, 192);
  const cv::Scalar kFace(0.55, 0.7, 1.4);  // linear BGR: red clips at EV 0, 194 and 217 the others
  enum Becomes { kKept, kLent, kRepainted };
  const struct {
    const char* name;
    cv::Scalar fill;  // linear BGR
    bool filled;
    bool hidden_from_frame_0;  // frame 0's own filled place covers it too
    int reach;                 // pixels by which the filled place reaches past the patch
    Becomes becomes;
  } kCases[] = {
      {"a darker fill", kFace * 0.6, true, true, 0, kKept},
      {"a darker fill that frame 0 saw", kFace * 0.6, true, false, 0, kLent},
      {"a darker patch of the frame's own", kFace * 0.6, false, false, 0, kRepainted},
      {"a bluer fill", cv::Scalar(0.9, 0.7, 1.4), true, true, 0, kRepainted},
      {"a darker part of a fill", kFace * 0.6, true, true, 24, kRepainted},
  };
  const cv::Rect inside = inside_of(place);
  for (const bool v2 : {false, true}) {
    for (const auto& [name, fill, filled, hidden_from_frame_0, reach, becomes] : kCases) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", " << name);
      take({{.ev = kBrightestLast[0]}, {.ev = kBrightestLast[1]}, {.ev = kBrightestLast[2]}});
      Frame shown;
      for (int k = 0; k < 3; ++k) {
        expose_flat(taken_[k], face, kFace, kBrightestLast[k], 1.5, k + 7);
        expose_flat(taken_[k], wall, fill, kBrightestLast[k], 1.5, k + 11);
        Frame own = taken_[k].clone();
        if (k == 1) expose_flat(own, place, fill, kBrightestLast[k], 1.5, k + 7);
        show(k, own);
        if (k == 1) shown = own;
      }
      std::vector<cv::Mat> places(3);
      for (int k = 0; k < 2; ++k) {
        if (!(k == 1 ? filled : filled && hidden_from_frame_0)) continue;
        places[k] = cv::Mat(scene_.size(), CV_8UC1, cv::Scalar(0));
        places[k](place + cv::Point(-reach, -reach) + cv::Size(2 * reach, 2 * reach)).setTo(255);
      }
      v2 ? process_v2(2, false, {}, {}, places) : process(2, false, places);
      const double repainted = error(frame(1), shown, inside);
      if (becomes == kKept) {
        EXPECT_EQ(repainted, 0) << "the filled place was repainted from the clipped reference";
      } else {
        EXPECT_GT(repainted, 4) << "the patch was not found to depart";
      }
      if (becomes == kLent) {
        EXPECT_LT(error(frame(1), taken_[1], inside), 3) << "the fill did not take frame 0's face";
      }
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// The place that a darker frame's thing hid on a striped surface that the reference clips in red,
// as a sail's rigging, which the alignment filled from the reference: a flat tone, the stripes
// gone. The other darker frame, whose own thing stood elsewhere, saw the stripes there, and the
// frame takes them from it, in its own tones; the rest of the surface is kept as it was. Where the
// other frame's own filled place rings the place, open on one side, as the alignment leaves an
// outline that it trimmed where the thing looked like what it hid, the ring's inside is that
// frame's thing too, and the frame keeps its fill.
TEST_F(DeghostTest, Reference2TakesAFilledPlaceFromTheOtherDarkerFrameWhereTheReferenceClips) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Rect surface(16, 16, 256, 224);  // in the room, left of the window
  const cv::Rect place(96, 96, 64, 48);
  const cv::Scalar kLight(0.55, 0.7, 2.8);  // linear BGR: red clips at EV 0, on the stripes too
  const double kLine = 0.5;                 // a stripe's light, of the surface's
  for (const bool v2 : {false, true}) {
    for (const auto& [slot, ringed] : {std::pair{0, false}, {1, false}, {0, true}, {1, true}}) {
      SCOPED_TRACE(::testing::Message()
                   << "v2 " << v2 << ", filled in frame " << slot << ", ringed " << ringed);
      take({{.ev = kBrightestLast[0]}, {.ev = kBrightestLast[1]}, {.ev = kBrightestLast[2]}});
      for (int k = 0; k < 3; ++k) {
        expose_flat(taken_[k], surface, kLight, kBrightestLast[k], 1.5, k + 7);
        for (int x = surface.x + 8; x + 8 <= surface.br().x; x += 16) {
          expose_flat(taken_[k], {x, surface.y, 8, surface.height}, kLight * kLine,
                      kBrightestLast[k], 1.5, k + 13);
        }
        show(k, taken_[k]);
      }
      cv::Mat reference_red;
      cv::extractChannel(to_bgr(taken_[2])(place), reference_red, 2);
      ASSERT_GE(cv::mean(reference_red)[0], 250);  // on the surface and its stripes alike
      Frame shown = taken_[slot].clone();
      expose_flat(shown, place, kLight * 0.85, kBrightestLast[slot], 1.5, 5);
      show(slot, shown);
      const cv::Rect inside = inside_of(place);
      ASSERT_GT(error(shown, taken_[slot], inside), 6);
      std::vector<cv::Mat> places(3);
      places[slot] = cv::Mat(scene_.size(), CV_8UC1, cv::Scalar(0));
      places[slot](place).setTo(255);
      const int other = 1 - slot;
      if (ringed) {
        places[other] = cv::Mat(scene_.size(), CV_8UC1, cv::Scalar(0));
        places[other](place + cv::Point(-32, -32) + cv::Size(64, 64)).setTo(255);
        places[other](place + cv::Point(-16, -16) + cv::Size(64, 32)).setTo(0);
      }
      v2 ? process_v2(2, false, {}, {}, places) : process(2, false, places);
      if (ringed) {
        EXPECT_EQ(error(frame(slot), shown, surface), 0);
      } else {
        EXPECT_LT(error(frame(slot), taken_[slot], inside), 3);
      }
      EXPECT_EQ(error(frame(other), taken_[other], surface), 0);
      EXPECT_EQ(error(frame(slot), taken_[slot], {surface.tl(), cv::Size(64, 64)}), 0);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// The place that frame 0's thing hid on a pale sky beside a blue lake, which frame 1 and the
// reference both clip. Frame 1's white there tells no more than the fill: brought to frame 0's
// tones, its clip stands for what frame 0 shows of the sky and the lake, and would lay a bluer
// patch over frame 0's grey sky. Frame 0 keeps its fill; a sky that frame 1 still shows below its
// clip it takes as before.
TEST_F(DeghostTest, Reference2KeepsAFilledPlaceWhereTheOtherDarkerFrameClipsToo) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Rect sky(16, 16, 256, 64);  // in the room, left of the window
  const cv::Rect lake(16, 80, 256, 160);
  const cv::Rect place(96, 24, 64, 48);
  for (const bool v2 : {false, true}) {
    for (const bool clipped_in_frame_1 : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << "v2 " << v2 << ", clipped in frame 1 " << clipped_in_frame_1);
      const double light = clipped_in_frame_1 ? 2.0 : 1.0;
      const cv::Scalar kSky = cv::Scalar(2.3, 2.3, 2.5) * light;   // linear BGR
      const cv::Scalar kLake = cv::Scalar(3.6, 2.4, 2.1) * light;  // bluer, as bright
      take({{.ev = kBrightestLast[0]}, {.ev = kBrightestLast[1]}, {.ev = kBrightestLast[2]}});
      for (int k = 0; k < 3; ++k) {
        expose_flat(taken_[k], sky, kSky, kBrightestLast[k], 1.5, k + 7);
        expose_flat(taken_[k], lake, kLake, kBrightestLast[k], 1.5, k + 11);
        show(k, taken_[k]);
      }
      // The darkest of each pixel's channels, on the place, as frame k shows it.
      const auto darkest = [&](int k) {
        const cv::Mat bgr = to_bgr(taken_[k])(place).clone();
        cv::Mat least;
        cv::reduce(bgr.reshape(1, static_cast<int>(bgr.total())), least, 1, cv::REDUCE_MIN);
        return cv::mean(least)[0];
      };
      ASSERT_GE(darkest(2), 250);
      ASSERT_EQ(darkest(1) >= 250, clipped_in_frame_1);
      Frame shown = taken_[0].clone();
      expose_flat(shown, place, kSky * 0.9, kBrightestLast[0], 1.5, 5);
      show(0, shown);
      const cv::Rect inside = inside_of(place);
      ASSERT_GT(error(shown, taken_[0], inside), 4);
      std::vector<cv::Mat> places(3);
      places[0] = cv::Mat(scene_.size(), CV_8UC1, cv::Scalar(0));
      places[0](place).setTo(255);
      v2 ? process_v2(2, false, {}, {}, places) : process(2, false, places);
      if (clipped_in_frame_1) {
        EXPECT_EQ(error(frame(0), shown, sky), 0) << "frame 1's white was lent";
      } else {
        EXPECT_LT(error(frame(0), taken_[0], inside), 3) << "frame 1's sky was not lent";
      }
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// Beside the place that the alignment filled in frame 1 on a yellow sail whose red and green the
// reference clips, the rim of frame 1's own thing, which the alignment left: as the sail in blue,
// which the reference holds, and far brighter in red and green. The dark mask, which the clipped
// channels tell nothing, kept it, a bright yellow sliver in the picture. Frame 0 shows the sail
// there, and frame 1 takes it from there, whether the rim runs along the place or stands a few
// pixels off it; the sail away from the place keeps what frame 1 shows.
TEST_F(DeghostTest, Reference2RepaintsTheRimOfFrame1sThingBesideItsFilledPlaceOnAClippedSail) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Rect sail(16, 16, 256, 224);  // in the room, left of the window
  const cv::Rect place(96, 96, 64, 48);
  const cv::Scalar kSail(0.55, 1.4, 1.4);  // linear BGR: red and green clip at EV 0, blue 194
  const cv::Scalar kRim(0.55, 2.4, 2.4);   // the thing's, brighter in red and green
  const cv::Scalar kFill(1.1, 1.4, 1.4);   // bluer than the sail: it departs, and is repainted
  for (const bool v2 : {false, true}) {
    for (const int off : {0, 8}) {  // pixels between the place and the rim
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", rim " << off << " pixels off");
      const cv::Rect rim(place.br().x + off, place.y, 8, place.height);
      take_flat(sail, kSail, 1.5, 7);
      Frame shown = taken_[1].clone();
      expose_flat(shown, place, kFill, kBrightestLast[1], 1.5, 5);
      expose_flat(shown, rim, kRim, kBrightestLast[1], 1.5, 6);
      show(1, shown);
      ASSERT_GT(error(shown, taken_[1], rim), 20);
      std::vector<cv::Mat> places(3);
      places[1] = cv::Mat(scene_.size(), CV_8UC1, cv::Scalar(0));
      places[1](place).setTo(255);
      v2 ? process_v2(2, false, {}, {}, places) : process(2, false, places);
      EXPECT_LT(error(frame(1), taken_[1], rim), 4);
      EXPECT_LT(error(frame(1), taken_[1], inside_of(place)), 4);
      EXPECT_EQ(error(frame(1), taken_[1], {sail.tl(), cv::Size(64, 64)}), 0);
      EXPECT_EQ(error(frame(0), taken_[0], sail), 0);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// A thing that moved in both darker frames, within a place that the alignment filled in each on a
// yellow sail whose red and green the reference clips. Frame 1's fill around the thing is brighter
// in red and green than the sail, as a fill from gains a little high, and agrees with the reference
// in blue, so it passes for still. The repaint of frame 1's thing from the reference took the
// clipped primaries' level from those pixels and came out as bright; frame 0's repaint, from its
// own still sail, matched the sail. Frame 1 takes its thing's place from frame 0 there, in its
// tones.
TEST_F(DeghostTest, Reference2RepaintsFrame1FromFrame0WhereItsFillAroundIsBrightInAClippedPrimary) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  constexpr double kFromFrame0 = 6;       // grey levels: frame 0's grain, brightened by two stops
  const cv::Rect sail(16, 16, 256, 224);  // in the room, left of the window
  const cv::Rect place(64, 64, 128, 96);
  const cv::Rect thing(96, 96, 48, 48);
  const cv::Scalar kSail(0.55, 1.4, 1.4);  // linear BGR: red and green clip at EV 0, blue 194
  const cv::Scalar kThing(1.1, 1.4, 1.4);  // bluer than the sail
  const double kFillAbove[] = {1.2, 1.3};  // of the sail's red and green
  for (const bool v2 : {false, true}) {
    for (const double above : kFillAbove) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", fill " << above);
      take_flat(sail, kSail, 1.5, 7);
      for (const int k : {0, 1}) {
        Frame shown = taken_[k].clone();
        if (k == 1) {
          expose_flat(shown, place, {kSail[0], kSail[1] * above, kSail[2] * above},
                      kBrightestLast[k], 1.5, 5);
        }
        expose_flat(shown, thing, kThing, kBrightestLast[k], 1.5, 6 + k);
        show(k, shown);
      }
      std::vector<cv::Mat> places(3);
      places[1] = cv::Mat(scene_.size(), CV_8UC1, cv::Scalar(0));
      places[1](place).setTo(255);
      places[0] = places[1].clone();
      v2 ? process_v2(2, false, {}, {}, places) : process(2, false, places);
      EXPECT_LT(error(frame(1), taken_[1], inside_of(thing)), kFromFrame0);
      EXPECT_LT(error(frame(0), taken_[0], inside_of(thing)), kRepaired);
      EXPECT_EQ(error(frame(1), taken_[1], {sail.tl(), cv::Size(32, 32)}), 0);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// A wall whose green and red the reference shows just below the clip, where its grain clips about a
// third of the pixels, and a dark thing before it in frame 1, which is repainted from the
// reference. The curves take a clipped level to the tone in which frame 1 sees the window's white,
// far above the wall's: the repaint came out speckled with pale pixels where the reference's grain
// clipped. Frame 1's still wall around the thing shows those pixels at the wall's level, and so
// must the repaint. A larger thing hides whole cells of the wall, of which frame 1 shows nothing:
// its inside came out paler than the wall around.
TEST_F(DeghostTest, Reference2RepaintsAWallWhoseGrainHalfClipsWithoutSpeckle) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Rect wall(16, 16, 256, 224);        // in the room, left of the window
  const cv::Scalar kWall(0.586, 0.957, 0.957);  // linear BGR: 200, 250 and 250 at EV 0
  const struct {
    cv::Rect thing;
    double most_specks;  // of the pixels inside it; the grain's blend leaves a few in a large one
  } kCases[] = {{{96, 80, 80, 80}, 0.0025}, {{64, 48, 160, 160}, 0.01}};
  for (const auto& [thing, most_specks] : kCases) {
    SCOPED_TRACE(thing);
    masks_.clear();
    take_flat(wall, kWall, 3, 11);
    paint(1, thing, 20);
    process(2);
    const cv::Rect inside = inside_of(thing);
    // Pale specks: pixels far above the median of the 5 x 5 pixels around them.
    const cv::Mat repainted = frame(1).y(inside);
    cv::Mat median, above;
    cv::medianBlur(repainted, median, 5);
    cv::subtract(repainted, median, above);
    EXPECT_LT(cv::countNonZero(above > 12), most_specks * repainted.total());
    EXPECT_NEAR(cv::mean(repainted)[0], cv::mean(taken_[1].y(inside))[0], 1);
  }
}

// A sliver of a thing in one darker frame, before a grey wall that the reference shows well: three
// binned pixels thick, as the alignment leaves a darker frame's own thing beside the place that it
// filled. Its grain tells that it moved, but the mean of the neighbourhood, three sevenths of its
// difference, counted it as still, and it stayed in the picture. It is repainted as a thing that
// moved is, and the rest of the wall is kept.
TEST_F(DeghostTest, Reference2RepaintsASliverThinnerThanItsNeighbourhoodInTheDarkerFrames) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Rect wall(16, 16, 256, 224);        // in the room, left of the window
  const cv::Scalar kWall(0.585, 0.585, 0.585);  // linear BGR: 200 at EV 0
  const cv::Rect sliver(128, 64, 12, 96);       // three binned pixels across
  const int kSliver[] = {36, 69};               // luma, some 70 levels below the wall once matched
  for (const bool v2 : {false, true}) {
    for (const int slot : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "v2 " << v2 << ", frame " << slot);
      masks_.clear();
      take_flat(wall, kWall, 1.5, 3);
      paint(slot, sliver, kSliver[slot]);
      ASSERT_GT(error(frame(slot), taken_[slot], sliver), 16);
      v2 ? process_v2(2) : process(2);
      EXPECT_LT(error(frame(slot), taken_[slot], sliver), kRepaired);
      EXPECT_EQ(error(frame(slot), taken_[slot], {wall.tl(), cv::Size(64, 64)}), 0);
      EXPECT_TRUE(unchanged(2));
    }
  }
}

// A large sheet that the reference clips in green and red, all of which moved in frame 1. Its own
// cells hold no witness of the curve's error, and the nearest white, the window's sky, lies far off
// and tells only how far the sky lies beyond the clip: its error lifted the whole repaint by some
// 23 levels, where the curve alone misses the sheet by one.
TEST_F(DeghostTest, Reference2RepaintsALargeClippedSheetWithoutTheErrorOfAFarWhite) {
  args_.meta.config.camera_id = SELFIE_CAMERA1;
  const cv::Rect sheet(16, 48, 160, 160);  // in the room, left of the window
  const cv::Scalar kSheet(0.7, 1.3, 1.5);  // linear BGR: 217 and clipped at EV 0
  take_flat(sheet, kSheet, 2, 11);
  paint(1, sheet, 20);
  process(2);
  const cv::Rect inside = inside_of(sheet) + cv::Point(8, 8) - cv::Size(16, 16);
  EXPECT_NEAR(cv::mean(frame(1).y(inside))[0], cv::mean(taken_[1].y(inside))[0], 1.5);
}

// In the next two, frame 1 is judged by thresholds that rise with the spread of its differences:
// they need noise and a small ghost. What stands in for the ghost is strongly denoised.

TEST_F(DeghostTest, Reference0RepairsAChainFromFrame3) {
  take({{.ev = -6}, noisy(0, 1), {.ev = 6}, noisy(-6, 2)});
  paint(1, kPatch, 200);
  paint(2, kPatch, 230);
  process(0);
  expect_masks(1);
  EXPECT_TRUE(all_are(masks_[0], 255));
  EXPECT_TRUE(unchanged(0));
  EXPECT_LT(error(frame(1), taken_[1], kPatch), 3 * kRepaired);
  EXPECT_LT(error(frame(2), taken_[2], kPatch), 3 * kRepaired);
}

TEST_F(DeghostTest, StaggerReference0RepairsFrames3And1And0) {
  args_.five_frames = args_.extra_frame_usable = true;
  take({{.ev = 6}, noisy(0, 1), {.ev = -6}, {.ev = -12, .object_at = kAside}, noisy(0, 2)});
  paint(0, kPatch, 230);
  paint(1, kPatch, 200);
  const double before = ghost_error(3, -12);
  process(0);
  expect_masks(1);
  EXPECT_LT(cv::mean(masks_[0](path()))[0], 200);
  EXPECT_LT(ghost_error(3, -12), before);
  EXPECT_LT(error(frame(1), taken_[1], kPatch), 3 * kRepaired);
  EXPECT_LT(error(frame(0), taken_[0], kPatch), 3 * kRepaired);
  EXPECT_TRUE(matches(hdr_.YUV_bin4[1], binned_by_4({Y_[1], UV_[1]}).nv12));
  EXPECT_TRUE(unchanged(2) && unchanged(4));
}

TEST_F(DeghostTest, StaggerReference1MasksTheDarkFramesAndRepairsFrame0) {
  args_.five_frames = true;
  take({{.ev = 6, .object_at = kAside}, {.ev = 0}, {.ev = -6, .object_at = kAside}, {.ev = -12}});
  process(1);
  expect_masks(2);
  EXPECT_TRUE(all_are(masks_[0](path()), 255));  // frame 2 is not clipped there
  expect_motion_in(masks_[1]);
  EXPECT_LT(ghost_error(0, 6), kRepaired);
  EXPECT_TRUE(unchanged(3));
}

TEST_F(DeghostTest, StaggerReference1DropsAFrame3AsBrightAsFrame2) {
  args_.five_frames = true;
  take({{.ev = 6}, {.ev = 0}, {.ev = -6}, {.ev = -6, .noise = 2}});
  process(1);
  EXPECT_TRUE(matches(*Y_[3], taken_[2].y));
  EXPECT_TRUE(all_are(masks_[0], 255));
}

TEST_F(DeghostTest, TwoFrameBokehGetsAMaskFromEitherCamera) {
  for (const CameraId camera : {REAR_CAMERA1, SELFIE_CAMERA1}) {
    args_.meta.config.camera_id = camera;
    masks_.clear();
    take({{.ev = -12, .object_at = kAside}, {.ev = 0}});
    process_bokeh(1);
    expect_masks(1);
    expect_motion_in(masks_[0]);
    EXPECT_TRUE(unchanged(0) && unchanged(1));
  }
}

TEST_F(DeghostTest, RefusesWhatAPathCannotDo) {
  const struct {
    int frames;
    CameraId camera;
    bool five_frames, extra_frame;
    std::function<void()> call;
  } cases[] = {
      {4, REAR_CAMERA1, true, true, [&] { process(0); }},
      {3, REAR_CAMERA1, true, false, [&] { process(1); }},
      {3, REAR_CAMERA1, false, false, [&] { process(0); }},
      {2, REAR_CAMERA1, false, false, [&] { process(1); }},
      {3, REAR_CAMERA1, false, true, [&] { process(1); }},
      {2, REAR_CAMERA1, false, false, [&] { process(2); }},
      {3, SELFIE_CAMERA1, false, false, [&] { process(1); }},
      {2, REAR_CAMERA1, false, false, [&] { process_v2(1); }},
      {4, REAR_CAMERA1, false, false, [&] { process_v2(1); }},
      {3, REAR_CAMERA1, false, false, [&] { process_v2(2); }},
      {2, SELFIE_CAMERA1, false, false, [&] { process_v2(2); }},
      {1, REAR_CAMERA1, false, false, [&] { process_bokeh(1); }},
      {2, REAR_CAMERA1, false, false, [&] { process_bokeh(0); }},
      {3, REAR_CAMERA1, false, false, [&] { Y_[2]->create(64, 48, CV_8UC1), process(1); }},
  };
  scene_ = Scene({160, 120});
  for (const auto& c : cases) {
    args_.meta.config.camera_id = c.camera;
    args_.five_frames = c.five_frames;
    args_.extra_frame_usable = args_.has_zsl_frame = c.extra_frame;
    take(std::vector<Shot>(c.frames));
    EXPECT_THROW(c.call(), cv::Exception) << &c - cases;
  }
}

// A small bright thing, and one as large as a person across the room: neither tints the prediction
// around it, while the shading of the left half comes through. Measured over all pixels only, the
// large one tinted its surroundings by up to 13 levels.
TEST_F(DeghostTest, TheResidualFollowsShadingButNotAnObject) {
  const auto frame_of = [](const cv::Mat& bgr) {
    const Frame planes = from_bgr(bgr);
    return GpuFrame{make_cli_copy(planes.y), make_cli_copy(planes.uv)};
  };
  const cv::Mat identity = table_of(CV_8U, [](int level) { return level; });
  for (const int side : {48, 192}) {
    const cv::Mat source(768, 1024, CV_8UC3, cv::Scalar::all(100));
    cv::Mat target = source.clone();
    target.colRange(0, 512).setTo(cv::Scalar(120, 110, 90));
    const cv::Rect object(1024 - 64 - side, 300, side, side);
    target(object).setTo(cv::Scalar::all(250));

    // As the bright frame's repair measures it: once over all, then where the frames agree.
    const ToneResidual first(binned_by_4(frame_of(target)), binned_by_4(frame_of(source)),
                             identity);
    const cv::Mat agreement =
        get_src_weight_old(first.predict_by_8(), first.target_by_8(), {16, 144});
    const GpuFrame prediction = first.trusting(agreement).predict(frame_of(source));
    const cv::Mat predicted = to_bgr({prediction.y->to_mat(), prediction.uv->to_mat()});
    EXPECT_TRUE(matches(predicted.colRange(0, 256), target.colRange(0, 256), 2)) << side;
    // Where the frames agree, on every side of the object.
    constexpr int kBand = 64;
    const cv::Rect around = object - cv::Point(kBand, kBand) + cv::Size(2 * kBand, 2 * kBand);
    for (const cv::Rect band : {cv::Rect(around.x, around.y, around.width, kBand),
                                cv::Rect(around.x, object.br().y, around.width, kBand),
                                cv::Rect(around.x, object.y, kBand, side),
                                cv::Rect(object.br().x, object.y, kBand, side)}) {
      EXPECT_LE(cv::norm(predicted(band), source(band), cv::NORM_INF), 3) << side << " " << band;
    }
  }
}

TEST_F(DeghostTest, PlanesOfAnOddHeightJoinInPlace) {
  const cv::Mat y = noise({64, 5}, CV_8UC1, 1);
  const cv::Mat uv = noise({32, 2}, CV_8UC2, 2);
  const cv::Mat shared(7, 64, CV_8UC1);
  cv::Mat nv12 = shared;
  copy_ocl_y_uv_to_mat(ClImage(y), ClImage(uv), nv12);
  EXPECT_TRUE(matches(shared.rowRange(0, 5), y));
  EXPECT_TRUE(matches(shared.rowRange(5, 7), uv.reshape(1)));
  EXPECT_THROW(ocl_y_uv_to_mat(ClImage(64, 6, CV_8UC1), ClImage(uv)), cv::Exception);
}

}  // namespace
}  // namespace qohdr::test
