#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "align/local_align.h"
#include "image/cell_map.h"
#include "neon/color.h"
#include "neon/nv12.h"
#include "tests/align/truth.h"
#include "tests/align/zoom_alignment.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/settings.h"
#include "tools/burst.h"

namespace qohdr::test {
namespace {

using ProcessZoom = GpuTest;

// `stops` brighter or darker, as a camera would take it through kGamma.
cv::Mat exposed(const cv::Mat& image, int stops) {
  const cv::Mat table = table_of(CV_8U, [stops](int level) {
    const double linear = std::min(std::pow(level / 255.0, kGamma) * std::exp2(stops), 1.0);
    return 255 * std::pow(linear, 1 / kGamma);
  });
  cv::Mat result;
  cv::LUT(image, table, result);
  return result;
}

TEST_F(ProcessZoom, LandsEveryExposureOnTheReference) {
  for (const bool with_homography : {true, false}) {
    const ScopedTuning tuning(with_homography ? "" : kNoHomography);
    for (const int ref : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "ref " << ref << ", homography " << with_homography);
      const Bracket bracket(ref);
      const Aligned aligned = align(bracket.y, bracket.uv, ref);

      EXPECT_EQ(aligned.global_align_failed, !with_homography && ref < 2);
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(bracket.is_aligned(i, aligned.frames[i]));
    }
  }
}

// A frame moved by the block remap and then by a flow found on it landed up to half a pixel away
// from its place: a soft, doubled edge wherever the fusion mixes it with the reference.
TEST_F(ProcessZoom, LandsAHandHeldFrameWithinAFractionOfAPixel) {
  constexpr float kTolerance = 0.25f;  // pixels, in 95 % of the textured tiles
  for (const int ref : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "ref " << ref);
    const Bracket bracket(ref, /*moving_patch=*/false);
    const Aligned aligned = align(bracket.y, bracket.uv, ref);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bracket.is_aligned(i, aligned.frames[i], kTolerance));
  }
}

// A mask of `size`, 255 inside the disc of `radius` about `centre` and 0 elsewhere.
cv::Mat disc_mask(cv::Size size, cv::Point centre, int radius) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  cv::circle(mask, centre, radius, 255, -1);
  return mask;
}

// The centre of the disc that fills `box`, whose sides are odd.
cv::Point centre_of(cv::Rect box) { return box.tl() + cv::Point(box.width / 2, box.height / 2); }

// The mask of the disc that fills a box of `size`, in the box's own coordinates.
cv::Mat disc_filling(cv::Size size) {
  return disc_mask(size, centre_of({{}, size}), size.width / 2);
}

// A burst a stop apart over a textured background, with a disc that shows `look`, of the size of
// `box`, in the circle that fills `box`; in the frame `mover` stops from the reference alone, the
// disc lies `moved` further. Where `flat` says, the background is plain, of the level `plain`.
struct DiscBurst {
  inline static const cv::Size kSize{2048, 1536};
  static constexpr double kGrey = 70;

  DiscBurst(cv::Rect box, const cv::Mat& look, cv::Point moved, int mover = 1, cv::Rect flat = {},
            double plain = kGrey, cv::Size size = kSize) {
    cv::Mat background = texture(size, 1);
    background(flat) = plain;
    const cv::Mat disc = disc_filling(box.size());
    for (const int stops : {-1, 0, 1}) {
      cv::Mat frame = background.clone();
      look.copyTo(frame(box), disc);
      at_rest.push_back(exposed(frame, stops));
      if (stops == mover) {
        frame = background.clone();
        look.copyTo(frame(box + moved), disc);
      }
      y.push_back(exposed(frame, stops));
      uv.push_back(cv::Mat(size / 2, CV_8UC2, cv::Scalar::all(128)));
    }
  }

  std::vector<cv::Mat> y, uv;
  std::vector<cv::Mat> at_rest;  // the luma with the disc where the reference shows it
};

// A disc's own texture, flatter than the background's about a darker mean.
cv::Mat disc_look(cv::Size size) { return texture(size, 7) * 0.6 + 60; }

// A thing that moved a few pixels by itself, no farther than the flow follows. Smoothing the
// finest level's flow pulled it most of the way back to its still surroundings: a doubled edge
// wherever the fusion mixes the frame with the reference. A flow that ended at level 2 left the
// disc within half a pixel, but not on its place: 38-44 dB over it against the frame at rest.
TEST_F(ProcessZoom, FollowsAThingThatMovedAFewPixelsByItself) {
  constexpr int kRadius = 160;
  const cv::Rect box(900, 500, 2 * kRadius + 1, 2 * kRadius + 1);  // in the reference
  const cv::Mat look = disc_look(box.size());
  const cv::Mat still = DiscBurst(box, look, {}).y[2];
  const cv::Rect inside(box.tl() + cv::Point(kRadius, kRadius) / 2, box.size() / 2);
  const cv::Mat within = disc_mask(DiscBurst::kSize, centre_of(box), kRadius - 12);
  constexpr float kTolerance = 0.5f;  // pixels
  constexpr double kOnItsPlace = 48;  // dB over the disc, less its outline
  for (const cv::Point moved :
       {cv::Point(0, 4), cv::Point(4, 0), cv::Point(-3, 3), cv::Point(0, 2)}) {
    SCOPED_TRACE(testing::Message() << moved);
    const DiscBurst burst(box, look, moved);
    const Aligned aligned = align(burst.y, burst.uv, 1);
    EXPECT_LT(displacement(aligned.frames[2].y, still, inside), kTolerance);
    EXPECT_GT(psnr_under(aligned.frames[2].y, still, within), kOnItsPlace);
  }
}

// The flow's nodes stand 16 pixels apart, and a warp that is bilinear between them dragged the
// rim of a thing that moved by itself a share of the way with its still background: a soft,
// doubled outline, 25-28 dB over the disc's outer 12 pixels against the frame at rest (36-37 dB
// with the finer luma flow).
TEST_F(ProcessZoom, KeepsTheRimOfAThingThatMovedByItselfInPlace) {
  constexpr int kRadius = 160;
  const cv::Rect box(900, 500, 2 * kRadius + 1, 2 * kRadius + 1);  // in the reference
  const cv::Mat look = disc_look(box.size());
  const cv::Mat still = DiscBurst(box, look, {}).y[2];
  constexpr int kRim = 12;  // pixels on either side of the outline
  const cv::Mat rim = disc_mask(DiscBurst::kSize, centre_of(box), kRadius - 1) &
                      ~disc_mask(DiscBurst::kSize, centre_of(box), kRadius - kRim);
  for (const cv::Point moved : {cv::Point(0, 4), cv::Point(4, 0), cv::Point(-3, 3)}) {
    SCOPED_TRACE(testing::Message() << moved);
    const DiscBurst burst(box, look, moved);
    const Aligned aligned = align(burst.y, burst.uv, 1);
    EXPECT_GT(psnr_under(aligned.frames[2].y, still, rim), 34);
  }
}

// The search cannot see the window in the reference, which is where the dark frame is needed. Two
// stops below the reference, the dark frame is searched against the aligned middle one, which
// itself follows the camera there.
TEST_F(ProcessZoom, KeepsTheDarkFramesDetailWhereTheReferenceIsBurntOut) {
  for (const int ref : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "ref " << ref);
    const Bracket bracket(ref, /*moving_patch=*/false);
    const Aligned aligned = align(bracket.y, bracket.uv, ref);
    EXPECT_LT(displacement(aligned.frames[0].y, bracket.truth[0].y, Bracket::inside_window()), 2);
  }
}

// Where the reference is burnt out, nothing can tell whether the middle frame moved there by
// itself. The dark frame, which is aligned to the middle one, keeps to the camera's motion.
TEST_F(ProcessZoom, DoesNotFollowTheMiddleFrameWhereTheReferenceIsBurntOut) {
  constexpr int kRef = 2;
  Bracket bracket(kRef, /*moving_patch=*/false);
  bracket.move_within_window(1, {6, 0});
  const Aligned aligned = align(bracket.y, bracket.uv, kRef);
  EXPECT_LT(displacement(aligned.frames[0].y, bracket.truth[0].y, Bracket::inside_window()), 2);
}

TEST_F(ProcessZoom, LeavesAStillBurstAsItIsUpToTheEdges) {
  const Frame still = {texture({640, 512}), noise({320, 256}, CV_8UC2)};
  const Aligned aligned = align({still.y.clone(), still.y.clone(), still.y},
                                {still.uv.clone(), still.uv.clone(), still.uv}, 2);
  for (const YuvPlanes& frame : aligned.frames) EXPECT_TRUE(same_pixels(frame, planes_of(still)));
}

TEST_F(ProcessZoom, BringsTheOtherFramesIntoAZoomedReferencesView) {
  const struct {
    float zoom;
    cv::Rect view;
  } kCases[] = {
      {1.5f, {162, 122, 640, 480}},  // begins inside a pixel of level 2
      {2, {0, 360, 480, 360}},       // at the frame's edge
      {3, {200, 320, 320, 240}},     // magnified first
  };
  for (const auto& [zoom, view] : kCases) {
    SCOPED_TRACE(zoom);
    Bracket bracket(1, /*moving_patch=*/false);
    bracket.zoom_reference(view);
    const Aligned aligned = align(bracket.y, bracket.uv, 1, zoom, view);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bracket.is_aligned(i, aligned.frames[i], zoom));
  }
}

TEST_F(ProcessZoom, ReplacesAFrameThatSharesNothingWithTheReference) {
  const cv::Size size(320, 240);
  const YuvPlanes reference = {texture(size), noise(size / 2, CV_8UC2)};
  const Aligned aligned = align({cv::Mat(size, CV_8UC1, cv::Scalar(20)), reference.y},
                                {noise(size / 2, CV_8UC2, 2), reference.uv}, 1);
  EXPECT_TRUE(same_pixels(aligned.frames[0], reference));
}

TEST_F(ProcessZoom, CopesWithSmallAndOddSizes) {
  for (const cv::Size size : {cv::Size(16, 16), {30, 18}, {400, 16}, {66, 130}, {128, 64}}) {
    for (const int ref : {1, 2}) {
      const Frame frame = {texture(size), noise(size / 2, CV_8UC2)};
      const Aligned aligned = align({frame.y.clone(), frame.y.clone(), frame.y.clone()},
                                    {frame.uv.clone(), frame.uv.clone(), frame.uv.clone()}, ref);
      EXPECT_GT(psnr(aligned.frames[0].y, frame.y), 25) << size;
    }
  }
}

