// A thing that moved in a dark frame alone: far, over ground of its own tones, as water over water,
// or a few pixels, as a head turns. Aligned and deghosted as the four-frame low light and the rear
// V2 capture do it, the dark frame must show the thing where the reference shows it, and where its
// own thing lay, the ground.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/local_align.h"
#include "deghost/deghost.h"
#include "tests/support/gpu_fixture.h"
#include "tools/burst.h"

namespace qohdr::test {
namespace {

const cv::Size kSize(2048, 1536);
constexpr int kRadius = 220;
const cv::Rect kBox(900, 260, 2 * kRadius + 1, 2 * kRadius + 1);  // the reference's thing

// Linear light of a grain at scales from `finest` to `coarsest` pixels, `depth` grey levels either
// way of `level` at each, `seed` choosing the grain.
cv::Mat grain(cv::Size size, int seed, int finest, int coarsest, float level, float depth) {
  cv::RNG rng(seed);
  cv::Mat1f levels(size, level);
  for (int scale = finest; scale <= coarsest; scale *= 2) {
    cv::Mat1f octave(size / scale + cv::Size(2, 2));
    rng.fill(octave, cv::RNG::UNIFORM, -depth, depth);
    cv::resize(octave, octave, size, 0, 0, cv::INTER_CUBIC);
    levels += octave;
  }
  cv::Mat light;
  cv::pow(cv::max(levels, 0) / 255, kGamma, light);
  return light;
}

cv::Point centre_of(cv::Rect box) { return box.tl() + cv::Point(box.width, box.height) / 2; }

cv::Mat disc(cv::Point centre, int radius) {
  cv::Mat mask(kSize, CV_8UC1, cv::Scalar(0));
  cv::circle(mask, centre, radius, 255, cv::FILLED);
  return mask;
}

// The dark frame, two stops down, of ground and thing, the thing `step` from the reference's.
cv::Mat dark_frame(const cv::Mat& ground, const cv::Mat& thing, cv::Point step, int ev = -12) {
  cv::Mat light = ground.clone();
  thing.copyTo(light, disc(centre_of(kBox + step), kRadius));
  cv::Mat frame;
  exposed_light(light, ev).convertTo(frame, CV_8U, 255);
  return frame;
}

// `image` moved by `step` pixels, as a thing carries its own texture along.
cv::Mat shifted(const cv::Mat& image, cv::Point step) {
  cv::Mat result;
  cv::warpAffine(image, result, cv::Matx23d(1, 0, step.x, 0, 1, step.y), image.size(),
                 cv::INTER_NEAREST, cv::BORDER_REFLECT);
  return result;
}

// Blank chroma and GPU images for the frames of `y`.
struct GpuBurst {
  explicit GpuBurst(size_t count) : uv(count, cv::Mat(kSize / 2, CV_8UC2, cv::Scalar::all(128))) {
    for (size_t i = 0; i < count; ++i) {
      y_clis.push_back(make_cli(kSize, CV_8UC1));
      uv_clis.push_back(make_cli(kSize / 2, CV_8UC2));
    }
  }
  std::vector<cv::Mat> uv;
  SharedImages y_clis, uv_clis;
};

HdrImplementArgs rear_camera() {
  HdrImplementArgs args;
  args.meta.config.camera_id = REAR_CAMERA1;
  return args;
}

// The dark frame of the four, as the capture's deghosting leaves it.
cv::Mat deghosted_dark_frame(const std::vector<cv::Mat>& y) {
  GpuBurst burst(4);
  const HdrImplementArgs args = rear_camera();
  constexpr int kRef = 2;
  bool global_ok = false;
  cv::Mat untrusted;
  localAlign(args).process_ll_v2(y, burst.uv, burst.y_clis, burst.uv_clis, kRef, global_ok,
                                 &untrusted);
  EXPECT_TRUE(global_ok);
  Deghost(args, 0).deghost_process_ll(burst.y_clis, burst.uv_clis, {1, 1, 1}, kRef, global_ok,
                                      untrusted);
  return burst.y_clis[0]->to_mat();
}

// The dark frame of the rear V2 capture's three, as its deghosting leaves it, and with the dark
// mask that the fusion is given: the frame must be trusted where it was repainted.
struct DeghostedV2 {
  cv::Mat dark;
  cv::Mat mask;
};
DeghostedV2 deghosted_v2_dark_frame(const std::vector<cv::Mat>& y) {
  GpuBurst burst(3);
  const HdrImplementArgs args = rear_camera();
  constexpr int kRef = 1;
  bool global_align_failed = true;
  int global_ghost = 0;
  std::vector<cv::Mat> unfilled;
  cv::Mat untrusted;
  localAlign(args).process(y, burst.uv, burst.y_clis, burst.uv_clis, kRef, global_align_failed,
                           global_ghost, &unfilled, &untrusted);
  EXPECT_FALSE(global_align_failed);
  std::vector<cv::Mat> masks, binned;
  const DeghostVerdict verdict = Deghost(args, 0).deghost_process_v2(
      burst.y_clis, burst.uv_clis, masks, binned, kRef, global_align_failed, global_ghost, unfilled,
      {}, untrusted);
  EXPECT_FALSE(verdict.discard_dark_frame);
  return {burst.y_clis[0]->to_mat(), masks.at(0)};
}

// The largest mean difference between `a` and `b` over a block of 8 x 8 pixels that lies wholly
// where `mask` is not 0, in grey levels: a sliver that a mean over a larger place would hide.
double worst_block(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  constexpr int kBlock = 8;
  cv::Mat difference, blocks, covered;
  cv::absdiff(a, b, difference);
  cv::resize(difference, blocks, a.size() / kBlock, 0, 0, cv::INTER_AREA);
  cv::resize(mask, covered, a.size() / kBlock, 0, 0, cv::INTER_AREA);
  double worst = 0;
  cv::minMaxLoc(blocks, nullptr, &worst, nullptr, nullptr, covered == 255);
  return worst;
}

// Ground and a thing on it, in linear light.
struct Scene {
  cv::Mat ground;
  cv::Mat thing;

  // The scene with its thing at the reference's place, at `ev` sixths of a stop.
  cv::Mat exposed(int ev) const {
    cv::Mat light = ground.clone();
    thing.copyTo(light, disc(centre_of(kBox), kRadius));
    cv::Mat frame;
    exposed_light(light, ev).convertTo(frame, CV_8U, 255);
    return frame;
  }
};

// Inside the reference's thing, and where the frame's thing lay `step` from it and the reference's
// does not.
cv::Mat inside_the_thing() { return disc(centre_of(kBox), kRadius - 8); }
cv::Mat where_the_thing_lay(cv::Point step) {
  return disc(centre_of(kBox + step), kRadius - 4) & ~disc(centre_of(kBox), kRadius + 8);
}

using FourFrameLowLight = GpuTest;

// The dark frame's flow followed the thing along parts of its edge only, and over the reference's
// thing the frame showed its own thing from elsewhere, which agrees with it in tone, so the
// deghosting trusted it: 39-43 dB against the frame with its thing at rest, inside the thing, and
// 38-42 dB where the frame's thing lay beyond the reference's. The frame's thing is carried back
// whole, and where it lay the deghosting is told to repaint.
TEST_F(FourFrameLowLight, ShowsTheDarkFramesThingWhereTheReferenceShowsIt) {
  // Rocks, and water brighter and finer than them.
  const Scene scene{grain(kSize, 1, 4, 32, 170, 14), grain(kSize, 2, 2, 16, 215, 8)};
  const cv::Mat normal = scene.exposed(0);
  for (const cv::Point step : {cv::Point(123, 0), cv::Point(-90, 0)}) {
    SCOPED_TRACE(step);
    const cv::Mat at_rest = deghosted_dark_frame({dark_frame(scene.ground, scene.thing, {}),
                                                  normal.clone(), normal.clone(), normal.clone()});
    const cv::Mat moved = deghosted_dark_frame({dark_frame(scene.ground, scene.thing, step),
                                                normal.clone(), normal.clone(), normal.clone()});
    EXPECT_GT(psnr_under(moved, at_rest, inside_the_thing()), 46);
    EXPECT_GT(psnr_under(moved, at_rest, where_the_thing_lay(step)), 43);
  }
}

using RearV2 = GpuTest;

// The alignment carries the dark frame's thing back onto the reference's, and leaves the frame
// showing its own thing where it lay. The deghosting finds a moved part of the frame by its tones
// and repaints only what a square fits into: a thing in tones like its ground's stayed there
// whole, and of one in other tones the thin horns of the crescent stayed, slivers of the thing
// standing on the ground in the fused picture. The alignment marks that place for it.
TEST_F(RearV2, ShowsTheGroundWhereTheDarkFramesThingLay) {
  const struct {
    const char* name;
    Scene scene;
  } kScenes[] = {
      {"flat thing on grain of its tones",
       {grain(kSize, 1, 4, 64, 128, 30), grain(kSize, 7, 4, 64, 137, 18)}},
      {"water on rocks", {grain(kSize, 1, 4, 32, 170, 14), grain(kSize, 2, 2, 16, 215, 8)}},
  };
  constexpr double kLeastPsnr = 40;            // dB, where the thing lay
  constexpr double kMostBlockDifference = 16;  // grey levels
  for (const auto& [name, scene] : kScenes) {
    const cv::Mat normal = scene.exposed(0), bright = scene.exposed(6);
    for (const cv::Point step : {cv::Point(123, 0), cv::Point(-90, 0), cv::Point(63, -20)}) {
      SCOPED_TRACE(testing::Message() << name << ", step " << step);
      const DeghostedV2 at_rest = deghosted_v2_dark_frame(
          {dark_frame(scene.ground, scene.thing, {}, -6), normal.clone(), bright.clone()});
      const DeghostedV2 moved =
          deghosted_v2_dark_frame({dark_frame(scene.ground, shifted(scene.thing, step), step, -6),
                                   normal.clone(), bright.clone()});
      EXPECT_GT(psnr_under(moved.dark, at_rest.dark, inside_the_thing()), 46);
      const cv::Mat lay = where_the_thing_lay(step);
      EXPECT_GT(psnr_under(moved.dark, at_rest.dark, lay), kLeastPsnr);
      EXPECT_LT(worst_block(moved.dark, at_rest.dark, lay), kMostBlockDifference);
      // And the fusion takes what was repainted.
      cv::Mat distrusted;
      cv::resize(moved.mask, distrusted, kSize, 0, 0, cv::INTER_NEAREST);
      EXPECT_EQ(cv::countNonZero((distrusted < 128) & lay), 0);
    }
  }
}

// A head of skin grain over ground of its own, whose upper half is hair that the reference clips in
// about half its pixels.
struct TurnedHead {
  static constexpr int kRadius = 340;  // pixels