// Where the disc of the burst's frame `mover` stops from the reference moved far, that frame,
// aligned, must show its disc, moved back, inside the reference's disc, and around both places the
// frame as it came; a darker frame, though, what it would show with its disc at rest, there where
// its disc hides what the reference shows.
void expect_the_disc_followed(const DiscBurst& burst, cv::Rect box, cv::Point moved, int mover,
                              double inside) {
  constexpr double kSame = 30;  // dB
  const cv::Mat bright = align(burst.y, burst.uv, 1).frames[1 + mover].y;
  const cv::Mat& unaligned = burst.y[1 + mover];
  const cv::Mat& as_expected = mover < 0 ? burst.at_rest[1 + mover] : unaligned;
  const auto within = [&](int by) {
    return disc_mask(DiscBurst::kSize, centre_of(box), box.width / 2 + by);
  };
  cv::Mat thing_back(DiscBurst::kSize, CV_8UC1, cv::Scalar(0));
  unaligned(box + moved).copyTo(thing_back(box));
  EXPECT_GT(psnr_under(bright, thing_back, within(-6)), inside);
  const cv::Rect around = grown(box | (box + moved), 48);
  const cv::Mat outside = ~within(6);
  EXPECT_GT(psnr_under(bright(around), as_expected(around), outside(around)), kSame);
}

// The same in the bright frame over the textured background.
void expect_the_disc_followed(cv::Rect box, const cv::Mat& look, cv::Point moved) {
  expect_the_disc_followed(DiscBurst(box, look, moved), box, moved, 1, 30);
}

// The thing that moves far in the tests below: a disc of this radius, in this box of the reference.
constexpr int kFarRadius = 220;
const cv::Rect kFarBox(900, 260, 2 * kFarRadius + 1, 2 * kFarRadius + 1);

// A thing that moved far in the bright exposure. The flow's cells, bilinear between their centres,
// dragged the background along its outline and smeared it; a smear keeps the reference's local
// tones, so the deghosting took it for still. Left to the camera's motion instead, the frame lost
// the thing's own texture where the reference shows it. The frame follows the thing as one whole:
// there, it shows its own thing, sharp to the outline; around it, the background as it came. Its
// own background there had 12-14 dB, a drag 18-21.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarAsAWhole) {
  const cv::Rect box = kFarBox;
  const cv::Mat look = disc_look(box.size());
  for (const int step : {24, 40, 64}) {  // pixels to the right
    SCOPED_TRACE(step);
    expect_the_disc_followed(box, look, {step, 0});
  }
}

// A thing that moved far in the dark frame, which supplies the highlights, by an odd number of
// pixels, over a textured background, a plain one, and one clipped white in the reference. Left to
// the flow, its cells dragged the background along and the thing lay smeared about the reference's;
// the dark frame's thing is followed as the bright frame's is. Its smear gave 33-34 dB inside and
// 23-26 dB around. Where the thing lay in the frame, the frame shows what the reference shows there
// in the frame's tones: left to show its thing, which the deghosting rejects, it gave 24-29 dB
// around, and 20-24 dB under the clipped white, where the fusion then kept the reference's white
// in the thing's shape. Over the texture, most motions went unfollowed, 20-22 dB inside: one
// farther than the flow reaches left it no long vector, and where the thing's flat parts agreed
// with themselves after a short motion, what changed and agreed after the motion was a lace, taken
// for glitter.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarInTheDarkFrame) {
  const cv::Rect box = kFarBox;
  const cv::Mat look = disc_look(box.size());
  constexpr double kToThePixel = 40;  // dB inside
  // The clipped white reaches just past both places of the thing, so that what lies beside the
  // frame's thing is no white.
  const struct {
    const char* name;
    bool plain;
    double level;
    int margin;  // pixels of it beyond both places
  } kBackgrounds[] = {{"textured", false, 0, 0},
                      {"plain", true, DiscBurst::kGrey, 96},
                      {"clipped white", true, 255, 4}};
  for (const auto& [name, plain, level, margin] : kBackgrounds) {
    for (const cv::Point step :
         {cv::Point(63, 0), cv::Point(-41, 0), cv::Point(-45, 7), cv::Point(33, -21),
          cv::Point(-63, 0), cv::Point(90, 0), cv::Point(-90, 0), cv::Point(123, 0),
          cv::Point(-123, 0), cv::Point(45, -7), cv::Point(-71, 11)}) {
      SCOPED_TRACE(testing::Message() << step << " over a " << name << " background");
      const cv::Rect flat =
          plain ? grown(box | (box + step), margin) & cv::Rect({}, DiscBurst::kSize) : cv::Rect();
      expect_the_disc_followed(DiscBurst(box, look, step, -1, flat, level), box, step, -1,
                               kToThePixel);
    }
  }
}

// A thing that moved far in the dark frame, a part of whose edge shows the dark frame a texture of
// its own, as water does that changed between the exposures. Neither warp agrees with the
// reference there, and the outline keeps a notch open to the thing's edge. Where the frame showed
// its thing at its old place too, the notch was filled with the reference darkened to the frame's
// tones, a patch in another tone that the deghosting trusts: 27-33 dB against the frame's own
// thing, which belongs there. A thing so changed went unfollowed for some motions: 22 dB.
TEST_F(ProcessZoom, CarriesTheWholeThingWhereItsTextureChangedBetweenTheExposures) {
  const cv::Rect box = kFarBox;
  const cv::Mat look = disc_look(box.size());
  const cv::Mat disc = disc_filling(box.size());
  // A part of the dark frame's thing at its lowest edge, in another texture of its own.
  const cv::Rect changed(kFarRadius - 32, 2 * kFarRadius + 1 - 40, 64, 40);
  cv::Mat dark_look = look.clone();
  cv::Mat(texture(changed.size(), 11) * 0.6 + 60).copyTo(dark_look(changed));
  for (const cv::Point step :
       {cv::Point(63, 0), cv::Point(-41, 0), cv::Point(-45, 7), cv::Point(-90, 0)}) {
    SCOPED_TRACE(step);
    DiscBurst burst(box, look, step, -1);
    cv::Mat frame = texture(DiscBurst::kSize, 1);
    dark_look.copyTo(frame(box + step), disc);
    burst.y[0] = exposed(frame, -1);
    const cv::Mat aligned = align(burst.y, burst.uv, 1).frames[0].y;
    // The changed part within the reference's thing, where the frame's thing lay too.
    cv::Mat part = disc_mask(DiscBurst::kSize, centre_of(box), kFarRadius - 6);
    const cv::Mat at_old_place = disc_mask(DiscBurst::kSize, centre_of(box + step), kFarRadius);
    cv::Mat in_changed(DiscBurst::kSize, CV_8UC1, cv::Scalar(0));
    in_changed(changed + box.tl()) = 255;
    part &= at_old_place & in_changed;
    ASSERT_GT(cv::countNonZero(part), 1000);
    cv::Mat thing_back(DiscBurst::kSize, CV_8UC1, cv::Scalar(0));
    burst.y[0](box + step).copyTo(thing_back(box));
    EXPECT_GT(psnr_under(aligned, thing_back, part), 40);
  }
}

// A thing that moved far in the dark frame over a wall of middle tones, whose hue the dark frame
// shows weaker than the reference does, as a darker exposure does. Where the thing lay, the frame
// shows what the reference shows there in the frame's tones, its hue too: filled with the
// reference's hue on its darker luma, an orange door came out in squares of stronger, brighter
// orange than the door around them.
TEST_F(ProcessZoom, FillsWhereTheDarkFramesThingLayInTheFramesHue) {
  const cv::Rect box = kFarBox;
  const cv::Mat look = disc_look(box.size());
  const cv::Mat disc = disc_filling(box.size());
  const cv::Vec2f reference_hue(24, -24), dark_hue(16, -16);  // about grey
  for (const cv::Point step : {cv::Point(-123, 0), cv::Point(90, 0)}) {
    SCOPED_TRACE(step);
    DiscBurst burst(box, look, step, -1);
    // The wall's hue in each frame, the discs grey.
    for (int i = 0; i < 3; ++i) {
      const cv::Vec2f hue = i == 0 ? dark_hue : reference_hue * (i == 1 ? 1.0f : 1.5f);
      burst.uv[i] = cv::Mat(DiscBurst::kSize / 2, CV_8UC2, cv::Scalar(128 + hue[0], 128 + hue[1]));
      const cv::Rect at = i == 0 ? box + step : box;
      cv::Mat(at.size() / 2, CV_8UC2, cv::Scalar::all(128))
          .copyTo(burst.uv[i](cv::Rect(at.tl() / 2, at.size() / 2)), disc_filling(at.size() / 2));
    }
    const cv::Mat aligned = align(burst.y, burst.uv, 1).frames[0].uv;
    // Where the dark frame's thing lay, clear of both discs' edges.
    const cv::Size half = DiscBurst::kSize / 2;
    const cv::Mat lay = disc_mask(half, centre_of(box + step) / 2, box.width / 4 - 8) &
                        ~disc_mask(half, centre_of(box) / 2, box.width / 4 + 8);
    ASSERT_GT(cv::countNonZero(lay), 2000);
    const cv::Scalar filled = cv::mean(aligned, lay);
    EXPECT_NEAR(filled[0] - 128, dark_hue[0], 3);
    EXPECT_NEAR(filled[1] - 128, dark_hue[1], 3);
  }
}

// How far a dark frame's thing moved by itself, and the camera beside it, in the bursts of the
// alignments below that carry the thing back.
struct DarkThingMove {
  cv::Point step;
  cv::Point2f camera;
};
const DarkThingMove kDarkThingMoves[] = {{{123, 0}, {}},
                                         {{-63, 0}, {}},
                                         {{45, -7}, {}},
                                         {{63, 0}, {1.7f, 2.0f}},
                                         {{-45, 7}, {-0.6f, -2.3f}}};

// Such a burst over the textured background, its dark frame moved by the camera.
DiscBurst dark_thing_burst(const DarkThingMove& move) {
  DiscBurst burst(kFarBox, disc_look(kFarBox.size()), move.step, -1);
  if (move.camera != cv::Point2f()) burst.y[0] = moved(burst.y[0], move.camera);
  return burst;
}

// The mask of what lies `margin` pixels or more beyond both places of a thing moved by `step`.
cv::Mat beyond_both(cv::Point step, int margin) {
  return ~(disc_mask(DiscBurst::kSize, centre_of(kFarBox), kFarRadius + margin) |
           disc_mask(DiscBurst::kSize, centre_of(kFarBox + step), kFarRadius + margin));
}

// The dark frame of `burst`, `aligned`, shows its thing back inside the reference's, and around
// both places the frame as it came; where its thing lay, the deghosting repaints it.
void expect_the_dark_frames_thing_back(const DiscBurst& burst, cv::Point step,
                                       const cv::Mat& aligned) {
  constexpr float kTolerance = 0.15f;  // pixels
  constexpr double kSame = 30;         // dB around
  const cv::Rect box = kFarBox;
  const cv::Rect inside(box.tl() + cv::Point(kFarRadius, kFarRadius) / 2, box.size() / 2);
  EXPECT_LT(displacement(aligned, burst.at_rest[0], inside), kTolerance);
  const cv::Rect around = grown(box | (box + step), 48);
  const cv::Mat outside = beyond_both(step, 6);
  EXPECT_GT(psnr_under(aligned(around), burst.at_rest[0](around), outside(around)), kSame);
}

// The share of the cells of `cells` (image/cell_map.h) whose centres lie where `pixels` is not 0
// that are marked.
double share_marked(const cv::Mat& cells, const cv::Mat& pixels) {
  int under = 0, marked = 0;
  for (int row = 0; row < cells.rows; ++row) {
    for (int col = 0; col < cells.cols; ++col) {
      const cv::Point centre = cv::Point(col, row) * kMapCell + cv::Point(kMapCell, kMapCell) / 2;
      if (centre.x >= pixels.cols || centre.y >= pixels.rows || !pixels.at<uchar>(centre)) continue;
      ++under;
      marked += cells.at<uchar>(row, col) != 0;
    }
  }
  return under > 0 ? static_cast<double>(marked) / under : 0;
}

// `untrusted`, the cells that an alignment gives the deghosting to repaint in the dark frame,
// mark where the frame's thing lay and the reference's does not, horns and all, but for a cell
// beside the reference's, where the cut-out's outline may run; nothing of the thing it carried
// back, nor anything beyond a cell from either place.
void expect_where_the_thing_lay_marked(const cv::Mat& untrusted, cv::Point step) {
  const cv::Point centre = centre_of(kFarBox);
  const cv::Mat lay = disc_mask(DiscBurst::kSize, centre_of(kFarBox + step), kFarRadius - 2) &
                      ~disc_mask(DiscBurst::kSize, centre, kFarRadius + kMapCell);
  EXPECT_EQ(share_marked(untrusted, lay), 1);
  EXPECT_EQ(share_marked(untrusted, disc_mask(DiscBurst::kSize, centre, kFarRadius - 8)), 0);
  EXPECT_EQ(share_marked(untrusted, beyond_both(step, 2 * kMapCell)), 0);
}

// The rear capture about the middle frame aligns a steady dark frame by the camera alone, and a
// shaken one by a flow that follows a thing that moved far only along parts of its edge. So the
// frame kept its thing about where it had it: over the reference's thing it showed what lay there,
// or the part of its own thing that overlapped, in tones that the deghosting could not tell from
// the reference's where the thing was of a texture like its ground, as water over water. The
// search for the thing's motion inside ran out at 4 px. The dark frame's thing is followed as the
// zoom alignment follows it. Where the frame's thing lay, it still shows it, and the deghosting,
// which finds a moved thing by its tones and only where a square fits into it, left the horns of
// the crescent there: the alignment marks that place for it to repaint.
TEST_F(ProcessZoom, TheMiddleFramesAlignmentFollowsAThingThatMovedFarInTheDarkFrame) {
  for (const auto& move : kDarkThingMoves) {
    SCOPED_TRACE(testing::Message() << "step " << move.step << " camera " << move.camera);
    const DiscBurst burst = dark_thing_burst(move);
    cv::Mat untrusted;
    expect_the_dark_frames_thing_back(
        burst, move.step, align_about_middle(burst.y, burst.uv, &untrusted).frames[0].y);
    expect_where_the_thing_lay_marked(untrusted, move.step);
  }
}

// The four-frame low-light capture aligned its dark frame by a flow alone, which followed a thing
// that moved far only along parts of its edge: over the reference's thing the frame showed what
// lay there in its own frame, in tones that the deghosting could not tell from the reference's
// where the thing was of a texture like its ground. The dark frame's thing is followed as the zoom
// alignment follows it, the camera's motion taken out first; the other frames come out as the
// equal-light alignment leaves them. Where the frame's thing lay, it still shows it: the
// deghosting, which finds a moved thing by its tones and only where a large square fits into it,
// left the horns of the crescent there, and the alignment marks that place for it to repaint, and
// nothing of the thing it carried back.
TEST_F(ProcessZoom, TheLowLightAlignmentFollowsAThingThatMovedFarInTheDarkFrame) {
  for (const auto& move : kDarkThingMoves) {
    SCOPED_TRACE(testing::Message() << "step " << move.step << " camera " << move.camera);
    const DiscBurst burst = dark_thing_burst(move);
    // A dark frame and three of the reference's exposure, the second of which is the reference.
    const std::vector<cv::Mat> y = {burst.y[0], burst.y[1].clone(), burst.y[1], burst.y[1].clone()};
    const std::vector<cv::Mat> uv(4, burst.uv[1]);
    cv::Mat untrusted;
    const Aligned aligned = align_low_light(y, uv, 2, &untrusted);
    EXPECT_FALSE(aligned.global_align_failed);
    expect_the_dark_frames_thing_back(burst, move.step, aligned.frames[0].y);
    for (int i = 1; i < 4; ++i) EXPECT_GT(psnr(aligned.frames[i].y, burst.y[1]), 40) << i;

    expect_where_the_thing_lay_marked(untrusted, move.step);
  }
}

// A thing that moves a given share of the frame moves twice as many pixels at 12 MP as at 2 MP.
// The search for it reached as many pixels at any size, 16 % of a 2 MP frame's width but 8 % of a
// 12 MP frame's: a dark frame's thing that moved 10 % of a 12 MP frame lay beyond its first step's
// reach, and the descent from the edge of that reach settled on a chance match that explained
// nothing. The thing was left to the flow, 4 px and more from the reference's.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarInShareOfALargeFrame) {
  const cv::Size size(4000, 3000);
  constexpr int kRadius = 430;  // the share of the frame of the disc of the tests above
  const cv::Rect box(1800, 400, 2 * kRadius + 1, 2 * kRadius + 1);
  const cv::Mat look = disc_look(box.size());
  const cv::Rect inside(box.tl() + cv::Point(kRadius, kRadius) / 2, box.size() / 2);
  constexpr float kTolerance = 0.15f;  // pixels
  const struct {
    const char* capture;
    Aligned (*entry)(const std::vector<cv::Mat>&, const std::vector<cv::Mat>&);
  } kCaptures[] = {
      {"zoomed", [](const auto& y, const auto& uv) { return align(y, uv, 1); }},
      {"rear, about the middle frame",
       [](const auto& y, const auto& uv) { return align_about_middle(y, uv); }},
  };
  for (const cv::Point step : {cv::Point(-400, 0), cv::Point(400, 0)}) {
    const DiscBurst burst(box, look, step, -1, {}, DiscBurst::kGrey, size);
    for (const auto& [capture, entry] : kCaptures) {
      SCOPED_TRACE(testing::Message() << capture << " capture, step " << step);
      std::vector<cv::Mat> y, uv;  // the alignment warps them in place
      for (int i = 0; i < 3; ++i) {
        y.push_back(burst.y[i].clone());
        uv.push_back(burst.uv[i].clone());
      }
      EXPECT_LT(displacement(entry(y, uv).frames[0].y, burst.at_rest[0], inside), kTolerance);
    }
  }
}

// A thing that moved `step` in the frame `mover` stops from the reference, whose camera moved by
// `camera` as well.
struct ThingAndCamera {
  int mover;
  cv::Point step;
  cv::Point2f camera;
};

// That the thing that fills `box` and shows `look` lands within `tolerance` of the reference's over
// `inside` once such a frame is aligned, and that the frames found a homography or not, as
// `homography` says.
void expect_the_thing_back(cv::Rect box, const cv::Mat& look, cv::Rect inside,
                           const ThingAndCamera& move, bool homography, float tolerance) {
  const auto& [mover, step, camera] = move;
  SCOPED_TRACE(testing::Message() << "frame " << mover << " step " << step << " camera " << camera);
  DiscBurst burst(box, look, step, mover);
  burst.y[1 + mover] = moved(burst.y[1 + mover], camera);
  const Aligned aligned = align(burst.y, burst.uv, 1);
  EXPECT_EQ(aligned.global_align_failed, !homography);
  EXPECT_LT(displacement(aligned.frames[1 + mover].y, burst.at_rest[1 + mover], inside), tolerance);
}

// A thing that moved far in a burst whose camera also moved, by a fraction of a pixel that the
// global homography takes out before the thing is followed. The thing's motion is found on the
// frame so moved, and both motions together must bring it back onto the reference's, in a brighter
// and in a darker frame; the thing's motion applied alone after the flow left it 1.6-2.5 px off.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarWhileTheCameraMoved) {
  const cv::Rect box = kFarBox;
  const cv::Mat look = disc_look(box.size());
  const cv::Rect inside(box.tl() + cv::Point(kFarRadius, kFarRadius) / 2, box.size() / 2);
  constexpr float kTolerance = 0.15f;  // pixels
  const ThingAndCamera kCases[] = {{1, {64, 0}, {1.7f, 2.0f}},
                                   {1, {-48, 6}, {-2.6f, 1.4f}},
                                   {-1, {63, 0}, {1.7f, 2.0f}},
                                   {-1, {-45, 7}, {-0.6f, -2.3f}}};
  for (const ThingAndCamera& move : kCases) {
    expect_the_thing_back(box, look, inside, move, /*homography=*/true, kTolerance);
  }
}