  explicit TurnedHead(cv::Point at)
      : centre(at),
        head(disc(centre, kRadius)),
        hair(head.clone()),
        looks(grain(kSize, 7, 2, 32, 190, 20)),
        ground(grain(kSize, 1, 4, 64, 128, 30)) {
    hair(cv::Rect(0, centre.y, kSize.width, kSize.height - centre.y)) = 0;
    grain(kSize, 8, 2, 16, 256, 16).copyTo(looks, hair);
  }

  // The frame at `ev` sixths of a stop with the head `step` from its place.
  cv::Mat exposed(cv::Point step, int ev) const {
    cv::Mat light = ground.clone();
    shifted(looks, step).copyTo(light, shifted(head, step));
    cv::Mat frame;
    exposed_light(light, ev).convertTo(frame, CV_8U, 255);
    return frame;
  }
  // The head at its place, clear of its outline.
  cv::Mat inside() const { return disc(centre, kRadius - 24); }

  cv::Point centre;
  cv::Mat head, hair;
  cv::Mat looks;  // skin and hair, in linear light
  cv::Mat ground;
};

// A head that turned a few pixels in the dark frame of a burst held still: the frame kept the
// homography's warp, which the still camera leaves as it came, and where the reference clips on
// the hair the deghosting trusted the frame's hair beside the reference's strands, doubled: 23 dB
// on the skin and 24 on the hair against the frame with its head at rest. The head alone follows
// the flow, the hair that the reference clips too; the ground keeps the frame as it came.
TEST_F(RearV2, ShowsAHeadThatMovedAFewPixelsWhereTheReferenceShowsIt) {
  const TurnedHead scene(centre_of(kBox));
  const cv::Mat normal = scene.exposed({}, 0), bright = scene.exposed({}, 6);
  const DeghostedV2 at_rest = deghosted_v2_dark_frame({scene.exposed({}, -6), normal, bright});
  const DeghostedV2 moved = deghosted_v2_dark_frame({scene.exposed({-6, -4}, -6), normal, bright});
  EXPECT_GT(psnr_under(moved.dark, at_rest.dark, scene.inside() & ~scene.hair), 36);
  EXPECT_GT(psnr_under(moved.dark, at_rest.dark, scene.inside() & scene.hair), 36);
  const cv::Mat ground_apart = ~disc(scene.centre, TurnedHead::kRadius + 64);
  EXPECT_EQ(cv::norm(moved.dark, at_rest.dark, cv::NORM_INF, ground_apart), 0);
}

// The two darker frames of a burst whose reference is the brightest, each aligned onto the next
// brighter one as aligned, as two-darker's zoom alignment and the front V2 capture's chain do it.
std::vector<cv::Mat> chained_darker_frames(const std::vector<cv::Mat>& y, bool zoom_alignment) {
  GpuBurst burst(3);
  const HdrImplementArgs args;
  constexpr int kRef = 2;
  bool global_align_failed = true;
  if (zoom_alignment) {
    localAlign(args).process_zoom(y, burst.uv, burst.y_clis, burst.uv_clis, kRef,
                                  global_align_failed);
    EXPECT_FALSE(global_align_failed);
  } else {
    int global_ghost = 0;
    localAlign(args).process(y, burst.uv, burst.y_clis, burst.uv_clis, kRef, global_align_failed,
                             global_ghost);
  }
  return {burst.y_clis[0]->to_mat(), burst.y_clis[1]->to_mat()};
}

// The photograph's burst of a plain disc on sand that the reference clips with it (the fixtures'
// README): frames 0 to 2, moving, at full size about the disc's path and at an eighth of it
// around, and frame 0 with its disc at rest over that path; empty where the fixtures are missing.
struct DiscOnSand {
  static constexpr int kStep = 123;     // pixels: the disc's motion from each frame to the next
  static constexpr int kRadius = 153;   // pixels
  const cv::Point centre = {972, 844};  // the reference's disc
  std::vector<cv::Mat> y;
  cv::Mat at_rest;
};
DiscOnSand disc_on_sand() {
  const cv::Mat crop = cv::imread(ALIGN_FIXTURES "/disc_on_sand.png", cv::IMREAD_UNCHANGED);
  const cv::Mat around =
      cv::imread(ALIGN_FIXTURES "/disc_on_sand_around.png", cv::IMREAD_UNCHANGED);
  DiscOnSand burst;
  if (crop.type() != CV_8UC4 || around.type() != CV_8UC3) return burst;
  const cv::Rect area(640, 672, crop.cols, crop.rows);
  std::vector<cv::Mat> cropped, far;
  cv::split(crop, cropped);
  cv::split(around, far);
  for (const int i : {0, 1, 2}) {
    cv::Mat frame;
    cv::resize(far[i], frame, kSize, 0, 0, cv::INTER_LINEAR);
    cropped[i].copyTo(frame(area));
    burst.y.push_back(frame);
  }
  burst.at_rest = cv::Mat(kSize, CV_8UC1, cv::Scalar(0));
  cropped[3].copyTo(burst.at_rest(area));
  return burst;
}

using DarkerFramesChained = GpuTest;

// A head that turned a few pixels between each exposure of a burst held still. Where the reference
// clips on the hair, the rules for water whose ripples changed sent frame 0's flow back to the
// camera's motion, and its hair stood 12 pixels from the reference's: 27 dB against the frame with
// the head at rest. Frame 1 finds the head as a body that moved by itself, and frame 0, aligned
// onto it, keeps the flow that followed the head over it.
TEST_F(DarkerFramesChained, ShowAHeadThatMovedAFewPixelsWhereTheReferenceShowsIt) {
  const TurnedHead scene(centre_of(kBox) + cv::Point(0, 200));
  const cv::Mat reference = scene.exposed({}, 0);
  for (const bool zoom_alignment : {true, false}) {
    SCOPED_TRACE(zoom_alignment ? "zoom alignment" : "chain");
    const std::vector<cv::Mat> at_rest = chained_darker_frames(
        {scene.exposed({}, -12), scene.exposed({}, -6), reference}, zoom_alignment);
    const std::vector<cv::Mat> moved = chained_darker_frames(
        {scene.exposed({-12, -8}, -12), scene.exposed({-6, -4}, -6), reference}, zoom_alignment);
    for (int i : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      EXPECT_GT(psnr_under(moved[i], at_rest[i], scene.inside() & ~scene.hair), 36);
      EXPECT_GT(psnr_under(moved[i], at_rest[i], scene.inside() & scene.hair), 36);
    }
  }
}

// The same head in a burst held by hand, each darker frame also moved as the camera shook. The
// chain looked for bodies only when the camera was held still, as against a camera that moved the
// whole frame leaves its place; the zoom alignment looked for them only in a steady burst, though
// its homography had warped the camera's motion out before the search. So the rules sent the head
// back to the camera's motion, and where the reference clips frame 0's hair stood 12 pixels from
// the reference's: 27 dB. Measured against the camera's own motion, the head is found as in a
// still burst.
TEST_F(DarkerFramesChained, ShowAHeadThatMovedAFewPixelsInABurstHeldByHand) {
  const TurnedHead scene(centre_of(kBox) + cv::Point(0, 200));
  const cv::Mat reference = scene.exposed({}, 0);
  const cv::Point shake[] = {{-9, 6}, {7, -5}};  // of frames 0 and 1, pixels
  const auto burst = [&](cv::Point head_step) {
    return std::vector<cv::Mat>{shifted(scene.exposed(2 * head_step, -12), shake[0]),
                                shifted(scene.exposed(head_step, -6), shake[1]), reference};
  };
  for (const bool zoom_alignment : {true, false}) {
    SCOPED_TRACE(zoom_alignment ? "zoom alignment" : "chain");
    const std::vector<cv::Mat> at_rest = chained_darker_frames(burst({}), zoom_alignment);
    const std::vector<cv::Mat> moved = chained_darker_frames(burst({-6, -4}), zoom_alignment);
    for (int i : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      EXPECT_GT(psnr_under(moved[i], at_rest[i], scene.inside() & ~scene.hair), 36);
      EXPECT_GT(psnr_under(moved[i], at_rest[i], scene.inside() & scene.hair), 36);
    }
  }
}

// The three frames of a front camera's burst, each darker frame aligned onto the next brighter one
// as aligned and then deghosted, as the selfie capture does it, with where the alignment filled the
// place that a darker frame's thing hid, which the deghosting of reference 2 does not read.
struct DeghostedChain {
  std::vector<cv::Mat> darker;  // frames 0 and 1
  std::vector<cv::Mat> filled;  // per frame, or empty
};
DeghostedChain deghosted_chain(const std::vector<cv::Mat>& y) {
  GpuBurst burst(3);
  HdrImplementArgs args;
  args.meta.config.camera_id = SELFIE_CAMERA1;
  constexpr int kRef = 2;
  bool global_align_failed = false;
  std::vector<cv::Mat> unfilled;
  std::vector<CutOutCells> cut_outs;
  localAlign(args).process(y, burst.uv, burst.y_clis, burst.uv_clis, kRef, global_align_failed,
                           nullptr, &unfilled, &cut_outs);
  std::vector<cv::Mat> masks, filled;
  for (const CutOutCells& cut_out : cut_outs) filled.push_back(cut_out.filled);
  HDRData binned;
  Deghost(args, 0).deghost_process(burst.y_clis, burst.uv_clis, masks, binned, kRef, {}, false,
                                   unfilled);
  return {{burst.y_clis[0]->to_mat(), burst.y_clis[1]->to_mat()}, filled};
}

// A bright thing that moved farther than the flow reaches between each exposure, over ground that
// the reference clips and the darker frames show. The flow followed neither darker frame's thing,
// and the deghosting, which judges a darker frame against the reference alone, could not tell the
// frame's own thing from the white ground there once matched to the reference's tones: each
// darker frame kept its thing where it stood, one and two steps from the reference's, and the
// fused picture showed it beside the reference's: 13-16 dB where it lay and 27-29 dB inside the
// reference's thing, against the frames with the thing at rest. Each darker frame's thing is
// followed and cut out, and the place that it hid is filled from the target. Where the white
// board hides it in the reference and the other darker frame's thing covers it, the fill is flat,
// the board's grain lost, 24 dB.
TEST_F(DarkerFramesChained, ShowTheGroundWhereAThingThatMovedFarLayOverTheReferencesWhite) {
  constexpr int kThing = 100;  // pixels, the radius
  const cv::Point at = centre_of(kBox);
  // Grain, and over the thing's path a board that clips at EV 0, not one stop below.
  cv::Mat ground = grain(kSize, 1, 4, 64, 128, 30);
  const cv::Rect board(at - cv::Point(700, 250), cv::Size(1400, 500));
  grain(kSize, 3, 4, 64, 300, 20)(board).copyTo(ground(board));
  const cv::Mat looks = grain(kSize, 2, 2, 16, 215, 25);
  const auto frame = [&](cv::Point thing_at, int ev) {
    cv::Mat light = ground.clone();
    shifted(looks, thing_at - at).copyTo(light, disc(thing_at, kThing));
    cv::Mat taken;
    exposed_light(light, ev).convertTo(taken, CV_8U, 255);
    return taken;
  };
  const cv::Mat reference = frame(at, 0);
  const DeghostedChain at_rest = deghosted_chain({frame(at, -12), frame(at, -6), reference});
  for (const cv::Point step : {cv::Point(-123, 0), cv::Point(150, 20)}) {
    SCOPED_TRACE(step);
    const DeghostedChain moved =
        deghosted_chain({frame(at + 2 * step, -12), frame(at + step, -6), reference});
    for (int i : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      const cv::Point own = at + (2 - i) * step;
      const cv::Mat lay = disc(own, kThing - 4) & ~disc(at, kThing + 8);
      EXPECT_GT(psnr_under(moved.darker[i], at_rest.darker[i], disc(at, kThing - 8)), 36);
      EXPECT_GT(psnr_under(moved.darker[i], at_rest.darker[i], lay), 20);
      // The thing was followed: the alignment filled where it lay.
      ASSERT_FALSE(moved.filled.at(i).empty());
      EXPECT_GT(cv::countNonZero(moved.filled[i] & lay), cv::countNonZero(lay) / 2);
    }
  }
}

// A plain disc that moved far in both darker frames of a photograph, 123 pixels a step, over sand
// that the reference clips white with it, while the darker frames show the sand's ripples. The
// middle frame's disc was cut out and the place that it left filled; the darkest frame, searched
// onto that, took its disc for one that had moved almost twice the step, onto that fill and the
// sand beside it. Cut out at that motion, the disc covered a crescent of the reference's, and over
// the rest the frame kept its own rippled sand: 28 dB inside the reference's disc against the frame
// with its disc at rest. The darkest frame's thing keeps the pace of the middle frame's, in the
// chain as in the zoom alignment.
TEST_F(DarkerFramesChained, FollowTheDarkestFramesPlainThingOverRippledSandAtTheMiddleFramesPace) {
  const DiscOnSand burst = disc_on_sand();
  ASSERT_FALSE(burst.at_rest.empty());
  const cv::Mat inside = disc(burst.centre, 147);  // the reference's disc, away from its rim
  for (const bool zoom_alignment : {true, false}) {
    SCOPED_TRACE(zoom_alignment ? "zoom alignment" : "chain");
    EXPECT_GT(psnr_under(chained_darker_frames(burst.y, zoom_alignment)[0], burst.at_rest, inside),
              38);
  }
}

// The same burst's middle frame, whose disc covers the reference's in part. Where the two overlap,
// the frame shows its own disc at its old place, and the alignment keeps a part of the disc that it
// moved there only where the darkest frame witnesses the disc; the witness ended short of the
// disc's rim, where the means of its comparisons read the sand beside the disc and where the
// frame's plain disc lies over the darkest frame's own, and the fill of the place that the disc hid
// took that band: sand inside the reference's disc, a straight-edged notch along its rim. The
// frame must show its own disc, moved onto the reference's, up to the rim.
TEST_F(DarkerFramesChained, ShowTheMiddleFramesDiscUpToTheReferencesRim) {
  const DiscOnSand burst = disc_on_sand();
  ASSERT_FALSE(burst.at_rest.empty());
  // The frame's own disc, moved onto the reference's, over the band inside its rim where the frame
  // shows its disc at its old place too.
  const cv::Mat own_disc_moved = shifted(burst.y[1], {-DiscOnSand::kStep, 0});
  const cv::Point old_place = burst.centre + cv::Point(DiscOnSand::kStep, 0);
  const cv::Mat band = disc(burst.centre, DiscOnSand::kRadius - 2) &
                       ~disc(burst.centre, DiscOnSand::kRadius - 16) &
                       disc(old_place, DiscOnSand::kRadius - 16);
  for (const bool zoom_alignment : {true, false}) {
    SCOPED_TRACE(zoom_alignment ? "zoom alignment" : "chain");
    const cv::Mat middle = chained_darker_frames(burst.y, zoom_alignment)[1];
    EXPECT_GT(psnr_under(middle, own_disc_moved, band), 29);
  }
}

// Photograph 12's beach as three frames of 2048 x 1536 two stops apart, darkest first, over which
// a plain disc cut from the photograph's lower right crosses the sand, with a little noise.
class Beach {
 public:
  static constexpr int kRadius = 153;  // of the disc
  static constexpr int kTop = 691;     // of the disc's box