// The same in a frame whose homography was not found, as in a small frame with few corners, and
// whose camera moved by less than the flow takes for a camera held still. The thing's motion is
// then found on the frame as it stands, the camera's motion in it. The flow about the thing follows
// a camera fitted to the flow, and reaches into the thing's cells as the flow is smoothed; added
// to the thing's motion, it left the thing 0.13-0.16 px off in the darker frame, by what it added
// of the camera's motion a second time, and up to 0.10 px in the brighter one.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarWhileTheCameraMovedInAFrameWithoutAHomography) {
  const ScopedTuning tuning(kNoHomography);
  constexpr int kRadius = 96;
  const cv::Rect box(900, 500, 2 * kRadius + 1, 2 * kRadius + 1);
  const cv::Mat look = disc_look(box.size());
  constexpr int kHalf = kRadius * 7 / 10;  // of the square within the disc
  const cv::Rect inside(centre_of(box) - cv::Point(kHalf, kHalf), cv::Size(2 * kHalf, 2 * kHalf));
  constexpr float kTolerance = 0.1f;  // pixels
  const ThingAndCamera kCases[] = {{-1, {63, 0}, {0.8f, -0.6f}},   {-1, {63, 0}, {0.9f, 0.5f}},
                                   {-1, {-63, 0}, {-0.7f, -0.7f}}, {-1, {-45, 7}, {0.8f, -0.6f}},
                                   {1, {63, 0}, {0.8f, -0.6f}},    {1, {-63, 0}, {-0.7f, -0.7f}}};
  for (const ThingAndCamera& move : kCases) {
    expect_the_thing_back(box, look, inside, move, /*homography=*/false, kTolerance);
  }
}

// Where the thing of a frame that moved by `step` from `box` lay, away from the reference's thing.
cv::Mat where_the_frames_thing_lay(cv::Rect box, cv::Point step) {
  cv::Mat hole = disc_mask(DiscBurst::kSize, centre_of(box + step), kFarRadius - 4);
  cv::circle(hole, centre_of(box), kFarRadius + 8, 0, -1);
  return hole;
}

// That `aligned` shows over `hole` the luma of `at_rest`, within `luma_bar` levels on average, and
// the `hue`, within `hue_bar` levels of its mean.
void expect_filled_as(const YuvPlanes& aligned, const cv::Mat& at_rest, const cv::Mat& hole,
                      cv::Scalar hue, double luma_bar, double hue_bar) {
  ASSERT_GT(cv::countNonZero(hole), 2000);
  EXPECT_LT(cv::norm(aligned.y, at_rest, cv::NORM_L1, hole) / cv::countNonZero(hole), luma_bar);
  cv::Mat chroma_hole;
  cv::resize(hole, chroma_hole, hole.size() / 2, 0, 0, cv::INTER_NEAREST);
  const cv::Scalar shown = cv::mean(aligned.uv, chroma_hole);
  EXPECT_NEAR(shown[0], hue[0], hue_bar);
  EXPECT_NEAR(shown[1], hue[1], hue_bar);
}

// `ground` with the thing's `look` over its `disc` at `at`, exposed `stops` from the middle frame,
// with grain of its own for each exposure.
cv::Mat grainy_frame_with_thing(const cv::Mat& ground, const cv::Mat& look, const cv::Mat& disc,
                                cv::Rect at, int stops) {
  cv::Mat seen = ground.clone();
  look.copyTo(seen(at), disc);
  cv::Mat frame = exposed(seen, stops), grain(frame.size(), CV_32F);
  cv::RNG(stops + 7).fill(grain, cv::RNG::NORMAL, 0, 1.5);
  cv::add(frame, grain, frame, cv::noArray(), CV_8U);
  return frame;
}

// A thing that moved far in the dark frame across a sky that the reference clips and the dark frame
// shows graded and tinted. Where the frame's thing lay, the frame took the reference's white
// darkened by the one curve, and its grey: a single pale tone for the whole graded sky, in the
// thing's shape, which the deghosting takes for still; it stood 37-49 levels from the sky. There
// the frame's own sky around the hole fills it, luma and chroma.
TEST_F(ProcessZoom, FillsWhereTheDarkFramesThingLayFromItsOwnSkyWhereTheReferenceIsWhite) {
  const cv::Rect box = kFarBox;
  const cv::Rect sky(0, 0, DiscBurst::kSize.width, 400);
  const cv::Mat look = disc_look(box.size());
  const cv::Mat disc = disc_filling(box.size());
  // The dark frame's sky brightens from 170 at its top to 230 at its foot, and is bluish.
  cv::Mat1f graded(sky.size());
  for (int y = 0; y < graded.rows; ++y) graded.row(y) = 170 + 60.0 * y / graded.rows;
  for (const cv::Point step : {cv::Point(45, -7), cv::Point(-63, 0)}) {
    SCOPED_TRACE(step);
    std::vector<cv::Mat> y, uv;
    cv::Mat dark_at_rest;
    const cv::Scalar tint(140, 120);
    for (const int stops : {-1, 0, 1}) {
      const auto frame_with_disc_at = [&](cv::Rect at) {
        cv::Mat frame = exposed(texture(DiscBurst::kSize, 1), stops);
        if (stops < 0) {
          graded.convertTo(frame(sky), CV_8U);
        } else {
          frame(sky) = 255;
        }
        exposed(look, stops).copyTo(frame(at), disc);
        cv::Mat grain(frame.size(), CV_32F);
        cv::RNG(stops + 5).fill(grain, cv::RNG::NORMAL, 0, 1.5);
        cv::add(frame, grain, frame, cv::noArray(), CV_8U);
        return frame;
      };
      if (stops < 0) dark_at_rest = frame_with_disc_at(box);
      y.push_back(frame_with_disc_at(stops < 0 ? box + step : box));
      uv.push_back(cv::Mat(DiscBurst::kSize / 2, CV_8UC2, cv::Scalar::all(128)));
      if (stops < 0) uv.back()(chroma_region(sky)) = tint;
    }
    const YuvPlanes aligned = align(y, uv, 1).frames[0];
    // Where the dark frame's thing lay under the sky.
    cv::Mat hole = where_the_frames_thing_lay(box, step);
    hole(cv::Rect(0, sky.height - 8, hole.cols, hole.rows - sky.height + 8)) = 0;
    expect_filled_as(aligned, dark_at_rest, hole, tint, 3, 2);
  }
}

// Two darker frames below a bright reference over bright ground that the reference nearly clips,
// which the darker frames show in a hue that the reference's paler exposure has lost; a darker
// frame's thing moved far. Where the middle frame's thing lay, the frame was filled with the
// reference darkened by one curve and with the reference's own chroma: a patch in the reference's
// paler hue, too strong for its darker luma, that the fusion takes for the darker frames' view.
// The darkest frame, aligned onto the middle one, kept its thing where it lay, which the
// deghosting repainted as a pale patch. Each frame must show there its own ground, in its tones
// and hue, as it shows it around the place.
TEST_F(ProcessZoom, FillsWhereADarkerFramesThingLayInTheHueThatTheFrameShowsAround) {
  const cv::Rect box = kFarBox;
  const cv::Mat look = disc_look(box.size());
  const cv::Mat disc = disc_filling(box.size());
  const cv::Mat ground = texture(DiscBurst::kSize, 1) * 0.25 + 140;  // in the middle frame's tones
  const cv::Scalar frames_hue(144, 114), references_hue(134, 124);
  const struct {
    const char* name;
    int movers;  // the darker frames whose thing moved, from the middle one down
  } kCases[] = {{"the middle frame's thing", 1}, {"both darker frames' things", 2}};
  for (const auto& [name, movers] : kCases) {
    for (const cv::Point step : {cv::Point(123, 0), cv::Point(-63, 0), cv::Point(45, -7)}) {
      SCOPED_TRACE(testing::Message() << name << " by " << step);
      // Frame i's thing lies (2 - i) steps from the reference's, if it moved.
      const auto moved_by = [&](int i) { return 2 - i <= movers ? (2 - i) * step : cv::Point(); };
      std::vector<cv::Mat> y, uv, at_rest;
      for (const int i : {0, 1, 2}) {
        const cv::Rect at = box + moved_by(i);
        at_rest.push_back(grainy_frame_with_thing(ground, look, disc, box, i - 1));
        y.push_back(grainy_frame_with_thing(ground, look, disc, at, i - 1));
        cv::Mat chroma(DiscBurst::kSize / 2, CV_8UC2, i < 2 ? frames_hue : references_hue);
        cv::Mat chroma_disc;
        cv::resize(disc, chroma_disc, box.size() / 2, 0, 0, cv::INTER_NEAREST);
        chroma(cv::Rect(at.tl() / 2, box.size() / 2)).setTo(cv::Scalar::all(128), chroma_disc);
        uv.push_back(chroma);
      }
      ASSERT_GT(cv::countNonZero(y[2] >= 250), 0);
      const Aligned aligned = align(y, uv, 2);
      for (int i = 1; i >= 2 - movers; --i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        expect_filled_as(aligned.frames[i], at_rest[i],
                         where_the_frames_thing_lay(box, moved_by(i)), frames_hue, 4, 3);
      }
    }
  }
}

// Two darker frames below a bright reference that clips a pale cloth wholly, whose swell the darker
// frames show; the middle frame's thing moved far. Where its thing lay, the reference's white gives
// one level for all the swell's levels, and the white around drew the hole flat, some eight levels
// from the swell on average. The other darker frame shows the swell there itself, but not where its
// own thing, moved twice as far, lies over the hole: taken there, the thing's luma stood some
// eighty levels off, and the hole keeps the white's flat fill where the thing lay. Where only the
// middle frame's thing moved, the darkest frame's thing, at the reference's place, keeps no pace:
// its shift onto the middle frame matches what it can, over fewer pixels than the darkest frame
// bears out of the middle frame's thing. The chain that aligns each darker frame onto the next
// brighter one held the middle frame's thing to that shift's pace all the same, and took the
// white's fill where the thing lay: 9 to 11 levels off on average.
TEST_F(ProcessZoom, FillsWhereADarkerFramesThingLayWithTheSwellThatTheOtherDarkerFrameShows) {
  const cv::Rect box = kFarBox;
  const cv::Mat look = disc_look(box.size());
  const cv::Mat disc = disc_filling(box.size());
  constexpr int kSwell = 64;  // pixels from one crest to the next, across and down
  const cv::Rect cloth(0, 0, DiscBurst::kSize.width, 760);  // above the textured ground
  cv::Mat ground = texture(DiscBurst::kSize, 1);            // in the middle frame's tones
  for (int y = 0; y < cloth.height; ++y) {
    for (int x = 0; x < cloth.width; ++x) {
      ground.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(
          218 + 16 * std::sin(2 * CV_PI * x / kSwell) * std::sin(2 * CV_PI * y / kSwell));
    }
  }
  const struct {
    int movers;  // the darker frames whose thing moved, from the middle one down
    double bar;  // levels of luma on average
  } kCases[] = {{1, 4}, {2, 12}};
  for (const auto& [movers, bar] : kCases) {
    for (const cv::Point step : {cv::Point(123, 0), cv::Point(-63, 0), cv::Point(45, -7)}) {
      SCOPED_TRACE(testing::Message() << movers << " moved by " << step);
      // Frame i's thing lies (2 - i) steps from the reference's, if it moved.
      const auto moved_by = [&](int i) { return 2 - i <= movers ? (2 - i) * step : cv::Point(); };
      std::vector<cv::Mat> y, uv;
      cv::Mat at_rest;
      for (const int i : {0, 1, 2}) {
        if (i == 1) at_rest = grainy_frame_with_thing(ground, look, disc, box, i - 1);
        y.push_back(grainy_frame_with_thing(ground, look, disc, box + moved_by(i), i - 1));
        uv.push_back(cv::Mat(DiscBurst::kSize / 2, CV_8UC2, cv::Scalar::all(128)));
      }
      const cv::Mat hole = where_the_frames_thing_lay(box, step);
      ASSERT_EQ(cv::countNonZero(hole & (y[2] < 245)), 0);  // but for its grain
      for (const bool chain : {false, true}) {
        SCOPED_TRACE(chain ? "chain" : "zoom alignment");
        const Aligned aligned = chain ? align_as_a_chain(y, uv) : align(y, uv, 2);
        expect_filled_as(aligned.frames[1], at_rest, hole, cv::Scalar::all(128), bar, 2);
      }
    }
  }
}

// Glitter, the sun's on water: bright specks along the crests of the waves, half of them gone along
// the crests from one frame to the next and half new. Below a bright reference, the darker frames'
// flow is searched to the finest level, and its vectors grow long where the specks that went along
// fall on the reference's; but no thing moved there as one whole, and a cut-out after that motion
// pasted shifted water and specks over the frame as it came: 20-24 dB around the water.
TEST_F(ProcessZoom, DoesNotFollowGlitterAsAThingThatMovedFar) {
  const cv::Rect water(600, 900, 800, 360);
  constexpr int kCrests = 9;    // pixels apart
  constexpr double kSame = 30;  // dB
  const cv::Mat background = texture(DiscBurst::kSize, 1);
  const struct {
    int specks;
    cv::Point along;  // where the shared specks went in the middle frame, twice that in the dark
  } kCases[] = {{1500, {-40, 0}}, {1500, {-24, 0}}};
  for (const auto& [specks, along_crests] : kCases) {
    SCOPED_TRACE(testing::Message() << specks << " specks " << along_crests);
    std::vector<cv::Mat> y, uv;
    for (const int stops : {-2, -1, 0}) {
      cv::Mat frame = background.clone();
      frame(water) = 40;
      // Half of a darker frame's specks are the reference's gone along the crests, the rest new.
      cv::RNG shared(1), own(stops + 3);
      for (int k = 0; k < specks; ++k) {
        cv::RNG& rng = k % 2 == 0 ? shared : own;
        const cv::Point along = k % 2 == 0 && stops != 0 ? along_crests * -stops : cv::Point();
        const cv::Point at(rng.uniform(water.x, water.br().x),
                           water.y + kCrests * rng.uniform(0, water.height / kCrests));
        cv::ellipse(frame, at + along, {rng.uniform(3, 10), 1}, 0, 0, 360, 245, -1);
      }
      y.push_back(exposed(frame, stops));
      uv.push_back(cv::Mat(DiscBurst::kSize / 2, CV_8UC2, cv::Scalar::all(128)));
    }
    const Aligned aligned = align(y, uv, 2);
    const cv::Rect around = grown(water, 96);
    const cv::Mat everywhere(around.size(), CV_8UC1, cv::Scalar(255));
    for (const int i : {0, 1}) {
      SCOPED_TRACE(i);
      EXPECT_GT(psnr_under(aligned.frames[i].y(around), y[i](around), everywhere), kSame);
    }
  }
}

// Three exposures two stops apart of a pink cap, which the bright frame clips in red alone (from
// photograph 3 of the Kodak scenes), pasted at their place in a frame of 12 megapixels over still
// textured ground. The reference's luma, brightened whole, lay far above the bright frame's over
// the still cap: the cap's flow drifted, and a chance motion of some 40 pixels passed for a thing
// that moved far, whose cut-out pasted in a block of the cap from as far away. Compared by its
// primaries, each brightened, the cap agrees, and the bright frame stays as it came.
TEST_F(ProcessZoom, LeavesAStillHueThatTheBrightFrameClipsInOnePrimaryAsItCame) {
  constexpr double kSame = 30;  // dB
  const cv::Rect cap(1664, 704, 384, 320);
  const cv::Mat photograph = cv::imread(ALIGN_FIXTURES "/pink_cap.png");  // darkest at the top
  ASSERT_EQ(photograph.size(), cv::Size(cap.width, 3 * cap.height));
  const cv::Mat ground = texture(DiscBurst::kSize, 3);
  std::vector<cv::Mat> y, uv;
  for (int i = 0; i < 3; ++i) {
    cv::Mat bgr;
    cv::cvtColor(exposed(ground, 2 * (i - 1)), bgr, cv::COLOR_GRAY2BGR);
    photograph(cv::Rect({0, i * cap.height}, cap.size())).copyTo(bgr(cap));
    const cv::Mat nv12 = bgr2yuv_neon(bgr);
    y.push_back(nv12_luma(nv12).clone());
    uv.push_back(nv12_chroma(nv12).clone());
  }
  const Aligned aligned = align(y, uv, 1);
  const cv::Mat everywhere(cap.size(), CV_8UC1, cv::Scalar(255));
  EXPECT_GT(psnr_under(aligned.frames[2].y(cap), y[2](cap), everywhere), kSame);
}

// A thing that moved far in the bright frame, by the pink cap that the frame clips in red alone.
// The cut-out compared the frame with the reference's luma brightened whole, which lay far above
// the frame over the whole still cap: the warp after the thing agreed there no worse, and the
// outline took a block of the cap beside the thing from as far away (38 dB against the frame as it
// came). Compared by the reference's primaries, each brightened, where one of them is brightened to
// the clip, the cap beside the thing stays as it came, and the thing is still followed.
TEST_F(ProcessZoom, CutsAThingOutBesideAHueThatTheBrightFrameClipsInOnePrimary) {
  constexpr double kSame = 45;      // dB, beside the thing
  constexpr double kFollowed = 30;  // dB, over the thing where the reference shows it
  const cv::Rect cap(1664, 704, 384, 320);
  const cv::Rect box(1800, 880, 121, 121);  // the thing, in the reference
  const cv::Point moved(-56, 8);            // in the bright frame
  const cv::Mat photograph = cv::imread(ALIGN_FIXTURES "/pink_cap.png");  // darkest at the top
  ASSERT_EQ(photograph.size(), cv::Size(cap.width, 3 * cap.height));
  const cv::Mat ground = texture(DiscBurst::kSize, 3);
  const cv::Mat look = disc_look(box.size());
  const cv::Mat disc = disc_filling(box.size());
  std::vector<cv::Mat> y, uv;
  for (int i = 0; i < 3; ++i) {
    cv::Mat bgr, thing;
    cv::cvtColor(exposed(ground, 2 * (i - 1)), bgr, cv::COLOR_GRAY2BGR);
    photograph(cv::Rect({0, i * cap.height}, cap.size())).copyTo(bgr(cap));
    cv::cvtColor(exposed(look, 2 * (i - 1)), thing, cv::COLOR_GRAY2BGR);
    thing.copyTo(bgr(i == 2 ? box + moved : box), disc);
    const cv::Mat nv12 = bgr2yuv_neon(bgr);
    y.push_back(nv12_luma(nv12).clone());
    uv.push_back(nv12_chroma(nv12).clone());
  }
  const Aligned aligned = align(y, uv, 1);
  cv::Mat beside(DiscBurst::kSize, CV_8UC1, cv::Scalar(0));
  beside(cap) = 255;
  for (const cv::Rect at : {box, box + moved})
    beside(grown(at, 24) & cv::Rect({}, beside.size())) = 0;
  EXPECT_GT(psnr_under(aligned.frames[2].y, y[2], beside), kSame);
  EXPECT_GT(psnr_under(aligned.frames[2].y(box), y[2](box + moved), disc), kFollowed);
}

// A thing that moved far, half of it white where the bright frame clips. That half matches anywhere
// white, so the flow's long vectors lay mostly where the thing went; a search over them alone took
// a wrong motion, and the cut-out ended with their box. The thing is sought among the pixels that
// changed around them, and cut out wherever its motion explains what changed. A wrong motion or a
// part cut out gave 12-14 dB.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarHalfOfItClippedWhite) {
  constexpr int kRadius = 150;
  const cv::Rect box(820, 690, 2 * kRadius + 1, 2 * kRadius + 1);  // in the reference
  cv::Mat look = disc_look(box.size());
  look(cv::Rect(0, 0, kRadius, box.height)) = 250;
  for (const int step : {100, 124}) {  // pixels to the right
    SCOPED_TRACE(step);
    expect_the_disc_followed(box, look, {step, 0});
  }
}