  Beach()
      : crop_(cv::imread(ALIGN_FIXTURES "/beach.png", cv::IMREAD_UNCHANGED)),
        around_(cv::imread(ALIGN_FIXTURES "/beach_around.png", cv::IMREAD_UNCHANGED)),
        disc_(cv::imread(ALIGN_FIXTURES "/beach_disc.png", cv::IMREAD_UNCHANGED)) {}

  // The three frames' luma with the disc's box at `left` in each.
  std::vector<cv::Mat> burst(const std::array<int, 3>& left) const {
    EXPECT_EQ(crop_.type(), CV_8UC3);
    EXPECT_EQ(around_.type(), CV_8UC3);
    EXPECT_EQ(disc_.type(), CV_8UC3);
    std::vector<cv::Mat> cropped, far, looks, y;
    cv::split(crop_, cropped);
    cv::split(around_, far);
    cv::split(disc_, looks);
    cv::Mat round(disc_.size(), CV_8UC1, cv::Scalar(0));
    cv::circle(round, {kRadius, kRadius}, kRadius, 255, cv::FILLED);
    cv::RNG noise(1);
    for (const int i : {0, 1, 2}) {
      cv::Mat frame;
      cv::resize(far[i], frame, kSize, 0, 0, cv::INTER_LINEAR);
      cropped[i].copyTo(frame(cv::Rect({kCornerX, kCornerY}, crop_.size())));
      looks[i].copyTo(frame(cv::Rect({left[i], kTop}, disc_.size())), round);
      cv::Mat grain(kSize, CV_32FC1);
      noise.fill(grain, cv::RNG::NORMAL, 0, 1.0);
      cv::add(frame, grain, frame, cv::noArray(), CV_8U);
      y.push_back(frame);
    }
    return y;
  }