// A thing that moved far in the dark frame, a flat side of it a few pixels from the frame's bottom
// edge. The outline's and the fill's notches were closed as if the outline went on past the edge,
// so the strip between the thing and the edge joined the thing and came from the warp after it,
// the background moved by the thing's motion: 16-28 dB there against the frame as it came.
TEST_F(ProcessZoom, LeavesTheBackgroundBetweenAThingAndTheFramesEdge) {
  const cv::Size size = DiscBurst::kSize;
  const cv::Size side(300, 300);
  const cv::Mat background = texture(size, 1);
  const cv::Mat look = texture(side, 7) * 0.6 + 60;
  constexpr double kSame = 30;     // dB
  for (const int gap : {8, 32}) {  // pixels between the thing and the edge
    for (const cv::Point step : {cv::Point(63, 0), cv::Point(-41, 0), cv::Point(90, 0)}) {
      SCOPED_TRACE(testing::Message() << gap << " " << step);
      const cv::Rect box(900, size.height - gap - side.height, side.width, side.height);
      std::vector<cv::Mat> y, uv;
      cv::Mat at_rest;  // the dark frame with its thing where the reference shows it
      for (const int stops : {-1, 0, 1}) {
        cv::Mat frame = background.clone();
        look.copyTo(frame(box));
        if (stops == -1) {
          at_rest = exposed(frame, stops);
          frame = background.clone();
          look.copyTo(frame(box + step));
        }
        y.push_back(exposed(frame, stops));
        uv.push_back(cv::Mat(size / 2, CV_8UC2, cv::Scalar::all(128)));
      }
      const cv::Mat dark = align(y, uv, 1).frames[0].y;
      const cv::Rect both = box | (box + step);
      const cv::Rect strip(both.x, both.br().y, both.width, size.height - both.br().y);
      EXPECT_GT(psnr(dark(strip), at_rest(strip)), kSame);
    }
  }
}

// The same at the frame's edge and corner, on a frame whose last cells lie partly outside it, as
// the thing comes in or goes out: the search and the cut-out stay inside the frame, the part of the
// thing that stayed in it is followed, and around it the frame is left as it came.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarAtTheFramesEdge) {
  const cv::Size size(2040, 1530);
  const cv::Rect frame_rect({}, size);
  const cv::Size side(360, 360);
  const struct {
    cv::Point corner;  // of the thing in the reference
    cv::Point moved;   // in the bright frame
  } kCases[] = {
      {{size.width - side.width, 600}, {-48, 0}},                        // comes in at the edge
      {{size.width - side.width, 600}, {48, 0}},                         // goes out
      {{size.width - side.width, size.height - side.height}, {40, 40}},  // at the corner
      {{0, 0}, {-40, -40}},                                              // and at the other
  };
  const cv::Mat background = texture(size, 1);
  const cv::Mat look = texture(side, 7) * 0.6 + 60;
  constexpr double kSame = 30;  // dB
  for (const auto& [corner, moved] : kCases) {
    SCOPED_TRACE(testing::Message() << corner << " " << moved);
    const cv::Rect box(corner, side);
    std::vector<cv::Mat> y, uv;
    for (const int stops : {-1, 0, 1}) {
      cv::Mat frame = background.clone();
      const cv::Rect there = box + (stops == 1 ? moved : cv::Point());
      const cv::Rect at = there & frame_rect;
      look(at - there.tl()).copyTo(frame(at));
      y.push_back(exposed(frame, stops));
      uv.push_back(cv::Mat(size / 2, CV_8UC2, cv::Scalar::all(128)));
    }
    Aligned aligned;
    ASSERT_NO_THROW(aligned = align(y, uv, 1));
    const cv::Mat& bright = aligned.frames[2].y;
    // Where the reference shows the part of the thing that stayed in the frame.
    const cv::Rect inside = grown((box + moved) & frame_rect, -6) - moved;
    EXPECT_GT(psnr(bright(inside), y[2](inside + moved)), kSame);
    cv::Mat outside(size, CV_8UC1, cv::Scalar(255));
    outside(grown(box | (box + moved), 6) & frame_rect) = 0;
    const cv::Rect around = grown(box | (box + moved), 64) & frame_rect;
    EXPECT_GT(psnr_under(bright(around), y[2](around), outside(around)), kSame);
  }
}

// The luma of a photograph of rock, trees and a stream, at twice its size.
cv::Mat1f photographed_rock() {
  const cv::Mat photograph = cv::imread(ALIGN_FIXTURES "/stream.jpg", cv::IMREAD_GRAYSCALE);
  if (photograph.empty()) throw std::runtime_error("the stream photograph is missing");
  cv::Mat1f luma(photograph);
  cv::resize(luma, luma, photograph.size() * 2, 0, 0, cv::INTER_CUBIC);
  return luma(cv::Rect({}, luma.size() / 16 * 16)).clone();
}

// Where a frame taken `shaken` and bent sees what the reference sees at each point: a turn about
// the middle and a shift, then a smooth field whose direction turns across the frame, as a rolling
// shutter or the lens would leave it. At a `bend` of 1 the field is 0.3 to 1.5 pixels long, and it
// scales with `bend`. `phase` gives each frame its own field.
cv::Mat sampling_map(cv::Size size, cv::Vec3d shaken, double bend, double phase) {
  const auto [degrees, dx, dy] = shaken.val;
  const double turn = degrees * CV_PI / 180;
  const cv::Point2d middle(size.width / 2.0, size.height / 2.0);
  cv::Mat2f map(size);
  for_each_cell(size, [&](cv::Point p) {
    const cv::Point2d d = cv::Point2d(p) - cv::Point2d(dx, dy) - middle;
    const cv::Point2d turned(std::cos(turn) * d.x + std::sin(turn) * d.y,
                             -std::sin(turn) * d.x + std::cos(turn) * d.y);
    const double x = double(p.x) / size.width, y = double(p.y) / size.height;
    const double length = bend * (0.9 + 0.6 * std::sin(2 * CV_PI * x / 0.7 + phase) *
                                            std::cos(2 * CV_PI * y / 0.6 + phase / 2));
    const double towards = CV_PI * (1.3 * x + 0.7 * y + phase);
    map(p) =
        cv::Point2f(middle + turned + length * cv::Point2d(std::cos(towards), std::sin(towards)));
  });
  return map;
}

constexpr int kRockStops = 2;  // between the frames of a bracket of the rock

// The rock's luma in bytes, `stops` brighter.
cv::Mat rock_exposed(const cv::Mat& rock, int stops) {
  cv::Mat bytes;
  rock.convertTo(bytes, CV_8U);
  return exposed(bytes, stops);
}

// Frame `i` of a bracket of `scene` at -kRockStops, 0 and kRockStops, with `look` in the disc that
// fills `at`, and a sensor's grain.
cv::Mat rock_frame(const cv::Mat1f& scene, const cv::Mat& look, cv::Rect at, int i) {
  cv::Mat1f seen = scene.clone();
  look.copyTo(seen(at), disc_filling(at.size()));
  cv::Mat1f grain(scene.size());
  cv::RNG(i + 3).fill(grain, cv::RNG::NORMAL, 0, 1.5);
  cv::Mat frame;
  cv::add(rock_exposed(seen, (i - 1) * kRockStops), grain, frame, cv::noArray(), CV_8U);
  return frame;
}

// A bracket of the rock at -`darker`, 0 and kRockStops, each frame with a sensor's grain, whose
// darker and brighter frames are taken `shaken` (degrees, pixels) and bent by `bend` as
// sampling_map() has it, aligned onto the middle frame.
Aligned aligned_rock_bracket(const cv::Mat1f& rock, cv::Vec3d shaken, double bend,
                             int darker = kRockStops) {
  const cv::Size size = rock.size();
  std::vector<cv::Mat> y, uv;
  for (const int stops : {-darker, 0, kRockStops}) {
    cv::Mat1f seen = rock.clone();
    if (stops != 0) {
      cv::remap(rock, seen, sampling_map(size, stops > 0 ? shaken : -shaken, bend, stops), {},
                cv::INTER_CUBIC, cv::BORDER_REFLECT);
    }
    cv::Mat1f grain(size);
    cv::RNG(stops + 3).fill(grain, cv::RNG::NORMAL, 0, 1.5);
    cv::Mat frame;
    cv::add(rock_exposed(seen, stops), grain, frame, cv::noArray(), CV_8U);
    y.push_back(frame);
    uv.push_back(cv::Mat(size / 2, CV_8UC2, cv::Scalar::all(128)));
  }
  return align(y, uv, 1);
}

// A bright thing that moved far in both darker frames of a bracket of the rock, one way in each,
// in front of the reference, which clips it white. Where the frame's own thing still lay, unmoved,
// in the frame after the camera, both warps agreed with that white alike: the outline stopped at
// the frame's thing's edge, and past it the thing kept its texture from its own place, 20-21 dB
// inside the reference's thing against the frame with its thing at rest. The darkest frame, aligned
// onto that one, carried the same fault on: 32-33 dB. A thing whose face changed between the
// frames, as lit water does, matches nothing inside the middle frame's thing either: the darkest
// frame's thing was found only where that frame shows it, and its cut-out reached no further than
// the motion on from there, away from the reference's place, so that the rest of the thing kept the
// warp after the camera behind a straight edge: 25 dB. The chain that aligns each darker frame onto
// the next brighter one looked for the reference's white thing in the darkest frame's target, the
// middle frame as aligned, which shows its own thing there, and its cut-out stopped as short.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarInBothDarkerFramesWithinTheReferencesWhite) {
  cv::Mat1f rock;
  cv::resize(photographed_rock(), rock, DiscBurst::kSize, 0, 0, cv::INTER_CUBIC);
  constexpr int kRadius = 153;
  const cv::Rect box(820, 690, 2 * kRadius + 1, 2 * kRadius + 1);  // in the reference
  const cv::Mat disc = disc_filling(box.size());
  constexpr double kAtRest = 36;  // dB
  const struct {
    const char* name;
    cv::Point changed;  // pixels that the rock that the thing shows moves on from frame to frame
    float gain, offset;
    std::array<int, 3> steps;  // pixels to the right in the middle frame
  } kCases[] = {
      {"the same face in every frame", {}, 1.5f, 60, {123, 140, 160}},
      {"a face that changed", {97, 61}, 0.5f, 150, {150, 160, 170}},
  };
  for (const auto& [name, changed, gain, offset, steps] : kCases) {
    SCOPED_TRACE(name);
    std::array<cv::Mat1f, 3> looks;
    for (const int i : {0, 1, 2}) {
      cv::flip(rock(cv::Rect(cv::Point(1588, 1076) - i * changed, box.size())), looks[i], -1);
      looks[i] = looks[i] * gain + offset;
    }
    for (const int step : steps) {
      SCOPED_TRACE(step);
      std::vector<cv::Mat> y, uv, at_rest;
      for (const int i : {0, 1, 2}) {
        const auto taken = [&](cv::Rect at) { return rock_frame(rock, looks[i], at, i); };
        at_rest.push_back(taken(box));
        y.push_back(taken(box + cv::Point(i == 2 ? 0 : (2 * i - 1) * step, 0)));
        uv.push_back(cv::Mat(DiscBurst::kSize / 2, CV_8UC2, cv::Scalar::all(128)));
      }
      ASSERT_LT(cv::countNonZero((y[2](box) < 250) & disc), cv::countNonZero(disc) / 100);
      const cv::Mat inside = disc_mask(DiscBurst::kSize, centre_of(box), kRadius - 6);
      for (const bool chain : {false, true}) {
        SCOPED_TRACE(chain ? "chain" : "zoom alignment");
        const Aligned aligned = chain ? align_as_a_chain(y, uv) : align(y, uv, 2);
        for (const int i : {0, 1}) {
          EXPECT_GT(psnr_under(aligned.frames[i].y, at_rest[i], inside), kAtRest) << "frame " << i;
        }
      }
    }
  }
}