  // Inside the disc with its box at `left`, away from its rim.
  static cv::Mat inside(int left) { return disc({left + kRadius, kTop + kRadius}, kRadius - 8); }

 private:
  // The frames at full size about the disc's path, from here, and at an eighth of the size, which
  // stand in for them elsewhere; and the disc in each frame's exposure.
  static constexpr int kCornerX = 512, kCornerY = 640;
  cv::Mat crop_, around_, disc_;
};

// The beach's disc, 123 pixels a step, towards the people walking and over sand that the
// reference clips white with it. The middle frame, searched against the reference alone, whose
// white matches any pale sand, took a motion some 290 pixels left and 160 down for its disc's, a
// chance match onto still sand, over which the darkest frame shows what the middle frame does.
// Cut out at that motion, the middle frame, and the darkest frame aligned onto it, stood 19 and
// 20 dB inside the reference's disc from the frames with the disc at rest. The middle frame keeps
// only a thing that the darkest frame bears out, and else the one that the darkest frame shows one
// shift on. Where the darkest frame stands in the middle frame's place too, as where a washed-out
// reference gave way to the middle frame, it bears out nothing, and the thing is kept as found.
TEST_F(DarkerFramesChained, FollowTheMiddleFramesPlainThingOverPaleSandAsTheDarkestFrameBearsIt) {
  constexpr int kLeft = 819, kStep = -123;  // pixels, of the reference's disc's box and its step
  const Beach beach;
  const std::vector<cv::Mat> at_rest = beach.burst({kLeft, kLeft, kLeft});
  const std::vector<cv::Mat> moving = beach.burst({kLeft + 2 * kStep, kLeft + kStep, kLeft});
  const std::vector<cv::Mat> aligned = chained_darker_frames(moving, /*zoom_alignment=*/false);
  for (const int i : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    EXPECT_GT(psnr_under(aligned[i], at_rest[i], Beach::inside(kLeft)), 33);
  }
  const std::vector<cv::Mat> twice =
      chained_darker_frames({moving[0], moving[0].clone(), moving[1]}, /*zoom_alignment=*/false);
  const std::vector<cv::Mat> twice_at_rest = beach.burst({kLeft + kStep, kLeft + kStep, kLeft});
  EXPECT_GT(psnr_under(twice[1], twice_at_rest[0], Beach::inside(kLeft + kStep)), 33);
}

// The beach's disc, 100 pixels a step, from the reference's place farther right, over sand that
// the reference clips white with it. The darkest frame bears out the middle frame's chance motion
// onto sand beside the disc, as the disc really is near there, and the zoom alignment kept it: the
// middle frame, and the darkest frame aligned onto it, stood 24 and 28 dB inside the reference's
// disc from the frames with the disc at rest. Either alignment keeps the middle frame's thing
// only at the pace of the thing that the darkest frame shows one shift on, or where the darkest
// frame bears it out over at least as many pixels as it shows of its own thing, and it bears this
// chance motion out over about a third as many.
TEST_F(DarkerFramesChained, FollowTheMiddleFramesPlainThingOverPaleSandAtTheDarkestFramesPace) {
  constexpr int kLeft = 942, kStep = -100;  // pixels, of the reference's disc's box and its step
  const Beach beach;
  const std::vector<cv::Mat> at_rest = beach.burst({kLeft, kLeft, kLeft});
  const std::vector<cv::Mat> moving = beach.burst({kLeft + 2 * kStep, kLeft + kStep, kLeft});
  for (const bool zoom_alignment : {true, false}) {
    SCOPED_TRACE(zoom_alignment ? "zoom alignment" : "chain");
    const std::vector<cv::Mat> aligned = chained_darker_frames(moving, zoom_alignment);
    for (const int i : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      EXPECT_GT(psnr_under(aligned[i], at_rest[i], Beach::inside(kLeft)), 33);
    }
  }
}

}  // namespace
}  // namespace qohdr::test