// A bright thing that moved far the same way in both darker frames of a bracket of the rock, 123
// pixels a step, which the reference clips white. The middle frame, searched against the reference
// alone, whose white matches whatever bright the frame shows there, took a motion some 200 pixels
// left and 150 down, onto rock beside its thing; the darkest frame, whose thing lay near, differed
// from the frame over six in ten of those pixels and bore it out, and both frames kept the rock
// there: 12 dB inside the reference's thing against the frames with it at rest. The darkest frame
// shows the middle frame's thing one shift on over more than twice as many pixels.
TEST_F(ProcessZoom, FollowsAThingThatMovedFarTheSameWayInBothDarkerFramesAtTheDarkestFramesPace) {
  cv::Mat1f rock;
  cv::resize(photographed_rock(), rock, DiscBurst::kSize, 0, 0, cv::INTER_CUBIC);
  constexpr int kRadius = 153, kStep = -123;                        // pixels
  const cv::Rect box(1020, 690, 2 * kRadius + 1, 2 * kRadius + 1);  // in the reference
  cv::Mat1f look;
  cv::flip(rock(cv::Rect(cv::Point(1588, 1076), box.size())), look, -1);
  look = look * 1.5f + 60;
  std::vector<cv::Mat> y, uv, at_rest;
  for (const int i : {0, 1, 2}) {
    at_rest.push_back(rock_frame(rock, look, box, i));
    y.push_back(rock_frame(rock, look, box + cv::Point((2 - i) * kStep, 0), i));
    uv.push_back(cv::Mat(DiscBurst::kSize / 2, CV_8UC2, cv::Scalar::all(128)));
  }
  ASSERT_LT(cv::countNonZero((y[2](box) < 250) & disc_filling(box.size())),
            cv::countNonZero(disc_filling(box.size())) / 100);
  const Aligned aligned = align(y, uv, 2);
  const cv::Mat inside = disc_mask(DiscBurst::kSize, centre_of(box), kRadius - 6);
  for (const int i : {0, 1}) {
    EXPECT_GT(psnr_under(aligned.frames[i].y, at_rest[i], inside), 36) << "frame " << i;
  }
}

// A bright thing that moved less than its width in both darker frames, the same way and as far in
// each, beside bright ground that the reference clips white with it, while the darker frames show
// both. The middle frame's thing overlaps its place in the reference, and there the reference's
// white, at the thing's place and where the frame's match lies, could not tell the thing from the
// ground that it uncovered: the fill of what the thing hid took the overlap back from the outline,
// and the frame kept there its own thing from its own place and the reference's white darkened,
// 24 dB inside the reference's thing against the frame with its thing at rest. The darkest frame
// shows that part of the thing one step on, where the middle frame's ground would differ.
// With the ground past the thing's far side instead, over its lower right, away from where it came
// from, the outline did not reach over that part: both warps agree with the reference's white
// alike there, and the outline grew over white only the way the thing moved, so the frame kept its
// ground there, 26 dB. The darkest frame shows that part of the thing one step on as well.
TEST_F(ProcessZoom, FollowsAThingThatOverlapsItsOwnPlaceBesideGroundThatTheReferenceClipsWithIt) {
  cv::Mat1f rock;
  cv::resize(photographed_rock(), rock, DiscBurst::kSize, 0, 0, cv::INTER_CUBIC);
  constexpr int kRadius = 153;
  constexpr int kLongest = 123;                                     // pixels: the longest step
  constexpr double kWhole = 28;                                     // dB
  const cv::Rect box(1020, 690, 2 * kRadius + 1, 2 * kRadius + 1);  // in the reference
  const struct {
    const char* name;
    cv::Rect ground;  // bright
    std::vector<int> steps;
  } kCases[] = {
      {"over the thing's two places and the left half of its own",
       {box.x - 2 * kLongest - 80, box.y - 80, 2 * kLongest + 80 + kRadius, box.height + 160},
       {110, kLongest}},
      {"past its far side and over the lower right of its own",
       {box.x + 3 * kRadius / 2, box.y + kRadius, kRadius + 2 * kLongest, kRadius + 160},
       {110}},
  };
  cv::Mat1f look;
  cv::flip(rock(cv::Rect(cv::Point(1588, 1076), box.size())), look, -1);
  look = look * 0.4 + 150;
  for (const auto& [name, ground, steps] : kCases) {
    for (const int step : steps) {
      SCOPED_TRACE(testing::Message() << name << ", step " << step);
      cv::Mat1f scene = rock.clone();
      scene(ground) = rock(ground) * 0.3 + 150;
      std::vector<cv::Mat> y, uv;
      cv::Mat middle_at_rest;
      for (const int i : {0, 1, 2}) {
        const auto taken = [&](cv::Rect at) { return rock_frame(scene, look, at, i); };
        if (i == 1) middle_at_rest = taken(box);
        y.push_back(taken(box - cv::Point((2 - i) * step, 0)));
        uv.push_back(cv::Mat(DiscBurst::kSize / 2, CV_8UC2, cv::Scalar::all(128)));
      }
      ASSERT_LT(cv::countNonZero(y[2](ground) < 250), ground.area() / 100);
      const Aligned aligned = align(y, uv, 2);
      const cv::Mat inside = disc_mask(DiscBurst::kSize, centre_of(box), kRadius - 6);
      EXPECT_GT(psnr_under(aligned.frames[1].y, middle_at_rest, inside), kWhole);
    }
  }
}

// A plain bright thing that moved far in both darker frames, one way in each, out of dark woods
// towards rippled ground as bright as itself, which the reference clips white with it. The middle
// frame's thing was cut out and the place that it left filled; the darkest frame, searched onto
// that, took its thing for one that had moved up and on, onto the bright ground and that fill: as
// plain as the ground and of its tone there, it agreed with them as well as with the middle frame's
// thing. That motion keeps no pace with the middle frame's, so it was refused, and the darkest
// frame was left with no thing at all: it kept its own thing a step off, and the woods inside the
// reference's thing, 13 dB there against the frame with its thing at rest.
TEST_F(ProcessZoom, FollowsTheDarkestFramesPlainThingAtTheMiddleFramesPace) {
  cv::Mat1f rock;
  cv::resize(photographed_rock(), rock, DiscBurst::kSize, 0, 0, cv::INTER_CUBIC);
  constexpr int kRadius = 153;
  const cv::Rect box(819, 691, 2 * kRadius + 1, 2 * kRadius + 1);  // in the reference
  constexpr double kAtRest = 36;                                   // dB
  cv::Mat1f scene = rock.clone();
  const cv::Rect woods(600, 400, 530, 900);
  scene(woods) = rock(cv::Rect({62, 22}, woods.size())) * 0.6;
  const cv::Rect ground(woods.br().x, box.y - 80, 470, box.height + 160);
  cv::Mat1f ripples(ground.size());
  cv::RNG(1).fill(ripples, cv::RNG::NORMAL, 0, 1);
  cv::GaussianBlur(ripples, ripples, {}, 20, 2);  // long along the rows
  cv::Scalar mean, deviation;
  cv::meanStdDev(ripples, mean, deviation);
  scene(ground) = (ripples - mean[0]) * (15 / deviation[0]) + 170;
  const cv::Mat1f look(box.size(), 190);
  for (const int step : {123, 140}) {
    SCOPED_TRACE(step);
    std::vector<cv::Mat> y, uv, at_rest;
    for (const int i : {0, 1, 2}) {
      const auto taken = [&](cv::Rect at) { return rock_frame(scene, look, at, i); };
      at_rest.push_back(taken(box));
      y.push_back(taken(box + cv::Point(i == 2 ? 0 : (2 * i - 1) * step, 0)));
      uv.push_back(cv::Mat(DiscBurst::kSize / 2, CV_8UC2, cv::Scalar::all(128)));
    }
    ASSERT_LT(cv::countNonZero(y[2](ground) < 250), ground.area() / 100);
    const Aligned aligned = align(y, uv, 2);
    const cv::Mat inside = disc_mask(DiscBurst::kSize, centre_of(box), kRadius - 6);
    for (const int i : {0, 1}) {
      EXPECT_GT(psnr_under(aligned.frames[i].y, at_rest[i], inside), kAtRest) << "frame " << i;
    }
  }
}

// Calls `measure(area)` for each tile of 48 x 48 pixels of `truth`, away from its edge, that is
// textured and not clipped there: where a frame's displacement from `truth` can be measured.
template <typename Measure>
void for_each_measurable_tile(const cv::Mat& truth, Measure measure) {
  constexpr int kTile = 48;
  for_each_cell(truth.size() / kTile - cv::Size(2, 2), [&](cv::Point inner) {
    const cv::Rect area((inner + cv::Point(1, 1)) * kTile, cv::Size(kTile, kTile));
    double darkest, brightest;
    cv::minMaxLoc(truth(area), &darkest, &brightest);
    if (darkest > 5 && brightest < 250 && is_textured(truth(area))) measure(area);
  });
}

// A hand-held frame is never only turned and shifted: what the homography leaves is a smooth bend
// of a fraction of a pixel to a pixel and a half, and the flow's small corrections land it. Had the
// corrections of a quarter to half a pixel been examined as if the content had changed there, they
// would have lost to the camera's motion, and the brighter frame kept about half a pixel of the
// bend in a third of the rock. Without any bend, the corrections still mend what the homography
// found a little off: had the frame followed the homography alone, it would stand more than 0.16 px
// off in a third of the rock unbent, and more than 0.3 px under half the bend. The darker frame
// examines its corrections, as lit water demands, and keeps those that match clearly better: had
// it followed the homography wherever a correction matched less than three times better, it would
// have kept more than 0.46 px of the full bend in a third of the rock.
TEST_F(ProcessZoom, FollowsTheSmoothBendOfAHandHeldFrame) {
  const cv::Mat1f rock = photographed_rock();
  const cv::Vec3d kShaken(-0.15, -7.4, 6.2);  // degrees, pixels
  const struct {
    const char* name;
    cv::Vec3d shaken;  // degrees, pixels
    double bend;
    std::array<float, 2> tolerances;  // pixels, in two thirds of the tiles: darker, brighter
  } kCases[] = {
      {"shaken only", kShaken, 0, {0.15f, 0.12f}},
      {"shaken and bent by half", kShaken, 0.5, {0.3f, 0.25f}},
      {"bent only", {}, 1, {0.42f, 0.4f}},
      {"shaken and bent", kShaken, 1, {0.42f, 0.4f}},
  };
  for (const auto& [name, shaken, bend, tolerances] : kCases) {
    SCOPED_TRACE(name);
    const Aligned aligned = aligned_rock_bracket(rock, shaken, bend);
    for (const int side : {0, 1}) {
      SCOPED_TRACE(side == 0 ? "darker" : "brighter");
      const cv::Mat& frame = aligned.frames[2 * side].y;
      const cv::Mat truth = rock_exposed(rock, side == 0 ? -kRockStops : kRockStops);
      std::vector<float> distances;
      for_each_measurable_tile(
          truth, [&](cv::Rect area) { distances.push_back(displacement(frame, truth, area)); });
      ASSERT_GT(distances.size(), 40u);
      std::ranges::sort(distances);
      EXPECT_LT(distances[distances.size() * 2 / 3], tolerances[side]);
    }
  }
}

// The distance, in pixels, of the tile of `frame` furthest from `truth` among those that are
// textured and not clipped in `truth` and where `carries(reference)` holds for the reference's.
template <typename Carries>
float worst_distance(const cv::Mat& frame, const cv::Mat& truth, const cv::Mat& reference,
                     Carries carries) {
  constexpr int kMinTiles = 40;
  float worst = 0;
  int tiles = 0;
  for_each_measurable_tile(truth, [&](cv::Rect area) {
    if (!carries(reference(area))) return;
    worst = std::max(worst, displacement(frame, truth, area));
    ++tiles;
  });
  return tiles >= kMinTiles ? worst : INFINITY;
}

// A still burst, whose darker and brighter frames are then shaken by a fraction of a pixel and a
// small turn, and bent as well: each frame must land where the still burst's would, in every tile
// where it carries the picture. The scene has a shadow that the reference shows nearly black, where
// only the brighter frame shows the rock, and a lit part that the brighter frame burns out. Under
// the bend the brighter frame's flow departs from the camera's motion by more than a refinement
// over much of the shadow, and matches no clearer there than grain allows: such cells had followed
// the camera beside their neighbours that kept a refinement, and the frame stood 1.3 to 3 pixels
// off in the shadow. They depart together with their neighbours, as no chance match does, and are
// kept now.
TEST_F(ProcessZoom, LandsAShakenFrameWhereItCarriesThePicture) {
  cv::Mat1f rock = photographed_rock();
  const cv::Size size = rock.size();
  rock.colRange(0, size.width / 3) /= 8;
  rock.colRange(size.width * 4 / 5, size.width) *= 1.6;
  cv::min(rock, 255, rock);
  const cv::Mat reference = rock_exposed(rock, 0);
  // The brighter frame carries the reference's shadows, the darker its highlights.
  const auto in_shadow = [](const cv::Mat& tile) { return cv::mean(tile)[0] < 40; };
  const auto in_light = [](const cv::Mat& tile) {
    double brightest;
    cv::minMaxLoc(tile, nullptr, &brightest);
    return brightest >= 250;
  };
  const struct {
    cv::Vec3d shaken;  // degrees, pixels
    double bend;
    std::array<float, 2> tolerances;  // pixels, in the worst tile: darker, brighter
  } kCases[] = {
      {{0, 0, 0}, 0, {0.1f, 0.1f}},          {{0.02, 0.25, -0.4}, 0, {0.3f, 0.35f}},
      {{-0.04, 0.7, 0.5}, 0, {0.3f, 0.35f}}, {{0.03, -1.0, 0.3}, 0, {0.3f, 0.35f}},
      {{0.02, 0.25, -0.4}, 1, {0.8f, 1.0f}}, {{0.03, -1.0, 0.3}, 1, {0.8f, 1.0f}},
  };
  for (const auto& [shaken, bend, tolerances] : kCases) {
    SCOPED_TRACE(testing::Message() << shaken << ", bend " << bend);
    const Aligned aligned = aligned_rock_bracket(rock, shaken, bend);
    EXPECT_LT(
        worst_distance(aligned.frames[0].y, rock_exposed(rock, -kRockStops), reference, in_light),
        tolerances[0])
        << "darker";
    EXPECT_LT(
        worst_distance(aligned.frames[2].y, rock_exposed(rock, kRockStops), reference, in_shadow),
        tolerances[1])
        << "brighter";
  }
}

// A still burst in which no frame found its homography, half of it in shadow. The darker frame's
// flow is searched down to level 2 only, and on a frame brightened from its grain the search
// drifted over the whole frame by a fraction of a level-1 pixel; the camera fitted to that flow
// moved the frame by as much, and a tenth of its lit tiles stood 0.13 to 0.23 px off their place,
// against 0.02 to 0.04 px once that camera is corrected against all the frame's pixels.
TEST_F(ProcessZoom, LeavesAStillDarkFrameWithoutAHomographyInPlace) {
  const ScopedTuning tuning(kNoHomography);
  constexpr float kTolerance = 0.08f;  // pixels, in nine tenths of the lit tiles
  const struct {
    cv::Size size;
    int darker;  // stops below the reference
  } kCases[] = {{{640, 480}, 4}, {{640, 480}, 5}, {{800, 600}, 4}, {{1280, 960}, 4}};
  for (const auto& [size, darker] : kCases) {
    SCOPED_TRACE(testing::Message() << size << ", " << darker << " stops darker");
    cv::Mat1f rock;
    cv::resize(photographed_rock(), rock, size, 0, 0, cv::INTER_AREA);
    rock.colRange(0, size.width / 2) /= 8;
    const Aligned aligned = aligned_rock_bracket(rock, {}, 0, darker);
    EXPECT_TRUE(aligned.global_align_failed);
    const cv::Mat truth = rock_exposed(rock, -darker), reference = rock_exposed(rock, 0);
    std::vector<float> distances;
    for_each_measurable_tile(truth, [&](cv::Rect area) {
      if (cv::mean(reference(area))[0] >= 60) {
        distances.push_back(displacement(aligned.frames[0].y, truth, area));
      }
    });
    ASSERT_GT(distances.size(), 25u);
    std::ranges::sort(distances);
    EXPECT_LT(distances[distances.size() * 9 / 10], kTolerance);
  }
}

// A plain sky over most of the frame, which only the darkest frame holds: the middle frame shows it
// bright and the reference burnt out. Aligned onto the middle frame, nearly all of the dark frame's
// blocks are flat, and so it is not trusted there; the fusion got the reference in its place, and a
// white sky.
TEST_F(ProcessZoom, KeepsTheOnlyFrameThatHoldsTheSkyWhereItSharesTooLittleWithTheMiddleOne) {
  constexpr int kRef = 2;
  const cv::Size size(640, 480);
  cv::Mat dark(size, CV_8UC1, cv::Scalar(100));
  const cv::Rect ground(0, size.height - 72, size.width, 72);
  cv::Mat(texture(ground.size()) / 4 + 10).copyTo(dark(ground));
  const cv::Point2f shifts[] = {{3.5f, 2.25f}, {-2.5f, 1.5f}, {0, 0}};
  std::vector<cv::Mat> y, uv;
  for (int i = 0; i < 3; ++i) {
    y.push_back(moved(exposed(dark, 2 * i), shifts[i]));
    uv.push_back(cv::Mat(size / 2, CV_8UC2, cv::Scalar(128, 128)));
  }
  const cv::Mat reference = y[kRef].clone();
  const Aligned aligned = align(y, uv, kRef);

  const cv::Mat truth = exposed(dark, 0);
  const cv::Rect sky = grown(cv::Rect(0, 0, size.width, ground.y), -16);
  EXPECT_FALSE(same_pixels(aligned.frames[0].y, reference));
  EXPECT_LT(cv::norm(aligned.frames[0].y(sky), truth(sky), cv::NORM_INF), 4);
  EXPECT_LT(displacement(aligned.frames[0].y, truth, grown(ground, -16)), 2);
}

TEST_F(ProcessZoom, RefusesWhatDoesNotFitBeforeItWrites) {
  const cv::Size size(64, 64);
  const std::vector<cv::Mat> y = {texture(size), texture(size)};
  const std::vector<cv::Mat> uv = {noise(size / 2, CV_8UC2), noise(size / 2, CV_8UC2)};
  EXPECT_THROW(align(y, uv, 2), cv::Exception);
  EXPECT_THROW(align(y, uv, -1), cv::Exception);
  EXPECT_THROW(align(y, {uv[0]}, 0), cv::Exception);
  EXPECT_THROW(align({y[0], texture({64, 32})}, uv, 0), cv::Exception);
  EXPECT_THROW(align(y, uv, 1, 4, {62, 62, 40, 40}), cv::Exception);
  EXPECT_THROW(align(y, uv, 1, 4, {100, 100, 40, 40}), cv::Exception);
  EXPECT_TRUE(same_pixels(y[0], texture(size)));
}

}  // namespace
}  // namespace qohdr::test
