#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "align/darker_thing.h"
#include "align/zoom/alike_cells.h"
#include "align/zoom/best_offset.h"
#include "align/zoom/crop.h"
#include "align/zoom/cut_out.h"
#include "align/zoom/far_mover.h"
#include "align/zoom/flat_blocks.h"
#include "align/zoom/hidden_fill.h"
#include "align/zoom/hue_lost.h"
#include "align/zoom/image_steps.h"
#include "align/zoom/moved_difference.h"
#include "align/zoom/other_darker_frame.h"
#include "align/zoom/parabola_vertex.h"
#include "align/zoom/white_fill.h"
#include "image/cell_map.h"
#include "image/clipped.h"
#include "image/frame_scale.h"
#include "neon/color.h"
#include "tests/align/truth.h"

namespace qohdr::test {
namespace {

const cv::Size kFrame(4000, 3000);

// The curve that brightens a darker frame's levels `times`, rounded down and clipped.
cv::Mat curve_times(double times) {
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(int(v * times));
  return curve;
}

// The costs at a pixel and its two neighbours, and where the minimum lies from that pixel.
TEST(ParabolaVertex, LiesBetweenTheNeighboursAndOnlyWhereAllThreeCostsAreKnown) {
  constexpr float kMissing = std::numeric_limits<float>::max();
  const struct {
    float before, at, after, vertex;
  } kCases[] = {
      {4, 1, 4, 0},
      {9, 1, 3, 0.3f},
      {3, 1, 9, -0.3f},
      // The middle pixel is not the lowest: the vertex would lie 4.5 pixels out.
      {10, 5, 1, 1},
      {1, 5, 10, -1},
      // A neighbour that the moved frame does not show tells nothing about that side.
      {kMissing, 2, 3, 0},
      {3, 2, kMissing, 0},
      {3, kMissing, 3, 0},
      // No lowest point.
      {2, 2, 2, 0},
      {1, 2, 1, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_FLOAT_EQ(parabola_vertex(c.before, c.at, c.after), c.vertex)
        << c.before << " " << c.at << " " << c.after;
  }
}

// A motion known beforehand only bounds the search's early stop: whatever it is, the first best
// motion within the reach is kept. Over a texture that repeats every 10 pixels across, two motions
// within the reach match exactly, and the first is kept even where the second is the one known;
// where the only exact match lies beyond the reach, it bounds nothing.
TEST(FirstBestMotion, IsTheSameWhicheverMotionIsKnown) {
  constexpr int kReach = 8;
  constexpr int kPeriod = 10;  // pixels across
  cv::Mat1b texture(64, kPeriod);
  cv::randu(texture, 0, 256);
  cv::Mat1b repeating, random(64, 64);
  cv::repeat(texture, 1, 64 / kPeriod + 1, repeating);
  repeating = repeating.colRange(0, 64).clone();
  cv::randu(random, 0, 256);
  // The frame shows the reference's pixel at p moved by `motion`.
  const auto moved = [](const cv::Mat1b& reference, cv::Point motion) {
    cv::Mat1b frame(reference.size(), 0);
    reference(cv::Rect(0, 0, 64 - motion.x, 64 - motion.y))
        .copyTo(frame(cv::Rect(motion.x, motion.y, 64 - motion.x, 64 - motion.y)));
    return frame;
  };
  const cv::Mat1b mask(32, 32, 255);
  const cv::Point corner(16, 16);
  const struct {
    const cv::Mat1b& reference;
    cv::Point motion;
  } kScenes[] = {{repeating, {3, 2}}, {random, {13, 2}}};
  for (const auto& scene : kScenes) {
    const cv::Mat1b frame = moved(scene.reference, scene.motion);
    const cv::Point unbounded =
        zoom::first_best_motion(scene.reference, frame, mask, corner, kReach);
    for (const cv::Point known : {cv::Point(3, 2), cv::Point(-7, 2), cv::Point(5, -6),
                                  cv::Point(-kReach, kReach), cv::Point(13, 2)}) {
      EXPECT_EQ(zoom::first_best_motion(scene.reference, frame, mask, corner, kReach, known),
                unbounded)
          << scene.motion << " known " << known;
    }
  }
  EXPECT_EQ(zoom::first_best_motion(repeating, moved(repeating, {3, 2}), mask, corner, kReach),
            cv::Point(-7, 2));
}

// A disc striped askew, along (1, -1), moved 24 pixels right over random ground: every motion
// along its stripes agrees inside it but for the strips that cross its rim, a valley of motions
// down to the disc's own. The level-1 search stopped in that valley three pixels from the disc's
// motion across and down, one way or the other, where each motion along the axes costs more than
// its own: the motion at full size is the disc's all the same.
TEST(MotionAtFullSize, FollowsTheValleyOfAThingStripedAskewDownToItsMotion) {
  const cv::Size size(320, 240);
  const cv::Point centre(130, 120), motion(24, 0);
  constexpr int kRadius = 60;
  cv::Mat1b ground(size);
  cv::RNG rng(5);
  rng.fill(ground, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(ground, ground, {}, 1.5);
  // Stripes 9 pixels apart, along (1, -1).
  const auto striped = [&](cv::Point at) {
    cv::Mat1b out = ground.clone();
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const cv::Point p = cv::Point(x, y) - at;
        if (p.dot(p) > kRadius * kRadius) continue;
        const double across = (p.x + p.y) / std::sqrt(2.0);
        out(y, x) = cv::saturate_cast<uint8_t>(128 + 90 * std::sin(2 * CV_PI * across / 9));
      }
    }
    return out;
  };
  const cv::Mat1b reference = striped(centre);
  const cv::Mat1b frame = striped(centre + motion);
  cv::Mat disc(size / 2, CV_8UC1, cv::Scalar(0));
  cv::circle(disc, centre / 2, kRadius / 2, 255, cv::FILLED);
  const cv::Rect box((centre - cv::Point(kRadius, kRadius)) / 2, cv::Size(kRadius, kRadius));
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = v;
  for (const cv::Point2f off : {cv::Point2f(1.5f, -1.5f), cv::Point2f(-1.5f, 1.5f)}) {
    const zoom::MovedThing thing{
        cv::Point2f(motion) / 2 + off, box, disc(box).clone(), box.tl(), {}};
    const cv::Point2f found = zoom::motion_at_full_size(thing, reference, frame, curve, false);
    EXPECT_NEAR(found.x, motion.x, 0.5) << "level-1 motion off by " << off;
    EXPECT_NEAR(found.y, motion.y, 0.5) << "level-1 motion off by " << off;
  }
}

// The darkest frame's thing, onto its neighbour as aligned, in level-1 pixels: the neighbour's
// thing moved 61.5 pixels right onto the reference. A thing at the chain's pace moves on as far
// again, or as far back, give or take its changes of pace; a disc that matched the neighbour's flat
// fill of its old place went 114 pixels left, farther back than the thing moves at each step.
TEST(KeepsTheChainsPace, HoldsAMotionOnOrBackByAboutTheNeighboursStepAndNoOther) {
  const struct {
    cv::Point2f motion, neighbours;
    bool kept;
  } kCases[] = {
      {{-61.5f, 0}, {61.5f, 0}, true},   // the reference between the darker frames
      {{-52, 4}, {61.5f, 0}, true},      // and the thing slowed a little
      {{123, 0}, {61.5f, 0}, true},      // the reference before both
      {{108, -9}, {61.5f, 0}, true},     // and the thing slowed a little
      {{-114, -2}, {61.5f, 0}, false},   // the neighbour's fill matched by chance
      {{0, 0}, {61.5f, 0}, false},       // a thing that stood still
      {{-61.5f, 0}, {0, 61.5f}, false},  // across the neighbour's motion
      {{2, -1}, {0.5f, 0}, true},        // a small motion, within a few pixels either way
      {{5, 0}, {0.5f, 0}, false},
  };
  for (const auto& [motion, neighbours, kept] : kCases) {
    EXPECT_EQ(zoom::keeps_the_chains_pace(motion, neighbours), kept)
        << motion << " after " << neighbours;
  }
}

TEST(ZoomCrop, TheViewIsClippedToTheFrame) {
  const std::pair<std::array<int, 4>, cv::Rect> kCases[] = {
      {{0, 0, 0, 0}, {{}, kFrame}},
      {{10, 20, 300, 200}, {10, 20, 300, 200}},
      {{-10, 2900, 300, 200}, {0, 2900, 290, 100}},
      {{100, 100, INT_MAX, INT_MAX}, {100, 100, 3900, 2900}},
      {{INT_MAX, 0, INT_MAX, 10}, {}},
  };
  for (const auto& [fields, view] : kCases) {
    HDRMetaData meta = {};
    std::ranges::copy(fields, meta.cropSize);
    EXPECT_EQ(reference_view(meta, kFrame), view);
  }
}

TEST(ZoomCrop, MagnifiesByTheLargestFactorThatHoldsTheView) {
  const struct {
    float zoom;
    cv::Rect view;
    int factor;
    cv::Rect region;
  } kCases[] = {
      {2.9f, {1800, 1350, 400, 300}, 1, {1800, 1350, 400, 300}},
      {NAN, {1800, 1350, 400, 300}, 1, {1800, 1350, 400, 300}},
      {5, {1000, 750, 2000, 1500}, 1, {1000, 750, 2000, 1500}},
      {4, {1500, 1125, 1000, 750}, 2, {1000, 750, 2000, 1500}},
      {3, {1520, 1130, 960, 720}, 4, {80, 60, 3840, 2880}},
      {8, {1800, 1350, 400, 300}, 6, {798, 600, 2400, 1800}},
      {15, {0, 2800, 260, 200}, 8, {0, 1400, 2080, 1600}},  // would end 8 rows below the frame
  };
  for (const auto& [zoom, view, factor, region] : kCases) {
    const ZoomCrop crop = plan_zoom_crop(view, zoom, kFrame);
    EXPECT_EQ(crop.factor, factor) << zoom;
    EXPECT_EQ(crop.region, region) << zoom;
    EXPECT_EQ(crop.window & view, view) << zoom;
  }
}

TEST(FlatBlocks, AnAlignmentNeedsSharedStructureButWhiteIsExcused) {
  const cv::Mat detail = texture(kFlatJudgementSize);
  EXPECT_FALSE(judge_zoom_flat_blocks(detail, detail));
  EXPECT_TRUE(judge_zoom_flat_blocks(detail, texture(kFlatJudgementSize, 2)));

  for (const int level : {250, 251}) {
    cv::Mat mostly_flat = detail.clone();
    mostly_flat.rowRange(0, 224) = level;
    EXPECT_EQ(judge_zoom_flat_blocks(mostly_flat, mostly_flat), level == 250);
  }
}

// A disc that moved left by less than its width, as what agrees better after it falls apart
// where a flat ring just inside its left rim agrees after both warps alike: the chosen region, and
// apart from it across the ring, 5 pixels at its narrowest, a thin arc along the rim, on the
// frame's own disc. The outline, grown, takes the arc in, but only an arc that is the disc's own:
// not the region that the disc was chosen from, whose old place in the target's white the choice
// left out; not an arc that agrees with the target by chance, three times as badly as the outline,
// nor one off the pixels the motion was measured on or in white; nor one beyond the ring.
TEST(RimPartsReached, JoinsAThinArcAlongTheThingsRimAndNoneElse) {
  const cv::Size size(240, 200);
  const cv::Point2f centre(130, 100);
  constexpr float kRadius = 60;
  // The pixels of the disc between `inner` and `outer` from its centre, within `degrees` of its
  // left.
  const auto band = [&](float inner, float outer, float degrees) {
    cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const cv::Point2f d = cv::Point2f(x, y) - centre;
        const float r = std::hypot(d.x, d.y);
        const float from_left = std::abs(std::atan2(d.y, -d.x)) * 180 / CV_PI;
        if (r >= inner && r <= outer && from_left <= degrees) mask.at<uint8_t>(y, x) = 255;
      }
    }
    return mask;
  };
  const cv::Mat disc = band(0, kRadius, 180);
  // The outline stops 14 pixels short of the rim within 60 degrees of the left; the arc starts
  // 5 pixels past it, within 50 degrees, so that at its horns too the ring parts it from the
  // outline, by 9 pixels.
  const cv::Mat outline = disc & ~band(46.5f, kRadius, 60);
  const cv::Mat chosen = outline & ~band(0, 30, 180);
  const cv::Mat arc = band(51.5f, kRadius, 50);
  const cv::Mat far_arc = band(72.5f, 80, 50);
  // The frame's own disc at its old place, in the target's white beside the disc's right rim, that
  // the region the thing was chosen from held.
  cv::Mat old_place(size, CV_8UC1, cv::Scalar(0));
  old_place(cv::Rect(186, 80, 24, 40)) = 255;
  old_place &= ~chosen;
  const cv::Mat none(size, CV_8UC1, cv::Scalar(0));
  struct Case {
    const char* what;
    cv::Mat region;
    cv::Mat measured;
    cv::Mat clipped;
    float differs;  // mean difference after the thing over the region; 10 over the outline
    bool joins;
  };
  const Case cases[] = {
      {"an arc along the rim", arc, disc, none, 11, true},
      {"the region the thing was chosen from", chosen | old_place, disc | old_place,
       cv::Mat(old_place & ~disc), 10, false},
      {"an arc that agrees by chance", arc, disc, none, 30, false},
      {"an arc off the measured pixels", arc, outline, none, 11, false},
      {"an arc in white", arc, disc, arc, 11, false},
      {"an arc beyond the ring", far_arc, disc | far_arc, none, 11, false},
  };
  for (const Case& c : cases) {
    cv::Mat1f after_thing(size, 40.f);
    after_thing.setTo(10.f, outline);
    after_thing.setTo(c.differs, c.region & ~outline);
    std::vector<zoom::Region> regions = zoom::largest_regions(c.region, 4);
    if (cv::countNonZero(c.region & chosen) == 0) regions.push_back(*zoom::largest_region(chosen));
    const cv::Mat joined =
        zoom::rim_parts_reached(outline, chosen, regions, c.measured & ~c.clipped, after_thing);
    const cv::Mat beyond = c.region & ~outline;
    EXPECT_EQ(cv::countNonZero(joined & beyond), c.joins ? cv::countNonZero(beyond) : 0) << c.what;
    EXPECT_EQ(cv::countNonZero(joined & ~c.region), 0) << c.what;
  }
}

// A thing that moved left by less than its width, and a strip along its top that what agrees
// better after it parted from it. Of the strip, the motion was measured on its right two fifths;
// where its left three fifths show tones like those of the ground that the frame shows there, the
// frame did not change, and nothing could be measured on them: the strip is the thing's own part.
// Where the frame changed there and the motion did not explain it, or changed on too little of the
// strip to tell, or the strip agrees with the target half as badly again as the thing, or lies in
// white, it is a chance match and stays out.
// Where nothing tells where the frame changed, the strip must lie mostly on what was measured.
TEST(WithItsOtherParts, JoinsAPartOfTheThingWhoseOtherPixelsDidNotChange) {
  const cv::Size size(200, 160);
  const cv::Point shift(-50, 0);
  cv::Mat thing(size, CV_8UC1, cv::Scalar(0)), strip = thing.clone();
  thing(cv::Rect(40, 60, 120, 80)) = 255;
  strip(cv::Rect(60, 40, 80, 12)) = 255;
  cv::Mat right_of_strip = strip.clone();
  right_of_strip.colRange(0, 108) = 0;  // 32 of its 80 columns
  cv::Mat end_of_strip = strip.clone();
  end_of_strip.colRange(0, 128) = 0;  // 12 of its 80 columns
  const cv::Mat none(size, CV_8UC1, cv::Scalar(0));
  const std::vector<zoom::Region> regions = zoom::largest_regions(thing | strip, 4);
  ASSERT_EQ(regions.size(), 2u);
  struct Case {
    const char* what;
    cv::Mat measured;    // of the strip
    cv::Mat measurable;  // of the strip; empty where nothing tells
    cv::Mat clipped;
    float differs;  // mean difference after the thing over the strip; 10 over the thing
    bool joins;
  };
  const Case cases[] = {
      {"the rest of the strip did not change", right_of_strip, right_of_strip, none, 10, true},
      {"the rest of the strip changed", right_of_strip, strip, none, 10, false},
      {"little of the strip could be measured", end_of_strip, end_of_strip, none, 10, false},
      {"the strip agrees by chance", strip, strip, none, 15, false},
      {"the strip lies in white", strip, strip, strip, 10, false},
      {"nothing tells, and most is measured", strip & ~right_of_strip, {}, none, 10, true},
      {"nothing tells, and little is measured", right_of_strip, {}, none, 10, false},
  };
  for (const Case& c : cases) {
    cv::Mat1f after_thing(size, 40.f);
    after_thing.setTo(10.f, thing);
    after_thing.setTo(c.differs, strip);
    const cv::Mat measurable = c.measurable.empty() ? cv::Mat() : cv::Mat(thing | c.measurable);
    const cv::Mat whole = zoom::with_its_other_parts(thing, regions, thing | c.measured, measurable,
                                                     c.clipped, shift, after_thing);
    EXPECT_EQ(cv::countNonZero(whole & strip), c.joins ? cv::countNonZero(strip) : 0) << c.what;
    EXPECT_EQ(cv::countNonZero(whole & ~strip), cv::countNonZero(thing)) << c.what;
  }
}

// The cut-out's area around a thing that moved far in a darker frame, from level-1 boxes, in luma
// pixels. What the thing was found on lies where the reference shows it, and the area reaches the
// motion on to where the frame shows it. Inside the reference's white nothing matches, and on a
// chained target only the frame's own long vectors may show the thing: the reference, white where
// the thing came from, less so where it was found and not around it, tells so, and the area
// reaches back there too. Had it not, the part of the reference's thing beyond the area kept the
// warp after the camera, a straight edge through the thing.
TEST(CutOutArea, ReachesBackToTheReferencesWhiteThing) {
  const cv::Size region(2048, 1536);
  const cv::Rect references_place(410, 345, 152, 153);  // level-1 pixels
  const cv::Point2f motion(-61.8f, 0.1f);
  const cv::Point moved(-62, 0);  // the motion, whole level-1 pixels
  const cv::Rect frames_place = references_place + moved;
  const auto full = [](cv::Rect level1) { return cv::Rect(2 * level1.tl(), 2 * level1.br()); };
  cv::Mat grey(region, CV_8UC1, cv::Scalar(120));
  cv::Mat white_thing = grey.clone();
  const cv::Rect thing_full = full(references_place);
  cv::circle(white_thing, (thing_full.tl() + thing_full.br()) / 2, thing_full.width / 2,
             cv::Scalar(255), cv::FILLED);
  const cv::Mat white_sky(region, CV_8UC1, cv::Scalar(255));
  // White but for the frame's thing beside the reference's place.
  cv::Mat white_around(region, CV_8UC1, cv::Scalar(255));
  white_around.colRange(2 * frames_place.x, 2 * references_place.x) = 120;
  const struct {
    const char* name;
    cv::Rect shown;
    bool darker;
    const cv::Mat& reference;
    cv::Rect area;  // grown by the margin
  } kCases[] = {
      {"found where the frame shows it, the reference white where it came from", frames_place, true,
       white_thing, full(frames_place | references_place | (frames_place + moved))},
      {"found where the reference shows it", references_place, true, white_thing,
       full(references_place | frames_place)},
      {"found where the frame shows it, the reference not white", frames_place, true, grey,
       full(frames_place | (frames_place + moved))},
      {"the reference white all over", frames_place, true, white_sky,
       full(frames_place | (frames_place + moved))},
      {"the reference white around its place too, as a clipped sky", frames_place, true,
       white_around, full(frames_place | (frames_place + moved))},
      {"brighter", references_place, false, white_thing, full(references_place)},
  };
  for (const auto& [name, shown, darker, reference, area] : kCases) {
    SCOPED_TRACE(name);
    const zoom::MovedThing thing{darker ? motion : -motion, shown, {}, {}, {}};
    EXPECT_EQ(zoom::cut_out_area(thing, region, darker, reference), grown(area, darker ? 64 : 32));
  }
}

// What the flow finds a thing on stops short of its edge by a share of the thing: in a 12 MP
// picture of a disc that moved in the dark frame by less than its width, its long vectors began a
// fifth of the disc's width inside the reference's place. A margin of as many pixels at any size
// left the frame's disc, where it lay, up to 48 pixels beyond the area, and the fused picture
// showed a grey sliver of it in a pale sea. The area takes in where the thing lay at either size.
TEST(CutOutArea, TakesInWhereADarkerFramesThingLayAtAnySize) {
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    const int across = region.height / 10;  // level-1 pixels
    const cv::Rect references_place(region.width / 5, region.height * 9 / 40, across, across);
    const int inset = across / 5;
    const cv::Rect shown(references_place.tl() + cv::Point(inset, 0),
                         references_place.size() - cv::Size(inset, 0));
    const cv::Point2f motion(-0.03f * region.width, 0);  // 6 % of the frame's width
    const cv::Rect frames_place = references_place + cv::Point(cvRound(motion.x), 0);
    const zoom::MovedThing thing{motion, shown, {}, {}, {}};
    const cv::Mat grey(region, CV_8UC1, cv::Scalar(120));
    const cv::Rect area = zoom::cut_out_area(thing, region, /*darker=*/true, grey);
    const cv::Rect lay(2 * frames_place.tl(), 2 * frames_place.br());
    EXPECT_EQ(area & lay, lay) << area;
  }
}

// Where the reference is white over the thing and its pale ground alike, the burst's other darker
// frame tells the thing: but only the part of it that lies over the other frame's own take of it,
// short of its edge by as far as it moved between the two. The reference's place of the rest lies
// that far on, away from the other frame; an area without it left the frame's thing at the
// reference's place cut along a straight line, and the ground after the camera showing beyond.
// The other frame lies one motion on where the reference came before both darker frames, and two
// motions back where it came between them.
TEST(CutOutArea, TakesInTheWholeReferencesPlaceOfAThingThatTheOtherDarkerFrameTold) {
  const cv::Size region(2048, 1536);
  const cv::Rect references_place(410, 345, 153, 153);  // level-1 pixels
  const cv::Point motion(-61, 0);
  const cv::Rect frames_place = references_place + motion;
  const auto full = [](cv::Rect level1) { return cv::Rect(2 * level1.tl(), 2 * level1.br()); };
  // White but for a strip of the frame's place beside the reference's, as a near-white sail.
  cv::Mat white_around(region, CV_8UC1, cv::Scalar(255));
  white_around.colRange(2 * frames_place.x, 2 * references_place.x) = 120;
  for (const bool between : {false, true}) {
    SCOPED_TRACE(between ? "the reference between the two" : "the reference before both");
    const cv::Rect others_place = frames_place + (between ? -2 * motion : motion);
    const cv::Rect told = (frames_place & others_place) - motion;  // at the reference's place
    const zoom::MovedThing thing{cv::Point2f(motion), told, {}, {}, {}, between};
    const cv::Rect area = zoom::cut_out_area(thing, region, /*darker=*/true, white_around);
    for (const cv::Rect place : {references_place, frames_place}) {
      EXPECT_EQ(area & full(place), full(place)) << area;
    }
    EXPECT_EQ(area, grown(full(references_place | frames_place), 64) & cv::Rect({}, region));
  }
}

// The frame warped after a thing that moved by `shift`: at p what the frame shows at p + shift.
cv::Mat drawn_after(const cv::Mat& frame, cv::Point shift) {
  cv::Mat drawn;
  const cv::Matx23d back(1, 0, -shift.x, 0, 1, -shift.y);
  cv::warpAffine(frame, drawn, back, frame.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  return drawn;
}

// A darker frame as the cut-out leaves it, where the frame warped after the camera is the frame as
// it came, with the chroma `frame_uv`, and `drawn` its warp after its disc, of `radius` about
// `centre` in the reference, moved by `shift` in the frame, with the chroma `drawn_uv`. The curve
// between them is `curve` (CV_8UC1, 256 levels), or the identity, the reference's chroma
// `reference_uv`. Chroma not given is grey. `measured`, where given, marks the level-1 pixels of
// the region that the disc's motion was measured on. `onto_neighbour` where `reference` stands for
// the aligned frame next to the frame.
YuvPlanes cut_out_planes_of(const cv::Mat& frame, const cv::Mat& drawn, const cv::Mat& reference,
                            cv::Point centre, int radius, cv::Point shift,
                            const cv::Mat& drawn_uv = {}, const cv::Mat& frame_uv = {},
                            const cv::Mat& reference_uv = {}, const cv::Mat& measured = {},
                            cv::Mat curve = {}, bool onto_neighbour = false) {
  const cv::Size region = frame.size();
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const auto or_grey = [&](const cv::Mat& uv) { return uv.empty() ? grey_uv.clone() : uv.clone(); };
  const YuvPlanes aligned{frame.clone(), or_grey(frame_uv)};
  const YuvPlanes followed{drawn, or_grey(drawn_uv)};
  if (curve.empty()) {
    curve.create(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = v;
  }
  const cv::Rect level1_disc((centre - cv::Point(radius, radius)) / 2, cv::Size(radius, radius));
  const zoom::MovedThing thing{cv::Point2f(shift) / 2, level1_disc, measured, {}, {}};
  const cv::Rect area = zoom::cut_out_area(thing, region, /*darker=*/true, reference);
  zoom::cut_out_the_thing({aligned, followed, {}},
                          {reference, or_grey(reference_uv), curve, /*darker=*/true}, thing, area,
                          onto_neighbour);
  return aligned;
}

// Its luma alone.
cv::Mat cut_out_of(const cv::Mat& frame, const cv::Mat& drawn, const cv::Mat& reference,
                   cv::Point centre, int radius, cv::Point shift, bool onto_neighbour = false) {
  return cut_out_planes_of(frame, drawn, reference, centre, radius, shift, {}, {}, {}, {}, {},
                           onto_neighbour)
      .y;
}

// A textured disc, a tenth of the frame's height in radius, that moved left in a darker frame by
// 0.8 of its radius over textured ground, both of levels below 240. The reference shows the disc
// in the middle, and at p the look at p + shift.
struct TexturedDiscThatMoved {
  TexturedDiscThatMoved(cv::Size region, uint64_t seed)
      : region(region),
        radius(region.height / 10),
        centre(region.width / 2, region.height / 2),
        shift(-radius * 4 / 5, 0),
        ground(region, CV_8UC1),
        look(region, CV_8UC1) {
    cv::RNG rng(seed);
    rng.fill(ground, cv::RNG::UNIFORM, 0, 240);
    rng.fill(look, cv::RNG::UNIFORM, 0, 240);
  }

  // The ground with the disc's look over it, the disc centred at `at`, and the disc.
  std::pair<cv::Mat, cv::Mat> with_disc(cv::Point at) const {
    cv::Mat image = ground.clone(), disc(region, CV_8UC1, cv::Scalar(0));
    cv::circle(disc, at, radius, cv::Scalar(255), cv::FILLED);
    const cv::Rect whole({}, region);
    cv::Mat moved_look(region, CV_8UC1, cv::Scalar(0));
    const cv::Point by = at - centre - shift;
    look(whole & (whole - by)).copyTo(moved_look(whole & (whole + by)));
    moved_look.copyTo(image, disc);
    return {image, disc};
  }

  cv::Size region;
  int radius;
  cv::Point centre, shift;  // luma pixels
  cv::Mat ground, look;
};

// The chroma pixels of `notch` (luma pixels) within the reference's disc, a CV_8UC1 mask of half
// the region.
cv::Mat chroma_pixels_of(const TexturedDiscThatMoved& d, cv::Rect notch) {
  cv::Mat in_notch(d.region, CV_8UC1, cv::Scalar(0)), where;
  in_notch(notch) = 255;
  cv::resize(in_notch & d.with_disc(d.centre).second, where, d.region / 2, 0, 0, cv::INTER_NEAREST);
  return where;
}

// Of the chroma pixels of `notch` within the reference's disc, those that the cut-out leaves
// without the chroma `drawn`, which the frame after the thing shows there, where the chroma of the
// warp after it is `drawn_uv`, and `frame_uv` and `reference_uv` those of cut_out_planes_of.
int notch_left_to_the_camera(const TexturedDiscThatMoved& d, cv::Rect notch, uchar drawn,
                             const cv::Mat& drawn_uv, const cv::Mat& frame_uv = {},
                             const cv::Mat& reference_uv = {}) {
  const auto [reference, references_disc] = d.with_disc(d.centre);
  const cv::Mat frame = d.with_disc(d.centre + d.shift).first;
  const cv::Mat drawn_y = drawn_after(frame, d.shift);
  EXPECT_EQ(cv::countNonZero((drawn_y != reference) & references_disc), 0);
  const YuvPlanes aligned = cut_out_planes_of(frame, drawn_y, reference, d.centre, d.radius,
                                              d.shift, drawn_uv, frame_uv, reference_uv);
  cv::Mat planes[2];
  cv::split(aligned.uv, planes);
  return cv::countNonZero((planes[0] != drawn) & chroma_pixels_of(d, notch));
}

// A textured disc that moved left in a darker frame by 0.8 of its radius, over textured ground, and
// a flat band down the disc where the frame shows a flat post of the ground, 8 levels paler: there
// the frame hardly changed, and a band as wide at any size parts what changed. Its width is a share
// of the disc, 45 pixels at 12 MP: a closing of what changed as many pixels wide at any size left
// that band open, the disc's part beyond it was a smaller region that the cut-out took for chance,
// and the frame kept its own warp over a fifth of the disc. The cut-out replaces the whole disc.
// A thing that moved left by less than its width: the cut-out replaced it at the reference's place,
// and over the part of its own place beside that, where it drew what the warp after the thing
// brings. The frame's thing hid that part: where the reference is white, which any tone agrees
// with, its cells are to be repainted with the rest of the own place. Elsewhere the deghosting
// judges it by its tones, and of the reference's place nothing is marked, its part that overlaps
// the own place neither.
TEST(CellsWhereTheThingLay, TakeTheGroundThatTheCutOutDrewOverTheOwnPlaceWhereTheReferenceIsWhite) {
  const cv::Size frame(256, 64);
  constexpr int kMotion = -64;  // pixels
  const cv::Rect theirs(112, 16, 96, 32), drawn(64, 16, 48, 32);
  const cv::Rect own = theirs + cv::Point(kMotion, 0);
  cv::Mat cut(frame, CV_8UC1, cv::Scalar(0));
  cut(theirs | drawn).setTo(255);
  cv::Mat sky(frame, CV_8UC1, cv::Scalar(255));
  sky(theirs).setTo(0);
  const auto cells = [](cv::Rect pixels) {
    return cv::Rect(pixels.tl() / kMapCell, pixels.size() / kMapCell);
  };
  const auto marked = [](const cv::Mat& lay, cv::Rect where) {
    return cv::countNonZero(lay(where));
  };
  for (const bool white : {true, false}) {
    SCOPED_TRACE(white ? "white sky" : "sky below the clip");
    const cv::Mat lay = zoom::cells_where_the_thing_lay(
        cut, white ? sky : cv::Mat(), cv::Rect({}, frame), cv::Point2f(kMotion, 0), frame);
    EXPECT_EQ(marked(lay, cells(drawn)), white ? cells(drawn).area() : 0);
    EXPECT_EQ(marked(lay, cells(theirs)), 0);
    // Where the frame still shows its thing, beyond what the cut-out replaced, either way.
    const cv::Rect shown(own.x, own.y, drawn.x - own.x, own.height);
    EXPECT_EQ(marked(lay, cells(shown)), cells(shown).area());
  }
}

TEST(CutOutTheThing, ReplacesAThingWhoseFlatBandMatchesTheGroundBesideItAtAnySize) {
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 11);
    const int radius = d.radius;
    const cv::Point centre = d.centre, shift = d.shift;
    const cv::Range band(centre.x + radius * 2 / 5, centre.x + radius * 11 / 20);
    d.ground.colRange(band) = 108;
    d.look.colRange(band + shift.x) = 100;  // the disc's part that the reference shows there
    const auto [reference, references_disc] = d.with_disc(centre);
    const cv::Mat frame = d.with_disc(centre + shift).first;
    const cv::Mat drawn = drawn_after(frame, shift);
    ASSERT_EQ(cv::countNonZero((drawn != reference) & references_disc), 0);
    const cv::Mat aligned = cut_out_of(frame, drawn, reference, centre, radius, shift);
    const int wrong = cv::countNonZero((aligned != reference) & references_disc);
    EXPECT_LT(wrong, cv::countNonZero(references_disc) / 100) << "pixels of the disc";
  }
}

// A textured disc that moved left in a darker frame by 0.8 of its radius, with a flat notch down
// from its top where the frame shows a flat patch of the ground beside it, 8 levels paler: the
// frame hardly changed there, and what changed runs about the notch. The notch is a share of the
// disc, as wide as the closing of the outline's notches bridges once what changed is widened on
// either side: where that widening stayed 4 pixels at 12 MP, the notch stayed open, and the frame
// kept its own warp over it. The cut-out replaces the notch's deeper half, where both its sides are
// the disc's; at its top one side is the disc's thin rim.
TEST(CutOutTheThing, ReplacesAThingWithAFlatNotchAsWideAsTheClosingBridgesAtAnySize) {
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 13);
    const int radius = d.radius;
    const cv::Point centre = d.centre, shift = d.shift;
    const cv::Rect notch(centre.x + radius / 5, centre.y - radius, radius * 57 / 100,
                         radius * 4 / 5);
    d.ground(notch) = 108;
    d.look(notch + shift) = 100;  // the disc's part that the reference shows there
    const auto [reference, references_disc] = d.with_disc(centre);
    const cv::Mat frame = d.with_disc(centre + shift).first;
    const cv::Mat drawn = drawn_after(frame, shift);
    ASSERT_EQ(cv::countNonZero((drawn != reference) & references_disc), 0);
    const cv::Mat aligned = cut_out_of(frame, drawn, reference, centre, radius, shift);
    const cv::Rect deep(notch.x, notch.y + notch.height / 2, notch.width, notch.height / 2);
    const int wrong = cv::countNonZero(aligned(deep) != reference(deep));
    EXPECT_LT(wrong, deep.area() / 100) << "pixels of the notch's deeper half";
  }
}

// A textured disc that moved left in a darker frame farther than its width, over ground of the
// same faint texture, as red paint on a red door: the frame after the camera differs from the
// reference by some 13 levels on average, over the disc and where the frame shows it alike, and the
// frame after the disc not at all. The outline asked for a mean difference of 16 before it took a
// pixel, and left the disc, or a part of it, to the frame after the camera. The cut-out replaces
// the disc.
TEST(CutOutTheThing, ReplacesAFaintThingOverGroundAsFaintAsItselfAtAnySize) {
  constexpr int kFaintest = 100, kContrast = 38;  // levels: the texture's range
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 29);
    d.shift = {-d.radius * 5 / 2, 0};
    cv::RNG rng(31);
    rng.fill(d.ground, cv::RNG::UNIFORM, kFaintest, kFaintest + kContrast);
    rng.fill(d.look, cv::RNG::UNIFORM, kFaintest, kFaintest + kContrast);
    const auto [reference, references_disc] = d.with_disc(d.centre);
    const cv::Mat frame = d.with_disc(d.centre + d.shift).first;
    const cv::Mat drawn = drawn_after(frame, d.shift);
    const cv::Mat aligned = cut_out_of(frame, drawn, reference, d.centre, d.radius, d.shift);
    const int wrong = cv::countNonZero((aligned != reference) & references_disc);
    EXPECT_LT(wrong, cv::countNonZero(references_disc) / 100) << "pixels of the disc";
  }
}

// A textured disc that moved left in a darker frame by 0.8 of its radius, along a flat stripe
// across the picture, 0.4 of its radius high, above its middle, which the disc shows in the same
// tone: over the stripe, the frame after the camera shows what the reference shows, the disc's own
// stripe where it overlaps its old place and the ground's beyond it, and so it does where the
// stripe's match lies. What agrees better after the disc fell apart into the part above the stripe
// and the larger part below it, the cut-out kept the larger alone, and the frame showed its own
// disc over the upper part, as a lettering above a yellow stripe shown twice. The disc's motion
// was measured on its pixels off the stripe, the upper part's among them: the cut-out replaces the
// whole disc, stripe and all.
TEST(CutOutTheThing, ReplacesAThingThatItsOwnFlatStripeAlongItsMotionPartsAtAnySize) {
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 23);
    const int radius = d.radius;
    const cv::Point centre = d.centre, shift = d.shift;
    const cv::Range stripe(centre.y - radius / 2, centre.y - radius / 2 + radius * 2 / 5);
    d.look.rowRange(stripe) = 100;
    d.ground.rowRange(stripe) = 100;
    const auto [reference, references_disc] = d.with_disc(centre);
    const cv::Mat frame = d.with_disc(centre + shift).first;
    const cv::Mat drawn = drawn_after(frame, shift);
    ASSERT_EQ(cv::countNonZero((drawn != reference) & references_disc), 0);
    cv::Mat measured = references_disc.clone();
    measured.rowRange(stripe) = 0;
    cv::resize(measured, measured, region / 2, 0, 0, cv::INTER_NEAREST);
    const cv::Mat aligned =
        cut_out_planes_of(frame, drawn, reference, centre, radius, shift, {}, {}, {}, measured).y;
    cv::Mat above = references_disc.clone();
    above.rowRange(stripe.start, region.height) = 0;
    EXPECT_LT(cv::countNonZero((aligned != reference) & above), cv::countNonZero(above) / 100)
        << "pixels of the disc above the stripe";
    EXPECT_LT(cv::countNonZero((aligned != reference) & references_disc),
              cv::countNonZero(references_disc) / 100)
        << "pixels of the disc";
  }
}

// A textured disc that moved left in a brighter frame by 0.8 of its radius, and a patch of ground
// beside it, within the disc's square, that changed in the frame, as sand whose grains moved: the
// frame shows the patch's ground inverted, and a shift away it shows that ground again, in grains
// some twenty levels off. After the disc's motion the patch agrees with the reference better than
// after the camera, but far worse than the disc does, and its pixels lay among those that the
// motion was measured on. The cut-out took the patch for a part of the disc and drew it from a
// shift away; it leaves it to the frame after the camera, and the deghosting.
TEST(CutOutTheThing, LeavesAPatchThatAgreesAfterTheThingByChance) {
  const cv::Size region(2048, 1536);
  TexturedDiscThatMoved d(region, 37);
  const int radius = d.radius, side = radius / 5;
  const cv::Point centre = d.centre, shift = d.shift;
  const auto [reference, references_disc] = d.with_disc(centre);
  cv::Mat frame = d.with_disc(centre + shift).first;
  const cv::Rect patch(centre.x + radius - side, centre.y - radius, side, side);
  cv::Mat grains(patch.size(), CV_16SC1);
  cv::RNG(41).fill(grains, cv::RNG::UNIFORM, -20, 21);
  cv::Mat again;
  cv::add(reference(patch), grains, again, cv::noArray(), CV_8U);
  again.copyTo(frame(patch + shift));
  cv::Mat(255 - reference(patch)).copyTo(frame(patch));
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  const YuvPlanes followed{drawn_after(frame, shift), grey_uv.clone()};
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = v;
  cv::Mat measured = references_disc.clone();
  measured(patch) = 255;
  cv::resize(measured, measured, region / 2, 0, 0, cv::INTER_NEAREST);
  const cv::Rect level1_disc((centre - cv::Point(radius, radius)) / 2, cv::Size(radius, radius));
  const zoom::MovedThing thing{cv::Point2f(shift) / 2, level1_disc, measured, {}, {}};
  const cv::Rect area = zoom::cut_out_area(thing, region, /*darker=*/false, reference);
  zoom::cut_out_the_thing({aligned, followed, {}}, {reference, {}, curve, /*darker=*/false}, thing,
                          area);
  cv::Mat at_the_patch(region, CV_8UC1, cv::Scalar(0));
  at_the_patch(patch) = 255;
  EXPECT_LT(cv::countNonZero((aligned.y != frame) & at_the_patch), patch.area() / 100)
      << "pixels of the patch";
  EXPECT_LT(cv::countNonZero((aligned.y != reference) & references_disc),
            cv::countNonZero(references_disc) / 100)
      << "pixels of the disc";
}

// The wall along a disc, outside it, as far as the window's half reaches.
cv::Mat wall_along(const cv::Mat& disc) {
  cv::Mat reached;
  cv::dilate(disc, reached, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
  return reached & ~disc;
}

// That the cut-out left all but 1 % of the pixels of `wall` in `aligned` within `bar` levels of
// `wanted`.
void expect_wall_kept(const cv::Mat& aligned, const cv::Mat& wanted, const cv::Mat& wall, int bar) {
  cv::Mat off;
  cv::absdiff(aligned, wanted, off);
  EXPECT_LT(cv::countNonZero((off > bar) & wall), cv::countNonZero(wall) / 100)
      << "pixels of the wall along the disc, of " << cv::countNonZero(wall);
}

// A dark textured disc that moved left in a darker frame by 0.8 of its radius, before a pale wall
// that begins at the reference's disc, with a darker sky left of it: beside the frame's own disc,
// the frame shows the sky. The frame changed where it shows its disc, and a mean over a window
// carried that change a few pixels past the disc's rim, so that where the thing's match lay a
// few pixels beyond the frame's disc, on the sky, the outline was kept as the thing's. There the
// frame after the camera shows the frame's disc, and the frame after the thing the sky beside it,
// neither what the reference shows: a dark line along the reference's disc, on the wall, which
// the fusion took where the reference clipped the wall. The place that the disc hid is filled
// there, with the wall.
TEST(CutOutTheThing, FillsTheWallAlongTheThingsRimWhereItsMatchLiesBesideTheFramesOwnThing) {
  constexpr int kSky = 90, kWall = 200, kGrain = 6;  // levels
  constexpr int kOff = 16;                           // levels off the reference: a wrong pixel
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 37);
    cv::RNG rng(41);
    rng.fill(d.ground, cv::RNG::UNIFORM, 0, kGrain);
    rng.fill(d.look, cv::RNG::UNIFORM, 10, 70);
    const int wall_from = d.centre.x - d.radius;
    d.ground.colRange(0, wall_from) += kSky;
    d.ground.colRange(wall_from, region.width) += kWall;
    const auto [reference, references_disc] = d.with_disc(d.centre);
    const auto [frame, frames_disc] = d.with_disc(d.centre + d.shift);
    const cv::Mat drawn = drawn_after(frame, d.shift);
    const cv::Mat aligned = cut_out_of(frame, drawn, reference, d.centre, d.radius, d.shift);
    // The wall along the reference's disc where the frame shows its own disc.
    cv::Mat rim = wall_along(references_disc) & frames_disc;
    rim.colRange(0, wall_from) = 0;
    ASSERT_GT(cv::countNonZero(rim), 500);
    expect_wall_kept(aligned, reference, rim, kOff);
  }
}

// A dark textured disc that moved left in a darker frame by 0.8 of its radius, before a wall that
// the reference clips and the frame shows some twenty levels darker left of the reference's
// centre, in its shade: beside the frame's own disc, the warp after the disc shows the shaded
// wall. A mean over a window carried the frame's change a few pixels past the reference's disc, on
// the side away from the frame's disc, and the outline took the warp after the disc there; the
// curve brings both of the frame's tones of the wall within a few dozen levels of the clip, so
// that the shaded wall, brightened, hardly missed the reference's white: a dark line along the
// reference's disc, which the fusion took where the reference clipped the wall. There the frame
// shows the wall, as it shows it around, and keeps it. So too where the frame's wall is nearly
// white and its shade some sixty levels darker, which the curve takes to the clip as well: the
// shaded wall, brightened, agrees with the reference's white, and the warp after the disc drew
// a grey band along the disc's rim on a white tower; also where the disc's match lies beyond the
// reference's disc, on the wall that the reference clips, which no more tells the shade from white
// there than it does here.
TEST(CutOutTheThing, KeepsTheFramesWhiteBesideTheThingWhereTheWarpAfterItMissesThatWhite) {
  constexpr int kGrain = 6;  // levels
  constexpr int kLift = 90;  // levels that the curve adds
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(v + kLift);
  struct Wall {
    int lit, shaded;  // the frame's levels of the wall
  };
  for (const auto& [wall, region] : {std::pair{Wall{150, 128}, cv::Size(2048, 1536)},
                                     std::pair{Wall{150, 128}, cv::Size(4000, 3000)},
                                     std::pair{Wall{240, 175}, cv::Size(2048, 1536)},
                                     std::pair{Wall{240, 175}, cv::Size(4000, 3000)}}) {
    SCOPED_TRACE(testing::Message() << region << ", wall " << wall.lit << " and " << wall.shaded);
    TexturedDiscThatMoved d(region, 59);
    cv::RNG rng(61);
    rng.fill(d.ground, cv::RNG::UNIFORM, 0, kGrain);
    rng.fill(d.look, cv::RNG::UNIFORM, 10, 70);
    const int lit_from = d.centre.x;
    d.ground.colRange(0, lit_from) += wall.shaded;
    d.ground.colRange(lit_from, region.width) += wall.lit;
    auto [reference, references_disc] = d.with_disc(d.centre);
    cv::LUT(reference, curve, reference);
    reference.colRange(lit_from, region.width)
        .setTo(255, ~references_disc.colRange(lit_from, region.width));
    const auto [frame, frames_disc] = d.with_disc(d.centre + d.shift);
    const cv::Mat drawn = drawn_after(frame, d.shift);
    const cv::Mat aligned = cut_out_planes_of(frame, drawn, reference, d.centre, d.radius, d.shift,
                                              {}, {}, {}, {}, curve)
                                .y;
    // The wall along the reference's disc where the frame shows the lit wall.
    cv::Mat rim = wall_along(references_disc) & ~frames_disc;
    rim.colRange(0, lit_from) = 0;
    ASSERT_GT(cv::countNonZero(rim), 200);
    ASSERT_EQ(cv::countNonZero((reference < kClippedLevel) & rim), 0);
    expect_wall_kept(aligned, frame, rim, kGrain);
  }
}

// A pale textured disc that moved left in a darker frame by 0.8 of its radius, over dark textured
// ground, as water before rock, where the reference shows a quarter of the disc's pixels some forty
// levels off the frame's, as a curve that brightens the frame near white raises its grain: along
// the disc's rim the warp after the disc misses the reference there, pixel by pixel, but its match
// lies on the frame's disc, and it shows the disc. Filled from the reference, the rim took specks.
// The cut-out keeps the warp after the disc over all of the disc.
TEST(CutOutTheThing, KeepsTheThingsRimWhereItsMatchLiesOnTheFramesThingThoughItsGrainMisses) {
  constexpr int kGrainOff = 40;  // levels
  const cv::Size region(2048, 1536);
  TexturedDiscThatMoved d(region, 43);
  cv::RNG texture(53);
  texture.fill(d.ground, cv::RNG::UNIFORM, 0, 60);
  texture.fill(d.look, cv::RNG::UNIFORM, 150, 210);
  const auto [frame, frames_disc] = d.with_disc(d.centre + d.shift);
  auto [reference, references_disc] = d.with_disc(d.centre);
  cv::Mat1b off(region), darker(region);
  cv::RNG rng(47);
  rng.fill(off, cv::RNG::UNIFORM, 0, 4);
  rng.fill(darker, cv::RNG::UNIFORM, 0, 2);
  const cv::Mat grainy = (off == 0) & references_disc;
  cv::Mat raised, lowered;
  cv::add(reference, kGrainOff, raised, grainy & (darker == 0));
  cv::subtract(reference, kGrainOff, lowered, grainy & (darker != 0));
  raised.copyTo(reference, grainy & (darker == 0));
  lowered.copyTo(reference, grainy & (darker != 0));
  const cv::Mat drawn = drawn_after(frame, d.shift);
  const cv::Mat aligned = cut_out_of(frame, drawn, reference, d.centre, d.radius, d.shift);
  // The disc's rim, as far in as the window reaches twice.
  cv::Mat within, rim;
  cv::erode(references_disc, within, cv::getStructuringElement(cv::MORPH_ELLIPSE, {13, 13}));
  rim = references_disc & ~within;
  for (const auto& [part, name] : {std::pair{references_disc, "disc"}, std::pair{rim, "rim"}}) {
    EXPECT_LT(cv::countNonZero((aligned != drawn) & part), cv::countNonZero(part) / 100)
        << "pixels of the " << name << ", of " << cv::countNonZero(part);
  }
}

// A textured disc that moved left in a darker frame by 0.8 of its radius, with a flat part at its
// rim, as wide as 0.4 of the radius, over flat ground as bright: there both warps agree with the
// reference, in luma, and the outline has a notch open to its edge. The disc's part is yellow and
// the ground's pale, and in a 12 MP frame the closing of the notches, as many pixels wide at any
// size, left the notch to the frame after the camera: the deghosting trusted the pale ground in
// blocks within the disc. The outline takes the notch at any size.
TEST(CutOutTheThing, TakesANotchWhereBothWarpsAgreeWithTheReferenceAtAnySize) {
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 17);
    const int radius = d.radius;
    const cv::Point centre = d.centre, shift = d.shift;
    // Beyond the frame's disc, from within the reference's out past its rim.
    const cv::Rect notch(centre.x + radius * 2 / 5, centre.y - radius / 5, radius, radius * 2 / 5);
    d.ground(notch) = 108;
    d.look(notch + shift) = 108;  // the disc's part that the reference shows there
    // The frame after the thing is told apart by its chroma alone.
    const cv::Mat yellow_uv(region / 2, CV_8UC2, cv::Scalar(88, 140));
    EXPECT_LT(notch_left_to_the_camera(d, notch, 88, yellow_uv),
              cv::countNonZero(chroma_pixels_of(d, notch)) / 10)
        << "chroma pixels of the notch";
  }
}

// The same disc with a notch too wide for any closing, where the reference is nearly white in
// luma: a golden yellow that clips in red and green, over which the frame's disc, moved, shows
// that golden yellow and the ground it left shows a cream as bright. In luma both warps agree with
// the reference alike, and the outline left the notch to the frame after the camera: the
// deghosting trusted the cream in a block within the golden disc. The reference's chroma tells
// them apart, and the outline takes the notch.
TEST(CutOutTheThing, TakesANearlyWhiteNotchWhoseHueOnlyTheWarpAfterTheThingShows) {
  constexpr uint8_t kNearWhite = 242;
  const cv::Scalar golden(88, 140), cream(118, 132);  // U, V
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 23);
    const int radius = d.radius;
    const cv::Point centre = d.centre, shift = d.shift;
    const cv::Rect notch(centre.x + radius * 2 / 5, centre.y - radius * 2 / 5, radius,
                         radius * 4 / 5);
    d.ground(notch) = kNearWhite;
    d.look(notch + shift) = kNearWhite;
    const cv::Mat where = chroma_pixels_of(d, notch);
    const auto grey_but = [&](const cv::Scalar& there) {
      cv::Mat uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
      uv.setTo(there, where);
      return uv;
    };
    EXPECT_LT(notch_left_to_the_camera(d, notch, golden[0], grey_but(golden), grey_but(cream),
                                       grey_but(golden)),
              cv::countNonZero(where) / 10)
        << "chroma pixels of the notch";
  }
}

// The same disc in a darker frame that the reference's curve brightens twice as steeply above a
// knee, and a notch of it a bright yellow that the reference shows nearly clipped, over a grey
// ground that the curve brings as near the reference's luma. Brightened as luma, the frame's
// yellow stands some twenty levels above the reference's, where each primary brightened lands on
// it, and the grey a few below: the warp after the camera was the closer, the chroma was never
// compared, and the cut-out left the notch to the grey ground. It takes the notch.
TEST(CutOutTheThing, TakesABrightYellowNotchWhoseLumaAloneTheCurveRaisesAboveTheReferences) {
  const cv::Size region(2048, 1536);
  TexturedDiscThatMoved d(region, 23);
  d.ground.convertTo(d.ground, CV_8U, 100.0 / 240);
  d.look.convertTo(d.look, CV_8U, 100.0 / 240);
  const int radius = d.radius;
  const cv::Point centre = d.centre, shift = d.shift;
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(2 * v - 100);
  for (int v = 0; v < 100; ++v) curve.at<uint8_t>(v) = v;
  const auto yuv_of = [](const cv::Vec3b& bgr) {
    const cv::Mat yuv = bgr2yuv_neon(cv::Mat(2, 2, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2])));
    return std::pair(yuv.at<uint8_t>(0, 0), yuv.at<cv::Vec2b>(2, 0));
  };
  const auto [yellow, yellow_uv] = yuv_of({80, 200, 200});  // as the frame shows it
  const auto [bright, bright_uv] = yuv_of({80, 255, 255});  // as the reference does
  constexpr uint8_t kGround = 166;                          // grey, as the frame shows it
  ASSERT_GE(bright, zoom::kNearlyClipped);
  ASSERT_GT(curve.at<uint8_t>(yellow) - bright, zoom::kChangedMean);
  const cv::Rect notch(centre.x + radius * 2 / 5, centre.y - radius * 2 / 5, radius,
                       radius * 4 / 5);
  d.ground(notch) = kGround;
  d.look(notch + shift) = yellow;
  const auto [textured, references_disc] = d.with_disc(centre);
  const auto [frame, frames_disc] = d.with_disc(centre + shift);
  cv::Mat reference;
  cv::LUT(textured, curve, reference);
  cv::Mat in_notch(region, CV_8UC1, cv::Scalar(0));
  in_notch(notch) = 255;
  const cv::Mat yellow_there = in_notch & references_disc;
  reference.setTo(bright, yellow_there);
  const auto uv_where = [&](const cv::Mat& where, cv::Vec2b uv) {
    cv::Mat half, planes(region / 2, CV_8UC2, cv::Scalar(128, 128));
    cv::resize(where, half, region / 2, 0, 0, cv::INTER_NEAREST);
    planes.setTo(cv::Scalar(uv[0], uv[1]), half);
    return planes;
  };
  const cv::Mat frame_uv = uv_where(drawn_after(yellow_there, -shift) & frames_disc, yellow_uv);
  const cv::Mat drawn = drawn_after(frame, shift);
  const YuvPlanes aligned = cut_out_planes_of(frame, drawn, reference, centre, radius, shift,
                                              uv_where(yellow_there, yellow_uv), frame_uv,
                                              uv_where(yellow_there, bright_uv), {}, curve);
  EXPECT_LT(cv::countNonZero((aligned.y != drawn) & yellow_there),
            cv::countNonZero(yellow_there) / 10)
      << "pixels of the notch";
}

// A grey textured disc that moved left in a darker frame by 0.8 of its radius over grey ground,
// and beside it, above and to the right, a still red cap that the reference clips in red alone,
// its shade rising to the right. Compared as luma, the cap stood some thirty levels below what the
// curve makes of the frame's, and the frame's cap a shift away, of a darker shade, matched that
// better: the outline took a lobe of the cap beside the disc, which the cut-out drew from a shift
// away. Compared by its primaries, the cap did not change, and the cut-out leaves it, while it
// still replaces the whole disc.
TEST(CutOutTheThing, LeavesTheStillGroundBesideTheThingThatTheReferenceClipsInOnePrimary) {
  const cv::Size region(2048, 1536);
  TexturedDiscThatMoved d(region, 29);
  d.ground.convertTo(d.ground, CV_8U, 110.0 / 240);
  d.look.convertTo(d.look, CV_8U, 110.0 / 240);
  const int radius = d.radius;
  const cv::Point centre = d.centre, shift = d.shift;
  const cv::Rect cap(centre.x - radius / 2, centre.y - 2 * radius, 3 * radius, 2 * radius);
  const auto with_cap = [&](cv::Point at) {
    const auto [luma, disc] = d.with_disc(at);
    cv::Mat bgr;
    cv::cvtColor(luma, bgr, cv::COLOR_GRAY2BGR);
    cv::Mat folds(cap.size() / 16, CV_8UC1);
    cv::RNG(31).fill(folds, cv::RNG::UNIFORM, 0, 16);
    cv::resize(folds, folds, cap.size(), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < cap.height; ++y) {
      for (int x = 0; x < cap.width; ++x) {
        if (disc.at<uint8_t>(cap.y + y, cap.x + x)) continue;
        const int shade = 144 + x * 90 / cap.width - folds.at<uint8_t>(y, x);
        bgr.at<cv::Vec3b>(cap.y + y, cap.x + x) = {uint8_t(shade / 6), uint8_t(shade / 3),
                                                   uint8_t(shade)};
      }
    }
    return std::pair(bgr, disc);
  };
  const auto in_yuv = [&](const cv::Mat& bgr) {
    const cv::Mat buffer = bgr2yuv_neon(bgr);
    const YuvPlanes views = YuvPlanes::of_buffer(buffer, region);
    return YuvPlanes{views.y.clone(), views.uv.clone()};
  };
  const auto [frame_bgr, frames_disc] = with_cap(centre + shift);
  const auto [still_bgr, references_disc] = with_cap(centre);
  const YuvPlanes frame = in_yuv(frame_bgr), reference = in_yuv(still_bgr * 2);
  const cv::Mat curve = curve_times(2);
  const cv::Point chroma_shift = shift / 2;
  const cv::Mat drawn = drawn_after(frame.y, shift);
  const YuvPlanes aligned =
      cut_out_planes_of(frame.y, drawn, reference.y, centre, radius, shift,
                        drawn_after(frame.uv, chroma_shift), frame.uv, reference.uv, {}, curve);

  cv::Mat beside(region, CV_8UC1, cv::Scalar(0));
  beside(cap) = 255;
  beside &= ~zoom::widened_by_ellipse(references_disc | frames_disc, 2 * zoom::kRim + 1);
  ASSERT_GT(cv::countNonZero(beside), 100000);
  cv::Mat off;
  cv::absdiff(aligned.y, frame.y, off);
  EXPECT_LT(cv::countNonZero((off > 2) & beside), cv::countNonZero(beside) / 100)
      << "pixels of the cap beside the disc";
  EXPECT_LT(cv::countNonZero((aligned.y != drawn) & references_disc),
            cv::countNonZero(references_disc) / 100)
      << "pixels of the disc";
}

// The same disc with its lower right white in the reference, and the ground beyond its rim there
// as white, as a white picket before a white wall. The frame shows both a few levels below the
// white and two apart, so neither warp agrees clearly better, and what agrees better after the
// thing stops at the white's edges: a corner of the disc cut off straight across its slanting
// rim, which a square's closing does not close. The cut-out left that corner to the frame after
// the camera, the wall, and the fused picture lost a bite of the disc. The outline takes the
// corner as far as the disc's hull: all but the sliver between the chord and the rim.
TEST(CutOutTheThing, TakesACornerWhiteOnBothSidesOfTheRimAtAnySize) {
  constexpr uint8_t kPicket = 248, kWall = 246;  // as the frame shows them
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 41);
    const int radius = d.radius;
    const cv::Point centre = d.centre, shift = d.shift;
    const cv::Rect white(centre + cv::Point(radius, radius) * 2 / 5, cv::Size(radius, radius));
    d.ground(white) = kWall;
    d.look(white + shift) = kPicket;  // the disc's part that the reference shows there
    auto [reference, references_disc] = d.with_disc(centre);
    reference(white) = 255;
    const cv::Mat frame = d.with_disc(centre + shift).first;
    const cv::Mat drawn = drawn_after(frame, shift);
    cv::Mat corner(region, CV_8UC1, cv::Scalar(0));
    corner(white) = 255;
    corner &= references_disc;
    ASSERT_EQ(cv::countNonZero((drawn != reference) & references_disc & ~corner), 0);
    const cv::Mat aligned = cut_out_of(frame, drawn, reference, centre, radius, shift);
    EXPECT_LT(cv::countNonZero((aligned != kPicket) & corner), cv::countNonZero(corner) / 4)
        << "pixels of the corner";
  }
}

// The same disc in a field that the reference clips, about the disc and where the frame shows it,
// and that the frame shows in a pale grain which the curve lifts to the clip or near it. The
// outline grows along the motion over the frame's own disc in that white and over the white
// beyond, and the hull of the outline so found spans it; the fill of what the disc hid then trims
// off what the frame's own disc gave it, and the hull's chords to those parts ran past both rims,
// where the warp after the disc showed the grain beside the frame's disc: a thread along the tops
// and bottoms of both discs. Past the hull of the disc's two places, by as far as the windows and
// the widening carry a change, a share of the frame, the frame keeps all of its white.
TEST(CutOutTheThing, KeepsTheWhitePastTheRimThatTheHullSpannedToTheTrimmedOldPlaceAtAnySize) {
  constexpr int kLift = 90;  // levels that the curve adds
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(v + kLift);
  struct Case {
    cv::Size region;
    int reach;  // pixels past the hull of the disc's two places
  };
  for (const auto& [region, reach] : {Case{{2048, 1536}, 10}, Case{{4000, 3000}, 20}}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 53);
    const int radius = d.radius;
    const cv::Point centre = d.centre, shift = d.shift;
    const cv::Rect field(centre.x - 3 * radius, centre.y - 2 * radius, 5 * radius, 4 * radius);
    cv::RNG rng(7);
    rng.fill(d.ground(field), cv::RNG::UNIFORM, 150, 240);
    auto [reference, references_disc] = d.with_disc(centre);
    cv::LUT(reference, curve, reference);
    cv::Mat white(region, CV_8UC1, cv::Scalar(0));
    white(field) = 255;
    reference.setTo(255, white & ~references_disc);
    const auto [frame, frames_disc] = d.with_disc(centre + shift);
    const cv::Mat drawn = drawn_after(frame, shift);
    const cv::Mat aligned =
        cut_out_planes_of(frame, drawn, reference, centre, radius, shift, {}, {}, {}, {}, curve).y;
    ASSERT_GT(cv::countNonZero((aligned == drawn) & references_disc),
              cv::countNonZero(references_disc) * 9 / 10);
    cv::Mat past;
    cv::dilate(zoom::convex_hull_of(references_disc | frames_disc), past,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * reach + 1, 2 * reach + 1}));
    past = white & ~past;
    EXPECT_EQ(cv::countNonZero((aligned != frame) & past), 0) << "pixels of the white";
  }
}

// The same disc beside a wall as nearly white, beyond its rim on the side away from its motion,
// where the reference has lost the hue that the frame after the camera shows there, a cream, and
// the frame after the thing, showing the wall's other part, has a grey like the reference's by
// chance. In luma both warps agree with the reference alike, and its chroma cannot tell them apart:
// the outline took the wall, and the deghosting trusted another part of it there. The outline
// leaves the wall to the frame after the camera, and still takes the disc.
TEST(CutOutTheThing, LeavesANearlyWhiteWallWhoseHueTheReferenceLostToTheFrameAfterTheCamera) {
  constexpr uint8_t kNearWhite = 236;
  const cv::Scalar cream(112, 134);  // U, V: no primary clips
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    TexturedDiscThatMoved d(region, 31);
    const int radius = d.radius;
    const cv::Point centre = d.centre, shift = d.shift;
    const cv::Rect wall(centre.x + radius, centre.y - radius / 2, radius * 3 / 5, radius);
    d.ground(wall | (wall + shift)) = kNearWhite;  // where the frame after the thing reads it too
    const auto [reference, references_disc] = d.with_disc(centre);
    const cv::Mat frame = d.with_disc(centre + shift).first;
    const cv::Mat drawn = drawn_after(frame, shift);
    cv::Mat frame_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
    const cv::Rect walls_chroma(wall.tl() / 2, wall.size() / 2);
    frame_uv(walls_chroma) = cream;
    const YuvPlanes aligned =
        cut_out_planes_of(frame, drawn, reference, centre, radius, shift, {}, frame_uv);
    EXPECT_LT(cv::countNonZero((aligned.y != reference) & references_disc),
              cv::countNonZero(references_disc) / 100)
        << "pixels of the disc";
    cv::Mat planes[2];
    cv::split(aligned.uv(walls_chroma), planes);
    EXPECT_LT(cv::countNonZero(planes[0] != cream[0]), walls_chroma.area() / 10)
        << "chroma pixels of the wall";
  }
}

// A brighter frame's disc, which moved far, warped after it by a motion that falls between
// pixels: the warp takes the disc's edge a pixel beyond the reference's outline, in tones between
// the disc's and the ground's, where the frame warped after the camera shows the ground as the
// reference does. A 3 x 3 mean of the difference at that pixel is carried by the disc's side, where
// the warp after the camera is far off, and the outline took the pixel: a pale fringe along the
// disc. The outline keeps to the reference's.
TEST(CutOutTheThing, KeepsABrighterFramesThingWithinTheReferencesOutline) {
  const cv::Size region(2048, 1536);
  const int radius = region.height / 10;
  const cv::Point centre(region.width * 2 / 5 + radius, region.height / 2);
  const cv::Point shift(region.width * 3 / 10, 0);  // luma pixels, clear of the reference's disc
  cv::RNG rng(3);
  cv::Mat ground(region, CV_8UC1), look(region, CV_8UC1);
  rng.fill(ground, cv::RNG::UNIFORM, 20, 80);
  rng.fill(look, cv::RNG::UNIFORM, 200, 240);
  const auto disc_at = [&](cv::Point at, int r) {
    cv::Mat disc(region, CV_8UC1, cv::Scalar(0));
    cv::circle(disc, at, r, cv::Scalar(255), cv::FILLED);
    return disc;
  };
  const cv::Mat references_disc = disc_at(centre, radius);
  const cv::Mat fringe = disc_at(centre, radius + 1) & ~references_disc;
  cv::Mat reference = ground.clone();
  look.copyTo(reference, references_disc);
  // The frame as taken shows the ground beside its disc as the reference does.
  cv::Mat frame = ground.clone();
  drawn_after(look, -shift).copyTo(frame, disc_at(centre + shift, radius));
  cv::Mat drawn = drawn_after(frame, shift);
  drawn.setTo(150, fringe);
  const cv::Size chroma = region / 2;
  const cv::Mat grey_uv(chroma, CV_8UC2, cv::Scalar(128, 128));
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = v;
  const cv::Rect level1_disc((centre - cv::Point(radius, radius)) / 2, cv::Size(radius, radius));
  const zoom::MovedThing thing{cv::Point2f(shift) / 2, level1_disc, {}, {}, {}};
  const cv::Rect area = zoom::cut_out_area(thing, region, /*darker=*/false, reference);
  zoom::cut_out_the_thing({aligned, {drawn, grey_uv.clone()}, {}},
                          {reference, {}, curve, /*darker=*/false}, thing, area);
  const int inside = cv::countNonZero((aligned.y != reference) & references_disc);
  EXPECT_LT(inside, cv::countNonZero(references_disc) / 100) << "pixels of the disc";
  const int beyond = cv::countNonZero((aligned.y != reference) & fringe);
  EXPECT_LT(beyond, cv::countNonZero(fringe) / 20) << "pixels of the fringe";
}

// A darker frame's dark disc that moved left by 0.8 of its radius off a wall, the frame's luma half
// the reference's, which the curve doubles. The reference's wall has its luma in `wall` and its
// chroma `reference_hue` about grey in noise of `noise` levels, with `stain`, where given, of the
// frame's hue; the frame's wall is `frame_hue` throughout, and both discs are grey.
struct WallBehindADisc {
  static constexpr int kWidth = 1024, kHeight = 768;
  static constexpr int kRadius = kHeight / 10;
  static cv::Point centre() { return {kWidth / 2, kHeight / 2}; }
  static cv::Point shift() { return {-kRadius * 4 / 5, 0}; }  // luma pixels
  static cv::Size region() { return {kWidth, kHeight}; }

  cv::Range wall;
  cv::Vec2f reference_hue, frame_hue;
  float noise;
  cv::Rect stain = {};  // chroma pixels

  // The middle of what the frame's disc hides, in chroma pixels.
  static cv::Point hidden_middle() { return (centre() + shift() - cv::Point(kRadius / 2, 0)) / 2; }

  // Grey grain of levels from 0 to below `most`, drawn by `seed` at an eighth of the region and
  // spread smoothly over it (CV_8UC3): a surface's coarse texture.
  static cv::Mat coarse_grain(uint64_t seed, int most) {
    cv::Mat grain(region() / 8, CV_8UC1);
    cv::RNG(seed).fill(grain, cv::RNG::UNIFORM, 0, most);
    cv::resize(grain, grain, region(), 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(grain, grain, cv::COLOR_GRAY2BGR);
    return grain;
  }

  // Lightens `bgr` (CV_8UC3, the region) over a rim `width` pixels past the frame's disc, by
  // `light(past)` levels at `past` pixels out: the pale rim that a thing's blur lays on the ground
  // beside it.
  template <typename Light>
  static void lighten_the_rim(cv::Mat& bgr, int width, Light light) {
    const cv::Point frames_centre = centre() + shift();
    for (int y = 0; y < bgr.rows; ++y) {
      for (int x = 0; x < bgr.cols; ++x) {
        const double past = cv::norm(cv::Point(x, y) - frames_centre) - kRadius;
        if (past <= 0 || past >= width) continue;
        cv::Vec3b& pixel = bgr.at<cv::Vec3b>(y, x);
        for (int c = 0; c < 3; ++c) pixel[c] = cv::saturate_cast<uint8_t>(pixel[c] + light(past));
      }
    }
  }

  // The frame's chroma about grey (CV_32FC2, half the region) once its disc is cut out, and what
  // its disc hid, clear of the discs' edges; and in `place`, where given, the place that the
  // cut-out says it filled, over the region.
  std::pair<cv::Mat, cv::Mat> filled(cv::Mat* place = nullptr) const {
    cv::RNG rng(5);
    cv::Mat reference_wall(region(), CV_8UC1), reference_uv(region() / 2, CV_32FC2);
    rng.fill(reference_wall, cv::RNG::UNIFORM, wall.start, wall.end);
    rng.fill(reference_uv, cv::RNG::NORMAL, cv::Scalar(reference_hue), cv::Scalar::all(noise));
    if (!stain.empty()) reference_uv(stain).setTo(cv::Scalar(frame_hue));
    return filled(reference_wall, reference_uv, frame_hue, rng, place);
  }

  // The same of a wall whose reference shows the luma `reference_wall` and the chroma
  // `reference_uv` about grey (CV_32FC2, half the region), the frame's being `frame_hue`.
  static std::pair<cv::Mat, cv::Mat> filled(const cv::Mat& reference_wall, cv::Mat reference_uv,
                                            cv::Vec2f frame_hue, cv::RNG& rng,
                                            cv::Mat* place = nullptr) {
    const cv::Size region = WallBehindADisc::region();
    const cv::Point centre = WallBehindADisc::centre(), shift = WallBehindADisc::shift();
    cv::Mat look(region, CV_8UC1);
    rng.fill(look, cv::RNG::UNIFORM, 20, 90);
    const cv::Mat curve = curve_times(2);
    const auto with_disc = [&](const cv::Mat& ground, cv::Point at) {
      cv::Mat image = ground.clone(), disc(region, CV_8UC1, cv::Scalar(0));
      cv::circle(disc, at, kRadius, cv::Scalar(255), cv::FILLED);
      look.copyTo(image, disc);
      return std::pair{image, disc};
    };
    const auto [reference, references_disc] = with_disc(reference_wall, centre);
    const auto [frame, frames_disc] = with_disc(reference_wall / 2, centre + shift);
    const cv::Size half = region / 2;
    cv::Mat frame_uv(half, CV_32FC2, cv::Scalar(frame_hue));
    cv::Mat half_reference_disc, half_frame_disc;
    cv::resize(references_disc, half_reference_disc, half, 0, 0, cv::INTER_NEAREST);
    cv::resize(frames_disc, half_frame_disc, half, 0, 0, cv::INTER_NEAREST);
    reference_uv.setTo(cv::Scalar::all(0), half_reference_disc);
    frame_uv.setTo(cv::Scalar::all(0), half_frame_disc);
    cv::Mat target_uv, aligned_uv;
    reference_uv.convertTo(target_uv, CV_8UC2, 1, 128);
    frame_uv.convertTo(aligned_uv, CV_8UC2, 1, 128);
    const YuvPlanes aligned = cut_out({reference, target_uv}, {frame, aligned_uv}, curve, place);

    cv::Mat hidden = half_frame_disc & ~zoom::widened_by_ellipse(half_reference_disc, 9);
    cv::erode(hidden, hidden, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
    cv::Mat filled;
    aligned.uv.convertTo(filled, CV_32FC2, 1, -128);
    return {filled, hidden};
  }

  // The darker `frame`, its disc at centre() + shift(), once the cut-out has taken the disc away,
  // where `reference` shows its own at centre() and `curve` brightens the frame to it; and in
  // `place`, where given, the place that the cut-out filled, over the region. `other`, where
  // given, is the burst's other darker frame.
  static YuvPlanes cut_out(const YuvPlanes& reference, const YuvPlanes& frame, const cv::Mat& curve,
                           cv::Mat* place = nullptr, const YuvPlanes& other = {}) {
    const cv::Point centre = WallBehindADisc::centre(), shift = WallBehindADisc::shift();
    const YuvPlanes aligned{frame.y.clone(), frame.uv.clone()};
    cv::Mat followed_uv;
    cv::warpAffine(frame.uv, followed_uv, cv::Matx23d(1, 0, -shift.x / 2, 0, 1, -shift.y / 2),
                   frame.uv.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    const YuvPlanes followed{drawn_after(frame.y, shift), followed_uv};
    const cv::Rect level1_disc((centre - cv::Point(kRadius, kRadius)) / 2,
                               cv::Size(kRadius, kRadius));
    const zoom::MovedThing thing{cv::Point2f(shift) / 2, level1_disc, {}, {}, {}};
    const cv::Rect area =
        zoom::cut_out_area(thing, reference.y.size(), /*darker=*/true, reference.y);
    const cv::Mat filled = zoom::cut_out_the_thing(
        {aligned, followed, {}}, {reference.y, reference.uv, curve, /*darker=*/true}, thing, area,
        /*onto_neighbour=*/false, other);
    if (place) {
      *place = cv::Mat(reference.y.size(), CV_8UC1, cv::Scalar(0));
      filled.copyTo((*place)(area));
    }
    return aligned;
  }

  // The darker frame drawn as `frame_bgr`, once the cut-out has taken its disc away, where the
  // reference is drawn as `reference_bgr`, both of the region, with discs of dark grain; the curve
  // doubles the frame's luma. `other_bgr`, where given, draws the burst's other darker frame, its
  // disc as far from the reference's on the other side; or, where `others_look` is given too
  // (CV_8UC3 of the region), twice as far on the frame's side, drawn in that look.
  static YuvPlanes cut_out(const cv::Mat& reference_bgr, const cv::Mat& frame_bgr,
                           const cv::Mat& other_bgr = {}, const cv::Mat& others_look = {}) {
    const cv::Size region = WallBehindADisc::region();
    cv::RNG rng(13);
    cv::Mat look(region, CV_8UC1);
    rng.fill(look, cv::RNG::UNIFORM, 5, 25);
    cv::cvtColor(look, look, cv::COLOR_GRAY2BGR);
    const auto with_disc = [&](cv::Mat image, cv::Point at, const cv::Mat& its_look) {
      cv::Mat disc(region, CV_8UC1, cv::Scalar(0));
      cv::circle(disc, at, kRadius, cv::Scalar(255), cv::FILLED);
      its_look.copyTo(image, disc);
      const cv::Mat buffer = bgr2yuv_neon(image);
      const YuvPlanes views = YuvPlanes::of_buffer(buffer, region);
      return YuvPlanes{views.y.clone(), views.uv.clone()};
    };
    const cv::Mat curve = curve_times(2);
    const YuvPlanes other = other_bgr.empty() ? YuvPlanes{}
                            : others_look.empty()
                                ? with_disc(other_bgr.clone(), centre() - shift(), look)
                                : with_disc(other_bgr.clone(), centre() + 2 * shift(), others_look);
    return cut_out(with_disc(reference_bgr.clone(), centre(), look),
                   with_disc(frame_bgr.clone(), centre() + shift(), look), curve, nullptr, other);
  }

  // What the frame's disc hid, clear of both discs' edges, over the region.
  static cv::Mat hidden_clear_of_the_edges() {
    cv::Mat hidden(region(), CV_8UC1, cv::Scalar(0)), references_disc = hidden.clone();
    cv::circle(hidden, centre() + shift(), kRadius - 9, cv::Scalar(255), cv::FILLED);
    cv::circle(references_disc, centre(), kRadius + 9, cv::Scalar(255), cv::FILLED);
    return hidden & ~references_disc;
  }

  // A ring about the place that the frame's disc hid, from `inner` to `outer` pixels past its rim,
  // over the region.
  static cv::Mat ring_about_the_place(int inner, int outer) {
    cv::Mat ring(region(), CV_8UC1, cv::Scalar(0));
    cv::circle(ring, centre() + shift(), kRadius + outer, cv::Scalar(255), cv::FILLED);
    cv::circle(ring, centre() + shift(), kRadius + inner, cv::Scalar(0), cv::FILLED);
    return ring;
  }

  // A mask over the region (CV_8UC1) in chroma pixels.
  static cv::Mat in_chroma(const cv::Mat& mask) {
    cv::Mat half;
    cv::resize(mask, half, region() / 2, 0, 0, cv::INTER_NEAREST);
    return half;
  }

  // The chroma of `aligned` less the chroma of the frame drawn as `frame_bgr` (CV_32FC2).
  static cv::Mat chroma_error(const YuvPlanes& aligned, const cv::Mat& frame_bgr) {
    const cv::Mat frame_nv12 = bgr2yuv_neon(frame_bgr);
    cv::Mat error;
    cv::subtract(aligned.uv, YuvPlanes::of_buffer(frame_nv12, region()).uv, error, cv::noArray(),
                 CV_32F);
    return error;
  }

  // Expects the chroma of `aligned`, once the cut-out has taken the frame's disc away, to miss the
  // chroma of the frame drawn as `frame_bgr` by 3 levels at most on average in either channel over
  // `where`, of chroma pixels.
  static void expect_chroma_filled_as_the_frame(const YuvPlanes& aligned, const cv::Mat& frame_bgr,
                                                const cv::Mat& where) {
    const cv::Scalar mean = cv::mean(chroma_error(aligned, frame_bgr), where);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(mean[k], 0, 3) << "chroma of the fill against the frame's";
    }
  }

  // Bricks `side` pixels along a side over the region, each of one kind or the other at random:
  // 255 on those of the first.
  static cv::Mat bricks(int side, cv::RNG& rng) {
    cv::Mat first(region(), CV_8UC1);
    for (int y = 0; y < kHeight; y += side) {
      for (int x = 0; x < kWidth; x += side) {
        const cv::Rect brick = cv::Rect(x, y, side, side) & cv::Rect({}, region());
        first(brick).setTo(rng.uniform(0, 2) == 1 ? 255 : 0);
      }
    }
    return first;
  }

  // Expects the luma `filled` to miss the frame's `truth` by `tolerance` levels at most on average
  // over what the frame's disc hid, clear of the discs' edges and of the bricks' edges, where the
  // chroma of a 2x2 block is shared by two kinds, over the bricks of either kind: `first` marks
  // those of the first, and `names` names both.
  static void expect_each_kind_filled_as_the_frame(const cv::Mat& filled, const cv::Mat& truth,
                                                   const cv::Mat& first,
                                                   std::array<const char*, 2> names,
                                                   double tolerance) {
    const cv::Mat hidden = hidden_clear_of_the_edges();
    const cv::Mat plain =
        ~zoom::widened_by_ellipse(first, 3) | ~zoom::widened_by_ellipse(~first, 3);
    cv::Mat error;
    cv::subtract(filled, truth, error, cv::noArray(), CV_32F);
    for (const auto& [name, bricks] :
         {std::pair{names[0], first}, std::pair{names[1], cv::Mat(~first)}}) {
      SCOPED_TRACE(name);
      const cv::Mat where = hidden & plain & bricks;
      ASSERT_GT(cv::countNonZero(where), 500);
      EXPECT_NEAR(cv::mean(error, where)[0], 0, tolerance)
          << "luma of the fill against the frame's";
    }
  }

  // Expects the grey `frame` (CV_8UC1), once the cut-out has taken its disc away where the
  // reference shows `reference` (CV_8UC1), to be filled within 3 levels of its own luma over
  // either kind of bricks, as expect_each_kind_filled_as_the_frame tells.
  static void expect_grey_filled_as_the_frame(const cv::Mat& reference, const cv::Mat& frame,
                                              const cv::Mat& first,
                                              std::array<const char*, 2> names) {
    cv::Mat reference_bgr, frame_bgr;
    cv::cvtColor(reference, reference_bgr, cv::COLOR_GRAY2BGR);
    cv::cvtColor(frame, frame_bgr, cv::COLOR_GRAY2BGR);
    const YuvPlanes aligned = cut_out(reference_bgr, frame_bgr);
    expect_each_kind_filled_as_the_frame(aligned.y, frame, first, names, 3);
  }
};

// The reference's wall bright enough to have lost its hue: its chroma a faint tint of the frame's,
// in noise of 3 levels, and a stain of the frame's full hue that the place hides. The cells around
// the place call for the largest gain of the chroma; a gain of each pixel lifted the reference's
// noise to specks 12 levels apart and took the stain to the edge of the gamut. The fill keeps the
// reference's grain, lifts the tint towards the frame's hue and leaves the stain as the reference
// shows it.
TEST(FillWhatTheThingHid, LiftsTheReferencesFaintHueButNotItsNoise) {
  const cv::Vec2f frame_hue(-30, 30), faint_hue(-4, 4);  // about grey
  constexpr float kNoise = 3;                            // levels of the reference's chroma
  const cv::Rect stain(WallBehindADisc::hidden_middle() - cv::Point(6, 6), cv::Size(12, 12));
  const auto [filled, hidden] =
      WallBehindADisc{{228, 246}, faint_hue, frame_hue, kNoise, stain}.filled();

  // The chroma of what the frame's disc hid, clear of the stain.
  cv::Mat stained(filled.size(), CV_8UC1, cv::Scalar(0));
  stained(stain) = 255;
  const cv::Mat wall_hidden = hidden & ~zoom::widened_by_ellipse(stained, 9);
  ASSERT_GT(cv::countNonZero(wall_hidden), 500);
  cv::Scalar mean, spread;
  cv::meanStdDev(filled, mean, spread, wall_hidden);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(std::abs(mean[k]), 2 * std::abs(faint_hue[k])) << "the faint hue not lifted";
    EXPECT_GT(mean[k] * frame_hue[k], 0) << "across grey";
    EXPECT_LE(std::abs(mean[k]), std::abs(frame_hue[k]) + 1) << "beyond the frame's hue";
    EXPECT_LT(spread[k], 1.5 * kNoise) << "the reference's noise lifted into specks";
  }
  cv::Mat stain_core(filled.size(), CV_8UC1, cv::Scalar(0));
  stain_core(cv::Rect(stain.tl() + cv::Point(3, 3), stain.size() - cv::Size(6, 6))) = 255;
  const cv::Scalar in_stain = cv::mean(filled, stain_core & hidden);
  ASSERT_GT(cv::countNonZero(stain_core & hidden), 16);
  EXPECT_NEAR(in_stain[0], frame_hue[0], 4);
  EXPECT_NEAR(in_stain[1], frame_hue[1], 4);
}

// The reference's wall of middle tones, which keeps its hue, and the frame's, as darker frames
// show it, a weaker one: two thirds of the reference's. The reference's hue on the frame's darker
// luma filled an orange door's hidden place in squares of stronger, brighter orange than the door
// around it. The fill takes the frame's hue, and keeps the reference's grain.
TEST(FillWhatTheThingHid, WeakensAMiddleTonedReferencesHueToTheDarkerFrames) {
  const cv::Vec2f reference_hue(-30, 30), frame_hue(-20, 20);  // about grey
  constexpr float kNoise = 3;                                  // levels of the reference's chroma
  const auto [filled, hidden] =
      WallBehindADisc{{170, 190}, reference_hue, frame_hue, kNoise}.filled();
  ASSERT_GT(cv::countNonZero(hidden), 500);
  cv::Scalar mean, spread;
  cv::meanStdDev(filled, mean, spread, hidden);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(mean[k], frame_hue[k], 2) << "not the frame's hue";
    EXPECT_LT(spread[k], 1.5 * kNoise) << "the reference's noise lifted into specks";
  }
}

// A wall the reference shows in squares of two brightnesses: where it is darker it keeps the
// frame's hue, where it is bright it has lost it, its red clipped first, so that its blue-yellow
// keeps more of the hue than its red-green. A gain of the cells around, fitted mostly to the
// squares that kept their hue, is near 1, and the bright squares of the fill kept the reference's
// hue, a pale green on the darker luma where the wall is ochre. The fill takes the bright squares'
// local hue to the frame's.
TEST(FillWhatTheThingHid, TakesTheHueThatTheReferenceLostToTheFramesWhereTheCellsKeptTheirs) {
  const cv::Size region = WallBehindADisc::region(), half = region / 2;
  const cv::Vec2f frame_hue(-35, 25), lost_hue(-15, 3);  // about grey
  cv::RNG rng(7);
  cv::Mat kept(region, CV_8UC1), bright(region, CV_8UC1), squares(region, CV_8UC1);
  rng.fill(kept, cv::RNG::UNIFORM, 160, 180);
  rng.fill(bright, cv::RNG::UNIFORM, 232, 246);
  for (int y = 0; y < squares.rows; ++y) {
    for (int x = 0; x < squares.cols; ++x)
      squares.at<uint8_t>(y, x) = (y / 4 + x / 4) % 2 ? 255 : 0;
  }
  cv::Mat wall = kept.clone(), lost;
  bright.copyTo(wall, squares);
  cv::resize(squares, lost, half, 0, 0, cv::INTER_NEAREST);
  cv::Mat reference_uv(half, CV_32FC2, cv::Scalar(frame_hue));
  reference_uv.setTo(cv::Scalar(lost_hue), lost);
  const auto [filled, hidden] = WallBehindADisc::filled(wall, reference_uv, frame_hue, rng);

  ASSERT_GT(cv::countNonZero(hidden & lost), 500);
  const cv::Scalar mean = cv::mean(filled, hidden & lost);
  EXPECT_NEAR(mean[0], frame_hue[0], 5);
  EXPECT_NEAR(mean[1], frame_hue[1], 5);
}

// A bright wall whose hue the reference has mostly lost, and on it, where the frame's disc hid it,
// a grey stone, as bright, that the reference shows nearly grey. Its local hue is on the side of
// the wall's, so far below the frame's that the gain that takes it there is many times the cells';
// that gain took the stone to the wall's full hue, in specks of colour along a rock's rim against
// a bright sky. The stone stays far greyer than the wall.
TEST(FillWhatTheThingHid, LeavesAGreyThingBesideAWallOfStrongerHueNearlyGrey) {
  const cv::Size region = WallBehindADisc::region(), half = region / 2;
  const cv::Vec2f frame_hue(-30, 30), wall_hue(-8, 8), stone_hue(-1, 1);  // about grey
  cv::RNG rng(9);
  cv::Mat wall(region, CV_8UC1);
  rng.fill(wall, cv::RNG::UNIFORM, 228, 246);
  cv::Mat reference_uv(half, CV_32FC2, cv::Scalar(wall_hue));
  const cv::Point hidden_middle = WallBehindADisc::hidden_middle();
  const cv::Rect stone(hidden_middle - cv::Point(8, 8), cv::Size(16, 16));  // chroma pixels
  reference_uv(stone).setTo(cv::Scalar(stone_hue));
  const auto [filled, hidden] = WallBehindADisc::filled(wall, reference_uv, frame_hue, rng);

  cv::Mat stone_core(half, CV_8UC1, cv::Scalar(0));
  stone_core(cv::Rect(stone.tl() + cv::Point(3, 3), stone.size() - cv::Size(6, 6))) = 255;
  ASSERT_GT(cv::countNonZero(stone_core & hidden), 64);
  const cv::Scalar in_stone = cv::mean(filled, stone_core & hidden);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(in_stone[k] * frame_hue[k], 0) << "across grey";
    EXPECT_LT(std::abs(in_stone[k]), std::abs(frame_hue[k]) / 4) << "the wall's hue";
  }
}

// The deghosting is told where the frame shows the fill, a prediction and not what it saw: the
// place that the cut-out says it filled takes in all that the frame's disc hid and keeps within
// the disc's edge.
TEST(FillWhatTheThingHid, TellsThePlaceThatItFilled) {
  using W = WallBehindADisc;
  cv::Mat place;
  const auto [filled, hidden] = W{{170, 190}, {-30, 30}, {-20, 20}, 3}.filled(&place);
  ASSERT_EQ(place.size(), cv::Size(W::kWidth, W::kHeight));
  cv::Mat hidden_luma;
  cv::resize(hidden, hidden_luma, place.size(), 0, 0, cv::INTER_NEAREST);
  ASSERT_GT(cv::countNonZero(hidden_luma), 2000);
  EXPECT_EQ(cv::countNonZero(hidden_luma & ~place), 0) << "hidden pixels left out";
  cv::Mat frames_disc(place.size(), CV_8UC1, cv::Scalar(0));
  cv::circle(frames_disc, W::centre() + W::shift(), W::kRadius + 9, 255, cv::FILLED);
  EXPECT_EQ(cv::countNonZero(place & ~frames_disc), 0) << "pixels beyond the frame's disc";
}

// A wall of grey and orange bricks, a few pixels each, that the frame shows two stops darker, each
// primary halved; the reference clips the orange's red, which the frame shows at 150. A curve of
// the luma that halves it darkens the orange as a grey of its luma, 7 levels too dark, and an
// offset of the luma around the place, a mean over both colours, took each colour half of that
// from the frame's. The fill darkens each primary as the frame around the place shows it.
TEST(FillWhatTheThingHid, DarkensEachPrimaryAsTheFrameAroundThePlaceShowsIt) {
  using W = WallBehindADisc;
  const cv::Vec3b grey(100, 100, 100), orange(40, 120, 255), frames_orange(20, 60, 150);
  cv::RNG rng(11);
  const cv::Mat orange_bricks = W::bricks(3, rng);
  cv::Mat reference_bgr(W::region(), CV_8UC3, cv::Scalar(grey));
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(grey / 2));
  reference_bgr.setTo(orange, orange_bricks);
  frame_bgr.setTo(frames_orange, orange_bricks);
  cv::Mat truth;
  cv::cvtColor(frame_bgr, truth, cv::COLOR_BGR2GRAY);
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr);
  W::expect_each_kind_filled_as_the_frame(aligned.y, truth, orange_bricks, {"orange", "grey"}, 1.5);
}

// A rock's dark grain against a sky that the reference shows a few levels below its white, in
// bricks a few pixels each. The frame shows the grain at half the reference's levels, as the curve
// says, but the sky 26 levels brighter than the curve takes those levels to: near white the
// reference keeps few levels for many of the frame's, and a curve fitted on other bright things
// missed the sky along a rock's skyline so. An offset of the luma around the place, a mean over
// grain and sky, took each half of that from the frame's, and the sky was filled in grey dots.
// The fill darkens each level of the reference as the frame around the place shows it.
TEST(FillWhatTheThingHid, DarkensANearlyWhiteSkyAsTheFrameAroundThePlaceShowsIt) {
  using W = WallBehindADisc;
  constexpr int kGrain = 50, kSky = 150;  // levels of the frame: the grain's, the sky's
  cv::RNG rng(17);
  const cv::Mat sky_bricks = W::bricks(3, rng);
  cv::Mat reference(W::region(), CV_8UC1, cv::Scalar(2 * kGrain)), sky(W::region(), CV_8UC1);
  rng.fill(sky, cv::RNG::UNIFORM, 246, 250);
  sky.copyTo(reference, sky_bricks);
  cv::Mat frame(W::region(), CV_8UC1, cv::Scalar(kGrain));
  frame.setTo(kSky, sky_bricks);
  W::expect_grey_filled_as_the_frame(reference, frame, sky_bricks, {"sky", "grain"});
}

// A rock's grain in all its tones up to near white, against a white that the reference clips, in
// bricks a few pixels each, and beside the place a narrow band of a bright thing, as a yellow whose
// red and green the reference clips, a few levels below the clipping. The frame shows the grain as
// the curve says and the white a few levels below the curve, but the bright thing far brighter
// than the curve takes its levels to. Held to rise from the bright thing's levels, the curve took
// the white to the bright thing's tone, and the white was filled some thirty levels too bright.
// The fill darkens the white as the frame shows it.
TEST(FillWhatTheThingHid, DarkensAClippedWhiteAsTheFrameShowsItBesideABrighterThingJustBelowIt) {
  using W = WallBehindADisc;
  constexpr int kWhite = 124, kBright = 200;  // levels of the frame
  cv::RNG rng(23);
  const cv::Mat white_bricks = W::bricks(3, rng);
  // The bright thing lies beyond the reference's disc, away from the place.
  cv::Mat bright_bricks(W::region(), CV_8UC1, cv::Scalar(0));
  const int beyond = W::centre().x + W::kRadius + 16;
  bright_bricks.colRange(beyond, beyond + 8) = 255;
  bright_bricks &= ~white_bricks;
  cv::Mat reference(W::region(), CV_8UC1), white(W::region(), CV_8UC1);
  cv::Mat bright(W::region(), CV_8UC1);
  rng.fill(reference, cv::RNG::UNIFORM, 100, 231);
  rng.fill(white, cv::RNG::UNIFORM, 250, 256);
  rng.fill(bright, cv::RNG::UNIFORM, 240, 243);
  white.copyTo(reference, white_bricks);
  bright.copyTo(reference, bright_bricks);
  // The curve doubles the frame's luma: the frame shows the grain at the darkest level that it
  // brightens to the reference's.
  cv::Mat halved(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) halved.at<uint8_t>(v) = static_cast<uint8_t>((v + 1) / 2);
  cv::Mat frame;
  cv::LUT(reference, halved, frame);
  frame.setTo(kWhite, white_bricks);
  frame.setTo(kBright, bright_bricks);
  W::expect_grey_filled_as_the_frame(reference, frame, white_bricks, {"white", "the rest"});
}

// A nearly white sky and, in bricks a few pixels each, a grey thing that the reference shows a few
// levels below it and the frame a hundred levels below it; the reference's noise dips single
// pixels of the sky to the grey thing's level. The table that darkens the reference is true to
// both, and falls off a cliff between their levels: read pixel by pixel, it took each dip to the
// grey thing's tone, and the fill's sky was strewn with dark specks. The fill keeps the sky's
// pixels within a few levels of the sky around them.
TEST(FillWhatTheThingHid, LeavesNoDarkSpecksWhereANearlyWhiteSkysNoiseDipsToAGreyThingsLevel) {
  using W = WallBehindADisc;
  constexpr int kGrey = 140, kSky = 245;  // levels of the frame
  constexpr int kDip = 250;               // the reference's level of the grey thing and the dips
  cv::RNG rng(29);
  const cv::Mat grey_bricks = W::bricks(6, rng);
  cv::Mat reference(W::region(), CV_8UC1), grey(W::region(), CV_8UC1);
  rng.fill(reference, cv::RNG::UNIFORM, 252, 256);
  rng.fill(grey, cv::RNG::UNIFORM, 248, kDip + 1);
  grey.copyTo(reference, grey_bricks);
  // The sky clear of the grey bricks, and half of its pixels on a lattice three apart dipped.
  cv::Mat sky;
  cv::erode(~grey_bricks, sky, cv::Mat::ones(3, 3, CV_8UC1));
  cv::Mat dips(W::region(), CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < W::kHeight; y += 3) {
    for (int x = 0; x < W::kWidth; x += 3) {
      if (sky.at<uint8_t>(y, x) && rng.uniform(0, 2) == 0) dips.at<uint8_t>(y, x) = 255;
    }
  }
  reference.setTo(kDip, dips);
  cv::Mat frame(W::region(), CV_8UC1, cv::Scalar(kSky));
  frame.setTo(kGrey, grey_bricks);
  // The curve brightens the frame's grey to the reference's, and crowds all the frame's levels
  // above it into the reference's last five.
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) {
    curve.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(
        v <= kGrey ? kDip * v / kGrey : kDip + 5 * (v - kGrey) / (kSky - kGrey));
  }
  const cv::Mat grey_uv(W::region() / 2, CV_8UC2, cv::Scalar(128, 128));
  cv::Mat look(W::region(), CV_8UC1);
  rng.fill(look, cv::RNG::UNIFORM, 20, 90);
  const auto with_disc = [&](const cv::Mat& ground, cv::Point at) {
    cv::Mat image = ground.clone(), disc(W::region(), CV_8UC1, cv::Scalar(0));
    cv::circle(disc, at, W::kRadius, cv::Scalar(255), cv::FILLED);
    look.copyTo(image, disc);
    return YuvPlanes{image, grey_uv.clone()};
  };
  const YuvPlanes aligned = W::cut_out(with_disc(reference, W::centre()),
                                       with_disc(frame, W::centre() + W::shift()), curve);

  const cv::Mat hidden_sky = W::hidden_clear_of_the_edges() & sky;
  ASSERT_GT(cv::countNonZero(hidden_sky & dips), 50);
  cv::Mat around;
  cv::medianBlur(aligned.y, around, 5);
  cv::Mat below;
  cv::subtract(around, aligned.y, below, hidden_sky, CV_32F);
  double deepest = 0;
  cv::minMaxLoc(below, nullptr, &deepest, nullptr, nullptr, hidden_sky);
  EXPECT_LT(deepest, 10) << "levels of the darkest speck below the sky around it";
}

// A pale wall whose white the reference clips, that the frame shows two stops darker with a tint
// that the reference lost, and across it a red stripe, narrower than the place that the frame's
// disc hid, that the reference keeps: the frame shows each primary halved, and so the stripe's hue
// halved. The gains of the chroma, fitted cell by cell and drawn on across the place, come there
// from the wall as much as from the stripe beyond the place: a gain that strengthens the wall's
// tint is not taken where the reference keeps its hue, and the stripe was filled in the
// reference's full red. The fill gives the stripe the frame's red.
TEST(FillWhatTheThingHid, GivesAStripeAcrossAPaleWallTheFramesHue) {
  using W = WallBehindADisc;
  const cv::Vec3b wall(250, 252, 255), frames_wall(110, 120, 135);
  const cv::Vec3b red(97, 117, 234), frames_red(48, 58, 117);
  // Across the middle of what the frame's disc hid, beside the reference's.
  const cv::Range stripe(W::centre().x + W::shift().x - W::kRadius + 16,
                         W::centre().x + W::shift().x - W::kRadius + 48);
  cv::Mat reference_bgr(W::region(), CV_8UC3, cv::Scalar(wall));
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(frames_wall));
  reference_bgr.colRange(stripe).setTo(red);
  frame_bgr.colRange(stripe).setTo(frames_red);
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr);

  cv::Mat core(W::region(), CV_8UC1, cv::Scalar(0));
  core.colRange(stripe.start + 4, stripe.end - 4) = 255;
  const cv::Mat where = W::in_chroma(W::hidden_clear_of_the_edges() & core);
  ASSERT_GT(cv::countNonZero(where), 200);
  W::expect_chroma_filled_as_the_frame(aligned, frame_bgr, where);
}

// A pale sky whose blue the reference clips, nearly white, that the frame shows a stop darker
// and bluer towards its horizon, below. The reference keeps the sky's green and red, and little of
// its hue: the cells' gains about grey, drawn on across the place, stood several levels short of
// the frame's blue, and a soft arc showed where the fill met the frame's own sky. The fill takes
// the frame's hue along the place's rim.
TEST(FillWhatTheThingHid, GivesAPaleSkyWhoseBlueTheReferenceClipsTheFramesBlueAlongItsRim) {
  using W = WallBehindADisc;
  cv::Mat reference_bgr(W::region(), CV_8UC3), frame_bgr(W::region(), CV_8UC3);
  for (int y = 0; y < W::kHeight; ++y) {
    const int blue = 150 + 40 * y / W::kHeight;  // of the frame
    reference_bgr.row(y).setTo(cv::Scalar(255, 248, 244));
    frame_bgr.row(y).setTo(cv::Scalar(blue, 124, 122));
  }
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr);
  const cv::Mat where = W::in_chroma(W::hidden_clear_of_the_edges());
  ASSERT_GT(cv::countNonZero(where), 500);
  const cv::Scalar mean = cv::mean(W::chroma_error(aligned, frame_bgr), where);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(mean[k], 0, 1.5) << "chroma of the fill against the frame's";
  }
}

// A lawn and on it a grey thing's ring about the place that the frame's disc hid, a few cells wide:
// the place hides the lawn, but the ring's cells lie nearest it. The fill takes the gains and the
// luma's offset of the lawn beyond the ring, which the reference shows as it shows the place, and
// gives the place the frame's lawn. Where the reference clips the lawn's green and the frame shows
// it two stops darker in half its hue, a grey cell's gains are 1, and drawn on from the nearest
// cells, they filled the place in the reference's full green on the frame's darker luma, a lighter
// patch twice the frame's hue. Where the reference shows the lawn at the ring's level and the frame
// shows the ring a few levels brighter than the lawn, the one curve of that level falls between
// them, and the ring's offset filled the place 6.5 levels too bright, its hue 15 levels off.
TEST(FillWhatTheThingHid, GivesALawnThatAGreyRingBordersTheLookOfTheLawnBeyond) {
  using W = WallBehindADisc;
  const struct {
    cv::Vec3b lawn, frames_lawn, grey, frames_grey;
  } cases[] = {{{120, 255, 150}, {60, 127, 76}, {220, 220, 220}, {110, 110, 110}},
               {{150, 245, 190}, {75, 122, 95}, {218, 218, 218}, {116, 116, 116}}};
  const cv::Mat ring = W::ring_about_the_place(4, 36);
  const cv::Mat where = W::hidden_clear_of_the_edges();
  const cv::Mat where_uv = W::in_chroma(where);
  ASSERT_GT(cv::countNonZero(where_uv), 1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lawn);
    cv::Mat reference_bgr(W::region(), CV_8UC3, cv::Scalar(c.lawn));
    cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(c.frames_lawn));
    reference_bgr.setTo(c.grey, ring);
    frame_bgr.setTo(c.frames_grey, ring);
    const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr);

    const cv::Mat frame_nv12 = bgr2yuv_neon(frame_bgr);
    cv::Mat error;
    cv::subtract(aligned.y, YuvPlanes::of_buffer(frame_nv12, W::region()).y, error, cv::noArray(),
                 CV_32F);
    EXPECT_NEAR(cv::mean(error, where)[0], 0, 3) << "luma of the fill against the frame's";
    W::expect_chroma_filled_as_the_frame(aligned, frame_bgr, where_uv);
  }
}

// A pale bag just below the reference's white, where its curve takes many of the frame's levels
// to a few, that a ring of a darker grey borders about the place, and beyond the ring a fold of the
// bag that the frame shows a few levels brighter than the rest of it. The ring's cells look unlike
// the place, the fold's alike, and drawn from them the place's offset took most of the fold's,
// some five levels too bright over the place. Near white the place keeps the offset of the nearest
// cells, and is filled as the frame shows the bag there.
TEST(FillWhatTheThingHid, KeepsTheNearestCellsToneNearWhiteWhereAlikeCellsFartherOffShowAFold) {
  using W = WallBehindADisc;
  constexpr int kRing = 160, kFold = 7;  // levels: of the reference's ring, of the frame's fold
  const cv::Mat ring = W::ring_about_the_place(4, 36), fold = W::ring_about_the_place(36, 60);
  const cv::Mat where = W::hidden_clear_of_the_edges();
  ASSERT_GT(cv::countNonZero(where), 1000);
  for (const int bag : {234, 240}) {
    SCOPED_TRACE(bag);
    cv::Mat reference(W::region(), CV_8UC1, cv::Scalar(bag));
    cv::Mat frame(W::region(), CV_8UC1, cv::Scalar(bag / 2));
    reference.setTo(kRing, ring);
    frame.setTo(kRing / 2, ring);
    frame.setTo(bag / 2 + kFold, fold);
    cv::Mat reference_bgr, frame_bgr;
    cv::cvtColor(reference, reference_bgr, cv::COLOR_GRAY2BGR);
    cv::cvtColor(frame, frame_bgr, cv::COLOR_GRAY2BGR);
    const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr);
    cv::Mat error;
    cv::subtract(aligned.y, frame, error, cv::noArray(), CV_32F);
    EXPECT_NEAR(cv::mean(error, where)[0], 0, 2) << "luma of the fill against the frame's";
  }
}

// A pale blue hill, bright enough in the reference to have lost most of its hue, and about the
// place that the frame's disc hid a sky that the reference clips, wider than the cells that lend to
// a hidden cell reach: the place hides the hill, but the sky's cells lie nearest it, and the frame
// shows the sky nearly grey. Drawn from the sky's cells, the frame's hue there left the place the
// reference's washed hue, a teal foot below a blue hill. The sky's cells, whose every pixel the
// white fill takes, lend nothing, and the place takes the hue of the hill beyond the sky.
TEST(FillWhatTheThingHid, GivesAPaleHillThatAClippedSkyBordersTheHueOfTheHillBeyond) {
  using W = WallBehindADisc;
  const cv::Vec3b hill(250, 226, 212), frames_hill(160, 114, 90), frames_sky(118, 122, 126);
  const cv::Mat sky = W::ring_about_the_place(4, 68);
  cv::Mat reference_bgr(W::region(), CV_8UC3, cv::Scalar(hill));
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(frames_hill));
  reference_bgr.setTo(cv::Scalar::all(255), sky);
  frame_bgr.setTo(frames_sky, sky);
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr);

  const cv::Mat where_uv = W::in_chroma(W::hidden_clear_of_the_edges());
  ASSERT_GT(cv::countNonZero(where_uv), 1000);
  W::expect_chroma_filled_as_the_frame(aligned, frame_bgr, where_uv);
}

// A red roof that the frame shows in one tone, two stops darker, and the reference, in grain of a
// few levels, with its red at the clip: it clips in one 2x2 block and not in the next. Where a
// block clips, the fill's chroma comes from the gains of the cells around, elsewhere from the
// primaries' curves, and taken block by block the two filled the roof in specks of a stronger
// red, 3 levels apart here. The fill gives both kinds of block the frame's hue, apart by no more
// than the reference's own grain, which the gains keep.
TEST(FillWhatTheThingHid, FillsARoofWhoseRedHoversAtTheClipInOneHue) {
  using W = WallBehindADisc;
  const cv::Vec3b frames_red(48, 60, 122);
  cv::RNG rng(23);
  const cv::Mat clipping = W::bricks(4, rng);
  const cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(frames_red));
  cv::Mat reference_bgr(W::region(), CV_8UC3), grain(W::region(), CV_8UC3);
  rng.fill(grain, cv::RNG::UNIFORM, 0, 4);
  reference_bgr = cv::Scalar(96, 120, 247) + grain;
  reference_bgr.setTo(cv::Scalar(96, 120, 255), clipping);
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr);

  const cv::Mat error = W::chroma_error(aligned, frame_bgr);
  const cv::Mat hidden = W::in_chroma(W::hidden_clear_of_the_edges());
  const cv::Mat clipped = W::in_chroma(clipping);
  cv::Scalar means[2];
  for (const bool clips : {true, false}) {
    SCOPED_TRACE(clips ? "blocks that clip" : "blocks that do not");
    const cv::Mat where = hidden & (clips ? clipped : ~clipped);
    ASSERT_GT(cv::countNonZero(where), 500);
    means[clips] = cv::mean(error, where);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(means[clips][k], 0, 4) << "channel " << k;
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(means[true][k], means[false][k], 2.5) << "specks in channel " << k;
  }
}

// A red wall of coarse grain whose hidden place holds a patch of a stronger red, which the
// reference, clipping the red of both, shows as the wall. The gains of the cells around are the
// wall's, and filled the patch in its duller red, some seventeen levels short in V. The other
// darker frame, its disc on the other side of the reference's, shows the patch, and the fill takes
// its colours there.
TEST(FillWhatTheThingHid, TakesTheColoursThatTheOtherDarkerFrameShowsWhereTheReferenceClipsARed) {
  using W = WallBehindADisc;
  const cv::Vec3b walls_red(48, 60, 130), patchs_red(48, 60, 165);
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(walls_red));
  const cv::Rect patch(2 * W::hidden_middle() - cv::Point(18, 40), cv::Size(36, 80));
  frame_bgr(patch).setTo(cv::Scalar(patchs_red));
  frame_bgr += W::coarse_grain(29, 24);
  const cv::Mat reference_bgr = frame_bgr * 2, other_bgr = frame_bgr / 2;
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr, other_bgr);

  const cv::Mat error = W::chroma_error(aligned, frame_bgr);
  cv::Mat patched(W::region(), CV_8UC1, cv::Scalar(0));
  patched(patch) = 255;
  const cv::Mat hidden = W::in_chroma(W::hidden_clear_of_the_edges());
  const cv::Mat in_patch = W::in_chroma(zoom::narrowed_by_ellipse(patched, 9));
  const cv::Mat off_patch = W::in_chroma(~zoom::widened_by_ellipse(patched, 9));
  for (const auto& [name, where] :
       {std::pair{"the patch", in_patch}, std::pair{"the wall", off_patch}}) {
    SCOPED_TRACE(name);
    ASSERT_GT(cv::countNonZero(hidden & where), 200);
    const cv::Scalar mean = cv::mean(error, hidden & where);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(mean[k], 0, 3) << "channel " << k;
  }
}

// The same red wall and patch, where the reference's red falls a few levels short of the clip
// along thin bands across the patch, as along the folds of a red cloth: its curve, fitted on
// nothing so bright, darkens those levels some forty levels below what the other darker frame
// shows there, the bands counted as where that frame shows its own thing, and within them the
// gains of the wall stood, pale rings some twenty levels short in V among the patch's red. A
// frame that shows such a red above its darkening, but no brighter than the frame shows what the
// reference clips, shows no thing of its own by it, and the fill takes the other frame's colours
// over the bands too. Where the other frame shows a red of its own over half the patch, as bright
// as a red above the discs that all three frames show, and brighter than the frame shows the red
// that the reference clips, it shows its own thing: taken there, it stood some sixteen levels too
// strong in V, and the fill takes nothing of it.
TEST(FillWhatTheThingHid, TakesTheOtherDarkerFramesColoursWhereTheReferencesRedNearsTheClip) {
  using W = WallBehindADisc;
  const cv::Vec3b walls_red(48, 60, 130), patchs_red(48, 60, 165);
  constexpr uint8_t kNearTheClip = 248;        // the reference's red along the bands
  const cv::Vec3b brightest_red(48, 60, 220);  // above the discs, in all three frames
  constexpr uint8_t kOthersOwnRed = 118;       // the other frame's own thing, in its tones
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(walls_red));
  const cv::Rect patch(2 * W::hidden_middle() - cv::Point(18, 40), cv::Size(36, 80));
  frame_bgr(patch).setTo(cv::Scalar(patchs_red));
  frame_bgr(patch - cv::Point(0, W::kRadius + 40)).setTo(cv::Scalar(brightest_red));
  frame_bgr += W::coarse_grain(29, 24);
  cv::Mat reference_bgr = frame_bgr * 2;
  cv::Mat banded(W::region(), CV_8UC1, cv::Scalar(0));
  for (int y = patch.y + 6; y + 4 <= patch.br().y; y += 16) {
    banded(cv::Rect(patch.x, y, patch.width, 4)) = 255;
  }
  std::vector<cv::Mat> primaries;
  cv::split(reference_bgr, primaries);
  primaries[2].setTo(kNearTheClip, banded);
  cv::merge(primaries, reference_bgr);

  const cv::Rect lower_half(patch.x, patch.y + patch.height / 2, patch.width, patch.height / 2);
  cv::Mat patched(W::region(), CV_8UC1, cv::Scalar(0)), in_lower_half = patched.clone();
  patched(patch) = 255;
  in_lower_half(lower_half) = 255;
  const cv::Mat hidden = W::in_chroma(W::hidden_clear_of_the_edges());
  const cv::Mat in_patch = W::in_chroma(zoom::narrowed_by_ellipse(patched, 9));
  const cv::Mat about_the_bands = W::in_chroma(zoom::widened_by_ellipse(banded, 5));
  const cv::Mat in_the_thing = W::in_chroma(zoom::narrowed_by_ellipse(in_lower_half, 9));
  const auto mean_error = [&](const cv::Mat& other_bgr, const cv::Mat& where) {
    const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr, other_bgr);
    EXPECT_GT(cv::countNonZero(where), 50);
    return cv::mean(W::chroma_error(aligned, frame_bgr), where);
  };
  {
    SCOPED_TRACE("the other frame shows the patch");
    // The bands' own blocks clip no primary, and the primaries' curves stand there by about a
    // quarter, as they do along any rim of what the reference clips.
    const cv::Scalar mean = mean_error(frame_bgr / 2, hidden & in_patch & about_the_bands);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(mean[k], 0, 6) << "channel " << k;
  }
  {
    SCOPED_TRACE("the other frame shows its own red over half the patch");
    cv::Mat other_bgr = frame_bgr / 2;
    cv::split(other_bgr, primaries);
    primaries[2](lower_half).setTo(kOthersOwnRed);
    cv::merge(primaries, other_bgr);
    const cv::Scalar mean = mean_error(other_bgr, hidden & in_the_thing & about_the_bands);
    EXPECT_LT(mean[1], 6) << "the fill took the other frame's stronger red";
  }
}

// A pale blue wing beneath a cream sky, both of which the reference clips to white. The white fill
// drew the hidden place's hue from the sky around it, the wing's part too, which came out cream,
// some ten levels off in each channel. The other darker frame, its disc on the other side of the
// reference's, shows the wing and the sky in the frame's hues, half as strong; the fill takes its
// hues, brought to the frame's strength, over both.
TEST(FillWhatTheThingHid, TakesTheHueThatTheOtherDarkerFrameShowsWhereTheReferenceIsWhite) {
  using W = WallBehindADisc;
  const cv::Vec3b skys_cream(176, 214, 226), wings_blue(220, 196, 164);
  const cv::Point hidden_middle = 2 * W::hidden_middle();
  const cv::Rect wing(hidden_middle - cv::Point(24, 0),
                      cv::Point(hidden_middle.x + 24, W::kHeight));
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(skys_cream));
  frame_bgr(wing).setTo(cv::Scalar(wings_blue));
  frame_bgr += W::coarse_grain(31, 24);
  const cv::Mat reference_bgr(W::region(), CV_8UC3, cv::Scalar::all(255));
  const cv::Mat other_bgr = frame_bgr / 2;
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr, other_bgr);

  cv::Mat winged(W::region(), CV_8UC1, cv::Scalar(0));
  winged(wing) = 255;
  const cv::Mat hidden = W::in_chroma(W::hidden_clear_of_the_edges());
  const cv::Mat in_wing = W::in_chroma(zoom::narrowed_by_ellipse(winged, 9));
  const cv::Mat in_sky = W::in_chroma(~zoom::widened_by_ellipse(winged, 9));
  const cv::Mat error = W::chroma_error(aligned, frame_bgr);
  for (const auto& [name, where] : {std::pair{"the wing", in_wing}, std::pair{"the sky", in_sky}}) {
    SCOPED_TRACE(name);
    ASSERT_GT(cv::countNonZero(hidden & where), 200);
    // The other frame's chroma, read through its colours, stands a level short of half the
    // frame's, and twice that as the frame shows hues.
    const cv::Scalar mean = cv::mean(error, hidden & where);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(mean[k], 0, 5) << "channel " << k;
  }
}

// A pale disc of cracked sand crosses sand as pale, before a dark post. Brightened, both clip in
// the reference, which shows the post where the frame's disc hides it, and nothing of the disc at
// its own place; the other darker frame shows the disc a step farther back, and so where the
// reference's white hides it. Nowhere does the warp after the disc agree with the reference
// plainly better than the frame as it came, so the outline, grown only from where it did, was
// lost, and the frame kept its disc at its old place: across the post, where the fusion took it
// for a pale copy, and beside the reference's place, where the disc was cut in half.
TEST(CutOutTheThing, MovesAPaleThingThatOnlyTheOtherDarkerFrameShowsWhereTheReferenceIsWhite) {
  using W = WallBehindADisc;
  const cv::Size region = W::region();
  const cv::Point centre = W::centre(), shift = W::shift();
  cv::Mat sand, look;
  cv::extractChannel(W::coarse_grain(3, 50) + cv::Scalar::all(150), sand, 0);
  cv::extractChannel(W::coarse_grain(5, 50) + cv::Scalar::all(150), look, 0);
  cv::Mat grain(region, CV_8UC1);  // both sands' fine grain
  cv::RNG(7).fill(grain, cv::RNG::UNIFORM, 0, 12);
  sand += grain;
  cv::RNG(9).fill(grain, cv::RNG::UNIFORM, 0, 12);
  look += grain;
  // A shade across the top, which the reference keeps, ties the curve between the frames.
  for (int x = 0; x < W::kWidth; ++x) sand(cv::Rect(x, 0, 1, 96)).setTo(x * 150 / W::kWidth);
  for (int y = 0; y < W::kHeight; y += 24) cv::line(look, {0, y}, {W::kWidth, y + 40}, 128, 3);
  const cv::Rect post(centre.x + shift.x - W::kRadius, 0, W::kRadius / 2, W::kHeight);
  sand(post).setTo(40);
  const auto with_disc = [&](const cv::Mat& ground, cv::Point at, int divisor) {
    cv::Mat image = ground / divisor, disc(region, CV_8UC1, cv::Scalar(0));
    cv::circle(disc, at, W::kRadius, cv::Scalar(255), cv::FILLED);
    cv::Mat moved;  // the disc carries its cracks
    cv::warpAffine(look, moved, cv::Matx23d(1, 0, at.x - centre.x, 0, 1, at.y - centre.y), region);
    cv::Mat(moved / divisor).copyTo(image, disc);
    cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    const cv::Mat buffer = bgr2yuv_neon(image);
    const YuvPlanes views = YuvPlanes::of_buffer(buffer, region);
    return YuvPlanes{views.y.clone(), views.uv.clone()};
  };
  const cv::Mat reference_luma = 2 * with_disc(sand, centre, 1).y;
  const YuvPlanes reference{reference_luma, cv::Mat(region / 2, CV_8UC2, cv::Scalar(128, 128))};
  const YuvPlanes frame = with_disc(sand, centre + shift, 1);
  const YuvPlanes other = with_disc(sand, centre + 2 * shift, 2);
  const cv::Mat curve = curve_times(2);
  ASSERT_EQ(cv::countNonZero(reference.y(post) < 250), post.area());

  const YuvPlanes aligned = W::cut_out(reference, frame, curve, nullptr, other);
  cv::Mat own_place(region, CV_8UC1, cv::Scalar(0)), references_place = own_place.clone();
  cv::circle(own_place, centre + shift, W::kRadius - 9, cv::Scalar(255), cv::FILLED);
  cv::circle(references_place, centre, W::kRadius - 9, cv::Scalar(255), cv::FILLED);
  cv::Mat on_the_post(region, CV_8UC1, cv::Scalar(0));
  on_the_post(post + cv::Point(4, 0) - cv::Size(8, 0)).setTo(255);
  on_the_post &= own_place;
  ASSERT_GT(cv::countNonZero(on_the_post), 1500);
  EXPECT_NEAR(cv::mean(aligned.y, on_the_post)[0], 40, 6) << "the post that the disc hid";
  // Where the frame shows sand, past the disc's old place, the disc stands whole.
  const cv::Mat past_its_old_place = references_place & ~zoom::widened_by_ellipse(own_place, 19);
  ASSERT_GT(cv::countNonZero(past_its_old_place), 2000);
  cv::Mat error;
  cv::absdiff(aligned.y, with_disc(sand, centre, 1).y, error);
  EXPECT_LT(cv::mean(error, past_its_old_place)[0], 3) << "the disc at the reference's place";
}

// A pale yellow sail whose red and green the reference clips, while it holds the blue, and a band
// of pale blue sky above the discs, which the frame shows too. The other darker frame's thing lies
// twice as far along the frame's way, and shows the sky's blue over most of the place that the
// frame's thing hid: a hue that the frame shows around, with the sail's tones on the ring around
// the hole. Lent, by the colours of the clipped blocks or by the hue near white, it filled the
// sail blue-grey, some thirty levels off in U; the blue that the reference holds tells the thing,
// and the fill keeps the sail's own hue.
TEST(FillWhatTheThingHid, TakesNoHueFromTheOtherDarkerFramesThingWhereTheReferenceHoldsABlue) {
  using W = WallBehindADisc;
  const cv::Vec3b sails_yellow(100, 138, 140), skys_blue(150, 124, 100);
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(sails_yellow));
  frame_bgr(cv::Rect(0, W::centre().y - W::kRadius - 60, W::kWidth, 36)).setTo(skys_blue);
  frame_bgr += W::coarse_grain(37, 8);
  const cv::Mat other_bgr = frame_bgr / 2, others_look = other_bgr.clone();
  cv::circle(others_look, W::centre() + W::shift(), W::kRadius, cv::Scalar(skys_blue) / 2,
             cv::FILLED);
  const YuvPlanes aligned = W::cut_out(frame_bgr * 2, frame_bgr, other_bgr, others_look);

  const cv::Mat hidden = W::in_chroma(W::hidden_clear_of_the_edges());
  ASSERT_GT(cv::countNonZero(hidden), 200);
  const cv::Scalar mean = cv::mean(W::chroma_error(aligned, frame_bgr), hidden);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(mean[k], 0, 3) << "channel " << k;
}

// A dark disc before a wall that the reference clips all about it, a pale blue band of which the
// frame shows beside the disc's right half, some ten levels short of the clip once brightened,
// and cream paint left of the band, which the curve takes to the clip. The other darker frame's
// disc lies twice as far along the frame's way, and it shows the paint beside the frame's disc as
// the frame does. Beside the reference's disc, the warp after the disc brought the paint from a
// shift away, which agreed with the white better than the band: a cream crescent over the band.
// The paint is still ground between the two darker frames, beside where the reference shows the
// disc in tones, and the frame keeps its band there.
TEST(CutOutTheThing, KeepsTheFramesPaleBandBesideTheThingWhereTheWarpAfterItBringsBrighterGround) {
  using W = WallBehindADisc;
  const cv::Vec3b cream(170, 200, 210), pale_blue(165, 124, 104);
  const int band_from = W::centre().x + W::kRadius / 2;
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(cream));
  frame_bgr.colRange(band_from, W::kWidth).setTo(pale_blue);
  frame_bgr += W::coarse_grain(43, 4);
  const cv::Mat reference_bgr(W::region(), CV_8UC3, cv::Scalar::all(255));
  const cv::Mat others_look(W::region(), CV_8UC3, cv::Scalar::all(12));
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr, frame_bgr / 2, others_look);

  const cv::Mat frame_nv12 = bgr2yuv_neon(frame_bgr);
  const cv::Mat frame_y = YuvPlanes::of_buffer(frame_nv12, W::region()).y;
  cv::Mat references_disc(W::region(), CV_8UC1, cv::Scalar(0));
  cv::circle(references_disc, W::centre(), W::kRadius, cv::Scalar(255), cv::FILLED);
  cv::Mat band = wall_along(references_disc);
  band.colRange(0, band_from + zoom::kRim) = 0;
  ASSERT_GT(cv::countNonZero(band), 300);
  expect_wall_kept(aligned.y, frame_y, band, 6);
  cv::Mat inside;
  cv::erode(references_disc, inside, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
  EXPECT_LT(cv::mean(aligned.y, inside)[0], 40) << "the disc at the reference's place";
}

// The same dark disc with a cream ring along its rim, which the reference clips as it clips the
// band about the disc: the ring is the disc's own, and past where the reference shows the disc in
// tones it lies brighter than the band, as the paint did. The other darker frame shows the band
// where the frame shows the ring, and the cut-out keeps the ring.
TEST(CutOutTheThing, KeepsTheThingsPaleRimThatTheReferenceClipsBesideTheFramesPaleBand) {
  using W = WallBehindADisc;
  constexpr int kRing = 10;  // pixels
  const cv::Vec3b cream(170, 200, 210), pale_blue(165, 124, 104);
  const auto in_yuv = [](const cv::Mat& bgr) {
    const cv::Mat buffer = bgr2yuv_neon(bgr);
    const YuvPlanes views = YuvPlanes::of_buffer(buffer, W::region());
    return YuvPlanes{views.y.clone(), views.uv.clone()};
  };
  const auto disc = [](cv::Point at, int radius) {
    cv::Mat mask(W::region(), CV_8UC1, cv::Scalar(0));
    cv::circle(mask, at, radius, cv::Scalar(255), cv::FILLED);
    return mask;
  };
  const cv::Mat band_bgr =
      cv::Mat(W::region(), CV_8UC3, cv::Scalar(pale_blue)) + W::coarse_grain(43, 4);
  const cv::Point frames_centre = W::centre() + W::shift();
  cv::Mat frame_bgr = band_bgr.clone();
  frame_bgr.setTo(cv::Scalar(cream), disc(frames_centre, W::kRadius));
  frame_bgr.setTo(cv::Scalar::all(12), disc(frames_centre, W::kRadius - kRing));
  cv::Mat reference_bgr(W::region(), CV_8UC3, cv::Scalar::all(255));
  reference_bgr.setTo(cv::Scalar::all(24), disc(W::centre(), W::kRadius - kRing));
  cv::Mat other_bgr = band_bgr / 2;
  other_bgr.setTo(cv::Scalar::all(6), disc(W::centre() + 2 * W::shift(), W::kRadius));
  const YuvPlanes frame = in_yuv(frame_bgr);
  const YuvPlanes aligned =
      W::cut_out(in_yuv(reference_bgr), frame, curve_times(2), nullptr, in_yuv(other_bgr));

  // The ring at the reference's place, where the frame shows the band.
  cv::Mat ring = disc(W::centre(), W::kRadius) & ~disc(W::centre(), W::kRadius - kRing);
  ring.colRange(0, frames_centre.x + W::kRadius + zoom::kRim) = 0;
  ASSERT_GT(cv::countNonZero(ring), 300);
  const cv::Mat drawn = drawn_after(frame.y, W::shift());
  EXPECT_LT(cv::countNonZero((aligned.y != drawn) & ring), cv::countNonZero(ring) / 100)
      << "pixels of the ring, of " << cv::countNonZero(ring);
}

// A pale sail whose red and green the reference clips and whose blue it holds, and a disc that
// moved left in the frame, whose soft rim lightens the sail for a few pixels beyond the hidden
// place, where the frame shows the sail around it. The cells along the hole's rim hold that
// lighter rim, and drawn on across the place they filled the sail that much brighter throughout;
// the still sail of the reference's colour away from the rim shows the sail's tone. The other
// darker frame's own thing lies over the place, so nothing else lends the place its tone.
TEST(FillWhatTheThingHid, FillsAPartlyClippedSailAsTheStillSailOfItsColourShowsNotTheThingsRim) {
  using W = WallBehindADisc;
  const cv::Vec3b sail(100, 138, 140);
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar(sail));
  frame_bgr += W::coarse_grain(41, 4);
  const cv::Mat reference_bgr = frame_bgr * 2, truth_bgr = frame_bgr.clone();
  // The rim, lighter by up to kRimLight levels, fading out over kRimWidth pixels past the disc.
  constexpr int kRimWidth = 16;
  constexpr double kRimLight = 24;
  W::lighten_the_rim(frame_bgr, kRimWidth,
                     [&](double past) { return kRimLight * (1 - past / kRimWidth); });
  const cv::Mat where = W::hidden_clear_of_the_edges();
  ASSERT_GT(cv::countNonZero(where), 2000);
  cv::Mat others_look = frame_bgr / 2;
  cv::circle(others_look, W::centre() + 2 * W::shift(), W::kRadius, cv::Scalar(sail) / 4,
             cv::FILLED);
  const cv::Mat truth_nv12 = bgr2yuv_neon(truth_bgr);
  const cv::Mat truth = YuvPlanes::of_buffer(truth_nv12, W::region()).y;
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr, frame_bgr / 2, others_look);
  cv::Mat error;
  cv::subtract(aligned.y, truth, error, cv::noArray(), CV_32F);
  EXPECT_NEAR(cv::mean(error, where)[0], 0, 2) << "levels of luma, mean";
}

// A nearly white wall that the reference holds below the clip, where the frame's disc lightens the
// wall beside it by 35 levels over a rim that runs 10 pixels past it, as a thing's blur does.
// Brightened, the rim stands at the reference's white and passes for still ground; the cells along
// the hole took its light as the frame's offset from the reference darkened, and drew it on across
// the hole, which stood some seven levels above the frame's wall on the mean. The fill is the
// wall's tone.
TEST(FillWhatTheThingHid, FillsANearlyWhiteWallAsTheFrameShowsItNotTheThingsRim) {
  using W = WallBehindADisc;
  cv::Mat frame_bgr(W::region(), CV_8UC3, cv::Scalar::all(121));
  frame_bgr += W::coarse_grain(41, 3);
  const cv::Mat reference_bgr = frame_bgr * 2, truth_bgr = frame_bgr.clone();
  constexpr int kRimWidth = 10;  // pixels past the disc
  constexpr double kRimLight = 35;
  W::lighten_the_rim(frame_bgr, kRimWidth, [](double) { return kRimLight; });
  const cv::Mat where = W::hidden_clear_of_the_edges();
  ASSERT_GT(cv::countNonZero(where), 2000);
  const cv::Mat truth_nv12 = bgr2yuv_neon(truth_bgr);
  const cv::Mat truth = YuvPlanes::of_buffer(truth_nv12, W::region()).y;
  const YuvPlanes aligned = W::cut_out(reference_bgr, frame_bgr);
  cv::Mat error;
  cv::subtract(aligned.y, truth, error, cv::noArray(), CV_32F);
  EXPECT_NEAR(cv::mean(error, where)[0], 0, 2) << "levels of luma, mean";
}

// A disc that moved left in a darker frame by 0.8 of its radius, whose outline has a slot open to
// its rim where the disc overlaps its old place, as where its texture changed between the
// exposures and neither warp agrees with the reference. A slot 0.45 of the radius wide lies
// inside the rigid thing and is taken into the outline; one 0.7 of the radius wide is left to
// the frame. In a 12 MP frame the narrow slot spans 135 pixels, and the closing of the notches,
// as many pixels wide at any size, left it open: the fill darkened the reference into it, a patch
// in another tone within the frame's own thing. Both sizes take the narrow slot alone.
TEST(FillWhatTheThingHid, TakesANotchWhereTheFrameShowsItsThingAtItsOldPlaceAtAnySize) {
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    const int radius = region.height / 10;
    const cv::Point centre(region.width / 2, region.height / 2);
    const cv::Point shift(-radius * 4 / 5, 0);
    // Even, as the chroma's pixels are 2 x 2.
    const cv::Rect area((centre.x - 3 * radius) & ~1, (centre.y - 2 * radius) & ~1,
                        (5 * radius) & ~1, (4 * radius) & ~1);
    const cv::Mat grey(region, CV_8UC1, cv::Scalar(120));
    const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
    cv::Mat curve(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = v;
    for (const auto& [percent, taken] : {std::pair{45, true}, std::pair{70, false}}) {
      SCOPED_TRACE(testing::Message() << region << ", a slot " << percent << " % of the radius");
      const int width = radius * percent / 100;
      // From the rim on the side of the old place, halfway to the centre, within the area.
      const cv::Rect slot(centre.x - radius - area.x, centre.y - width / 2 - area.y, radius / 2,
                          width);
      cv::Mat outline(area.size(), CV_8UC1, cv::Scalar(0));
      cv::circle(outline, centre - area.tl(), radius, cv::Scalar(255), cv::FILLED);
      cv::Mat in_slot(area.size(), CV_8UC1, cv::Scalar(0));
      in_slot(slot) = 255;
      in_slot &= outline;
      outline.setTo(0, in_slot);
      // The frame changed wherever the thing went, so none of the outline is trimmed as chance.
      const cv::Mat everywhere(area.size(), CV_8UC1, cv::Scalar(255));
      const YuvPlanes aligned{grey.clone(), grey_uv.clone()};
      const zoom::TrimmedOutline trimmed =
          zoom::fill_what_the_thing_hid(aligned, {grey, grey_uv, curve, /*darker=*/true},
                                        {outline, outline, everywhere, {}}, area, shift);
      const int kept = cv::countNonZero(trimmed.mask & in_slot);
      ASSERT_GT(cv::countNonZero(in_slot), 1000);
      if (taken) {
        EXPECT_GT(kept, cv::countNonZero(in_slot) * 9 / 10) << "pixels of the slot";
      } else {
        EXPECT_LT(kept, cv::countNonZero(in_slot) / 10) << "pixels of the slot";
      }
    }
  }
}

// A pale wall that the reference shows a few levels below its white, that the frame shows two
// stops darker in a coarse grain, as of foliage or ripples, drawn to span as much of a frame of any
// size, and a dark disc that moved left. The fill takes the frame's mean offset from the curve
// around the place cell by cell and draws it on across the place; cells of as many pixels in a
// larger frame held a quarter as much of the grain, and their means, drawn on across a place twice
// as many cells wide, laid streaks of a few grains' tone over a tenth of it. At any size, nearly
// all of the place is filled within a few levels of the frame's tone.
TEST(FillWhatTheThingHid, DrawsTheFramesToneEvenlyAcrossThePlaceAtAnySize) {
  constexpr int kWall = 240;         // levels of the reference
  constexpr int kGrain = 24;         // levels of the frame either side of half the wall's
  constexpr int kOff = 6;            // levels of the fill from half the wall's
  constexpr double kMostOff = 0.05;  // of the place
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    const int radius = region.height / 10;
    const cv::Point centre(region.width / 2, region.height / 2);
    const cv::Point shift(-radius * 4 / 5, 0);
    // Even, as the chroma's pixels are 2 x 2.
    const cv::Rect area((centre.x - 3 * radius) & ~1, (centre.y - 2 * radius) & ~1,
                        (5 * radius) & ~1, (4 * radius) & ~1);
    cv::RNG rng(29);
    const int side = FrameScale(region).length(6);  // of a grain
    cv::Mat frame(region, CV_8UC1);
    for (int y = 0; y < region.height; y += side) {
      for (int x = 0; x < region.width; x += side) {
        frame(cv::Rect(x, y, side, side) & cv::Rect({}, region))
            .setTo(kWall / 2 + rng.uniform(-kGrain, kGrain + 1));
      }
    }
    cv::Mat reference(region, CV_8UC1, cv::Scalar(kWall)), disc(region, CV_8UC1);
    rng.fill(disc, cv::RNG::UNIFORM, 10, 40);
    const auto disc_at = [&](cv::Point at) {
      cv::Mat mask(region, CV_8UC1, cv::Scalar(0));
      cv::circle(mask, at, radius, cv::Scalar(255), cv::FILLED);
      return mask;
    };
    disc.copyTo(reference, disc_at(centre));
    disc.copyTo(frame, disc_at(centre + shift));
    const cv::Mat curve = curve_times(2);
    const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
    const cv::Mat outline = disc_at(centre)(area).clone();
    const cv::Mat old_place = zoom::shifted(outline, shift);
    const cv::Mat everywhere(area.size(), CV_8UC1, cv::Scalar(255));
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    const zoom::TrimmedOutline trimmed =
        zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true},
                                      {outline, outline | old_place, everywhere, {}}, area, shift);
    // Clear of the discs' edges.
    cv::Mat inside;
    cv::erode(trimmed.filled & old_place, inside,
              cv::getStructuringElement(cv::MORPH_ELLIPSE, {radius / 4, radius / 4}));
    const int place = cv::countNonZero(inside);
    ASSERT_GT(place, radius * radius / 4);
    cv::Mat off;
    cv::absdiff(aligned.y(area), cv::Scalar(kWall / 2), off);
    EXPECT_LT(cv::countNonZero((off > kOff) & inside), kMostOff * place)
        << "pixels off the frame's tone, of " << place;
  }
}

// A disc at the middle of a frame, of `radius`, that moved left in a darker frame by 0.8 of its
// radius, where the curve doubles the frame's luma and the reference's chroma is grey: the outline
// is the reference's disc, the frame changed over all of it, and nowhere where a part of it comes
// from, so that only the hue can witness the overlap with the disc's old place.
struct DiscOverThePlaceItLeft {
  cv::Size region;
  int radius;

  cv::Point centre() const { return {region.width / 2, region.height / 2}; }
  cv::Point shift() const { return {-radius * 4 / 5, 0}; }

  // Given the reference's luma and the frame's planes, that the trimmed outline keeps the overlap,
  // or trims it.
  void expect_the_overlap(bool kept, const cv::Mat& reference, const cv::Mat& frame_y,
                          const cv::Mat& frame_uv) const {
    // Even, as the chroma's pixels are 2 x 2.
    const cv::Rect area((centre().x - 3 * radius) & ~1, (centre().y - 2 * radius) & ~1,
                        (5 * radius) & ~1, (4 * radius) & ~1);
    const cv::Mat curve = curve_times(2);
    const cv::Mat reference_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
    cv::Mat outline(area.size(), CV_8UC1, cv::Scalar(0));
    cv::circle(outline, centre() - area.tl(), radius, cv::Scalar(255), cv::FILLED);
    const cv::Mat overlap = outline & zoom::shifted(outline, shift());
    EXPECT_GT(cv::countNonZero(overlap), 5000);
    const cv::Mat nowhere(area.size(), CV_8UC1, cv::Scalar(0));
    const zoom::TrimmedOutline trimmed = zoom::fill_what_the_thing_hid(
        {frame_y, frame_uv}, {reference, reference_uv, curve, /*darker=*/true},
        {outline, outline, nowhere, {}}, area, shift());
    const int taken = cv::countNonZero(trimmed.mask & overlap);
    if (kept) {
      EXPECT_GT(taken, cv::countNonZero(overlap) * 9 / 10) << "pixels of the overlap";
    } else {
      // The closing of the notches takes the corners where the crescent meets the old place.
      EXPECT_LT(taken, cv::countNonZero(overlap) / 4) << "pixels of the overlap";
    }
  }
};

// A pale golden disc that moved left in a darker frame by 0.8 of its radius, over a cloth that the
// reference shows white, clipped as the disc nearly is. The curve takes the frame's disc and cloth
// alike to the reference's white, so where each part of the overlap with the disc's old place
// comes from, the frame's luma agrees with the reference's, and only its hue tells the disc from
// the cloth. Trimmed as a chance gain, the overlap took the reference's clipped disc, darkened
// flat, and the cloth's white. The overlap is kept where the frame's disc shows its own hue, and
// trimmed where it shows the cloth's, or the same cream tint that the frame shows of all that the
// reference's white hides, as of a sky.
TEST(FillWhatTheThingHid, KeepsTheOverlapWhereOnlyTheHueShowsTheThingComesFromThere) {
  const DiscOverThePlaceItLeft disc{{512, 384}, 60};
  const cv::Size region = disc.region;
  const cv::Scalar grey_uv(128, 128), golden_uv(100, 160), cream_uv(108, 140);
  cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
  cv::circle(reference, disc.centre(), disc.radius, cv::Scalar(252), cv::FILLED);
  const struct {
    const char* disc;
    cv::Scalar cloth_uv, disc_uv;  // as the frame shows them
    bool kept;
  } cases[] = {
      {"its own hue", grey_uv, golden_uv, true},
      {"the cloth's hue", grey_uv, grey_uv, false},
      {"the tint that the white hides", cream_uv, cream_uv, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disc);
    const cv::Point moved = disc.centre() + disc.shift();
    cv::Mat frame_y(region, CV_8UC1, cv::Scalar(127));
    cv::circle(frame_y, moved, disc.radius, cv::Scalar(125), cv::FILLED);
    cv::Mat frame_uv(region / 2, CV_8UC2, c.cloth_uv);
    cv::circle(frame_uv, moved / 2, disc.radius / 2, c.disc_uv, cv::FILLED);
    disc.expect_the_overlap(c.kept, reference, frame_y, frame_uv);
  }
}

// A grey disc at any size, before a haze that the reference shows nearly white, not clipped, about
// both the disc's places, and clipped beyond it, where the frame shows the sky's cream tint. So the
// tint that the frame shows of the reference's white is measured only beyond the haze. Drawn on
// across a wide haze that the frame shows grey, as the reference does, it made the grey disc's hue
// differ where the frame showed none, and the overlap was kept as the thing, with a block of the
// reference's white in it: the overlap is trimmed. Before a thin haze of the sky's cream, measured
// near, the disc's grey stands off the sky's tint along its rim, and the overlap is kept: as far
// across a larger frame, in its pixels.
TEST(FillWhatTheThingHid, LetsTheTintOfTheWhiteFromAfarExplainAHueButNotMakeOne) {
  const cv::Scalar grey_uv(128, 128), cream_uv(108, 140);
  const struct {
    const char* haze;
    int haze_per_height;  // the haze's margin about the disc's places, a share of the height
    cv::Scalar haze_uv;   // as the frame shows it
    bool kept;
  } cases[] = {
      {"a thin haze of the sky's tint", 64, cream_uv, true},
      {"a wide haze of the reference's grey", 12, grey_uv, false},
  };
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    const DiscOverThePlaceItLeft disc{region, region.height / 10};
    const cv::Point moved = disc.centre() + disc.shift();
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << region << ", before " << c.haze);
      const int margin = region.height / c.haze_per_height;
      // About both the disc's places, at luma and at chroma pixels.
      const auto haze_at = [&](cv::Size size, int step) {
        cv::Mat haze(size, CV_8UC1, cv::Scalar(0));
        for (const cv::Point at : {disc.centre(), moved}) {
          cv::circle(haze, at / step, (disc.radius + margin) / step, cv::Scalar(255), cv::FILLED);
        }
        return haze;
      };
      cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
      reference.setTo(240, haze_at(region, 1));
      cv::circle(reference, disc.centre(), disc.radius, cv::Scalar(252), cv::FILLED);
      cv::Mat frame_y(region, CV_8UC1, cv::Scalar(127));
      frame_y.setTo(120, haze_at(region, 1));
      cv::circle(frame_y, moved, disc.radius, cv::Scalar(125), cv::FILLED);
      cv::Mat frame_uv(region / 2, CV_8UC2, cream_uv);
      frame_uv.setTo(c.haze_uv, haze_at(region / 2, 2));
      cv::circle(frame_uv, moved / 2, disc.radius / 2, grey_uv, cv::FILLED);
      disc.expect_the_overlap(c.kept, reference, frame_y, frame_uv);
    }
  }
}

// A CV_8UC1 mask of `region`'s size, 255 over the disc of radius `r` about `at`.
cv::Mat disc_mask(cv::Size region, cv::Point at, int r) {
  cv::Mat disc(region, CV_8UC1, cv::Scalar(0));
  cv::circle(disc, at, r, cv::Scalar(255), cv::FILLED);
  return disc;
}

// Where `frame`, brightened by `curve`, differs from `reference` by more than 16 levels, as the
// cut-out tells a change.
cv::Mat changed_once_brightened(const cv::Mat& frame, const cv::Mat& reference,
                                const cv::Mat& curve) {
  cv::Mat brightened, difference;
  cv::LUT(frame, curve, brightened);
  cv::absdiff(brightened, reference, difference);
  return difference > 16;
}

// A darker frame's dark disc that moved left by 0.8 of its radius before a wall that the reference
// clips, with an outline that grew over that white onto the frame's own disc at its old place, as
// the cut-out's does. One step further on, beyond the frame's disc, the frame shows dark strokes on
// the wall, as a lettering's rims, which the reference's white lost: there the frame differs from
// it as over its disc, but along strokes a few pixels wide. Widened, they were filled with the
// reference's white, a blocky ghost of the lettering. The fill takes the frame's disc away and
// leaves the strokes as the frame shows them.
TEST(FillWhatTheThingHid, LeavesTheFramesOwnStrokesBeyondItsThingBeforeTheReferencesWhite) {
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(region);
    const int radius = region.height / 10;
    const cv::Point centre(region.width / 2, region.height / 2);
    const cv::Point shift(-radius * 4 / 5, 0);
    // Even, as the chroma's pixels are 2 x 2.
    const cv::Rect area((centre.x - 4 * radius) & ~1, (centre.y - 2 * radius) & ~1,
                        (6 * radius) & ~1, (4 * radius) & ~1);
    const auto disc_at = [&](cv::Point at) {
      cv::Mat disc(region, CV_8UC1, cv::Scalar(0));
      cv::circle(disc, at, radius, cv::Scalar(255), cv::FILLED);
      return disc;
    };
    const cv::Mat references_disc = disc_at(centre), frames_disc = disc_at(centre + shift);
    // Across the crescent that the disc two steps on shows beyond the frame's, well clear of it.
    cv::Mat strokes(region, CV_8UC1, cv::Scalar(0));
    const cv::Point beyond = centre + 2 * shift;
    for (int k = -2; k <= 2; ++k) {
      const int y = beyond.y + k * radius / 4;
      cv::line(strokes, {beyond.x - radius * 4 / 5, y}, {beyond.x - radius / 2, y}, cv::Scalar(255),
               std::max(3, region.width / 800));
    }
    cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
    reference.setTo(60, references_disc);
    cv::Mat frame(region, CV_8UC1, cv::Scalar(200));
    frame.setTo(80, strokes);
    frame.setTo(40, frames_disc);
    const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
    const cv::Mat curve = curve_times(5.0 / 4);
    const cv::Mat changed = changed_once_brightened(frame, reference, curve);
    // The frame shows at p what the reference shows at p - shift.
    const cv::Mat outline = (references_disc | frames_disc)(area);
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    zoom::fill_what_the_thing_hid(
        aligned, {reference, grey_uv, curve, /*darker=*/true},
        {outline, changed(area), zoom::shifted(changed, -shift)(area), {}}, area, shift);

    const int stroke_pixels = cv::countNonZero(strokes);
    ASSERT_GT(stroke_pixels, 500);
    EXPECT_LT(cv::countNonZero((aligned.y != frame) & strokes), stroke_pixels / 20)
        << "pixels of the strokes filled";
    // The frame's disc where it hid the wall, clear of both discs' edges, is filled.
    cv::Mat hidden = frames_disc & ~zoom::widened_by_ellipse(references_disc, 19);
    cv::erode(hidden, hidden, cv::getStructuringElement(cv::MORPH_ELLIPSE, {19, 19}));
    ASSERT_GT(cv::countNonZero(hidden), 5000);
    EXPECT_EQ(cv::countNonZero((aligned.y == 40) & hidden), 0) << "pixels of the frame's disc";
  }
}

// A darker frame's disc that moved left by 0.8 of its radius, at 2048 x 1536, with the area of the
// cut-out about both places of it: the fixture of the fill of a pale disc's old place.
struct DiscThatMovedLeft {
  cv::Size region{2048, 1536};
  int radius = region.height / 10;
  cv::Point centre{region.width / 2, region.height / 2};
  cv::Point shift{-radius * 4 / 5, 0};
  // Even, as the chroma's pixels are 2 x 2.
  cv::Rect area{(centre.x - 4 * radius) & ~1, (centre.y - 2 * radius) & ~1, (6 * radius) & ~1,
                (4 * radius) & ~1};
  cv::Mat references_disc = disc_mask(region, centre, radius);
  cv::Mat frames_disc = disc_mask(region, centre + shift, radius);
  // The crescent of the frame's disc beyond the reference's, clear of both discs' edges.
  cv::Mat crescent =
      disc_mask(region, centre + shift, radius - 12) & ~disc_mask(region, centre, radius + 12);
};

// What the fill leaves of `outline` (CV_8UC1, the region's size) for the darker frame's dark disc
// of `d` that moved left before a sky that the reference clips, beside a tower: a sky that
// brightens down the region, so that the other frame's tones carry to the frame's by one smooth
// curve, with `tower` some thirty levels above it and a little grain. The other darker frame,
// half as bright, shows its own disc moved by `others_motion` from the reference's, and is given
// to the fill where it is `seen`.
cv::Mat kept_beside_a_still_tower(const DiscThatMovedLeft& d, const cv::Rect& tower,
                                  const cv::Mat& outline, cv::Point others_motion, bool seen) {
  const cv::Mat grey_uv(d.region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(3.0 / 2);
  cv::Mat scene(d.region, CV_8UC1);
  for (int y = 0; y < d.region.height; ++y) scene.row(y).setTo(170 + 40 * y / d.region.height);
  scene(tower) += 30;
  cv::Mat grain(d.region / 8, CV_8UC1);
  cv::RNG(43).fill(grain, cv::RNG::UNIFORM, 0, 6);
  cv::resize(grain, grain, d.region, 0, 0, cv::INTER_LINEAR);
  scene += grain;
  cv::Mat reference(d.region, CV_8UC1, cv::Scalar(255));
  reference.setTo(60, d.references_disc);
  cv::Mat frame = scene.clone();
  frame.setTo(40, d.frames_disc);
  cv::Mat other = scene / 2;
  other.setTo(20, disc_mask(d.region, d.centre + others_motion, d.radius));
  cv::Mat other_bgr;
  cv::cvtColor(other(d.area), other_bgr, cv::COLOR_GRAY2BGR);
  const cv::Mat changed = changed_once_brightened(frame, reference, curve);
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  const zoom::TrimmedOutline trimmed =
      zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true},
                                    {outline(d.area),
                                     changed(d.area),
                                     zoom::shifted(changed, -d.shift)(d.area),
                                     {},
                                     seen ? other_bgr : cv::Mat(),
                                     {},
                                     {},
                                     {},
                                     seen ? std::optional(others_motion) : std::nullopt},
                                    d.area, d.shift);
  cv::Mat kept(d.region, CV_8UC1, cv::Scalar(0));
  trimmed.mask.copyTo(kept(d.area));
  return kept;
}

// A darker frame's dark disc that moved left by 0.8 of its radius before a sky that the reference
// clips, beside a pale tower that it clips too, with an outline that reached over a band of the
// sky above the reference's disc, as the cut-out's did where the warp after the thing brings the
// tower from beside the frame's disc there: brightened, the tower agrees with the white as well
// as the sky. Kept, the band was drawn from the tower, a pale block in the sky. The other darker
// frame shows the sky in the band, and the tower where the band's match lies, as the frame does:
// neither moved, so neither is the disc's, and the frame keeps its sky there. Without the other
// frame, nothing tells the tower from a pale part of the disc, and the band is kept.
TEST(FillWhatTheThingHid, KeepsTheFramesSkyWhereTheOutlinesMatchLiesOnAStillTowerBesideItsThing) {
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  // Above the reference's disc, on its left, where the match, at p + shift, lies on the tower.
  cv::Mat band(region, CV_8UC1, cv::Scalar(0));
  band(cv::Rect(centre.x - radius / 2, centre.y - radius - 16, radius / 2 - 8, 40)).setTo(255);
  band &= ~references_disc;
  // Clear of the reference's disc by the mean's window, which holds the frame's disc there.
  const cv::Mat clear = band & ~zoom::widened_by_ellipse(references_disc, 15);
  const int band_pixels = cv::countNonZero(clear);
  ASSERT_GT(band_pixels, 1000);
  // Down to just below the reference's disc's top; or down the whole region, where the frame's
  // disc hides much of the tower that the other frame shows, and the two frames' histograms over
  // the area differ by that part of it.
  for (const int tower_bottom : {centre.y - radius + 30, region.height}) {
    SCOPED_TRACE(testing::Message() << "a tower down to row " << tower_bottom);
    const cv::Rect tower(centre.x + shift.x - radius / 2 - 20, 0, radius / 2 + 20, tower_bottom);
    for (const bool seen : {true, false}) {
      SCOPED_TRACE(seen ? "with the other darker frame" : "without it");
      const cv::Mat kept =
          kept_beside_a_still_tower(d, tower, references_disc | band, -shift, seen);
      const int band_kept = cv::countNonZero(kept & clear);
      if (seen) {
        EXPECT_LT(band_kept, band_pixels / 20) << "pixels of the band kept";
      } else {
        EXPECT_GT(band_kept, band_pixels * 9 / 10) << "pixels of the band kept";
      }
      const cv::Mat within = zoom::narrowed_by_ellipse(references_disc, 9);
      EXPECT_EQ(cv::countNonZero(within & ~kept), 0) << "pixels of the reference's disc left";
    }
  }
}

// The same sky, tower and discs, with the outline's band hugging the reference's disc from a
// pixel off its rim out to the mean's window, as the cut-out's outline grows past a dark disc's
// edge before a clipped sky, where it stood as a pale saw-tooth along the disc's top. The band's
// match lies on the tower within the mean's window of the frame's own disc, whose mean spoiled
// the two darker frames' agreement there; and, on the disc's right, within the reference's disc
// as well, which the tower differs from, where the other darker frame, whose disc went on beyond
// the frame's, shows that the frame holds no disc there. Either way the frame keeps its sky;
// without the other frame the band is kept.
TEST(FillWhatTheThingHid, KeepsTheFramesSkyAlongTheReferencesDiscWhereTheMatchLiesOnAStillTower) {
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  // From a pixel off the reference's disc to the mean's window past it. The rim's other trims
  // take a few of its pixels next to the disc, with or without the other frame.
  const cv::Mat rim = zoom::widened_by_ellipse(references_disc, 2 * zoom::kMeanWindow + 1) &
                      ~zoom::widened_by_ellipse(references_disc, 3);
  const struct {
    const char* name;
    cv::Rect band;            // its box, over the rim
    cv::Rect tower;           // where the band's match lies
    cv::Point others_motion;  // of the other darker frame's disc, from the reference's
  } cases[] = {
      {"on the disc's left, the match beside the frame's disc",
       {centre.x - radius / 2, centre.y - radius - 16, radius / 2 - 8, 40},
       {centre.x + shift.x - radius / 2 - 20, 0, radius / 2 + 20, centre.y - radius + 30},
       -shift},
      {"on the disc's right, the match within the reference's disc",
       {centre.x + radius / 2, centre.y - radius - 16, radius / 2 + 16, radius / 2 + 16},
       {centre.x - radius * 2 / 5, 0, radius * 3 / 5, centre.y - radius * 2 / 5},
       2 * shift},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat band(region, CV_8UC1, cv::Scalar(0));
    band(c.band).setTo(255);
    band &= rim;
    const int band_pixels = cv::countNonZero(band);
    ASSERT_GT(band_pixels, 300);
    for (const bool seen : {true, false}) {
      SCOPED_TRACE(seen ? "with the other darker frame" : "without it");
      const cv::Mat kept =
          kept_beside_a_still_tower(d, c.tower, references_disc | band, c.others_motion, seen);
      const int band_kept = cv::countNonZero(kept & band);
      if (seen) {
        EXPECT_LT(band_kept, band_pixels / 20) << "pixels of the band kept";
      } else {
        EXPECT_GT(band_kept, band_pixels * 4 / 5) << "pixels of the band kept";
      }
      const cv::Mat within = zoom::narrowed_by_ellipse(references_disc, 9);
      EXPECT_EQ(cv::countNonZero(within & ~kept), 0) << "pixels of the reference's disc left";
    }
  }
}

// A darker frame's dark disc that moved left by 0.8 of its radius before a pale sky that the
// reference clips, over a distant range that only the frame shows, with an outline that reached
// from the reference's disc along the range into the white, as the cut-out's does where any warp
// agrees with the white better than the frame's own disc there. Moved by the shift, that limb lands
// beyond the frame's disc on the range, which differs from the white as the frame's disc does: the
// fill drew the white over it, a pale plume where the range was. The reference shows its disc in
// its own tones, and what the outline holds beside it in the white is none of the disc: the frame
// keeps its range, and the fill still takes the frame's disc away.
TEST(FillWhatTheThingHid,
     KeepsTheFramesRangeWhereTheOutlineReachedBesideTheReferencesDiscIntoWhite) {
  const DiscThatMovedLeft disc;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = disc;
  const cv::Rect range(area.x, centre.y - radius / 2, area.width, radius / 5);
  const cv::Rect limb(centre.x - radius - radius * 3 / 5, range.y, radius * 3 / 5, range.height);
  cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
  reference.setTo(60, references_disc);
  cv::Mat frame(region, CV_8UC1, cv::Scalar(200));
  frame(range).setTo(120);
  frame.setTo(40, frames_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(5.0 / 4);
  const cv::Mat changed = changed_once_brightened(frame, reference, curve);
  cv::Mat outline = references_disc.clone();
  outline(limb).setTo(255);
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  zoom::fill_what_the_thing_hid(
      aligned, {reference, grey_uv, curve, /*darker=*/true},
      {outline(area), changed(area), zoom::shifted(changed, -shift)(area), {}}, area, shift);

  // Where the limb came from, clear of the frame's disc by more than its edge.
  cv::Mat own_range(region, CV_8UC1, cv::Scalar(0));
  own_range(limb + shift).setTo(255);
  own_range &= ~zoom::widened_by_ellipse(frames_disc, 19);
  const int range_pixels = cv::countNonZero(own_range);
  ASSERT_GT(range_pixels, 1000);
  EXPECT_LT(cv::countNonZero((aligned.y != frame) & own_range), range_pixels / 20)
      << "pixels of the range filled";
  EXPECT_EQ(cv::countNonZero((aligned.y == 40) & crescent), 0) << "pixels of the frame's disc";
}

// The same disc before a pale sky that the reference clips, over a blue range that the curve takes
// to white as well, so that only its hue, which the reference lost, tells it from the sky; the
// outline reached from the reference's disc along the range into the white. Where the limb's match
// lies, beyond the frame's disc, the frame's blue stands off the reference's grey as a thing's
// change would, and kept, the limb drew the range, and what stood before it, a shift away beside
// the disc. A dark disc's outline ends about what the reference shows of it in tones, and the limb
// goes; a pale disc, which the reference clips, tells nothing of its shape, and its outline stands.
TEST(FillWhatTheThingHid, DrawsNoRangeBesideADarkDiscWhereOnlyItsHueStandsOffTheReferencesWhite) {
  const DiscThatMovedLeft disc;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = disc;
  const cv::Rect range(area.x, centre.y - radius / 2, area.width, radius / 5);
  // Joined to the disc, as the outline's limb grows out of it.
  const cv::Rect limb(centre.x - radius - radius * 3 / 5, range.y, radius * 4 / 5, range.height);
  cv::Mat frame(region, CV_8UC1, cv::Scalar(126));
  frame(range).setTo(124);
  frame.setTo(40, frames_disc);
  cv::Mat frame_uv(region / 2, CV_8UC2, cv::Scalar(130, 127));
  frame_uv(cv::Rect(range.tl() / 2, range.size() / 2)).setTo(cv::Scalar(160, 108));
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(2);
  cv::Mat outline = references_disc.clone();
  outline(limb).setTo(255);
  for (const uint8_t references_disc_level : {uint8_t{60}, uint8_t{255}}) {
    const bool dark = references_disc_level < 255;
    SCOPED_TRACE(dark ? "a dark disc" : "a pale disc");
    cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
    reference.setTo(references_disc_level, references_disc);
    const cv::Mat changed = changed_once_brightened(frame, reference, curve);
    const YuvPlanes aligned{frame.clone(), frame_uv.clone()};
    const zoom::TrimmedOutline trimmed = zoom::fill_what_the_thing_hid(
        aligned, {reference, grey_uv, curve, /*darker=*/true},
        {outline(area), changed(area), zoom::shifted(changed, -shift)(area), {}}, area, shift);
    cv::Mat kept(region, CV_8UC1, cv::Scalar(0));
    trimmed.mask.copyTo(kept(area));
    // The limb clear of the reference's disc by more than its edge.
    cv::Mat clear(region, CV_8UC1, cv::Scalar(0));
    clear(limb).setTo(255);
    clear &= ~zoom::widened_by_ellipse(references_disc, 2 * zoom::kRim + 3);
    const int limb_pixels = cv::countNonZero(clear);
    ASSERT_GT(limb_pixels, 1000);
    const int limb_kept = cv::countNonZero(kept & clear);
    if (dark) {
      EXPECT_EQ(limb_kept, 0) << "pixels of the limb kept, of " << limb_pixels;
    } else {
      EXPECT_GT(limb_kept, limb_pixels * 9 / 10) << "pixels of the limb kept";
    }
    const cv::Mat within = zoom::narrowed_by_ellipse(references_disc, 9);
    EXPECT_EQ(cv::countNonZero(within & ~kept), 0) << "pixels of the reference's disc left";
  }
}

// The same disc before a white tower that the reference clips, with an outline that reached from
// the disc a little way over the tower, as far as a roof beside the frame's disc lies from it, a
// shift away: the warp after the thing draws the roof there, which the reference shows in its own
// tones where it lies, and so plainly misses the white from still ground. The other darker frame's
// own thing lies over the roof and seems to witness the frame's there. The trim along the
// outline's rim took only the wedge's edge, and the rest stood in the white beside the disc. A
// dark disc's outline now ends about what the reference shows of it in tones; a pale disc's, whose
// shape the reference does not tell, keeps the wedge but for its rim, as before.
TEST(FillWhatTheThingHid, DrawsNoWedgeOfARoofOverAClippedTowerBesideADarkDisc) {
  const DiscThatMovedLeft disc;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = disc;
  constexpr uint8_t kTower = 126, kRoof = 60;  // levels of the frame, which the curve doubles
  // Joined to the disc on its left, and as deep as several rims.
  const cv::Rect wedge(centre.x - radius - 3 * zoom::kRim, centre.y - zoom::kRim, 4 * zoom::kRim,
                       2 * zoom::kRim);
  const cv::Rect roof = wedge + shift;
  cv::Mat frame(region, CV_8UC1, cv::Scalar(kTower));
  frame(roof).setTo(kRoof);
  frame.setTo(40, frames_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(2);
  cv::Mat outline = references_disc.clone();
  outline(wedge).setTo(255);
  cv::Mat seen(region, CV_8UC1, cv::Scalar(0));
  seen(wedge).setTo(255);
  seen &= ~references_disc;
  for (const uint8_t references_disc_level : {uint8_t{60}, uint8_t{255}}) {
    const bool dark = references_disc_level < 255;
    SCOPED_TRACE(dark ? "a dark disc" : "a pale disc");
    cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
    reference(roof).setTo(2 * kRoof);
    reference.setTo(references_disc_level, references_disc);
    const cv::Mat changed = changed_once_brightened(frame, reference, curve);
    // The wedge, whose match lies on the roof that frame and reference show alike.
    const cv::Mat missed = seen.clone();
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    const zoom::TrimmedOutline trimmed = zoom::fill_what_the_thing_hid(
        aligned, {reference, grey_uv, curve, /*darker=*/true},
        {.mask = outline(area),
         .changed = changed(area),
         .comes_changed = zoom::shifted(changed, -shift)(area),
         .seen_by_the_other = seen(area),
         .missed_from_still_ground = missed(area),
         .misses_the_white = cv::Mat(area.size(), CV_8UC1, cv::Scalar(0))},
        area, shift);
    cv::Mat kept(region, CV_8UC1, cv::Scalar(0));
    trimmed.mask.copyTo(kept(area));
    // The wedge clear of the reference's disc by more than its edge, and of the outline's rim.
    cv::Mat clear = seen & ~zoom::widened_by_ellipse(references_disc, zoom::kRim + 2);
    clear &= zoom::narrowed_by_ellipse(outline, zoom::kRim + 2);
    const int wedge_pixels = cv::countNonZero(clear);
    ASSERT_GT(wedge_pixels, 200);
    const int wedge_kept = cv::countNonZero(kept & clear);
    if (dark) {
      EXPECT_EQ(wedge_kept, 0) << "pixels of the wedge kept, of " << wedge_pixels;
    } else {
      EXPECT_GT(wedge_kept, wedge_pixels * 9 / 10) << "pixels of the wedge kept";
    }
    const cv::Mat within = zoom::narrowed_by_ellipse(references_disc, 9);
    EXPECT_EQ(cv::countNonZero(within & ~kept), 0) << "pixels of the reference's disc left";
  }
}

// A darker frame's pale disc that moved left by 0.8 of its radius before a wall that the reference
// clips, the reference's disc dark. Brightened, the frame's disc agrees with the white within the
// level that tells a change, in the wall's hue, so beyond the reference's disc nothing says that
// the frame's disc hid the wall.
// - Over a flat wall, the frame kept its disc there: a crescent in a tone that the frame shows
//   nowhere of the wall, which the fusion took for the wall's highlights. It is the rigid thing's
//   own place, and the fill takes it away: the reference's white there, darkened to the frame's
//   tones, close to the frame's wall.
// - Over a grained wall, whose tones the disc shows too, as a pale board's that another part of
//   the board hid, the frame's disc may be the wall's own tone, and a fill drawn from around is
//   the worse guess: the crescent stays as the frame shows it. Where the other darker frame is
//   given, it shows the wall there, and the fill takes the crescent away as it shows it: kept, a
//   pale notch of a sandy disc stood on the sand beside the fill.
TEST(FillWhatTheThingHid, TakesAwayTheThingsOldPlaceWhereItsPaleTonesAreNoneOfTheWhites) {
  constexpr uint8_t kWall = 175, kDisc = 160;  // levels of the frame; the curve takes both to white
  constexpr int kGrainFrom = 176, kGrainTo = 216;  // the grained wall's levels, and its disc's
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  ASSERT_GT(cv::countNonZero(crescent), 5000);
  cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
  reference.setTo(60, references_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(3.0 / 2);
  const auto filled = [&](const cv::Mat& frame, const cv::Mat& other = cv::Mat()) {
    const cv::Mat changed = changed_once_brightened(frame, reference, curve);
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    cv::Mat other_bgr;
    if (!other.empty()) cv::cvtColor(other(area), other_bgr, cv::COLOR_GRAY2BGR);
    zoom::fill_what_the_thing_hid(
        aligned, {reference, grey_uv, curve, /*darker=*/true},
        {references_disc(area), changed(area), references_disc(area), {}, other_bgr}, area, shift);
    return aligned.y;
  };
  {
    SCOPED_TRACE("a flat wall");
    cv::Mat frame(region, CV_8UC1, cv::Scalar(kWall));
    frame.setTo(kDisc, frames_disc);
    const cv::Mat y = filled(frame);
    EXPECT_EQ(cv::countNonZero((y == kDisc) & crescent), 0) << "pixels of the frame's disc";
    EXPECT_NEAR(cv::mean(y, crescent)[0], kWall, 8);
  }
  {
    SCOPED_TRACE("a grained wall");
    cv::RNG rng(3);
    cv::Mat frame(region, CV_8UC1), disc(region, CV_8UC1);
    rng.fill(frame, cv::RNG::UNIFORM, kGrainFrom, kGrainTo);
    rng.fill(disc, cv::RNG::UNIFORM, kGrainFrom, kGrainTo);
    disc.copyTo(frame, frames_disc);
    EXPECT_LT(cv::countNonZero((filled(frame) != frame) & crescent),
              cv::countNonZero(crescent) / 20)
        << "pixels of the frame's disc filled";
    // The other darker frame shows the wall's grain where the frame's disc lies, in the frame's
    // tones.
    cv::Mat wall(region, CV_8UC1);
    rng.fill(wall, cv::RNG::UNIFORM, kGrainFrom, kGrainTo);
    cv::Mat other = wall.clone();
    frame.copyTo(other, ~frames_disc);
    frame.copyTo(wall, ~frames_disc);
    cv::Mat apart;
    cv::absdiff(filled(frame, other), wall, apart);
    EXPECT_LT(cv::mean(apart, crescent)[0], 4) << "levels off the wall that the other frame shows";
  }
}

// A darker frame's pale disc that moved left by 0.8 of its radius before a flat wall that the
// reference clips, the reference's disc dark, and an outline that falls short of the reference's
// disc by a few pixels all round, as the cut-out's may where the disc's rim meets the white. The
// kept outline, moved by the shift, falls as short of the frame's disc, and the frame kept a pale
// arc of its disc along the place's rim, brighter than any of the wall; the place takes it in. A
// dark band of the wall's own beside the place, such as a range under a clipped sky, stays.
TEST(FillWhatTheThingHid, TakesInThePaleRimOfTheThingThatTheMovedOutlineFallsShortOf) {
  constexpr uint8_t kWall = 130, kDisc = 200, kBand = 90;  // the curve takes wall and disc to white
  constexpr int kShort = 6;                                // pixels
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
  reference.setTo(60, references_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(2);
  const cv::Mat outline = disc_mask(region, centre, radius - kShort);
  // The frame's disc's rim beyond the moved outline, on the side away from the reference's disc.
  const cv::Mat rim = frames_disc & ~disc_mask(region, centre + shift, radius - kShort) &
                      ~disc_mask(region, centre, radius + 12);
  for (const bool band : {false, true}) {
    SCOPED_TRACE(band ? "a dark band beside the place" : "a flat wall");
    cv::Mat frame(region, CV_8UC1, cv::Scalar(kWall));
    // A band of the wall's own, left of the frame's disc and touching it.
    const cv::Rect beside(centre.x + shift.x - radius - 30, centre.y - radius / 3, 40, radius / 2);
    if (band) frame(beside).setTo(kBand);
    frame.setTo(kDisc, frames_disc);
    const cv::Mat changed = changed_once_brightened(frame, reference, curve);
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true},
                                  {outline(area), changed(area), outline(area), {}}, area, shift);
    ASSERT_GT(cv::countNonZero(rim), 1000);
    EXPECT_LT(cv::countNonZero((aligned.y == kDisc) & rim), cv::countNonZero(rim) / 20)
        << "pixels of the frame's pale rim kept, of " << cv::countNonZero(rim);
    if (band) {
      EXPECT_EQ(cv::countNonZero(((aligned.y != kBand) & ~frames_disc)(beside)), 0)
          << "pixels of the band filled";
    }
    reference.setTo(255, ~references_disc);
  }
}

// The same, with the frame's disc yellow and no brighter than the wall's grain, which the frame
// shows in a faint tint of its own, and an outline that falls short of the reference's disc by
// more than the thing's edge. Brightened, the disc's yellow clips as the white wall does, and its
// luma tells it from the wall nowhere: the frame kept a yellow wedge of its disc along the place's
// rim, farther off the moved outline than the thing's edge. Its hue stands off the white, the
// wall's tint beside it does not; the place takes in the wedge and leaves the wall as it is.
TEST(FillWhatTheThingHid, TakesInTheRimOfAThingWhoseHueAloneStandsOffTheReferencesWhite) {
  constexpr int kShort = 14;  // pixels
  const cv::Vec2b kWallsTint(108, 124), kYellow(76, 148);
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
  reference.setTo(60, references_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(2);
  const cv::Mat outline = disc_mask(region, centre, radius - kShort);
  cv::Mat frame(region, CV_8UC1);
  cv::RNG(7).fill(frame, cv::RNG::UNIFORM, 125, 176);
  frame.setTo(150, frames_disc);
  cv::Mat frame_uv(region / 2, CV_8UC2, cv::Scalar(kWallsTint[0], kWallsTint[1]));
  cv::Mat discs_uv;
  cv::resize(frames_disc, discs_uv, region / 2, 0, 0, cv::INTER_NEAREST);
  frame_uv.setTo(cv::Scalar(kYellow[0], kYellow[1]), discs_uv);
  // The frame's disc's rim beyond the moved outline and its edge, away from the reference's disc.
  const cv::Mat wedge = frames_disc & ~disc_mask(region, centre + shift, radius - kShort + 6) &
                        ~disc_mask(region, centre, radius + 12);
  const cv::Mat wall_beside = disc_mask(region, centre + shift, radius + 14) &
                              ~disc_mask(region, centre + shift, radius + 3) &
                              ~disc_mask(region, centre, radius + 40);
  const cv::Mat changed = changed_once_brightened(frame, reference, curve);
  const YuvPlanes aligned{frame.clone(), frame_uv.clone()};
  zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true},
                                {outline(area), changed(area), outline(area), {}}, area, shift);
  cv::Mat still_yellow;
  cv::resize(wedge, still_yellow, region / 2, 0, 0, cv::INTER_NEAREST);
  cv::Mat planes[2];
  cv::split(aligned.uv, planes);
  still_yellow &= planes[0] < (kYellow[0] + kWallsTint[0]) / 2;
  ASSERT_GT(cv::countNonZero(wedge), 4000);
  EXPECT_LT(cv::countNonZero(still_yellow), cv::countNonZero(wedge) / 4 / 20)
      << "chroma pixels of the frame's yellow wedge kept, of " << cv::countNonZero(wedge) / 4;
  EXPECT_EQ(cv::countNonZero((aligned.y != frame) & wall_beside), 0) << "pixels of the wall filled";
}

// A darker frame's dark disc that moved left by 0.8 of its radius over grey ground, below a red
// wall whose red the reference clips and whose folds it shows in its other primaries, with an
// outline that grew from above the reference's disc over the wall, as the cut-out's did over a red
// cap, in a part that the trim does not keep. Brightened by the curve of the luma, the frame's
// wall stands far above the reference's, whose luma the clipped red holds back, and all of the
// wall counts as changed; so where that part, moved by the shift, lies on the wall beyond the
// frame's disc, the frame seemed to hide the wall over a solid place, and the fill laid a block of
// the reference darkened there, brown where the frame showed the wall's red. There the frame shows
// the wall as the reference shows it there, and keeps its pixels. Where the frame shows a part of
// its thing there, whose match the reference shows in that part, the fill takes it away as it
// takes the disc, whether the part is dark or of the wall's red in other folds, as a disc of a red
// door moved over the door.
TEST(FillWhatTheThingHid, LeavesTheFramesWallBeyondItsThingWhereTheReferenceClipsItsRed) {
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  cv::RNG rng(31);
  const auto coarse = [&](int from, int to) {
    cv::Mat grain(region / 16, CV_8UC1);
    rng.fill(grain, cv::RNG::UNIFORM, from, to);
    cv::resize(grain, grain, region, 0, 0, cv::INTER_LINEAR);
    return grain;
  };
  cv::Mat wall(region, CV_8UC1, cv::Scalar(0));
  wall.rowRange(0, centre.y - radius / 2) = 255;
  cv::Mat ground_bgr, walls_bgr(region, CV_8UC3, cv::Scalar(40, 90, 250)), look;
  cv::cvtColor(coarse(20, 120), ground_bgr, cv::COLOR_GRAY2BGR);
  const cv::Mat folds = coarse(0, 24);
  cv::Mat primaries[3];
  cv::split(walls_bgr, primaries);
  primaries[0] -= folds / 2;
  primaries[1] -= folds;
  cv::merge(primaries, 3, walls_bgr);
  cv::cvtColor(coarse(5, 25), look, cv::COLOR_GRAY2BGR);
  // The outline's part over the wall, apart from the reference's disc, and that part moved by the
  // shift, beyond the frame's disc.
  const cv::Rect grown(centre.x - radius / 3, centre.y - 2 * radius + 8, 2 * radius / 3,
                       radius - 16);
  const cv::Rect moved = grown + shift;
  cv::Mat grown_mask(region, CV_8UC1, cv::Scalar(0)), moved_mask = grown_mask.clone();
  grown_mask(grown) = 255;
  moved_mask(moved) = 255;
  const cv::Mat clear_of_the_edges = zoom::narrowed_by_ellipse(moved_mask, 9);
  const cv::Mat curve = curve_times(2);
  const auto in_yuv = [&](const cv::Mat& bgr) {
    const cv::Mat buffer = bgr2yuv_neon(bgr);
    const YuvPlanes views = YuvPlanes::of_buffer(buffer, region);
    return YuvPlanes{views.y.clone(), views.uv.clone()};
  };
  cv::Mat red_part(region, CV_8UC3, cv::Scalar(40, 90, 250));
  cv::split(red_part, primaries);
  const cv::Mat other_folds = coarse(0, 24);
  primaries[0] -= other_folds / 2;
  primaries[1] -= other_folds;
  cv::merge(primaries, 3, red_part);
  const std::pair<const char*, cv::Mat> cases[] = {{"the frame shows the wall", cv::Mat()},
                                                   {"the frame shows a dark part", look},
                                                   {"the frame shows a red part", red_part}};
  for (const auto& [name, part] : cases) {
    SCOPED_TRACE(name);
    const bool thing_there = !part.empty();
    cv::Mat frame_bgr = ground_bgr.clone();
    walls_bgr.copyTo(frame_bgr, wall);
    if (thing_there) part.copyTo(frame_bgr, grown_mask);
    cv::Mat reference_bgr = frame_bgr * 2;
    look.copyTo(reference_bgr, references_disc);
    walls_bgr.copyTo(frame_bgr, wall);
    look.copyTo(frame_bgr, frames_disc);
    if (thing_there) zoom::shifted(part, shift).copyTo(frame_bgr, moved_mask);
    const YuvPlanes frame = in_yuv(frame_bgr), reference = in_yuv(reference_bgr);
    const cv::Mat changed = changed_once_brightened(frame.y, reference.y, curve);
    const YuvPlanes aligned{frame.y.clone(), frame.uv.clone()};
    cv::Mat place(region, CV_8UC1, cv::Scalar(0));
    zoom::fill_what_the_thing_hid(
        aligned, {reference.y, reference.uv, curve, /*darker=*/true},
        {(references_disc | grown_mask)(area), changed(area), references_disc(area), {}}, area,
        shift)
        .filled.copyTo(place(area));

    EXPECT_LT(cv::countNonZero(~place & crescent), cv::countNonZero(crescent) / 20)
        << "pixels of the frame's disc left";
    const int there = cv::countNonZero(clear_of_the_edges);
    ASSERT_GT(there, 5000);
    const int filled = cv::countNonZero(place & clear_of_the_edges);
    if (thing_there) {
      EXPECT_GT(filled, there * 19 / 20) << "pixels of the thing left";
    } else {
      EXPECT_LT(filled, there / 20) << "pixels of the wall filled";
      cv::Mat moved_luma;
      cv::absdiff(aligned.y, frame.y, moved_luma);
      EXPECT_LT(cv::countNonZero((moved_luma > 2) & clear_of_the_edges), there / 20)
          << "pixels of the wall changed";
    }
  }
}

// A darker frame's disc that moved left by 0.8 of its radius before a flat wall that the reference
// clips, beside specks of a shadow that the reference clips too, as under eaves, along the left of
// the crescent that it hid. Drawn from the lenders nearest it, the crescent's left part came out
// darker than the wall that borders the rest of it. It takes the wall's tone.
TEST(FillWhatTheThingHid, DrawsTheWallAcrossTheHoleBesideAShadow) {
  constexpr uint8_t kWall = 175, kDisc = 120, kShadow = 110;  // levels of the frame
  constexpr int kSpeck = 8;  // luma pixels along a side of a speck of the shadow
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
  reference.setTo(60, references_disc);
  cv::Mat frame(region, CV_8UC1, cv::Scalar(kWall));
  const int left = centre.x + shift.x - radius;
  for (int y = centre.y - radius / 4; y < centre.y + radius / 4; y += kSpeck) {
    for (int x = left - 4 * kSpeck; x < left + radius / 4; x += kSpeck) {
      if ((x + y) / kSpeck % 2 == 0) frame(cv::Rect(x, y, kSpeck, kSpeck)).setTo(kShadow);
    }
  }
  frame.setTo(kDisc, frames_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(3.0 / 2);
  const cv::Mat changed = changed_once_brightened(frame, reference, curve);
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  const zoom::Outline outline{references_disc(area), changed(area), references_disc(area), {}};
  zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true}, outline,
                                area, shift);
  // The crescent's first 40 pixels beside the specks. The specks and the wall between them are
  // some 142 levels; drawn from them the band came out at 152 levels, and takes the wall's tone
  // half the way and more.
  cv::Mat beside(region, CV_8UC1, cv::Scalar(0));
  beside(cv::Rect(left, centre.y - radius / 4, 40, radius / 2)).setTo(255);
  beside &= crescent;
  ASSERT_GT(cv::countNonZero(beside), 1000);
  constexpr double kSpecks = (kWall + kShadow) / 2.0;
  EXPECT_GT(cv::mean(aligned.y, beside)[0], kSpecks + 0.4 * (kWall - kSpecks));
}

// A darker frame's pale disc that moved left by 0.8 of its radius before a pale wall that the
// reference clips and the frame shows shaded from left to right, and the other darker frame's take
// of the same disc, moved on as far again over the place that the frame's disc hid. Its cream is
// no darker than the clip, and the reference holds no primary that it could stand off; near white
// the fill took it for the wall's shading, and the disc's cream stood over the wall some twelve
// levels too light. There the other frame shows what the frame shows of its own disc, and it lends
// that place nothing.
TEST(FillWhatTheThingHid, TakesNoShadingFromTheOtherDarkerFramesOwnTakeOfAPaleThing) {
  constexpr int kDarkest = 150, kLightest = 195;  // levels of the frame's wall, across the area
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
  reference.setTo(60, references_disc);
  cv::Mat wall(region, CV_8UC1, cv::Scalar(kDarkest));
  for (int x = area.x; x < area.br().x; ++x) {
    wall.col(x).setTo(kDarkest + (kLightest - kDarkest) * (x - area.x) / area.width);
  }
  wall(cv::Rect(area.br().x, 0, region.width - area.br().x, region.height)).setTo(kLightest);
  // The disc's cream, its grain as the reference's place has it; each frame shows it as far on as
  // the disc moved.
  cv::Mat cream(region, CV_8UC1);
  cv::RNG(23).fill(cream, cv::RNG::UNIFORM, 178, 190);
  cv::GaussianBlur(cream, cream, {5, 5}, 0);
  cv::Mat frame = wall.clone(), other = wall.clone(), other_bgr;
  zoom::shifted(cream, shift).copyTo(frame, frames_disc);
  const cv::Mat others_disc = disc_mask(region, centre + 2 * shift, radius);
  zoom::shifted(cream, 2 * shift).copyTo(other, others_disc);
  cv::cvtColor(other, other_bgr, cv::COLOR_GRAY2BGR);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(3.0 / 2);
  const cv::Mat changed = changed_once_brightened(frame, reference, curve);
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  zoom::Outline outline{
      references_disc(area), changed(area), references_disc(area), {}, other_bgr(area).clone()};
  outline.others_moved_to = 2 * shift;
  zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true}, outline,
                                area, shift);
  const cv::Mat where = crescent & zoom::narrowed_by_ellipse(others_disc, 25);
  ASSERT_GT(cv::countNonZero(where), 5000);
  cv::Mat error;
  cv::absdiff(aligned.y, wall, error);
  EXPECT_LT(cv::mean(error, where)[0], 3) << "levels of the fill off the frame's wall";
}

// The same pale disc and the other darker frame's take of it, before a tan wood whose red and green
// the reference clips and whose blue it holds. The disc's cream is greener than the wood, as light,
// and no darker than the clip in the clipped primaries, and its blue is the wood's: only the
// frame's own view of the disc tells the other frame's take of it, and the colours lent where the
// reference clips a primary and holds another were taken before that was told. The wood's fill
// stood in the disc's green there. It keeps the wood's hue.
TEST(FillWhatTheThingHid, TakesNoColoursFromTheOtherDarkerFramesOwnTakeOfAPaleThing) {
  const cv::Scalar woods_tan(120, 175, 185), discs_cream(120, 185, 160);
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  // The wood, shaded from left to right across the area, and the disc's cream as lit as the wood
  // beneath it; each frame shows the disc as far on as it moved.
  cv::Mat shade(region, CV_32FC1, cv::Scalar(1));
  for (int x = area.x; x < area.br().x; ++x) {
    shade.col(x).setTo(0.85 + 0.15 * (x - area.x) / area.width);
  }
  cv::cvtColor(shade, shade, cv::COLOR_GRAY2BGR);
  const auto shaded = [&](const cv::Scalar& colour) {
    cv::Mat lit;
    cv::Mat(cv::Mat(region, CV_32FC3, colour).mul(shade)).convertTo(lit, CV_8UC3);
    return lit;
  };
  const cv::Mat wood = shaded(woods_tan), cream = shaded(discs_cream);
  cv::Mat frame_bgr = wood.clone(), other_bgr = wood.clone();
  cream.copyTo(frame_bgr, frames_disc);
  const cv::Mat others_disc = disc_mask(region, centre + 2 * shift, radius);
  cream.copyTo(other_bgr, others_disc);
  cv::Mat reference_bgr = wood * 3 / 2;
  reference_bgr.setTo(cv::Scalar::all(60), references_disc);
  const cv::Mat reference_nv12 = bgr2yuv_neon(reference_bgr);
  const YuvPlanes reference = YuvPlanes::of_buffer(reference_nv12, region);
  const cv::Mat frame_nv12 = bgr2yuv_neon(frame_bgr);
  const YuvPlanes frame = YuvPlanes::of_buffer(frame_nv12, region);
  const cv::Mat curve = curve_times(3.0 / 2);
  const cv::Mat changed = changed_once_brightened(frame.y, reference.y, curve);
  const YuvPlanes aligned{frame.y.clone(), frame.uv.clone()};
  zoom::Outline outline{
      references_disc(area), changed(area), references_disc(area), {}, other_bgr(area).clone()};
  outline.others_moved_to = 2 * shift;
  zoom::fill_what_the_thing_hid(aligned, {reference.y, reference.uv, curve, /*darker=*/true},
                                outline, area, shift);
  const cv::Mat ground_nv12 = bgr2yuv_neon(wood);
  const YuvPlanes ground = YuvPlanes::of_buffer(ground_nv12, region);
  cv::Mat where;
  cv::resize(crescent & zoom::narrowed_by_ellipse(others_disc, 25), where, region / 2, 0, 0,
             cv::INTER_NEAREST);
  ASSERT_GT(cv::countNonZero(where), 1000);
  cv::Mat error;
  cv::subtract(aligned.uv, ground.uv, error, cv::noArray(), CV_32F);
  const cv::Scalar mean = cv::mean(error, where);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(mean[k], 0, 2) << "channel " << k;
}

// A darker frame's dark disc that moved left by 0.8 of its radius before a pale cloth that the
// reference clips and the frame shows in a swell, and the other darker frame's take of the same
// disc, moved on as far again, over much of the place that the frame's disc hid and over the ring
// around it. The other frame shows the swell over the rest of the place, and agrees with the frame
// on the ring but for its disc there; counted over that too, it stood some fifty levels off the
// ring on the mean and lent nothing, and the white around drew the place flat, six levels off the
// swell.
TEST(FillWhatTheThingHid, TakesTheSwellThatTheOtherDarkerFrameShowsBesideItsOwnThingOnTheRing) {
  constexpr int kSwell = 64;  // pixels from one crest to the next, across and down
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  cv::Mat cloth(region, CV_8UC1);
  for (int y = 0; y < region.height; ++y) {
    for (int x = 0; x < region.width; ++x) {
      cloth.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(
          200 + 16 * std::sin(2 * CV_PI * x / kSwell) * std::sin(2 * CV_PI * y / kSwell));
    }
  }
  cv::Mat reference(region, CV_8UC1, cv::Scalar(255));
  reference.setTo(60, references_disc);
  cv::Mat frame = cloth.clone(), other = cloth.clone(), other_bgr;
  frame.setTo(100, frames_disc);
  const cv::Mat others_disc = disc_mask(region, centre + 2 * shift, radius);
  other.setTo(100, others_disc);
  cv::cvtColor(other, other_bgr, cv::COLOR_GRAY2BGR);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(5.0 / 4);
  const cv::Mat changed = changed_once_brightened(frame, reference, curve);
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  zoom::Outline outline{
      references_disc(area), changed(area), references_disc(area), {}, other_bgr(area).clone()};
  outline.others_moved_to = 2 * shift;
  zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true}, outline,
                                area, shift);
  const cv::Mat where = crescent & ~zoom::widened_by_ellipse(others_disc, 25);
  ASSERT_GT(cv::countNonZero(where), 1500);
  cv::Mat error;
  cv::absdiff(aligned.y, cloth, error);
  EXPECT_LT(cv::mean(error, where)[0], 2) << "levels of the fill off the swell";
}

// A darker frame's grey disc that moved left by 0.8 of its radius before a cream wall that the
// reference clips in all three primaries, beneath a pale blue band that it clips too, and the other
// darker frame's own dark blue thing inside the place that the frame's disc hid, clear of the ring
// around it. Nothing that the reference holds tells that thing, but it stands plainly darker than
// the clip, its hue is the band's, one that the frame shows over the still ground, and the other
// frame agrees with the frame on the ring: lent by the hue near white, the thing's blue filled
// the wall blue-grey. The fill keeps the wall's own hue.
TEST(FillWhatTheThingHid, TakesNoHueFromTheOtherDarkerFramesThingWhereTheReferenceIsWhite) {
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  const cv::Scalar walls_cream(170, 200, 210), bands_blue(250, 215, 180), things_blue(120, 90, 60);
  // The wall dims away from the discs' rows, where the reference holds it below the clip.
  cv::Mat frame_bgr(region, CV_8UC3, walls_cream);
  frame_bgr(cv::Rect(area.x, area.y + radius / 4, area.width, radius / 4)).setTo(bands_blue);
  for (int y = 0; y < region.height; ++y) {
    frame_bgr.row(y) *= 1 - 0.25 * std::min(1.0, std::abs(y - centre.y) / (2.0 * radius));
  }
  cv::Mat other_bgr = frame_bgr.clone();
  const cv::Mat others_thing = disc_mask(region, centre + shift, radius - 24);
  other_bgr.setTo(things_blue, others_thing);
  const cv::Mat ground_nv12 = bgr2yuv_neon(frame_bgr);
  cv::Mat reference = YuvPlanes::of_buffer(ground_nv12, region).y * 3 / 2;
  reference.setTo(60, references_disc);
  frame_bgr.setTo(cv::Scalar::all(100), frames_disc);
  const cv::Mat frame_nv12 = bgr2yuv_neon(frame_bgr);
  const YuvPlanes frame = YuvPlanes::of_buffer(frame_nv12, region);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(3.0 / 2);
  const cv::Mat changed = changed_once_brightened(frame.y, reference, curve);
  const YuvPlanes aligned{frame.y.clone(), frame.uv.clone()};
  zoom::Outline outline{
      references_disc(area), changed(area), references_disc(area), {}, other_bgr(area).clone()};
  zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true}, outline,
                                area, shift);
  cv::Mat wall_uv;
  cv::resize(YuvPlanes::of_buffer(bgr2yuv_neon(cv::Mat(region, CV_8UC3, walls_cream)), region).uv,
             wall_uv, region / 2);
  cv::Mat where;
  cv::resize(crescent & zoom::narrowed_by_ellipse(others_thing, 9), where, region / 2, 0, 0,
             cv::INTER_NEAREST);
  ASSERT_GT(cv::countNonZero(where), 1000);
  cv::Mat error;
  cv::subtract(aligned.uv, wall_uv, error, cv::noArray(), CV_32F);
  const cv::Scalar mean = cv::mean(error, where);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(mean[k], 0, 3) << "channel " << k;
}

// A darker frame's disc that moved left by 0.8 of its radius before a grey wall, where the frame's
// disc hid a near-white sleeve that the reference clips and, beside it, a bright yellow patch
// whose luma stands near white too. The patch is the one near-white place beside the sleeve, but
// the reference keeps its hue there: it is another thing's highlight, not the white, and lends the
// sleeve no hue. Drawn from it, the sleeve took its hue.
TEST(FillWhatTheThingHid, DrawsNoHueIntoAWhiteFromABrightColouredThingBesideIt) {
  constexpr uint8_t kWall = 200, kPatch = 245, kYellowU = 90, kYellowV = 135;  // the reference's
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  const cv::Rect sleeve(790, 740, 50, 56), patch(770, 740, 20, 56);
  ASSERT_EQ(cv::countNonZero(crescent(sleeve | patch)), (sleeve | patch).area());
  cv::Mat reference(region, CV_8UC1, cv::Scalar(kWall));
  reference.setTo(60, references_disc);
  reference(sleeve).setTo(255);
  reference(patch).setTo(kPatch);
  cv::Mat reference_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Rect patch_uv(patch.x / 2, patch.y / 2, patch.width / 2, patch.height / 2);
  reference_uv(patch_uv).setTo(cv::Scalar(kYellowU, kYellowV));
  const cv::Mat curve = curve_times(3.0 / 2);
  cv::Mat frame(region, CV_8UC1, cv::Scalar(kWall * 2 / 3));
  frame.setTo(100, frames_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat changed = changed_once_brightened(frame, reference, curve);
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  const zoom::Outline outline{references_disc(area), changed(area), references_disc(area), {}};
  const zoom::TrimmedOutline trimmed = zoom::fill_what_the_thing_hid(
      aligned, {reference, reference_uv, curve, /*darker=*/true}, outline, area, shift);
  ASSERT_EQ(cv::countNonZero(trimmed.filled(sleeve - area.tl())), sleeve.area());
  // The sleeve's chroma clear of the patch's edge. Drawn from the patch it took the yellow whole,
  // some 36 levels off grey.
  const cv::Rect inner(sleeve.x / 2 + 4, sleeve.y / 2, sleeve.width / 2 - 4, sleeve.height / 2);
  cv::Mat planes[2];
  cv::split(aligned.uv(inner), planes);
  EXPECT_NEAR(cv::mean(planes[0])[0], 128, 4);
  EXPECT_NEAR(cv::mean(planes[1])[0], 128, 4);
}

// A darker frame's pale disc that moved left by 0.8 of its radius before a pale wall that the
// reference shows nearly white but unclipped, the reference's disc dark. The frame shows the wall
// some sixty levels darker than its disc, but the curve takes both within the level that tells a
// change of the wall's nearly white, in the wall's hue, so beyond the reference's disc nothing said
// that the frame's disc hid the wall, and the frame kept it there: a pale crescent on the wall. It
// is the rigid thing's own place, and the frame stands there plainly off the reference darkened to
// its tones: the fill takes it away. A disc that the curve takes to the wall's own tone stays.
TEST(FillWhatTheThingHid, TakesAwayTheThingsOldPlaceWhereTheFrameStandsOffTheWallDarkened) {
  constexpr uint8_t kWall = 140, kNearlyWhite = 245;  // the wall in the frame and the reference
  const DiscThatMovedLeft d;
  const auto& [region, radius, centre, shift, area, references_disc, frames_disc, crescent] = d;
  ASSERT_GT(cv::countNonZero(crescent), 5000);
  cv::Mat reference(region, CV_8UC1, cv::Scalar(kNearlyWhite));
  reference.setTo(60, references_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(7.0 / 4);  // the wall's 140 to 245
  struct Case {
    uint8_t disc;  // the frame's disc
    bool filled;   // whether the crescent is taken away
  };
  for (const Case c : {Case{200, true}, Case{146, false}}) {
    SCOPED_TRACE(testing::Message() << "the frame's disc at " << int(c.disc));
    cv::Mat frame(region, CV_8UC1, cv::Scalar(kWall));
    frame.setTo(c.disc, frames_disc);
    const cv::Mat changed = changed_once_brightened(frame, reference, curve);
    ASSERT_EQ(cv::countNonZero(changed & crescent), 0);
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true},
                                  {references_disc(area), changed(area), references_disc(area), {}},
                                  area, shift);
    if (c.filled) {
      EXPECT_EQ(cv::countNonZero((aligned.y == c.disc) & crescent), 0)
          << "pixels of the frame's disc";
      EXPECT_NEAR(cv::mean(aligned.y, crescent)[0], kWall, 8);
    } else {
      EXPECT_LT(cv::countNonZero((aligned.y != frame) & crescent), cv::countNonZero(crescent) / 20)
          << "pixels of the frame's disc filled";
    }
  }
}

// A darker frame's pale disc that moved left by 0.8 of its radius before a wall, whose outline
// falls short of the reference's disc all round, by a few pixels at 2048 x 1536 and by as large a
// share of the disc in a larger frame, as a gap of the thing's texture does where it chances to
// agree with what the reference shows. Moved by the shift, the place that the fill takes falls as
// far short of the frame's disc at its old place, and its edge must reach the disc's rim at any
// size: widened by as many pixels in a frame of 4000 x 3000, it left a ring of the frame's disc.
TEST(FillWhatTheThingHid, TakesTheRimOfTheThingsOldPlaceThatTheOutlineMissedAtAnySize) {
  constexpr uint8_t kWall = 80, kDisc = 120;  // levels of the frame; the curve doubles them
  constexpr int kMissed = 3;                  // pixels of the rim at 2048 x 1536
  for (const cv::Size region : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << region);
    const DiscThatMovedLeft d{.region = region};
    const int missed = FrameScale(region).length(kMissed);
    cv::Mat reference(region, CV_8UC1, cv::Scalar(2 * kWall));
    reference.setTo(60, d.references_disc);
    cv::Mat frame(region, CV_8UC1, cv::Scalar(kWall));
    frame.setTo(kDisc, d.frames_disc);
    const cv::Mat outline = disc_mask(region, d.centre, d.radius - missed);
    const cv::Mat rim = d.frames_disc & ~disc_mask(region, d.centre + d.shift, d.radius - missed) &
                        ~disc_mask(region, d.centre, d.radius + 12);
    ASSERT_GT(cv::countNonZero(rim), 1000);
    const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
    const cv::Mat curve = curve_times(2);
    const cv::Mat changed = changed_once_brightened(frame, reference, curve);
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true},
                                  {outline(d.area), changed(d.area), outline(d.area), {}}, d.area,
                                  d.shift);
    EXPECT_EQ(cv::countNonZero((aligned.y == kDisc) & rim), 0) << "pixels of the frame's disc";
    EXPECT_NEAR(cv::mean(aligned.y, rim)[0], kWall, 8);
  }
}

// A darker frame's disc that moved left by 0.8 of its radius, with an outline that the mean carried
// a few pixels past the reference's disc all round. Before a sky that the reference clips, which
// the frame shows brighter to the left, the outline's ring beyond a dark disc holds none of it:
// taken from the warp after the thing, it laid the brighter sky from beside the frame's disc, a
// shift away, in an arc along the disc's rim, brighter than the disc and than the fill beyond. A
// pale disc that the reference clips shows no edge, and keeps the ring. Nor does the outline lose
// the part of a dark disc that the reference clips out to the disc's rim, a band across it, before
// the clipped sky or before a ground that keeps its tones.
TEST(FillWhatTheThingHid, EndsTheOutlineAtTheEdgeOfADarkDiscBeforeAClippedSky) {
  // Levels of the frame: the sky at the reference's disc and its slope leftwards, the curve taking
  // all of it to 255; the disc, and the band, which the curve takes to 255 too.
  constexpr float kSky = 170, kSlope = 0.2f;
  constexpr uint8_t kDisc = 100, kBand = 140, kGround = 100;
  constexpr int kPast = 3;      // pixels of the outline beyond the reference's disc
  constexpr int kChanged = 16;  // levels
  struct Case {
    const char* name;
    uint8_t references_disc;
    bool band;
    bool toned_ground;
  };
  for (const Case& c :
       {Case{"a dark disc", 60, false, false}, Case{"a pale disc", 255, false, false},
        Case{"a dark disc with a clipped band", 60, true, false},
        Case{"a dark disc with a clipped band, on toned ground", 60, true, true}}) {
    SCOPED_TRACE(c.name);
    const DiscThatMovedLeft d;
    const int half_band = c.band ? d.radius / 8 : -1;
    const auto band_of = [&](const cv::Mat& disc, cv::Point at) {
      cv::Mat band(d.region, CV_8UC1, cv::Scalar(0));
      if (c.band) band.rowRange(at.y - half_band, at.y + half_band + 1).setTo(255);
      return cv::Mat(band & disc);
    };
    const cv::Mat references_band = band_of(d.references_disc, d.centre);
    cv::Mat reference(d.region, CV_8UC1, cv::Scalar(c.toned_ground ? 2 * kGround : 255));
    reference.setTo(c.references_disc, d.references_disc);
    reference.setTo(255, references_band);
    cv::Mat frame(d.region, CV_8UC1);
    for (int x = 0; x < frame.cols; ++x) {
      const float level = kSky + kSlope * static_cast<float>(d.centre.x - x);
      frame.col(x).setTo(c.toned_ground ? kGround : std::clamp(cvRound(level), 128, 250));
    }
    frame.setTo(kDisc, d.frames_disc);
    frame.setTo(kBand, band_of(d.frames_disc, d.centre + d.shift));
    const cv::Mat outline = disc_mask(d.region, d.centre, d.radius + kPast);
    const cv::Mat grey_uv(d.region / 2, CV_8UC2, cv::Scalar(128, 128));
    const cv::Mat curve = curve_times(2);
    const cv::Mat changed = changed_once_brightened(frame, reference, curve);
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    const zoom::TrimmedOutline trimmed = zoom::fill_what_the_thing_hid(
        aligned, {reference, grey_uv, curve, /*darker=*/true},
        {outline(d.area), changed(d.area), outline(d.area), {}}, d.area, d.shift);
    cv::Mat kept(d.region, CV_8UC1, cv::Scalar(0));
    trimmed.mask.copyTo(kept(d.area));
    EXPECT_EQ(cv::countNonZero(references_band & ~kept), 0) << "pixels of the band left out";
    if (c.toned_ground) continue;
    // The ring beyond the disc over the frame's own disc, which the fill takes, off the band's
    // rows.
    cv::Mat ring = outline & ~d.references_disc & d.frames_disc;
    if (c.band)
      ring.rowRange(d.centre.y - half_band - kPast, d.centre.y + half_band + kPast + 1).setTo(0);
    const int on_ring = cv::countNonZero(kept & ring);
    if (c.references_disc == 255) {
      EXPECT_EQ(on_ring, cv::countNonZero(ring)) << "pixels of the ring kept";
      continue;
    }
    EXPECT_EQ(on_ring, 0) << "pixels of the ring kept";
    if (c.band) continue;
    // The picture that the cut-out then draws: the warp after the thing over what is kept. Along
    // the disc's rim beside the fill, no pixel stands brighter than both the disc within and what
    // lies a few pixels beyond.
    cv::Mat drawn = aligned.y.clone();
    zoom::at_offset(frame, cv::Rect({}, d.region), d.shift).copyTo(drawn, kept);
    int brighter = 0, looked_at = 0;
    for (int y = 0; y < d.region.height; ++y) {
      for (int x = 0; x < d.region.width; ++x) {
        if (!ring.at<uint8_t>(y, x)) continue;
        const cv::Point2f out = cv::Point2f(cv::Point(x, y) - d.centre) /
                                static_cast<float>(cv::norm(cv::Point(x, y) - d.centre));
        const auto at = [&](float by) {
          return drawn.at<uint8_t>(cvRound(y + by * out.y), cvRound(x + by * out.x));
        };
        const int level = drawn.at<uint8_t>(y, x);
        brighter += level > std::max(at(-2 * kPast), at(2 * kPast)) + kChanged;
        ++looked_at;
      }
    }
    ASSERT_GT(looked_at, 100);
    EXPECT_EQ(brighter, 0) << "of " << looked_at << " pixels along the rim";
  }
}

// A darker frame's pale disc that moved left by 0.8 of its radius before a wall that the reference
// shows nearly white but unclipped, crossed by a strip that it clips, as a window's frame; the
// outline falls short of the reference's disc by a few pixels all round. Brightened, the frame's
// disc agrees with the reference there, and the place that the fill takes over the disc's old place
// is that of its tones that the frame shows of none of the clipped strip. Beyond it lies the disc's
// rim, where the reference keeps its tones: taken in as the edge of any other part of the place is,
// it is filled too. Left, it drew a thin pale arc of the frame's disc along its old rim.
TEST(FillWhatTheThingHid, TakesTheRimBeyondTheThingsPaleOldPlaceWhereTheReferenceKeepsItsTones) {
  constexpr uint8_t kWall = 140, kNearlyWhite = 245;  // the wall in the frame and the reference
  constexpr uint8_t kDisc = 200, kStrip = 150;        // levels of the frame; the curve clips both
  constexpr int kMissed = 3;                          // pixels of the rim
  const DiscThatMovedLeft d;
  const cv::Point old_centre = d.centre + d.shift;
  cv::Mat reference(d.region, CV_8UC1, cv::Scalar(kNearlyWhite));
  cv::Mat frame(d.region, CV_8UC1, cv::Scalar(kWall));
  const cv::Rect strip(old_centre.x - d.radius / 4, 0, d.radius / 2, d.region.height);
  reference(strip).setTo(255);
  frame(strip).setTo(kStrip);
  reference.setTo(60, d.references_disc);
  frame.setTo(kDisc, d.frames_disc);
  const cv::Mat outline = disc_mask(d.region, d.centre, d.radius - kMissed);
  const cv::Mat rim = d.frames_disc & ~disc_mask(d.region, old_centre, d.radius - kMissed) &
                      ~disc_mask(d.region, d.centre, d.radius + 12) & (reference < kClippedLevel);
  ASSERT_GT(cv::countNonZero(rim), 1000);
  const cv::Mat grey_uv(d.region / 2, CV_8UC2, cv::Scalar(128, 128));
  const cv::Mat curve = curve_times(7.0 / 4);  // the wall's 140 to 245
  const cv::Mat changed = changed_once_brightened(frame, reference, curve);
  ASSERT_EQ(cv::countNonZero(changed & d.crescent), 0);
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  zoom::fill_what_the_thing_hid(aligned, {reference, grey_uv, curve, /*darker=*/true},
                                {outline(d.area), changed(d.area), outline(d.area), {}}, d.area,
                                d.shift);
  EXPECT_EQ(cv::countNonZero((aligned.y == kDisc) & d.crescent), 0) << "pixels of the frame's disc";
  EXPECT_EQ(cv::countNonZero((aligned.y == kDisc) & rim), 0) << "pixels of the frame's disc";
  // The rim's own pixels tone the cells about it as still ones, and lift its fill part of the way.
  EXPECT_LT(cv::mean(aligned.y, rim)[0], kDisc - (kDisc - kWall) / 4);
}

// A textured disc that moved left in a darker frame by 0.8 of its radius before a mountain whose
// ridge rises to the right beneath a sky, and which the reference veils in a haze some twenty
// levels over the curve, nearly as bright as the sky, right of the frame's disc. Along the ridge,
// in a band as high as the ridge rises over the shift, a tenth of the disc, the warp after the disc
// brings the sky from a shift away, and agrees with the reference far better than the frame's own
// slope does, and the frame changed where that match comes from too: the band joined what agrees
// better where it meets the disc, and the cut-out drew a stepped piece of the mountain from a shift
// away over the slope, well past the disc. The frame keeps its slope.
TEST(CutOutTheThing, KeepsTheFramesOwnSlopeWhereAThinBandAlongARidgeAgreesBetterAfterTheThing) {
  constexpr int kSky = 112, kSlope = 80, kHaze = 106, kGrain = 8;  // levels
  constexpr double kRise = 0.15;  // pixels up the ridge a pixel to the right
  // How far below the disc's centre the ridge passes it, in radii: lower, the band meets the disc
  // near its side, and the closing of the outline's notches bridged the two into a block of slope.
  struct Case {
    cv::Size region;
    double crossing;
  };
  for (const auto& [region, crossing] :
       {Case{{2048, 1536}, 0.5}, Case{{4000, 3000}, 0.5}, Case{{2048, 1536}, 0.8},
        Case{{4000, 3000}, 0.8}, Case{{2048, 1536}, 0.9}, Case{{4000, 3000}, 0.9}}) {
    SCOPED_TRACE(testing::Message() << region << ", crossing " << crossing);
    TexturedDiscThatMoved d(region, 43);
    cv::RNG rng(47);
    rng.fill(d.ground, cv::RNG::UNIFORM, 0, kGrain);
    for (int x = 0; x < region.width; ++x) {
      const int ridge = cvRound(d.centre.y + crossing * d.radius - kRise * (x - d.centre.x));
      const cv::Range sky(0, std::clamp(ridge, 0, region.height));
      d.ground(sky, cv::Range(x, x + 1)) += kSky;
      d.ground(cv::Range(sky.end, region.height), cv::Range(x, x + 1)) += kSlope;
    }
    auto [reference, references_disc] = d.with_disc(d.centre);
    const cv::Mat frame = d.with_disc(d.centre + d.shift).first;
    const cv::Mat drawn = drawn_after(frame, d.shift);
    cv::Mat haze = (d.ground >= kSlope) & (d.ground < kSky) & ~references_disc;
    haze.colRange(0, d.centre.x - d.radius) = 0;
    reference.setTo(kHaze, haze);
    const cv::Mat band = haze & (drawn >= kSky);
    // The flow found the band too, and the thing is looked for as far as half a disc past it.
    const cv::Rect level1_disc((d.centre - cv::Point(d.radius, d.radius)) / 2,
                               cv::Size(d.radius * 3 / 2, d.radius));
    const zoom::MovedThing thing{cv::Point2f(d.shift) / 2, level1_disc, {}, {}, {}};
    const cv::Rect area = zoom::cut_out_area(thing, region, /*darker=*/true, reference);
    const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
    const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
    zoom::cut_out_the_thing({aligned, {drawn, grey_uv.clone()}, {}},
                            {reference, grey_uv, curve_times(1), /*darker=*/true}, thing, area);
    // The band right of the disc, past its rim and the few pixels that the window blurs it by,
    // within the area. Left of it, the frame's disc hid the slope, which is filled.
    cv::Mat far(region, CV_8UC1, cv::Scalar(0));
    far(area) = 255;
    far.colRange(0, d.centre.x) = 0;
    far &= band & ~zoom::widened_by_ellipse(references_disc, d.radius / 3);
    ASSERT_GT(cv::countNonZero(far), 10 * d.radius);
    EXPECT_LT(cv::countNonZero((aligned.y != frame) & far), cv::countNonZero(far) / 10)
        << "pixels of the band drawn after the disc";
    EXPECT_LT(cv::countNonZero((aligned.y != reference) & references_disc),
              cv::countNonZero(references_disc) / 100)
        << "pixels of the disc";
  }
}

// A disc of ripples that run along its motion, as on water, that moved left in a darker frame by
// 0.06 of the 12 MP frame's width, less than its own, over dark ground; the frame shows the disc in
// a grain of its own, so that neither warp agrees closely with the reference over the disc. Where
// the disc overlaps its old place, the frame after the camera shows another part of the ripples,
// which agrees about as well as the part that belongs, and the outline holds only the crescent
// beyond the old place; a strip of ground in the disc's tones along its near edge, where the frame
// showed its disc at its old place, takes away the arc that would else have closed the crescent
// into a ring. The frame kept another part of its disc over most of the overlap, which the
// deghosting trusts in blocks; the cut-out takes the overlap too.
TEST(CutOutTheThing, TakesTheOverlapWithItsOldPlaceWhereOnlyACrescentAgreesBetter) {
  const cv::Size region(4000, 3000);
  const int radius = region.height / 10;
  constexpr int kStrip = 12;  // pixels beyond the reference's disc
  const cv::Point centre(region.width * 2 / 5 + radius, region.height / 2);
  const cv::Point shift(-region.width * 6 / 100, 0);
  cv::RNG rng(5);
  const auto uniform = [&](int from, int to) {
    cv::Mat image(region, CV_8UC1);
    rng.fill(image, cv::RNG::UNIFORM, from, to);
    return image;
  };
  cv::Mat ground = uniform(0, 80);
  cv::Mat1f ripples(region.height, 1);  // a level for each row, the same along it
  rng.fill(ripples, cv::RNG::UNIFORM, 150, 230);
  cv::GaussianBlur(ripples, ripples, {1, 0}, 0, 3);
  cv::Mat look;
  cv::repeat(cv::Mat1b(ripples), 1, region.width, look);
  const auto disc_at = [&](cv::Point at, int r) {
    cv::Mat disc(region, CV_8UC1, cv::Scalar(0));
    cv::circle(disc, at, r, cv::Scalar(255), cv::FILLED);
    return disc;
  };
  const cv::Mat references_disc = disc_at(centre, radius);
  const cv::Mat frames_disc = disc_at(centre + shift, radius);
  uniform(150, 230).copyTo(ground,
                           disc_at(centre, radius + kStrip) & ~references_disc & frames_disc);
  cv::Mat reference = ground.clone();
  look.copyTo(reference, references_disc);
  cv::Mat grain(region, CV_16S), frames_look;
  rng.fill(grain, cv::RNG::NORMAL, 0, 20);
  cv::add(look, grain, frames_look, cv::noArray(), CV_8U);
  cv::Mat frame = ground.clone();
  frames_look.copyTo(frame, frames_disc);
  const cv::Mat drawn = drawn_after(frame, shift);
  // The overlap, clear of the strip.
  const cv::Mat overlap = disc_at(centre, radius - kStrip - 16) & frames_disc;
  for (const bool onto_neighbour : {false, true}) {
    SCOPED_TRACE(onto_neighbour ? "onto the aligned neighbour" : "onto the reference");
    const cv::Mat aligned =
        cut_out_of(frame, drawn, reference, centre, radius, shift, onto_neighbour);
    const int not_taken = cv::countNonZero((aligned != drawn) & overlap);
    EXPECT_LT(not_taken, cv::countNonZero(overlap) / 4) << "pixels of the overlap";
  }
}

// A disc of rock that moved left in a darker frame by less than its width, over rock as textured
// as itself, and beside the frame's disc, the way it moved, a patch of the rock that the frame
// shows brighter in spots than the curve takes the reference's to, as where a light blooms. Over
// the frame's own disc at its old place, the warp after the disc shows the patch, which agrees
// with the reference as badly as the disc does, and the closing of what changed takes it whole;
// the outline took that place, and moved by the shift it lay on the patch, which the fill of what
// the disc hid darkened from the reference, where the frame showed what the reference shows. The
// fill leaves the patch to the frame.
TEST(CutOutTheThing, LeavesABloomBesideTheFramesOwnThingToTheFrame) {
  using W = WallBehindADisc;
  constexpr int kGlow = 20;       // levels by which the frame shows a spot of the patch brighter
  constexpr int kSpot = 4;        // pixels along a side of a spot
  constexpr double kSpots = 0.4;  // of the patch's spots, that glow
  const cv::Size region = W::region();
  const cv::Point centre = W::centre(), shift = W::shift();
  cv::RNG rng(23);
  cv::Mat reference(region, CV_8UC1), look(region, CV_8UC1);
  rng.fill(reference, cv::RNG::UNIFORM, 40, 160);
  rng.fill(look, cv::RNG::UNIFORM, 10, 190);
  cv::Mat frame = reference / 2;
  const cv::Rect patch(centre.x + shift.x - W::kRadius + shift.x, centre.y - W::kRadius / 2,
                       -shift.x, W::kRadius);
  for (int y = 0; y < patch.height; y += kSpot) {
    for (int x = 0; x < patch.width; x += kSpot) {
      const cv::Rect spot = cv::Rect(patch.x + x, patch.y + y, kSpot, kSpot) & patch;
      if (rng.uniform(0.0, 1.0) < kSpots) frame(spot) += kGlow;
    }
  }
  const cv::Mat references_disc = disc_mask(region, centre, W::kRadius);
  const cv::Mat frames_disc = disc_mask(region, centre + shift, W::kRadius);
  look.copyTo(reference, references_disc);
  cv::Mat(drawn_after(look, -shift) / 2).copyTo(frame, frames_disc);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  cv::Mat place;
  W::cut_out({reference, grey_uv}, {frame, grey_uv.clone()}, curve_times(2), &place);

  // The patch, clear of the rim that the fill takes in along the frame's disc.
  const cv::Mat clear = (~zoom::widened_by_ellipse(frames_disc, 19))(patch);
  EXPECT_LT(cv::countNonZero(place(patch) & clear), cv::countNonZero(clear) / 20)
      << "pixels of the patch filled";
}

// A grey disc that moved left in a darker frame by 0.8 of its radius over a red cap of coarse
// grain, whose red the reference clips, and the curve doubles the frame's primaries. The frame's
// luma, doubled, stands some forty levels above the reference's, which loses what its red clips,
// so the whole still cap changed, and with it where the match of the disc's old place comes from:
// the outline grew along the shift past the reference's disc over the frame's disc at its old
// place, where the warp after the disc shows the cap beside it, a block of another part of the
// cap. Compared primary by primary the cap did not change, and that place is filled.
TEST(CutOutTheThing, FillsTheOldPlaceOnAHueThatTheCurveRaisesLessInEachPrimaryThanInTheLuma) {
  using W = WallBehindADisc;
  const cv::Size region = W::region();
  const cv::Point centre = W::centre(), shift = W::shift();
  cv::RNG rng(31);
  cv::Mat grain(region / 16, CV_8UC1);
  rng.fill(grain, cv::RNG::UNIFORM, 0, 60);
  cv::resize(grain, grain, region, 0, 0, cv::INTER_LINEAR);
  cv::cvtColor(grain, grain, cv::COLOR_GRAY2BGR);
  cv::Mat cap(region, CV_8UC3, cv::Scalar(30, 40, 160));
  cap += grain;
  cv::Mat look(region, CV_8UC1);
  rng.fill(look, cv::RNG::UNIFORM, 50, 60);
  cv::cvtColor(look, look, cv::COLOR_GRAY2BGR);
  const cv::Mat references_disc = disc_mask(region, centre, W::kRadius);
  const cv::Mat frames_disc = disc_mask(region, centre + shift, W::kRadius);
  cv::Mat reference_bgr = cap * 2, frame_bgr = cap.clone();
  cv::Mat(look * 2).copyTo(reference_bgr, references_disc);
  drawn_after(look, -shift).copyTo(frame_bgr, frames_disc);
  const auto planes = [&](const cv::Mat& bgr) {
    const cv::Mat buffer = bgr2yuv_neon(bgr);
    const YuvPlanes views = YuvPlanes::of_buffer(buffer, region);
    return YuvPlanes{views.y.clone(), views.uv.clone()};
  };
  cv::Mat place;
  W::cut_out(planes(reference_bgr), planes(frame_bgr), curve_times(2), &place);

  const cv::Mat hidden = W::hidden_clear_of_the_edges();
  ASSERT_GT(cv::countNonZero(hidden), 2000);
  EXPECT_LT(cv::countNonZero(hidden & ~place), cv::countNonZero(hidden) / 20)
      << "pixels of the old place not filled";
}

// A hole in a sunlit surface whose bright grain, one pixel in four, the reference clips, with small
// patches near white throughout and darker than the grain, as a sea's crests and its paler water.
// Those patches are the few cells around that lend, and drew the crests' fill down to their own
// level; the crests keep the reference's fill, and the patches lend their hue alone.
TEST(FillFromTheWhiteAround, LendsOnlyItsHueAroundClippedGrain) {
  constexpr int kSide = 256, kPatch = 8, kPatchEvery = 32;  // luma pixels
  constexpr int kFill = 170, kPatchLevel = 122, kPatchHue = 100;
  const cv::Size area(kSide, kSide);
  cv::RNG rng(4);
  cv::Mat reference(area, CV_8UC1), crests(area, CV_8UC1, cv::Scalar(0));
  rng.fill(reference, cv::RNG::UNIFORM, 160, 200);
  for (int y = 0; y < kSide; y += 2) {
    for (int x = 0; x < kSide; x += 2) crests.at<uint8_t>(y, x) = 255;
  }
  reference.setTo(255, crests);
  cv::Mat luma(area, CV_8UC1, cv::Scalar(kFill)), chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
  for (int y = 0; y < kSide; y += kPatchEvery) {
    for (int x = 0; x < kSide; x += kPatchEvery) {
      const cv::Rect patch(x, y, kPatch, kPatch);
      reference(patch).setTo(245);
      crests(patch).setTo(0);
      luma(patch).setTo(kPatchLevel);
      chroma(cv::Rect(patch.tl() / 2, patch.size() / 2)).setTo(cv::Scalar(kPatchHue, 128));
    }
  }
  cv::Mat hidden(area, CV_8UC1, cv::Scalar(0));
  cv::circle(hidden, {kSide / 2, kSide / 2}, kSide / 5, cv::Scalar(255), cv::FILLED);
  const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));
  zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                   FrameScale({2048, 1536}));

  const cv::Mat hole = hidden & crests;
  EXPECT_NEAR(cv::mean(luma, hole)[0], kFill, 2) << "the crests' luma";
  cv::Mat hole_chroma;
  cv::resize(hole, hole_chroma, area / 2, 0, 0, cv::INTER_NEAREST);
  EXPECT_LT(cv::mean(chroma, hole_chroma)[0], 128 - 4) << "the patches' hue";
}

// A round hole in a pale stone wall that the reference clips throughout, and in a white sky beside
// it that the reference clips too, where the reference's fill holds what the frame shows. The
// frame shows the wall's stones around the hole, and the hole keeps the reference's fill of them:
// drawn from around as a sky's, it came out in flat blotches. Around the sky's hole the frame
// shows only its grain, and the hole is drawn from the sky around as before.
TEST(FillFromTheWhiteAround, KeepsTheStonesOfAWallThatTheFrameShowsAroundTheHole) {
  constexpr int kSide = 256, kStone = 4;  // luma pixels
  constexpr int kWall = 200, kFill = 190;
  struct Case {
    const char* name;
    int texture;  // levels either side of the wall's, of the stones
    bool keeps_the_fill;
  };
  for (const Case& c : {Case{"a stone wall", 14, true}, Case{"a sky's grain", 0, false}}) {
    SCOPED_TRACE(c.name);
    const cv::Size area(kSide, kSide);
    cv::RNG rng(8);
    cv::Mat stones(area / kStone, CV_32FC1), grain(area, CV_32FC1);
    rng.fill(stones, cv::RNG::UNIFORM, kWall - c.texture, kWall + c.texture + 1);
    cv::resize(stones, stones, area, 0, 0, cv::INTER_LINEAR);
    rng.fill(grain, cv::RNG::NORMAL, 0, 2);
    cv::Mat truth;
    cv::Mat(stones + grain).convertTo(truth, CV_8UC1);
    cv::Mat reference(area, CV_8UC1);
    rng.fill(reference, cv::RNG::UNIFORM, 252, 256);
    cv::Mat hidden(area, CV_8UC1, cv::Scalar(0));
    cv::circle(hidden, {kSide / 2, kSide / 2}, kSide / 5, cv::Scalar(255), cv::FILLED);
    // The reference's fill: the stones where it holds them, a flat level short of the sky's.
    cv::Mat luma = truth.clone();
    if (!c.keeps_the_fill) luma.setTo(kFill, hidden);
    const cv::Mat laid = luma.clone();
    cv::Mat chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
    const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));

    cv::Mat inner;
    cv::erode(hidden, inner, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
    const double off_the_fill = cv::norm(luma, laid, cv::NORM_L2, inner) /
                                std::sqrt(static_cast<double>(cv::countNonZero(inner)));
    if (c.keeps_the_fill) {
      EXPECT_LT(off_the_fill, 2) << "levels off the stones";
    } else {
      EXPECT_NEAR(cv::mean(luma, inner)[0], kWall, 3) << "the sky around";
    }
  }
}

// A round hole in a sky that the reference clips with its grain, white on the whole but a fifth of
// its pixels short of white, some short of the clip, beside a dark thing that the reference shows.
// Told by each pixel's own level, one pixel in a few of the grain kept the reference's fill, the
// clip's tone in the frame: white dots over the sky drawn from around. The thing's pixels beside
// the hole keep their own.
TEST(FillFromTheWhiteAround, DrawsTheWholeHoleOverTheClippedGrain) {
  constexpr int kSide = 256, kThingFrom = 170;  // luma pixels
  constexpr int kSky = 150, kFill = 210, kThing = 70, kThingInReference = 140;
  const cv::Size area(kSide, kSide);
  cv::RNG rng(23);
  cv::Mat grain(area, CV_32FC1);
  rng.fill(grain, cv::RNG::NORMAL, 253, 1.5);
  cv::Mat reference;
  grain.convertTo(reference, CV_8UC1);
  const cv::Rect thing(kThingFrom, 0, kSide - kThingFrom, kSide);
  reference(thing).setTo(kThingInReference);
  cv::Mat hidden(area, CV_8UC1, cv::Scalar(0));
  cv::circle(hidden, {kSide / 2, kSide / 2}, kSide / 4, cv::Scalar(255), cv::FILLED);
  hidden(thing).setTo(0);
  cv::Mat luma(area, CV_8UC1, cv::Scalar(kSky));
  luma.setTo(kFill, hidden);
  luma(thing).setTo(kThing);
  cv::Mat chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
  const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));
  zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                   FrameScale({2048, 1536}));

  cv::Mat inner;
  cv::erode(hidden, inner, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
  cv::Mat median;
  cv::medianBlur(luma, median, 3);
  const cv::Mat dots = inner & (luma > median + 12);
  EXPECT_EQ(cv::countNonZero(dots), 0) << "pixels standing above those about them";
  EXPECT_NEAR(cv::mean(luma, inner)[0], kSky, 3) << "the sky around";
  double least = 0, most = 0;
  cv::minMaxLoc(luma(thing), &least, &most);
  EXPECT_EQ(least, kThing) << "the thing's darkest pixel";
  EXPECT_EQ(most, kThing) << "the thing's brightest pixel";
}

// A square hole in a white sky after the reference's fill, with a ring of blocks around it whose
// reference holds white: some lend, near white throughout and brighter than the fill, and the rest
// are grain with a darker pixel in every cell. The fewer of them lend, the less the hole is a
// sky's, and the less it takes their luma; a share of lenders just either side of where grain turns
// to sky gives nearly the same hole, where it jumped by all the way between the two fills.
TEST(FillFromTheWhiteAround, TakesTheLumaOfTheCellsAroundByDegreesAsMoreOfThemLend) {
  // Blocks of 8 luma pixels, whole cells of the fill's grid; the ring, two blocks wide, lies
  // within the reach around the hole that the fill draws from.
  constexpr int kBlock = 8, kSide = 16, kRing = 2;
  constexpr int kFill = 200, kSkyLevel = 240;
  constexpr int kRingBlocks = kSide * kSide - (kSide - 2 * kRing) * (kSide - 2 * kRing);
  const cv::Size area(kSide * kBlock, kSide * kBlock);
  const cv::Rect hole(kRing * kBlock, kRing * kBlock, (kSide - 2 * kRing) * kBlock,
                      (kSide - 2 * kRing) * kBlock);
  const auto filled_with = [&](int lenders) {
    cv::Mat reference(area, CV_8UC1, cv::Scalar(255)), luma(area, CV_8UC1, cv::Scalar(kFill));
    int block = 0;
    for (int by = 0; by < kSide; ++by) {
      for (int bx = 0; bx < kSide; ++bx) {
        const cv::Rect at(bx * kBlock, by * kBlock, kBlock, kBlock);
        if ((at & hole) == at) continue;
        // Lenders spread evenly along the ring.
        const bool lends = (block + 1) * lenders / kRingBlocks > block * lenders / kRingBlocks;
        ++block;
        if (lends) {
          luma(at).setTo(kSkyLevel);
          continue;
        }
        for (int y = 0; y < kBlock; y += 2) {
          for (int x = 0; x < kBlock; x += 2) reference(at).at<uint8_t>(y, x) = 200;
        }
      }
    }
    cv::Mat hidden(area, CV_8UC1, cv::Scalar(0)), chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
    hidden(hole).setTo(255);
    const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));
    return cv::Mat(luma(hole).clone());
  };
  const auto mean_of = [](const cv::Mat& luma) { return cv::mean(luma)[0]; };

  EXPECT_NEAR(mean_of(filled_with(kRingBlocks / 13)), kFill, 2) << "few lend, as around grain";
  EXPECT_NEAR(mean_of(filled_with(kRingBlocks * 4 / 5)), kSkyLevel, 2) << "most lend, as a sky";
  // A quarter of the ring parts the two; a block either side of it.
  const cv::Mat below = filled_with(kRingBlocks / 4 - 1), above = filled_with(kRingBlocks / 4 + 1);
  EXPECT_LT(cv::norm(below, above, cv::NORM_INF), (kSkyLevel - kFill) / 5)
      << "either side of the share that parts grain from sky";
  EXPECT_GT(mean_of(below), kFill + 4);
  EXPECT_LT(mean_of(above), kSkyLevel - 4);
}

// A crescent of a white panel that a thing hid, beside a red plate that the reference keeps, and
// in the crescent's hollow a small pale patch that the frame shows pink, the only pixels around
// that lend. Near the crescent's inner edge the patch lends to it; deep in the hollow it is another
// thing's, and the whole crescent was drawn in its pink, up to where the patch left the hole's box
// and the crescent jumped all the way back in two pixels. Between the two the crescent takes less
// of it the farther it lies, by degrees, so that a lender that comes a few pixels nearer, or a hole
// that widens by a few, moves the fill a little.
TEST(FillFromTheWhiteAround, LendsLessFromFartherAcrossTheHollowOfTheHole) {
  constexpr int kSide = 256, kRadius = 80, kPatch = 12;  // luma pixels
  constexpr int kPanel = 255, kPlate = 200;              // levels of the reference
  constexpr int kPink = 170;                             // the patch's red chroma in the frame
  const cv::Size area(kSide, kSide);
  const cv::Point centre(kSide / 2, kSide / 2);
  cv::Mat hidden(area, CV_8UC1, cv::Scalar(0)), hollow(area, CV_8UC1, cv::Scalar(0));
  cv::circle(hidden, centre, kRadius, cv::Scalar(255), cv::FILLED);
  cv::circle(hollow, centre + cv::Point(kRadius / 2, 0), kRadius, cv::Scalar(255), cv::FILLED);
  hidden &= ~hollow;
  cv::Mat hole_chroma;
  cv::resize(hidden, hole_chroma, area / 2, 0, 0, cv::INTER_NEAREST);
  // The red of the crescent filled with the patch that many pixels from its inner edge on its axis.
  const auto red_with_the_patch_at = [&](int gap) {
    cv::Mat reference(area, CV_8UC1, cv::Scalar(kPlate));
    reference.setTo(kPanel, hidden);
    const cv::Rect patch(centre.x - kRadius / 2 + gap, centre.y - kPatch / 2, kPatch, kPatch);
    reference(patch).setTo(kPanel);
    cv::Mat luma(area, CV_8UC1, cv::Scalar(150)), chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
    chroma(chroma_region(patch)).setTo(cv::Scalar(128, kPink));
    const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));
    return cv::mean(chroma, hole_chroma)[1];
  };

  const double near = red_with_the_patch_at(8);
  EXPECT_GT(near, 128 + 10) << "the patch beside the edge";
  EXPECT_NEAR(red_with_the_patch_at(76), 128, 1) << "the patch deep in the hollow";
  double last = near;
  for (int gap = 10; gap <= 84; gap += 2) {
    SCOPED_TRACE(testing::Message() << gap << " pixels from the edge");
    const double red = red_with_the_patch_at(gap);
    EXPECT_LE(red, last + 0.5);
    EXPECT_LT(last - red, (near - 128) / 5) << "a step of the fill as the patch moves away";
    last = red;
  }
}

// A white sleeve that a thing hid whole, among a red vest that the reference keeps, and far off in
// a corner a speck of the hole beside a few near-white cells of another, darker surface, the only
// pixels that lend. They lie near the speck and lend to it; but their nearness was drawn inwards
// across the whole hole, and the sleeve, which no lender lies near, took their tone, some fifty
// levels below its own. The sleeve keeps the reference's fill, whether the cells lie beside a speck
// of the hole or only far from it.
TEST(FillFromTheWhiteAround, LendsNothingToAPartOfTheHoleThatNoLenderLiesNear) {
  constexpr int kSide = 256;                  // luma pixels
  constexpr int kFill = 200, kLenders = 140;  // levels of the frame's luma
  constexpr int kVest = 200, kWhite = 255;    // levels of the reference
  const cv::Point sleeve(176, 176);
  constexpr int kSleeve = 48;  // the sleeve's radius, luma pixels
  const cv::Rect lenders(24, 16, 16, 16);
  cv::Mat sleeve_mask(kSide, kSide, CV_8UC1, cv::Scalar(0));
  cv::circle(sleeve_mask, sleeve, kSleeve, cv::Scalar(255), cv::FILLED);
  const auto filled = [&](bool with_the_speck) {
    cv::Mat hidden = sleeve_mask.clone();
    if (with_the_speck) hidden(cv::Rect(lenders.br().x + 4, lenders.y + 4, 8, 8)).setTo(255);
    cv::Mat reference(kSide, kSide, CV_8UC1, cv::Scalar(kVest));
    reference.setTo(kWhite, hidden);
    reference(lenders).setTo(kWhite);
    cv::Mat luma(kSide, kSide, CV_8UC1, cv::Scalar(kFill));
    luma(lenders).setTo(kLenders);
    cv::Mat chroma(luma.size() / 2, CV_8UC2, cv::Scalar::all(128));
    const cv::Mat unknown(luma.size(), CV_8UC1, cv::Scalar(0));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));
    return luma;
  };
  for (const bool with_the_speck : {false, true}) {
    SCOPED_TRACE(with_the_speck ? "beside a speck of the hole" : "far from the hole");
    const cv::Mat luma = filled(with_the_speck);
    EXPECT_NEAR(cv::mean(luma, sleeve_mask)[0], kFill, 1) << "the sleeve";
    if (with_the_speck) {
      EXPECT_LT(cv::mean(luma(cv::Rect(lenders.br().x + 4, lenders.y + 4, 8, 8)))[0], kFill - 20)
          << "the speck beside the lenders";
    }
  }
}

// A round hole in a white sky, after the reference's fill, around a small dark thing that the frame
// shows itself and whose reference is white too, as a pilot's helmet against the sky. The sky
// around lends to the hole; the helmet's few cells are another surface, and drawn inwards they
// laid a round blob of their tone around it. The hole takes the sky's tone and hue up to the
// helmet. A patch of the sky's own tone lends, and so do such helmets strewn across the hole, as
// the grain of its surface, a helmet beyond the hole's edge, and a helmet that is all that lends.
TEST(FillFromTheWhiteAround, LendsNothingFromASmallThingOfAnotherToneInTheHole) {
  constexpr int kSide = 256, kRadius = 80, kPlate = 48;  // luma pixels
  constexpr int kSky = 230, kFill = 200, kHelmet = 120;  // levels of the frame's luma
  constexpr int kHelmetHue = 150;                        // the helmet's red chroma
  const cv::Size area(kSide, kSide);
  const cv::Point centre(kSide / 2, kSide / 2);
  // The luma and red of the hole within a few cells of the helmet, where its blob lay. Beyond the
  // hole's edge the helmet lies in a plate whose tones the reference keeps.
  const auto filled = [&](int side, int sky_reference, int helmet_luma, int helmet_hue,
                          cv::Point at, int strewn_every = 0) {
    cv::Mat reference(area, CV_8UC1, cv::Scalar(sky_reference)),
        hidden(area, CV_8UC1, cv::Scalar(0));
    cv::circle(hidden, centre, kRadius, cv::Scalar(255), cv::FILLED);
    reference(cv::Rect(at - cv::Point(kPlate / 2, kPlate / 2), cv::Size(kPlate, kPlate)) &
              cv::Rect({}, area))
        .setTo(200);
    reference.setTo(255, hidden);
    std::vector<cv::Rect> helmets = {{at - cv::Point(side / 2, side / 2), cv::Size(side, side)}};
    for (int y = strewn_every; strewn_every > 0 && y < kSide; y += strewn_every) {
      for (int x = strewn_every; x < kSide; x += strewn_every) {
        if (hidden.at<uint8_t>(y, x)) helmets.push_back({x, y, side, side});
      }
    }
    cv::Mat luma(area, CV_8UC1, cv::Scalar(kSky)), chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
    luma.setTo(kFill, hidden);
    for (const cv::Rect& helmet : helmets) {
      hidden(helmet).setTo(0);
      reference(helmet).setTo(255);
      luma(helmet).setTo(helmet_luma);
      chroma(chroma_region(helmet)).setTo(cv::Scalar(128, helmet_hue));
    }
    const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));
    cv::Mat beside(area, CV_8UC1, cv::Scalar(0));
    cv::circle(beside, at, 3 * side, cv::Scalar(255), cv::FILLED);
    beside &= hidden;
    cv::Mat beside_chroma;
    cv::resize(beside, beside_chroma, area / 2, 0, 0, cv::INTER_NEAREST);
    return std::pair(cv::mean(luma, beside)[0], cv::mean(chroma, beside_chroma)[1]);
  };
  const cv::Point inside = centre - cv::Point(kPlate, 0),
                  beyond = centre + cv::Point(kRadius + 6, 0);

  for (const int side : {8, 10, 12}) {
    SCOPED_TRACE(testing::Message() << "a helmet " << side << " pixels across");
    const auto [luma, red] = filled(side, 255, kHelmet, kHelmetHue, inside);
    EXPECT_NEAR(luma, kSky, 3) << "the sky's tone beside the helmet";
    EXPECT_NEAR(red, 128, 2) << "the sky's hue beside the helmet";
  }
  // A paler patch of the sky, a few levels off its tone and hue.
  EXPECT_GT(filled(8, 255, kSky + 12, 128 + 4, inside).first, kSky + 6) << "the sky's own patch";
  // Strewn across the hole, such patches are the grain of its own surface, and lend.
  EXPECT_LT(filled(8, 255, kHelmet, kHelmetHue, inside, 24).first, kHelmet + 20) << "strewn grain";
  // Beyond the hole's edge the helmet is all that lends along that stretch of it.
  EXPECT_GT(filled(8, 255, kHelmet, kHelmetHue, beyond).second, 128 + 5) << "the helmet beyond";
  // Under a reference that keeps the tones around, the helmet alone lends.
  EXPECT_GT(filled(8, 200, kHelmet, kHelmetHue, inside).second, 128 + 5)
      << "the helmet, the only lender";
}

// A hole in a white wall that no other frame saw, under a roof that ends the white above it, and
// below it pale strokes on the wall, `width` wide every `every` pixels, which the reference clips
// alike for `seen` pixels below the hole, or all the way down where that is 0: a fence's pickets,
// or a tower's broad edge. The reference keeps the gaps' first `shadowed` pixels below the hole, in
// shadow.
struct FenceBelowAHole {
  static constexpr int kSide = 256;                 // luma pixels
  static constexpr int kWall = 180, kStroke = 230;  // levels of the frame's luma
  static inline const cv::Rect kHole{64, 48, 128, 112};

  int width, every, seen;  // luma pixels
  int shadowed = 0;        // luma pixels

  // The mean luma of the filled hole's part more than `above` pixels above its lower edge, over the
  // strokes' columns less that over the gaps', and over both.
  std::pair<double, double> filled(int above) const {
    const int below = kHole.br().y;
    cv::Mat reference(kSide, kSide, CV_8UC1, cv::Scalar(255));
    reference.rowRange(0, kHole.y).setTo(200);
    if (seen > 0) reference.rowRange(below + seen, kSide).setTo(200);
    cv::Mat luma(kSide, kSide, CV_8UC1, cv::Scalar(kWall)),
        strokes(luma.size(), CV_8UC1, cv::Scalar(0));
    for (int x = kHole.x + every - width; x < kHole.br().x; x += every) {
      strokes(cv::Rect(x, 0, width, kSide)).setTo(255);
    }
    luma.rowRange(below, kSide).setTo(kStroke, strokes.rowRange(below, kSide));
    if (shadowed > 0) {
      const cv::Range gaps(below, below + shadowed);
      reference.rowRange(gaps).setTo(200, ~strokes.rowRange(gaps));
    }
    cv::Mat hidden(luma.size(), CV_8UC1, cv::Scalar(0));
    hidden(kHole).setTo(255);
    cv::Mat chroma(luma.size() / 2, CV_8UC2, cv::Scalar::all(128));
    const cv::Mat unknown(luma.size(), CV_8UC1, cv::Scalar(0));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));
    cv::Mat far(luma.size(), CV_8UC1, cv::Scalar(0));
    far(cv::Rect(kHole.x, kHole.y, kHole.width, kHole.height - above)).setTo(255);
    return {cv::mean(luma, far & strokes)[0] - cv::mean(luma, far & ~strokes)[0],
            cv::mean(luma, far)[0]};
  }
};

// The line along the strokes meets the lenders below the hole alone. Strokes that run on out of
// view run on through the whole hole. Pickets that end in view a few cells below it, on a ground
// that the reference keeps, ran on across the whole hole as well, a comb of streaks over the wall;
// they run on only about as far as they are seen, and farther up the hole takes the fence's tone
// without its strokes.
TEST(FillFromTheWhiteAround, RunsAStructureMetOnOneSideOnAboutAsFarAsItIsSeenBeyondTheHole) {
  constexpr int kWall = FenceBelowAHole::kWall, kStroke = FenceBelowAHole::kStroke;
  // Measured more than 40 pixels above the hole's lower edge.
  const auto drawn_up = [](int width, int every, int seen) {
    return FenceBelowAHole{width, every, seen}.filled(40);
  };
  const auto [streaks, tone] = drawn_up(16, 32, 16);
  EXPECT_NEAR(streaks, 0, (kStroke - kWall) / 8) << "pickets that end in view";
  EXPECT_NEAR(tone, (kStroke + kWall) / 2, 8) << "the fence's tone";
  EXPECT_GT(drawn_up(16, 32, 0).first, (kStroke - kWall) * 3 / 5) << "pickets out of view";
  EXPECT_GT(drawn_up(64, 128, 0).first, (kStroke - kWall) * 3 / 5) << "a tower's edge";
}

// Pickets that end in view some way below the hole, past the few cells about the hole that its
// fill works in, though within the area filled, counted as running out of view and were drawn
// across the whole hole. Where the reference keeps a shadow in the gaps just below the hole, a line
// up a gap meets no lender, and one up a picket meets it: taken line by line, the fence's tone,
// carried beyond the pickets' run, laid a comb of streaks of its own, the gaps' lines left at the
// fill from around. The hole's part beyond their run is even across pickets and gaps.
TEST(FillFromTheWhiteAround, CarriesAFencesToneEvenlyAcrossItsPicketsAndGapsBeyondTheirRun) {
  constexpr int kWall = FenceBelowAHole::kWall, kStroke = FenceBelowAHole::kStroke;
  // Pickets 16 pixels wide every 32, seen for 56 pixels below the hole, measured beyond their
  // reach, more than 88 pixels above the hole's lower edge.
  const auto streaks = [](int shadowed) {
    return FenceBelowAHole{16, 32, 56, shadowed}.filled(88).first;
  };
  EXPECT_NEAR(streaks(0), 0, (kStroke - kWall) / 8) << "gaps that lend";
  EXPECT_NEAR(streaks(8), 0, (kStroke - kWall) / 8) << "gaps shadowed below the hole";
}

// A hole in a pale wall that no other frame saw, lit above and shaded below, with a tower's edge
// running down through it, and just above the hole, over a few of its columns, a speck of the
// frame's thing, which lends nothing: as a band's tones that a line along the band's mean
// direction meets in another place where the band curves past the hole. The lines up those columns
// meet the lenders below alone, and each carried the shade below up across the hole, a stripe
// darker than the lines beside it, which meet the wall above and below; the columns take the
// lines beside them. With the speck left out, the fill is the same in those columns as beside them.
TEST(FillFromTheWhiteAround, DrawsNoStripeWhereALineMeetsOneSideAmongLinesThatMeetBoth) {
  constexpr int kSide = 256, kLit = 220, kShade = 170, kTower = 120;  // luma pixels and levels
  const cv::Rect hole(64, 64, 128, 128), speck(150, 56, 6, 8);
  const cv::Rect beside(speck.x - 12, hole.y, 6, hole.height / 2),
      under(speck.x, hole.y, speck.width, hole.height / 2);
  const auto stripe = [&](bool with_the_speck) {
    const cv::Mat reference(kSide, kSide, CV_8UC1, cv::Scalar(255));
    cv::Mat luma(kSide, kSide, CV_8UC1);
    for (int y = 0; y < kSide; ++y) {
      luma.row(y).setTo(kLit + (kShade - kLit) * y / (kSide - 1));
    }
    luma.colRange(0, 100).setTo(kTower);
    cv::Mat hidden(luma.size(), CV_8UC1, cv::Scalar(0));
    hidden(hole).setTo(255);
    luma(hole).setTo(kShade - 10);  // the reference's fill
    cv::Mat unknown(luma.size(), CV_8UC1, cv::Scalar(0));
    if (with_the_speck) unknown(speck).setTo(255);
    cv::Mat chroma(luma.size() / 2, CV_8UC2, cv::Scalar::all(128));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));
    return cv::mean(luma(beside))[0] - cv::mean(luma(under))[0];
  };
  EXPECT_NEAR(stripe(false), 0, 2) << "without the speck";
  EXPECT_LT(stripe(true), 5) << "levels of the stripe below the lines beside it";
}

// A hole in a plain wall that no other frame saw, after the reference's fill, below a roof and
// above a ground whose tones the reference keeps. Beside its left edge, specks of a shadow lie
// among the wall's own, as a fence's gaps among its pickets, which the reference clips too and
// which lend. Drawn on from the lenders nearest it, the hole's part beside them came out darker
// than the wall, which shows itself along the rest of the edge: the hole takes the wall's tone,
// and a hole in a shadow, with specks of the lit wall beside it, takes the shadow's.
TEST(FillFromTheWhiteAround, TakesTheSurfaceThatBordersMostOfTheHoleOverAnotherBesideIt) {
  constexpr int kSide = 256;                 // luma pixels
  constexpr int kWall = 200, kShadow = 140;  // levels of the frame's luma
  const cv::Rect hole(64, 48, 128, 112);
  constexpr int kSpeck = 8;  // luma pixels along a side of a speck of the other surface
  const auto filled = [&](int wall, int other) {
    cv::Mat reference(kSide, kSide, CV_8UC1, cv::Scalar(255));
    reference.rowRange(0, hole.y).setTo(200);
    reference.rowRange(hole.br().y, kSide).setTo(200);
    cv::Mat luma(kSide, kSide, CV_8UC1, cv::Scalar(wall));
    // Beside the hole's left edge, specks of the other surface among the wall's own.
    for (int y = hole.y; y < hole.br().y; y += kSpeck) {
      for (int x = hole.x - 4 * kSpeck; x < hole.x; x += kSpeck) {
        if ((x + y) / kSpeck % 2 == 0) luma(cv::Rect(x, y, kSpeck, kSpeck)).setTo(other);
      }
    }
    cv::Mat hidden(luma.size(), CV_8UC1, cv::Scalar(0));
    hidden(hole).setTo(255);
    luma.setTo(kWall - 40, hidden);  // the reference's fill
    cv::Mat chroma(luma.size() / 2, CV_8UC2, cv::Scalar::all(128));
    const cv::Mat unknown(luma.size(), CV_8UC1, cv::Scalar(0));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));
    // The hole's left half, beside the specks.
    return cv::mean(luma(cv::Rect(hole.x, hole.y, hole.width / 2, hole.height)))[0];
  };
  EXPECT_NEAR(filled(kWall, kShadow), kWall, 6) << "a hole in the wall";
  EXPECT_NEAR(filled(kShadow, kWall), kShadow, 6) << "a hole in the shadow";
}

// A hole in a white tower's wall that no other frame saw, under a roof, with the tower's broad
// pale strokes running into it from below, where the frame shows the wall yellow: the wall is a
// bright coloured thing's, whose cells lend the hole their luma but no hue. Marked so, they lent it
// no luma either, and the hole kept the fill that it had, some forty levels below the wall's; and
// as they were all that lent around it, the strokes drawn on through the hole carried their yellow
// into it. The hole keeps its own hue, and takes the luma that it takes with every cell lending.
TEST(FillFromTheWhiteAround, LendsNoHueFromCellsThatLendOnlyTheirLuma) {
  constexpr int kSide = 256, kStroke = 64, kEvery = 128;  // luma pixels
  constexpr int kYellowU = 90, kYellowV = 150;            // the frame's chroma of the wall
  const cv::Rect hole(64, 48, 128, 112);
  cv::Mat reference(kSide, kSide, CV_8UC1, cv::Scalar(255));
  reference.rowRange(0, hole.y).setTo(200);
  cv::Mat luma(kSide, kSide, CV_8UC1, cv::Scalar(180));
  for (int x = hole.x + kEvery - kStroke; x < hole.br().x; x += kEvery) {
    luma(cv::Rect(x, hole.br().y, kStroke, kSide - hole.br().y)).setTo(230);
  }
  cv::Mat hidden(luma.size(), CV_8UC1, cv::Scalar(0));
  hidden(hole).setTo(255);
  cv::Mat chroma(luma.size() / 2, CV_8UC2, cv::Scalar(kYellowU, kYellowV));
  chroma(chroma_region(hole)).setTo(cv::Scalar::all(128));
  const cv::Mat unknown(luma.size(), CV_8UC1, cv::Scalar(0));
  const auto filled = [&](const cv::Mat& lends_no_hue) {
    cv::Mat y = luma.clone(), uv = chroma.clone();
    zoom::fill_from_the_white_around(reference, hidden, unknown, y, uv, FrameScale({2048, 1536}),
                                     lends_no_hue);
    return std::pair(y, uv);
  };
  const cv::Mat lending_all = filled({}).first;
  const auto [y, uv] = filled(~hidden);
  cv::Mat planes[2];
  cv::split(uv(chroma_region(hole)), planes);
  EXPECT_NEAR(cv::mean(planes[0])[0], 128, 2) << "the hole's U";
  EXPECT_NEAR(cv::mean(planes[1])[0], 128, 2) << "the hole's V";
  EXPECT_EQ(cv::norm(y, lending_all, cv::NORM_INF), 0) << "the luma as with every cell lending";
}

// A hole in a clipped cream wall that no other frame saw, the frame's thing still in it and along
// two of its sides, with a shaded fence below it whose reference keeps its hue a few levels short
// of the clip: the frame shows the fence sixty levels below the wall, where the reference shows it
// ten below. Lending its luma, the fence drew its own tone up across the whole hole, a dark patch
// in the lit wall. A cell that keeps its hue below the clip lends the hole no luma, and the hole
// takes the wall's; where the reference clips the same cells, they lend it their luma still.
TEST(FillFromTheWhiteAround, TakesNoLumaFromAColouredThingThatTheReferenceHoldsBelowTheClip) {
  constexpr int kSide = 256, kWall = 200, kFence = 140, kThing = 100;  // levels of luma
  const cv::Rect hole(64, 64, 128, 96);
  const cv::Rect fence(0, hole.br().y, hole.br().x, kSide - hole.br().y);
  cv::Mat luma(kSide, kSide, CV_8UC1, cv::Scalar(kWall));
  luma(fence).setTo(kFence);
  luma(hole).setTo(kThing);
  cv::Mat hidden(luma.size(), CV_8UC1, cv::Scalar(0));
  hidden(hole).setTo(255);
  cv::Mat coloured(luma.size(), CV_8UC1, cv::Scalar(0));
  coloured(fence).setTo(255);
  const cv::Mat chroma(luma.size() / 2, CV_8UC2, cv::Scalar::all(128));
  // The thing, which lends nothing, lies along the hole's left and upper sides.
  cv::Mat unknown(luma.size(), CV_8UC1, cv::Scalar(0));
  unknown(cv::Rect(0, 0, hole.x, hole.br().y)).setTo(255);
  unknown(cv::Rect(0, 0, hole.br().x, hole.y)).setTo(255);
  const auto hole_luma = [&](int fence_level) {
    cv::Mat reference(kSide, kSide, CV_8UC1, cv::Scalar(255));
    reference(fence).setTo(fence_level);
    cv::Mat y = luma.clone(), uv = chroma.clone();
    zoom::fill_from_the_white_around(reference, hidden, unknown, y, uv, FrameScale({2048, 1536}),
                                     coloured);
    return cv::mean(y(hole))[0];
  };
  EXPECT_NEAR(hole_luma(245), kWall, 6) << "a fence held below the clip";
  EXPECT_LT(hole_luma(255), kWall - 20) << "a fence clipped, which lends its luma";
}

// A hole in a pale mint lid that the reference clips and no other frame saw, with the frame's
// yellow thing, blurred, running three pixels past the place that it hid, and the lid's own faint
// grain: the cells along the rim, which lend first, drew the whole lid cream, some seven levels off
// its hue in either chroma channel. A blur in the lid's own tones, the ground itself, lends.
TEST(FillFromTheWhiteAround, LendsNothingFromTheThingsBlurAlongTheRim) {
  constexpr int kSide = 256, kRadius = 48, kLid = 200;  // luma pixels and levels
  const cv::Scalar lid_hue(120, 122);
  struct Blur {
    const char* name;
    int luma;
    cv::Scalar hue;
  };
  for (const Blur& blur : {Blur{"yellow", 205, {80, 150}}, Blur{"the lid's own", kLid, lid_hue}}) {
    SCOPED_TRACE(blur.name);
    const cv::Mat reference(kSide, kSide, CV_8UC1, cv::Scalar(255));
    cv::Mat hidden(reference.size(), CV_8UC1, cv::Scalar(0));
    cv::circle(hidden, {kSide / 2 + 1, kSide / 2 + 3}, kRadius, cv::Scalar(255), cv::FILLED);
    const cv::Mat rim = zoom::widened_by_ellipse(hidden, 7) & ~hidden;
    cv::Mat luma(reference.size(), CV_8UC1);
    cv::RNG(3).fill(luma, cv::RNG::UNIFORM, kLid - 3, kLid + 4);
    luma.setTo(blur.luma, rim);
    luma.setTo(150, hidden);
    cv::Mat chroma(reference.size() / 2, CV_8UC2, lid_hue), rim_chroma;
    cv::resize(rim, rim_chroma, chroma.size(), 0, 0, cv::INTER_AREA);
    chroma.setTo(blur.hue, rim_chroma > 0);
    const cv::Mat unknown(reference.size(), CV_8UC1, cv::Scalar(0));
    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                     FrameScale({2048, 1536}));
    cv::Mat inner = zoom::narrowed_by_ellipse(hidden, 9), inner_chroma;
    EXPECT_NEAR(cv::mean(luma, inner)[0], kLid, 3) << "the lid's luma";
    cv::resize(inner, inner_chroma, chroma.size(), 0, 0, cv::INTER_NEAREST);
    const cv::Scalar hue = cv::mean(chroma, inner_chroma);
    EXPECT_NEAR(hue[0], lid_hue[0], 2) << "the lid's U";
    EXPECT_NEAR(hue[1], lid_hue[1], 2) << "the lid's V";
  }
}

// A hole in a white that no other frame saw, beside a pale grey wall that the reference keeps,
// with a few near-white cells in a corner beside it that lend, their tint a little fainter towards
// the hole, as beside a sleeve that a raft's thing hid. The inpainting carried that slope on across
// the hole, beyond every tint that the cells show: on a sleeve some eight levels off their tint, a
// faint lilac, and here by up to five. The hole keeps within what they show.
TEST(FillFromTheWhiteAround, KeepsTheHoleWithinTheHuesOfItsFewLenders) {
  constexpr int kSide = 256;  // luma pixels
  const cv::Rect hole(120, 120, 100, 100), lenders(100, 100, 16, 16), inner(108, 108, 8, 8);
  const cv::Scalar outer_tint(120, 126), inner_tint(124, 124);
  cv::Mat reference(kSide, kSide, CV_8UC1, cv::Scalar(200));
  reference(hole).setTo(255);
  reference(lenders).setTo(250);
  const cv::Mat luma(kSide, kSide, CV_8UC1, cv::Scalar(200));
  cv::Mat chroma(luma.size() / 2, CV_8UC2, cv::Scalar::all(128));
  chroma(chroma_region(lenders)).setTo(outer_tint);
  chroma(chroma_region(inner)).setTo(inner_tint);
  cv::Mat hidden(luma.size(), CV_8UC1, cv::Scalar(0));
  hidden(hole).setTo(255);
  const cv::Mat unknown(luma.size(), CV_8UC1, cv::Scalar(0));
  zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                   FrameScale({2048, 1536}));
  cv::Mat planes[2];
  cv::split(chroma(chroma_region(hole)), planes);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c == 0 ? "U" : "V");
    double least = 0, most = 0;
    cv::minMaxLoc(planes[c], &least, &most);
    EXPECT_GE(least, std::min(outer_tint[c], inner_tint[c]));
    EXPECT_LE(most, std::max(outer_tint[c], inner_tint[c]));
  }
}

// A hole in a sky that the reference clips, its grain flipping single pixels from just below the
// clip to a few levels past it, and a brighter sky around it than the reference's fill. Each
// pixel took the fill by its own level, and the hole came out in dots of the sky and of the
// reference's fill side by side; read on the level about it, the hole takes the fill evenly.
TEST(FillFromTheWhiteAround, TakesTheFillEvenlyWhereTheReferencesGrainCrossesTheClip) {
  constexpr int kFill = 200, kSkyLevel = 240;
  const cv::Size area(160, 160);
  const cv::Rect hole(40, 40, 80, 80), inside(48, 48, 64, 64);
  cv::Mat reference(area, CV_8UC1);
  cv::RNG(7).fill(reference, cv::RNG::UNIFORM, kClippedLevel - 1, kClippedLevel + 5);
  cv::Mat luma(area, CV_8UC1, cv::Scalar(kSkyLevel));
  luma(hole).setTo(kFill);
  cv::Mat hidden(area, CV_8UC1, cv::Scalar(0)), chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
  hidden(hole).setTo(255);
  const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));
  zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                   FrameScale({2048, 1536}));
  cv::Mat filled, smooth, dots;
  luma(inside).convertTo(filled, CV_32F);
  cv::blur(filled, smooth, {5, 5});
  cv::absdiff(filled, smooth, dots);
  EXPECT_GT(cv::mean(filled)[0], kFill + (kSkyLevel - kFill) / 2) << "the sky's share";
  EXPECT_LT(cv::mean(dots)[0], 8) << "levels of each pixel off the fill about it";
}

// A hole over a nearly clipped leaf whose pale stripe the reference clips, rising from a few levels
// below the clip on one side to white on the other. Below the clip the reference's fill is the
// frame's own tone, as the sky around shows it; at the clip the darkening has one tone for all
// that it clipped, sixty levels brighter. The first levels past the clip took that tone half or
// wholly, and laid a bright, speckled rim along the clip through the fill; the hole takes the sky
// around wherever the reference clips.
TEST(FillFromTheWhiteAround, DrawsNoBrightRimAlongTheClipThroughTheHole) {
  constexpr int kGround = 150, kClipTone = 210;  // levels of the frame
  const cv::Size area(160, 160);
  const cv::Rect hole(40, 40, 80, 80);
  cv::Mat reference(area, CV_8UC1);
  for (int x = 0; x < area.width; ++x) {
    reference.col(x).setTo(std::clamp(kClippedLevel - 4 + (x - hole.x) / 4, 240, 255));
  }
  cv::Mat grain(area, CV_8SC1);
  cv::RNG(5).fill(grain, cv::RNG::UNIFORM, -1, 2);
  cv::add(reference, grain, reference, cv::noArray(), CV_8U);
  cv::Mat luma(area, CV_8UC1, cv::Scalar(kGround));
  luma(hole).setTo(kClipTone, reference(hole) >= kClippedLevel);
  cv::Mat hidden(area, CV_8UC1, cv::Scalar(0)), chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
  hidden(hole).setTo(255);
  const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));
  const cv::Mat rim = hidden & (reference >= kClippedLevel) & (reference < kClippedLevel + 3);
  ASSERT_GT(cv::countNonZero(rim), 500);

  zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                   FrameScale({2048, 1536}));
  cv::Mat off;
  cv::absdiff(luma, cv::Scalar(kGround), off);
  EXPECT_LT(cv::mean(off, rim)[0], 8) << "levels of the rim along the clip off the sky around";
  EXPECT_LT(cv::countNonZero(rim & (off > 20)), cv::countNonZero(rim) / 20) << "bright specks";
}

// A strip of a hole over a wing's edge before a clipped sky: the reference shows the wing in tones
// that rise to a level below the clip and then clips the sky beyond. The reference's fill shows
// the wing as the frame around does, and at the clip one tone, near the wing's brightest; the sky
// around the hole is far brighter. The wing's last pixels below the clip, which the mean over the
// reference's grain takes for white, took much of the sky, and along a wing's bright edge, which
// the reference clips along its grain, that drew the pale sky in a ragged line into the wing. The
// wing runs on past the tones that the reference shows for a few pixels before the sky takes
// over.
TEST(FillFromTheWhiteAround, LetsASurfaceRunOnPastItsTonesBeforeTheSky) {
  constexpr int kWing = 120, kClipTone = 140, kSky = 235;  // levels of the frame
  const cv::Size area(160, 160);
  const cv::Rect hole(40, 72, 80, 16);
  constexpr int kClipsAt = 80;  // the first column that the reference clips
  cv::Mat reference(area, CV_8UC1), luma(area, CV_8UC1);
  for (int x = 0; x < area.width; ++x) {
    const bool clipped = x >= kClipsAt;
    reference.col(x).setTo(clipped ? 255 : 230 + std::min(x, 76) / 4);
    luma.col(x).setTo(clipped ? kSky : kWing + x / 8);
  }
  luma(hole).setTo(kClipTone, reference(hole) >= kClippedLevel);
  const cv::Mat wing = luma.clone();
  cv::Mat hidden(area, CV_8UC1, cv::Scalar(0)), chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
  hidden(hole).setTo(255);
  const cv::Mat unknown(area, CV_8UC1, cv::Scalar(0));

  zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma,
                                   FrameScale({2048, 1536}));
  const cv::Rect last_below(kClipsAt - 2, hole.y, 2, hole.height);
  cv::Mat off;
  cv::absdiff(luma(last_below), wing(last_below), off);
  EXPECT_LT(cv::mean(off)[0], 15) << "levels of the wing's last pixels below the clip off the wing";
  EXPECT_GT(cv::mean(luma(cv::Rect(kClipsAt + 8, hole.y, 24, hole.height)))[0], kSky - 16)
      << "the sky a few pixels on";
}

// A darker frame's place where its thing hid the white side of a plane and its lettering, beside
// the thing where it went, after the reference's fill: the reference's white darkened to one pale
// tone. The white around the hole lends to it between the letters. In the same picture of a 12 MP
// frame a grid of cells as many pixels wide at any size drew the hole from cells darkened by the
// letters' edges: it stayed 13 levels below the white around it, and a third of it lay 16 levels
// or more below the fill of the frame as taken. At either size the hole takes the tone of the
// white around it.
TEST(FillFromTheWhiteAround, DrawsTheHoleFromTheSkyAroundItAtAnySize) {
  // The reference's luma, the frame's with the reference's fill, the hidden place and the place
  // whose content comes later, of a frame of 2048 x 1536. Under the reference's white the frame
  // shows a pale grey body and a brighter sky beside it.
  const cv::Mat fixture = cv::imread(ALIGN_FIXTURES "/white_hole.png", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(fixture.type(), CV_8UC4);
  std::vector<cv::Mat> planes;
  cv::split(fixture, planes);
  const cv::Mat fixture_hole = planes[2] & (planes[0] >= kClippedLevel);
  cv::Mat at_own_size;
  for (const cv::Size frame : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << frame);
    const double enlarged = frame.width / 2048.0;
    const cv::Size area(2 * cvRound(fixture.cols * enlarged / 2),
                        2 * cvRound(fixture.rows * enlarged / 2));
    cv::Mat reference, luma, hidden, unknown;
    cv::resize(planes[0], reference, area, 0, 0, cv::INTER_LINEAR);
    cv::resize(planes[1], luma, area, 0, 0, cv::INTER_LINEAR);
    cv::resize(planes[2], hidden, area, 0, 0, cv::INTER_NEAREST);
    cv::resize(planes[3], unknown, area, 0, 0, cv::INTER_NEAREST);
    cv::Mat chroma(area / 2, CV_8UC2, cv::Scalar::all(128));
    const cv::Mat hole = hidden & (reference >= kClippedLevel);
    // The sky around the hole, which the frame shows itself.
    const cv::Mat near = zoom::widened_by_ellipse(hole, 2 * cvRound(40 * enlarged) + 1);
    const cv::Mat sky = near & ~hidden & ~unknown & (reference >= kClippedLevel);
    const double around = cv::mean(luma, sky)[0];
    ASSERT_GT(around - cv::mean(luma, hole)[0], 10) << "the reference's fill";

    zoom::fill_from_the_white_around(reference, hidden, unknown, luma, chroma, FrameScale(frame));
    EXPECT_NEAR(cv::mean(luma, hole)[0], around, 4);
    // The body and the sky both lie under the white, so the hole has no one level to reach; the
    // enlarged frame's fill, brought back to the fixture's size, must not fall below the fill of
    // the frame as it was taken.
    if (at_own_size.empty()) {
      at_own_size = luma;
      continue;
    }
    cv::Mat shrunk;
    cv::resize(luma, shrunk, fixture.size(), 0, 0, cv::INTER_AREA);
    EXPECT_LT(cv::countNonZero((shrunk < at_own_size - 16) & fixture_hole),
              cv::countNonZero(fixture_hole) / 10)
        << "pixels of the hole far below the fill at the frame's own size";
  }
}

// A column of lenders of 100 beside cells drawn on with 10, of the lenders' look, whose nearest
// cells looked of another surface, and so are taken towards the alike lenders within reach, and
// no further. Within no cells none lends, and each keeps what the nearest gave.
TEST(TakenFromTheAlike, TakesTheAlikeLendersWithinReachAndKeepsTheNearestsValueWithinNone) {
  constexpr float kLent = 100, kNearest = 10;
  const cv::Size grid(5, 4);
  cv::Mat drawn(grid, CV_8UC1, cv::Scalar(255));
  drawn.col(0).setTo(0);
  const zoom::Looks looks{cv::Mat(grid, CV_32FC3, cv::Scalar::all(0)),
                          cv::Mat(grid, CV_32FC1, cv::Scalar(1))};
  const cv::Mat nearest(grid, CV_32FC3, cv::Scalar(60, 0, 0));
  for (const int near : {0, 2}) {
    SCOPED_TRACE(near);
    cv::Mat values(grid, CV_32FC1, cv::Scalar(kNearest));
    values.col(0).setTo(kLent);
    zoom::taken_from_the_alike(values, drawn, looks, nearest, near);
    for (int y = 0; y < grid.height; ++y) {
      for (int x = 1; x < grid.width; ++x) {
        const float value = values.at<float>(y, x);
        ASSERT_FALSE(std::isnan(value)) << "at " << x << ", " << y;
        // Two cells reach from the lenders; beyond them the nearest's value stands.
        if (near > 0 && x <= near) {
          EXPECT_GT(value, kNearest + 10) << "at " << x << ", " << y;
        } else {
          EXPECT_EQ(value, kNearest) << "at " << x << ", " << y;
        }
      }
    }
    for (int y = 0; y < grid.height; ++y) EXPECT_EQ(values.at<float>(y, 0), kLent);
  }
}

// A dark disc that moved left by 0.8 of its radius, each step, before a pale tower's edge and the
// sky beside it, which the reference clips alike; a roof below them that it does not clip ends the
// white. The frame next to the reference hid, with its disc, a crescent of the tower and the sky,
// and the darker frame before it, whose disc lay one step further on, hid the middle of that
// crescent too, so that no frame shows the tower's edge there. The white around drawn inwards
// bent the edge into a soft wedge of the tower's tone over the sky, bounded by the roof and the
// reference's disc. The edge runs on straight through the place that neither frame saw.
TEST(CutOutTheThing, RunsATowersEdgeOnThroughThePlaceThatBothDarkerFramesHid) {
  const cv::Size region(2048, 1536);
  const int radius = region.height / 10;
  const cv::Point centre(region.width / 2, region.height / 2);
  const cv::Point shift(-radius * 4 / 5, 0);
  constexpr int kSky = 130, kTower = 160, kRoof = 70;  // levels of the darker frames
  // The tower's edge, down the middle of what both darker frames' discs hid, and the roof's top.
  const int edge = centre.x - radius * 7 / 5;
  const int roof = centre.y + radius / 2;
  cv::RNG rng(7);
  cv::Mat scene(region, CV_8UC1), grain(region, CV_16S);
  scene.colRange(0, edge).setTo(kSky);
  scene.colRange(edge, region.width).setTo(kTower);
  scene.rowRange(roof, region.height).setTo(kRoof);
  rng.fill(grain, cv::RNG::NORMAL, 0, 3);
  cv::add(scene, grain, scene, cv::noArray(), CV_8U);
  cv::Mat look(region, CV_8UC1);
  rng.fill(look, cv::RNG::UNIFORM, 10, 50);
  const auto disc_at = [&](cv::Point at) {
    cv::Mat disc(region, CV_8UC1, cv::Scalar(0));
    cv::circle(disc, at, radius, cv::Scalar(255), cv::FILLED);
    return disc;
  };
  const auto with_disc = [&](cv::Point at) {
    cv::Mat image = scene.clone();
    look.copyTo(image, disc_at(at));
    return image;
  };
  // The curve doubles the darker frames' luma; the reference clips the sky and the tower.
  const cv::Mat curve = curve_times(2);
  cv::Mat reference;
  cv::LUT(with_disc(centre), curve, reference);
  const cv::Mat frame = with_disc(centre + shift), before = with_disc(centre + 2 * shift);
  const cv::Mat grey_uv(region / 2, CV_8UC2, cv::Scalar(128, 128));
  const YuvPlanes aligned{frame.clone(), grey_uv.clone()};
  const YuvPlanes followed{drawn_after(frame, shift), grey_uv.clone()};
  const cv::Rect level1_disc((centre - cv::Point(radius, radius)) / 2, cv::Size(radius, radius));
  const zoom::MovedThing thing{cv::Point2f(shift) / 2, level1_disc, {}, {}, {}};
  const cv::Rect area = zoom::cut_out_area(thing, region, /*darker=*/true, reference);
  zoom::cut_out_the_thing({aligned, followed, {}}, {reference, grey_uv, curve, /*darker=*/true},
                          thing, area, /*onto_neighbour=*/false, {before, {}});

  // What both discs hid above the roof, clear of the discs' edges, either side of the tower's edge
  // by more than the fill's cells.
  constexpr int kClear = 12;  // pixels
  cv::Mat both_hid = disc_at(centre + shift) & disc_at(centre + 2 * shift) &
                     ~zoom::widened_by_ellipse(disc_at(centre), 2 * kClear + 1);
  cv::erode(both_hid, both_hid, cv::getStructuringElement(cv::MORPH_ELLIPSE, {25, 25}));
  both_hid.rowRange(roof - kClear, region.height).setTo(0);
  cv::Mat sky_side = both_hid.clone(), tower_side = both_hid.clone();
  sky_side.colRange(edge - kClear, region.width).setTo(0);
  tower_side.colRange(0, edge + kClear).setTo(0);
  ASSERT_GT(cv::countNonZero(sky_side), 2000);
  ASSERT_GT(cv::countNonZero(tower_side), 2000);
  EXPECT_NEAR(cv::mean(aligned.y, sky_side)[0], kSky, 4) << "the sky beside the edge";
  EXPECT_NEAR(cv::mean(aligned.y, tower_side)[0], kTower, 4) << "the tower beside the edge";
}

// A textured level-1 image with a dark round thing on it, and a lighter spot on the thing, `spot`
// from its centre, by which its motion can be measured.
cv::Mat with_thing(const cv::Mat& background, cv::Point centre, int radius, cv::Point spot) {
  cv::Mat image = background.clone();
  cv::circle(image, centre, radius, cv::Scalar(40), cv::FILLED);
  cv::circle(image, centre + spot, radius / 3, cv::Scalar(90), cv::FILLED);
  return image;
}

// The offset that the search of best_offset() stands for: each offset's mean of the capped
// differences over the counted pixels, made whole by OpenCV, and the first of the least.
cv::Point first_least_capped_difference(const cv::Mat& own, const cv::Mat& other, cv::Rect at,
                                        const cv::Mat& counted, cv::Point about, int reach,
                                        bool moves) {
  cv::Point best = about;
  double least = std::numeric_limits<double>::max();
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const cv::Point by = about + cv::Point(dx, dy);
      if (moves && std::abs(by.x) <= 1 && std::abs(by.y) <= 1) continue;
      cv::Mat difference;
      cv::absdiff(own, zoom::at_offset(other, at, by), difference);
      const double cost = cv::mean(cv::min(difference, zoom::kCappedDifference), counted)[0];
      if (cost < least) least = cost, best = by;
    }
  }
  return best;
}

// A smooth texture of `size`, and its part at `at` moved by `by`, with grain on it.
cv::Mat smooth_texture(cv::Size size, int seed) {
  cv::Mat1f noise(size / 4 + cv::Size(1, 1)), smooth;
  cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, 20, 230);
  cv::resize(noise, smooth, size, 0, 0, cv::INTER_CUBIC);
  cv::Mat image;
  smooth.convertTo(image, CV_8U);
  return image;
}
cv::Mat grainy_part(const cv::Mat& image, cv::Rect at, cv::Point by, int seed) {
  cv::Mat grain(at.size(), CV_8UC1), part;
  cv::RNG(seed).fill(grain, cv::RNG::UNIFORM, 0, 6);
  cv::add(zoom::at_offset(image, at, by), grain, part);
  return part;
}

// The offset is the first of the least mean capped difference over the counted pixels, whichever
// way its sums are made: where the part lies inside the image, where the offsets read beyond its
// edge, over a mask, over an empty mask and over images that agree everywhere, where every offset
// ties, with the motions within a pixel of none passed over, and along a row so long that the sums
// of its differences outgrow 16 bits.
TEST(BestOffset, IsTheFirstOfTheLeastMeanCappedDifference) {
  const cv::Mat texture = smooth_texture({200, 150}, 1);
  const cv::Mat flat(texture.size(), CV_8UC1, cv::Scalar(90));
  cv::Mat1b disc(50, 70, uchar(0));
  cv::circle(disc, {35, 25}, 20, 255, cv::FILLED);
  const cv::Mat1b none(50, 70, uchar(0));
  const cv::Rect inside(60, 40, 70, 50), corner(0, 0, 70, 50);
  const struct {
    const char* name;
    const cv::Mat& other;
    cv::Rect at;
    cv::Point moved;  // of the own part from `at` in `other`
    const cv::Mat& counted;
    cv::Point about;
    int reach;
    bool moves;
  } kCases[] = {
      {"inside", texture, inside, {7, -5}, cv::Mat(), {}, 12, false},
      {"beyond the edge", texture, corner, {-3, -2}, cv::Mat(), {-6, -4}, 6, false},
      {"over a mask", texture, inside, {4, 9}, disc, {3, 6}, 5, false},
      {"over an empty mask", texture, inside, {4, 9}, none, {3, 6}, 5, false},
      {"all tie", flat, inside, {}, cv::Mat(), {}, 3, false},
      {"all tie, moving", flat, inside, {}, cv::Mat(), {}, 3, true},
      {"moving, none left", texture, inside, {}, cv::Mat(), {}, 1, true},
      {"moving", texture, inside, {1, 0}, cv::Mat(), {}, 4, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const cv::Mat own = grainy_part(c.other, c.at, c.moved, 2);
    const cv::Point expected =
        first_least_capped_difference(own, c.other, c.at, c.counted, c.about, c.reach, c.moves);
    EXPECT_EQ(zoom::best_offset(own, c.other, c.at, c.counted, c.about, c.reach, c.moves),
              expected);
  }
  // A row of 17003 pixels, most of them 24 levels off or more at every offset but the true one.
  cv::Mat row(1, 17003, CV_8UC1), other(1, 17003, CV_8UC1);
  cv::RNG(3).fill(row, cv::RNG::UNIFORM, 0, 256);
  cv::RNG(4).fill(other, cv::RNG::UNIFORM, 0, 256);
  row(cv::Rect(0, 0, 16995, 1)).copyTo(other(cv::Rect(5, 0, 16995, 1)));
  const cv::Rect along({}, row.size());
  EXPECT_EQ(zoom::best_offset(row, other, along, cv::Mat(), {}, 8),
            first_least_capped_difference(row, other, along, cv::Mat(), {}, 8, false));
  EXPECT_EQ(zoom::best_offset(row, other, along, cv::Mat(), {}, 8), cv::Point(5, 0));
}

// Where the window's mean of a difference exceeds the changed level, as its blur in float tells:
// over levels about that level, where windows sum to exactly that many times their pixels, at the
// image's edges and in an image large enough to be made in bands.
TEST(ChangedInMean, IsWhereTheBlurredDifferenceExceedsTheChangedLevel) {
  for (const cv::Size size : {cv::Size(9, 7), cv::Size(300, 200), cv::Size(2100, 1000)}) {
    SCOPED_TRACE(size);
    cv::Mat difference(size, CV_8UC1);
    cv::RNG(5).fill(difference, cv::RNG::UNIFORM, zoom::kChangedMean - 3, zoom::kChangedMean + 4);
    // Windows of the changed level exactly, and of one level above it.
    difference(cv::Rect(0, 0, size.width / 2, size.height / 3)).setTo(zoom::kChangedMean);
    difference(cv::Rect(size.width / 2, 0, size.width / 2, size.height / 3))
        .setTo(zoom::kChangedMean + 1);
    const cv::Mat expected =
        zoom::blurred(cv::Mat1f(difference), zoom::kMeanWindow) > zoom::kChangedMean;
    const cv::Mat changed = zoom::changed_in_mean(difference);
    EXPECT_EQ(cv::countNonZero(changed != expected), 0);
    EXPECT_GT(cv::countNonZero(changed), 0);
    EXPECT_LT(cv::countNonZero(changed), size.area());
  }
}

// The hull drawn from every pixel of the mask, as the rows' ends must draw it too.
cv::Mat hull_of_every_pixel(const cv::Mat& mask) {
  cv::Mat hull(mask.size(), CV_8UC1, cv::Scalar(0));
  std::vector<cv::Point> pixels, corners;
  cv::findNonZero(mask, pixels);
  if (pixels.empty()) return hull;
  cv::convexHull(pixels, corners);
  cv::fillConvexPoly(hull, corners, cv::Scalar(255));
  return hull;
}

// Byte for byte the hull of every pixel: on masks with nothing, one pixel, one row or column, lone
// pixels, pixels on the border and rows ending on one column, and on random blots and specks.
TEST(ConvexHullOf, IsTheHullOfEveryPixel) {
  const cv::Size size(64, 48);
  std::vector<std::pair<const char*, cv::Mat1b>> masks;
  const auto add = [&](const char* name, auto&& draw) {
    cv::Mat1b mask(size, 0);
    draw(mask);
    masks.emplace_back(name, mask);
  };
  add("empty", [](cv::Mat1b&) {});
  add("one pixel", [](cv::Mat1b& m) { m(20, 30) = 255; });
  add("one corner pixel", [](cv::Mat1b& m) { m(47, 63) = 255; });
  add("one row", [](cv::Mat1b& m) { m.row(7).colRange(3, 50).setTo(255); });
  add("one row, two pixels", [](cv::Mat1b& m) { m(7, 3) = m(7, 60) = 255; });
  add("one column", [](cv::Mat1b& m) { m.col(0).rowRange(2, 40).setTo(255); });
  add("lone pixels", [](cv::Mat1b& m) { m(3, 5) = m(40, 9) = m(22, 61) = m(10, 33) = 255; });
  add("collinear pixels", [](cv::Mat1b& m) {
    for (int k = 0; k < 12; ++k) m(2 + 3 * k, 4 + 5 * k) = 255;
  });
  add("the whole frame", [](cv::Mat1b& m) { m.setTo(255); });
  add("the border", [](cv::Mat1b& m) {
    m.setTo(255);
    m(cv::Rect(1, 1, 62, 46)).setTo(0);
  });
  add("rows ending on one column", [](cv::Mat1b& m) {
    for (int y = 5; y < 40; ++y) m.row(y).colRange(40 - y % 7, 45).setTo(255);
  });
  cv::RNG rng(11);
  for (int k = 0; k < 300; ++k) {
    add("random", [&](cv::Mat1b& m) {
      const int specks = rng.uniform(1, 12), blots = rng.uniform(0, 3);
      for (int s = 0; s < specks; ++s)
        m(rng.uniform(0, size.height), rng.uniform(0, size.width)) = 255;
      for (int b = 0; b < blots; ++b) {
        cv::ellipse(m, {rng.uniform(-10, size.width + 10), rng.uniform(-10, size.height + 10)},
                    {rng.uniform(1, 30), rng.uniform(1, 30)}, rng.uniform(0, 180), 0, 360, 255,
                    cv::FILLED);
      }
    });
  }
  for (const auto& [name, mask] : masks) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cv::countNonZero(zoom::convex_hull_of(mask) != hull_of_every_pixel(mask)), 0);
  }
}

// A chain's darker frames before a grainy ground: a textured thing shown, in the middle frame's
// tones, where `at` says, if anywhere; the darkest frame is two stops darker and taken a few pixels
// off.
struct DarkerFrames {
  static constexpr int kRadius = 80;  // pixels
  inline static const cv::Size kSize{1024, 768};
  inline static const cv::Point kShown{400, 380};  // where the reference shows the thing
  inline static const cv::Point kStep{120, 0};     // from frame to frame
  inline static const cv::Point kCamera{5, -3};    // of the darkest frame

  static cv::Mat1f textured(int seed, int low, int high) {
    cv::Mat1f noise(kSize / 4), smooth;
    cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, low, high);
    cv::resize(noise, smooth, kSize, 0, 0, cv::INTER_CUBIC);
    return smooth;
  }
  static cv::Mat1f with_thing(std::optional<cv::Point> at) {
    static const cv::Mat1f ground = textured(1, 40, 120), look = textured(2, 130, 200);
    return with_thing(at, ground, look);
  }
  // The `ground` with a disc of the thing's `look`, as the reference shows it at kShown, where `at`
  // says, if anywhere.
  static cv::Mat1f with_thing(std::optional<cv::Point> at, const cv::Mat1f& ground,
                              const cv::Mat1f& look) {
    cv::Mat1f scene = ground.clone();
    if (!at) return scene;
    cv::Mat1b disc(kSize, 0);
    cv::circle(disc, *at, kRadius, 255, cv::FILLED);
    cv::Mat1f moved;
    cv::warpAffine(look, moved, cv::Matx23d(1, 0, at->x - kShown.x, 0, 1, at->y - kShown.y), kSize,
                   cv::INTER_NEAREST, cv::BORDER_REFLECT);
    moved.copyTo(scene, disc);
    return scene;
  }
  static cv::Mat taken(const cv::Mat1f& scene, double gain, cv::Point off, int seed) {
    cv::Mat1f moved, grain(kSize);
    cv::warpAffine(scene * gain, moved, cv::Matx23d(1, 0, off.x, 0, 1, off.y), kSize,
                   cv::INTER_NEAREST, cv::BORDER_REFLECT);
    cv::RNG(seed).fill(grain, cv::RNG::NORMAL, 0, 1.5);
    cv::Mat frame;
    cv::add(moved, grain, frame, cv::noArray(), CV_8U);
    return frame;
  }

  DarkerFrames(std::optional<cv::Point> middle, std::optional<cv::Point> darkest)
      : frame(taken(with_thing(middle), 1, {}, 3)),
        other(taken(with_thing(darkest), 0.25, kCamera, 4)) {}

  cv::Mat frame, other;
};

// A thing measured where the reference shows it and claimed by its motion at the middle frame's
// place. The darkest frame shows it one step on or back at the reference's place, and differs from
// the middle frame over most of the claimed thing in place. Where nothing stood at the claimed
// place, as where a chance motion took the reference's white onto still ground, it shows that
// ground as the middle frame does, once its tones and camera are taken out.
TEST(OtherDarkerFrame, DiffersFromTheFrameInPlaceOnlyOverAThingThatMovedOn) {
  using F = DarkerFrames;
  constexpr int kLevel1Radius = F::kRadius / 2;
  zoom::MovedThing thing;
  thing.motion = cv::Point2f(F::kStep) / 2;
  thing.corner = F::kShown / 2 - cv::Point(kLevel1Radius, kLevel1Radius);
  thing.pixels = cv::Mat1b(2 * kLevel1Radius + 1, 2 * kLevel1Radius + 1, uchar(0));
  cv::circle(thing.pixels, {kLevel1Radius, kLevel1Radius}, kLevel1Radius - 2, 255, cv::FILLED);
  const struct {
    const char* name;
    std::optional<cv::Point> middle, darkest;  // where each shows the thing, if at all
    bool moved_on;
  } kCases[] = {
      {"one step on", F::kShown + F::kStep, F::kShown + 2 * F::kStep, true},
      {"back at the reference's place", F::kShown + F::kStep, F::kShown, true},
      {"nowhere near the claimed place", std::nullopt, std::nullopt, false},
  };
  for (const auto& [name, middle, darkest, moved_on] : kCases) {
    SCOPED_TRACE(name);
    const DarkerFrames frames(middle, darkest);
    const double share =
        zoom::share_the_other_darker_frame_moved_on({frames.frame, frames.other}, thing);
    if (moved_on) {
      EXPECT_GT(share, 0.5);
    } else {
      EXPECT_LT(share, 0.05);
    }
  }
}

// Where the darkest frame shows the thing the middle frame shows one step from the reference's
// place: one more step on, where the reference was taken before both darker frames, or one step
// back from the reference's place, where it was taken between them.
const struct {
  const char* name;
  cv::Point darkest;
  bool reference_between;
} kDarkestFrameOrders[] = {
    {"reference first", DarkerFrames::kShown + 2 * DarkerFrames::kStep, false},
    {"reference between", DarkerFrames::kShown - DarkerFrames::kStep, true},
};

// A thing that the middle frame shows one step from where the reference shows it, and the darkest
// frame one more step on, where the reference came before both, or one step back from the
// reference's place, where it came between them. Where the reference is white over the thing's
// place, the thing is found there, its motion the step; where the reference shows the ground there,
// it would show the thing too, and none is found.
TEST(OtherDarkerFrame, ShowsTheThingThatTheReferencesWhiteHidesOneStepOnOrBack) {
  using F = DarkerFrames;
  const cv::Rect place(F::kShown - cv::Point(F::kRadius, F::kRadius),
                       cv::Size(2 * F::kRadius + 1, 2 * F::kRadius + 1));
  for (const auto& [order, darkest, between] : kDarkestFrameOrders) {
    const DarkerFrames frames(F::kShown + F::kStep, darkest);
    for (const bool white : {true, false}) {
      SCOPED_TRACE(std::string(order) + (white ? ", white" : ", ground"));
      cv::Mat reference = F::taken(F::with_thing({}), 2, {}, 5);
      const cv::Point margin(40, 40);
      if (white) reference(cv::Rect(place.tl() - margin, place.br() + margin)).setTo(255);
      const auto thing = zoom::thing_one_shift_on({frames.frame, frames.other}, reference);
      if (!white) {
        EXPECT_FALSE(thing);
        continue;
      }
      ASSERT_TRUE(thing);
      EXPECT_EQ(thing->reference_between, between);
      EXPECT_NEAR(thing->motion.x, F::kStep.x / 2, 0.5);
      EXPECT_NEAR(thing->motion.y, F::kStep.y / 2, 0.5);
      const cv::Rect level1(place.tl() / 2, place.size() / 2);
      EXPECT_GT((thing->shown & level1).area(), level1.area() / 2) << thing->shown;
    }
  }
}

// A thing that the middle frame shows one step from where the reference's white hides it, and the
// darkest frame one more step on, while the middle frame clips a colour channel over a third of
// it. The clipped band tells nothing of a motion, and the thing is led back by the rest of it.
TEST(OtherDarkerFrame, LeadsBackTheThingWhereTheMiddleFrameClipsAColourOverAThirdOfIt) {
  using F = DarkerFrames;
  const cv::Rect place(F::kShown - cv::Point(F::kRadius, F::kRadius),
                       cv::Size(2 * F::kRadius + 1, 2 * F::kRadius + 1));
  cv::Mat reference = F::taken(F::with_thing({}), 2, {}, 5);
  const cv::Point margin(40, 40);
  reference(cv::Rect(place.tl() - margin, place.br() + margin)).setTo(255);
  const cv::Point middle = F::kShown + F::kStep;
  const DarkerFrames frames(middle, F::kShown + 2 * F::kStep);
  YuvPlanes frame{frames.frame.clone(), cv::Mat(F::kSize / 2, CV_8UC2, cv::Scalar(128, 128))};
  // Over the left third of the thing's width, three tenths of its pixels, both chroma far from
  // grey: the thing's luma of 130 or more takes a colour channel to the clip.
  const cv::Rect band(middle.x - F::kRadius, middle.y - F::kRadius, 2 * F::kRadius / 3,
                      2 * F::kRadius);
  frame.uv(cv::Rect(band.tl() / 2, band.size() / 2)).setTo(cv::Scalar(230, 230));
  const cv::Mat darkest_curve = brightening_curve(BinnedLuma(frames.other), BinnedLuma(frame.y));
  const std::optional<zoom::MovedThing> thing =
      zoom::thing_one_shift_on({frame.y, frames.other, darkest_curve}, reference, frame.uv);
  ASSERT_TRUE(thing);
  EXPECT_NEAR(thing->motion.x, F::kStep.x / 2, 0.5);
  EXPECT_NEAR(thing->motion.y, F::kStep.y / 2, 0.5);
  const cv::Rect level1(place.tl() / 2, place.size() / 2);
  EXPECT_GT((thing->shown & level1).area(), level1.area() / 2) << thing->shown;
}

// A thing alike in tone to the ground that the darkest frame shows at the middle frame's place, as
// pale sand over pale water, so that the frames differ in place only where the darkest frame shows
// it; and a reference, taken between the two, clipped white all around but for dark legs, which
// the thing stood before. `step` is the thing's motion from frame to frame, and the ground's
// texture runs from `darkest_ground` levels of the middle frame up to 120.
struct ThingAlikeToTheGround {
  using F = DarkerFrames;
  explicit ThingAlikeToTheGround(cv::Point step = F::kStep, int darkest_ground = 40) : step(step) {
    const cv::Rect legs(F::kShown.x - 120, 0, 110, F::kSize.height);
    cv::Mat1f ground = F::textured(1, darkest_ground, 120);
    ground(legs).setTo(15);
    cv::Mat1f look = ground.clone();
    cv::Mat1f(ground(box + step) + 5).copyTo(look(box));
    cv::Mat1b disc(F::kSize, 0);
    cv::circle(disc, F::kShown, F::kRadius, 255, cv::FILLED);
    frame = F::taken(F::with_thing(F::kShown + step, ground, look), 1, {}, 3);
    other = F::taken(F::with_thing(F::kShown - step, ground, look), 0.25, F::kCamera, 4);
    reference = cv::Mat(F::kSize, CV_8UC1, cv::Scalar(255));
    reference(legs).setTo(30);
    reference.setTo(255, disc);
  }

  const cv::Point step;
  const cv::Rect box{F::kShown - cv::Point(F::kRadius, F::kRadius),
                     cv::Size(2 * F::kRadius + 1, 2 * F::kRadius + 1)};
  cv::Mat frame, other, reference;
};

// The frame's thing is found one step back from where the darkest frame shows the other's, and led
// back to where the reference's white stands out of the legs, between the two, and not one more
// step on, where the reference is as white over the clipped ground.
TEST(OtherDarkerFrame,
     LeadsBackAThingAlikeToTheGroundWhereOnlyTheDarkestFrameDiffersAndTheReferenceClipsAllAround) {
  using F = DarkerFrames;
  const ThingAlikeToTheGround scene;
  const auto thing = zoom::thing_one_shift_on({scene.frame, scene.other}, scene.reference);
  ASSERT_TRUE(thing);
  EXPECT_EQ(thing->reference_between, true);
  EXPECT_NEAR(thing->motion.x, F::kStep.x / 2, 0.5);
  EXPECT_NEAR(thing->motion.y, F::kStep.y / 2, 0.5);
  const cv::Rect level1(scene.box.tl() / 2, scene.box.size() / 2);
  EXPECT_GT((thing->shown & level1).area(), level1.area() / 2) << thing->shown;
}

// Where the reference's curve takes all of that ground to the clip, the cut-out moves all of the
// frame's thing to the reference's place. The darkest frame's own view of the thing finds the
// frames differing in place over the darkest frame's thing alone, and with the warps, which agree
// with the white alike but over the legs, it would leave the part of the thing beyond the legs at
// the frame's place.
TEST(CutOutTheThing, MovesAllOfAThingAlikeToTheGroundThatTheDarkestFrameToldOneShiftOn) {
  using F = DarkerFrames;
  const ThingAlikeToTheGround scene(cv::Point(80, 0), 70);
  const auto thing = zoom::thing_one_shift_on({scene.frame, scene.other}, scene.reference);
  ASSERT_TRUE(thing);
  ASSERT_EQ(thing->luma_shift(), scene.step);
  cv::Mat curve(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) curve.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(4 * v);
  const cv::Mat grey_uv(F::kSize / 2, CV_8UC2, cv::Scalar(128, 128));
  const YuvPlanes aligned{scene.frame.clone(), grey_uv.clone()};
  const YuvPlanes followed{drawn_after(scene.frame, scene.step), grey_uv.clone()};
  const cv::Rect area = zoom::cut_out_area(*thing, F::kSize, /*darker=*/true, scene.reference);
  zoom::cut_out_the_thing({aligned, followed, {}},
                          {scene.reference, grey_uv, curve, /*darker=*/true}, *thing, area,
                          /*onto_neighbour=*/false, YuvPlanes{scene.other, cv::Mat()});
  // The disc at the reference's place, clear of the rim that the fill's edge may take.
  cv::Mat inside(F::kSize, CV_8UC1, cv::Scalar(0));
  cv::circle(inside, F::kShown, F::kRadius - 4, 255, cv::FILLED);
  const cv::Mat moved = (aligned.y == followed.y) & inside;
  EXPECT_GT(cv::countNonZero(moved), 0.9 * cv::countNonZero(inside));
}

// A plain pale oval over a grainy ground, which moved by a fifth of its width from frame to frame,
// under a reference white over it. Where the two darker frames' takes of it overlap, they agree in
// place, and the other frame tells only a part of it, not much wider than the step: an area that
// took in one step more on the side away from the other frame left the frame's oval cut along a
// straight line on the other side, for either order of the frames.
TEST(CutOutArea, TakesInTheWholeOfAPlainThingThatTheOtherDarkerFrameToldAPartOf) {
  using F = DarkerFrames;
  const cv::Point step(45, 0);
  const cv::Size axes(110, 120);
  const cv::Rect place(F::kShown - cv::Point(axes),
                       cv::Size(2 * axes.width + 1, 2 * axes.height + 1));
  const cv::Mat1f ground = F::textured(1, 40, 120);
  const auto with_oval = [&](cv::Point at) {
    cv::Mat1f scene = ground.clone();
    cv::ellipse(scene, at, axes, 0, 0, 360, 170, cv::FILLED);
    return scene;
  };
  cv::Mat reference = F::taken(ground, 2, {}, 5);
  const cv::Point margin(40, 40);
  reference(cv::Rect(place.tl() - margin, place.br() + margin) & cv::Rect({}, F::kSize)).setTo(255);
  for (const bool between : {false, true}) {
    SCOPED_TRACE(between ? "the reference between the two" : "the reference before both");
    const cv::Point darkest = F::kShown + (between ? -step : 2 * step);
    const cv::Mat frame = F::taken(with_oval(F::kShown + step), 1, {}, 3);
    const cv::Mat other = F::taken(with_oval(darkest), 0.25, F::kCamera, 4);
    const auto thing = zoom::thing_one_shift_on({frame, other}, reference);
    ASSERT_TRUE(thing);
    ASSERT_EQ(thing->luma_shift(), step);
    const cv::Rect area = zoom::cut_out_area(*thing, F::kSize, /*darker=*/true, reference);
    for (const cv::Rect at : {place, place + step}) EXPECT_EQ(area & at, at) << area;
  }
}

// The darkest frame's view of the thing about the reference's place, for either order of the
// frames: the thing's motion on from the reference to the darkest frame, to the pixel.
TEST(OtherDarkerFrame, SeesTheThingWhereTheDarkestFrameShowsItOnOrBack) {
  using F = DarkerFrames;
  const cv::Rect area(F::kShown - cv::Point(F::kRadius + 40, F::kRadius + 40),
                      cv::Size(2 * F::kRadius + 81, 2 * F::kRadius + 81));
  for (const auto& [order, darkest, between] : kDarkestFrameOrders) {
    SCOPED_TRACE(order);
    const DarkerFrames frames(F::kShown + F::kStep, darkest);
    const zoom::OtherDarkerView view = zoom::thing_as_the_other_darker_frame_sees_it(
        {frames.frame, frames.other}, area, F::kStep, between);
    ASSERT_TRUE(view.moved_to);
    EXPECT_EQ(*view.moved_to, darkest - F::kShown);
  }
}

// A thing that the flow found tells nothing of the order of the frames: the darkest frame is then
// searched both ways, and seen where it shows the thing. Told the other order, it shows no thing at
// the place searched, whose best match is some ground's, and no motion on to it is given.
TEST(OtherDarkerFrame, FindsTheOrderThatNothingToldAndNoMotionWhereTheDarkestFrameShowsNoThing) {
  using F = DarkerFrames;
  const cv::Rect area(F::kShown - cv::Point(F::kRadius + 40, F::kRadius + 40),
                      cv::Size(2 * F::kRadius + 81, 2 * F::kRadius + 81));
  for (const auto& [order, darkest, between] : kDarkestFrameOrders) {
    SCOPED_TRACE(order);
    const DarkerFrames frames(F::kShown + F::kStep, darkest);
    const zoom::OtherDarkerView untold = zoom::thing_as_the_other_darker_frame_sees_it(
        {frames.frame, frames.other}, area, F::kStep, std::nullopt);
    ASSERT_TRUE(untold.moved_to);
    EXPECT_EQ(*untold.moved_to, darkest - F::kShown);
    const zoom::OtherDarkerView wrong = zoom::thing_as_the_other_darker_frame_sees_it(
        {frames.frame, frames.other}, area, F::kStep, !between);
    EXPECT_FALSE(wrong.moved_to) << *wrong.moved_to;
    EXPECT_EQ(cv::countNonZero(wrong.thing), 0);
  }
}

// A thing whose right half, where the middle frame shows it, nearly matches in tone the ground that
// the darkest frame shows there: the two frames differ in place by little more than their grain,
// and what agrees plainly better one step on or back falls apart into specks. The darkest frame
// still sees that half as a part of the thing, not as specks that its square takes out, for either
// order of the frames, and none of the ground about the thing.
TEST(OtherDarkerFrame, SeesAllOfTheThingWhereAPartOfItIsAlikeToTheGroundThatItCovers) {
  using F = DarkerFrames;
  constexpr float kAlike = 7;  // levels between the thing's half and that ground
  // The darkest frame is one stop darker here: two stops' grain, brightened, differs from the
  // middle frame's by more than one view of the thing does.
  constexpr double kGain = 0.5;
  const cv::Rect area(F::kShown - cv::Point(F::kRadius + 40, F::kRadius + 40),
                      cv::Size(2 * F::kRadius + 81, 2 * F::kRadius + 81));
  const cv::Mat1f ground = F::textured(1, 40, 120);
  cv::Mat1f look = F::textured(2, 130, 200);
  cv::Mat1b disc(F::kSize, 0);
  cv::circle(disc, F::kShown, F::kRadius, 255, cv::FILLED);
  cv::Mat1b right_half = disc.clone();
  right_half.colRange(0, F::kShown.x).setTo(0);
  const cv::Rect box(F::kShown - cv::Point(F::kRadius, F::kRadius),
                     cv::Size(2 * F::kRadius + 1, 2 * F::kRadius + 1));
  cv::Mat1f(ground(box + F::kStep) + kAlike).copyTo(look(box), right_half(box));
  const cv::Mat frame = F::taken(F::with_thing(F::kShown + F::kStep, ground, look), 1, {}, 3);
  const cv::Mat1b on_thing = disc(area), half = right_half(area);
  for (const auto& [order, darkest, between] : kDarkestFrameOrders) {
    SCOPED_TRACE(order);
    const cv::Mat other = F::taken(F::with_thing(darkest, ground, look), kGain, F::kCamera, 4);
    const zoom::OtherDarkerView view =
        zoom::thing_as_the_other_darker_frame_sees_it({frame, other}, area, F::kStep, between);
    // The window's erosion takes the rim's width from what is seen: over an unlike half, 0.78.
    EXPECT_GT(cv::countNonZero(view.thing & half), 0.3 * cv::countNonZero(half));
    EXPECT_EQ(cv::countNonZero(view.thing & ~on_thing), 0);
  }
}

// A beige thing over green sand whose right half, where the middle frame shows it, has the very
// luma of the sand that the darkest frame shows there: in luma the two frames agree over that half
// in place as closely as one step on or back, and only its hue tells it from the sand. The darkest
// frame is one stop darker. A crack may run along the thing's rim over its lower right, darker and
// greyer, which the darkest frame shows a little further out, as a thing that turned a little.
struct HueDisc {
  using F = DarkerFrames;
  static constexpr double kGain = 0.5;
  static constexpr int kCrackIn = 12;  // pixels from the rim to the crack's middle
  static constexpr int kSlip = 2;      // pixels further out in the darkest frame

  explicit HueDisc(bool cracked) : cracked(cracked) {
    cv::circle(disc, F::kShown, F::kRadius, 255, cv::FILLED);
    right_half = disc.clone();
    right_half.colRange(0, F::kShown.x).setTo(0);
    const cv::Rect box(F::kShown - cv::Point(F::kRadius, F::kRadius),
                       cv::Size(2 * F::kRadius + 1, 2 * F::kRadius + 1));
    ground(box + F::kStep).copyTo(look(box), right_half(box));
  }

  // Where the crack runs, as the frame that shows it `slip` pixels further out takes it.
  cv::Mat1b crack(int slip) const {
    cv::Mat1b arc(F::kSize, 0);
    if (cracked) {
      cv::ellipse(arc, F::kShown, {F::kRadius - kCrackIn + slip, F::kRadius - kCrackIn + slip}, 0,
                  0, 90, 255, 3);
    }
    return arc;
  }
  // The thing's surface in luma, and its offsets from grey in the two chroma channels.
  cv::Mat1f look_with_crack(int slip) const {
    cv::Mat1f cracked_look = look.clone();
    cv::Mat1f(look - kCrackDepth).copyTo(cracked_look, crack(slip));
    return cracked_look;
  }
  cv::Mat taken(std::optional<cv::Point> at, double gain, cv::Point off, int seed, int slip) const {
    return F::taken(F::with_thing(at, ground, look_with_crack(slip)), gain, off, seed);
  }
  cv::Mat chroma_taken(std::optional<cv::Point> at, double gain, cv::Point off, int seed,
                       int slip) const {
    std::vector<cv::Mat> planes;
    const cv::Mat1b arc = crack(slip);
    for (const auto& [sand, beige, grey] :
         {std::tuple(sand_u, kBeigeU, kCrackU), std::tuple(sand_v, kBeigeV, kCrackV)}) {
      cv::Mat1f hue(F::kSize, beige), moved, half, grain(F::kSize / 2);
      hue.setTo(grey, arc);
      cv::warpAffine(F::with_thing(at, sand, hue) * gain, moved,
                     cv::Matx23d(1, 0, off.x, 0, 1, off.y), F::kSize, cv::INTER_NEAREST,
                     cv::BORDER_REFLECT);
      cv::resize(moved, half, F::kSize / 2, 0, 0, cv::INTER_AREA);
      cv::RNG(seed++).fill(grain, cv::RNG::NORMAL, 0, 1);
      cv::Mat plane;
      cv::add(cv::Mat1f(half + 128), grain, plane, cv::noArray(), CV_8U);
      planes.push_back(plane);
    }
    cv::Mat uv;
    cv::merge(planes, uv);
    return uv;
  }
  // What the darkest frame, at `darkest`, sees of the thing.
  cv::Mat seen(cv::Point darkest, bool between, cv::Rect area) const {
    const cv::Point middle = F::kShown + F::kStep;
    const cv::Mat frame = taken(middle, 1, {}, 3, 0), frame_uv = chroma_taken(middle, 1, {}, 7, 0);
    const cv::Mat other = taken(darkest, kGain, F::kCamera, 4, kSlip);
    const cv::Mat other_uv = chroma_taken(darkest, kGain, F::kCamera, 9, kSlip);
    return zoom::thing_as_the_other_darker_frame_sees_it({frame, other}, area, F::kStep, between,
                                                         {frame_uv, other_uv})
        .thing;
  }

  static constexpr float kCrackDepth = 20;  // levels darker
  static constexpr float kBeigeU = -8, kBeigeV = 14, kCrackU = -2, kCrackV = 8;
  bool cracked;
  const cv::Mat1f ground = F::textured(1, 40, 120);
  cv::Mat1f look = F::textured(2, 130, 200);
  // Green sand's offsets from grey.
  const cv::Mat1f sand_u = F::textured(5, -10, -2), sand_v = F::textured(6, -14, -6);
  cv::Mat1b disc{F::kSize, 0}, right_half;
};

// The darkest frame still sees most of that half as a part of the thing, for either order of the
// frames, and none of the sand, whose hue varies alike in both.
TEST(OtherDarkerFrame, SeesThePartOfTheThingThatHasTheLumaOfTheGroundByItsHue) {
  using F = DarkerFrames;
  const cv::Rect area(F::kShown - cv::Point(F::kRadius + 40, F::kRadius + 40),
                      cv::Size(2 * F::kRadius + 81, 2 * F::kRadius + 81));
  const HueDisc thing(/*cracked=*/false);
  const cv::Mat1b on_thing = thing.disc(area), half = thing.right_half(area);
  for (const auto& [order, darkest, between] : kDarkestFrameOrders) {
    SCOPED_TRACE(order);
    const cv::Mat seen = thing.seen(darkest, between, area);
    EXPECT_GT(cv::countNonZero(seen & half), 0.6 * cv::countNonZero(half));
    EXPECT_EQ(cv::countNonZero(seen & ~on_thing), 0);
  }
}

// Across the crack the two frames' views differ by more than their grain in luma and in hue, but
// in hue no nearer the sand's: the evidence on either side of it is bridged, and the slice between
// the crack and the rim, narrower than what the evidence must hold whole, is seen with the rest.
// Bridged only where the views agree in luma, the slice fell to the opening whole.
TEST(OtherDarkerFrame, BridgesACrackThatTheTwoFramesShowAlikeInHue) {
  using F = DarkerFrames;
  const cv::Rect area(F::kShown - cv::Point(F::kRadius + 40, F::kRadius + 40),
                      cv::Size(2 * F::kRadius + 81, 2 * F::kRadius + 81));
  const HueDisc thing(/*cracked=*/true);
  // The slice beyond the crack, within the lower right quadrant, short of the rim by half the
  // window, which the window's erosion takes.
  cv::Mat1b slice(F::kSize, 0);
  cv::ellipse(slice, F::kShown, {F::kRadius - 4, F::kRadius - 4}, 0, 10, 80, 255, cv::FILLED);
  cv::ellipse(slice, F::kShown,
              {F::kRadius - HueDisc::kCrackIn + 2, F::kRadius - HueDisc::kCrackIn + 2}, 0, 0, 90, 0,
              cv::FILLED);
  const cv::Mat1b beyond = slice(area), on_thing = thing.disc(area);
  // Where the reference came first, the darkest frame's own thing, a step on, overlaps the middle
  // frame's in place over a lens along the slice, where the two agree in place and tell nothing.
  const double shares[] = {0.4, 0.8};
  for (int i = 0; i < 2; ++i) {
    const auto& [order, darkest, between] = kDarkestFrameOrders[i];
    const double share = shares[i];
    SCOPED_TRACE(order);
    const cv::Mat seen = thing.seen(darkest, between, area);
    EXPECT_GT(cv::countNonZero(seen & beyond), share * cv::countNonZero(beyond));
    EXPECT_EQ(cv::countNonZero(seen & ~on_thing), 0);
  }
}

// A pale thing, alike in tone to the pale ground that it moved over, beside dark legs, and the
// darkest frame one stop darker. About the thing the two frames show other shares of the legs: the
// darkest frame's thing, a step back from the reference's place, covers half their width there,
// which the middle frame's, a step on, leaves. The darkest frame is brought to the middle frame's
// tones by a curve matched over the whole frames: matched over that part alone, the darkest
// frame's palest levels ran to the legs' in the middle frame, its thing broke into specks of
// either, agreed one step back nowhere closely, and no motion on to there was told.
TEST(OtherDarkerFrame, SeesTheThingBesideDarkLegsThatTheTwoFramesShowInOtherShares) {
  using F = DarkerFrames;
  const cv::Rect legs(F::kShown.x - 120, 0, 110, F::kSize.height);
  cv::Mat1f ground = F::textured(1, 100, 160);
  ground(legs).setTo(20);
  const cv::Mat1f look = F::textured(2, 110, 170);
  const cv::Mat frame = F::taken(F::with_thing(F::kShown + F::kStep, ground, look), 1, {}, 3);
  const cv::Mat other =
      F::taken(F::with_thing(F::kShown - F::kStep, ground, look), 0.5, F::kCamera, 4);
  const cv::Rect area(F::kShown - cv::Point(F::kRadius + 40, F::kRadius + 40),
                      cv::Size(2 * F::kRadius + 81, 2 * F::kRadius + 81));
  const zoom::OtherDarkerView view = zoom::thing_as_the_other_darker_frame_sees_it(
      {frame, other}, area, F::kStep, /*reference_between=*/true);
  ASSERT_TRUE(view.moved_to);
  EXPECT_EQ(*view.moved_to, -F::kStep);
  cv::Mat1b disc(F::kSize, 0);
  cv::circle(disc, F::kShown, F::kRadius, 255, cv::FILLED);
  EXPECT_GT(cv::countNonZero(view.thing & disc(area)), 0.3 * cv::countNonZero(disc(area)));
}

// A frame's level 1 as the flow holds it, with its border.
DisFlowLevel flow_level(const cv::Mat& image) {
  constexpr int kBorder = 32;
  DisFlowLevel frame;
  frame.img = image;
  cv::copyMakeBorder(frame.img, frame.img_ext, kBorder, kBorder, kBorder, kBorder,
                     cv::BORDER_REPLICATE);
  frame.roi = cv::Rect({kBorder, kBorder}, image.size());
  return frame;
}

// The cells of a level-1 image's flow whose patch lies on a round thing there.
cv::Mat1b cells_on_thing(cv::Size level1, cv::Point centre, int radius) {
  cv::Mat1b cells(level1 / kPatchSize, 0);
  cv::circle(cells, (centre - cv::Point(kPatchSize, kPatchSize) / 2) / kPatchSize,
             (radius - kPatchSize / 2) / kPatchSize, 255, cv::FILLED);
  return cells;
}

// A flow of `vector` on `cells`, none elsewhere.
Flow vectors_on(const cv::Mat1b& cells, cv::Point2f vector) {
  Flow flow = Flow::zeros(cells.size());
  flow.x.setTo(vector.x, cells);
  flow.y.setTo(vector.y, cells);
  return flow;
}

// A small thing that moved far, 50 level-1 pixels left, over a still textured background; the flow
// followed it on the reference's place. Elsewhere a band of long vectors follows nothing, as a
// large frame's flow drifts over a smooth, nearly white sky, and it has more cells than the thing.
// The band moved as no whole, and the thing is too small to be found by what still differs after
// the flow: it was never followed, and the frame's thing stayed where it lay.
TEST(ThingThatMovedFar, IsFoundWhereALargerRegionOfLongVectorsFollowsNothing) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 20;
  const cv::Point place(500, 300), motion(-50, 0);
  const cv::Mat background = texture(level1, 3);
  const cv::Point spot(-6, -5);
  const cv::Mat1b reference = with_thing(background, place, kRadius, spot);
  const DisFlowLevel frame = flow_level(with_thing(background, place + motion, kRadius, spot));
  const cv::Size grid = level1 / kPatchSize;
  const cv::Mat1b things_cells = cells_on_thing(level1, place, kRadius);
  const cv::Rect band(20, 0, 40, 8);  // cells, along the frame's top edge
  for (const bool with_band : {false, true}) {
    SCOPED_TRACE(with_band ? "beside a larger band" : "alone");
    Flow flow = Flow::zeros(grid);
    flow.x.setTo(motion.x, things_cells);
    if (with_band) {
      for (int x = band.x; x < band.br().x; ++x) {
        flow.x(band).col(x - band.x) = 20 + 10.f * (x - band.x) / band.width;
        flow.y(band).col(x - band.x) = 12;
      }
    }
    const auto thing = zoom::thing_that_moved_far(flow, reference, frame);
    ASSERT_TRUE(thing);
    EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
    EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
    EXPECT_EQ(cv::countNonZero(flow.x != 0), 0);  // the flow follows the camera on both regions
  }
}

// The same picture at two sizes: a small thing that moved far over a textured ground, the flow
// following it, and elsewhere a band of long vectors that follows nothing, with fragments of such
// drift beside it, more of them in the larger frame, each larger than the thing's own region, as a
// darker frame's flow breaks up over a large frame's white. The fragments near the band are no
// reason to leave the thing beyond it unsearched, whether or not the search tells apart where only
// tones changed.
TEST(ThingThatMovedFar, IsFoundBeyondTheLargestRegionHoweverManyFragmentsLieBesideIt) {
  struct Size {
    int scale;      // of the picture, in halves
    int fragments;  // of drift below the band
  };
  for (const Size size : {Size{2, 1}, Size{4, 2}}) {
    SCOPED_TRACE(testing::Message() << size.scale << " halves, " << size.fragments << " fragments");
    const auto scaled = [&](int length) { return length * size.scale / 2; };
    const cv::Size level1(scaled(1024), scaled(768));
    const int radius = scaled(20);
    const cv::Point place(scaled(500), scaled(300)), motion(-scaled(50), 0);
    const cv::Mat background = texture(level1, 3);
    const cv::Point spot(-scaled(6), -scaled(5));
    const cv::Mat1b reference = with_thing(background, place, radius, spot);
    const DisFlowLevel frame = flow_level(with_thing(background, place + motion, radius, spot));
    const cv::Mat1b things_cells = cells_on_thing(level1, place, radius);
    Flow flow = Flow::zeros(level1 / kPatchSize);
    flow.x.setTo(motion.x, things_cells);
    const auto drift = [&](cv::Rect cells) {
      for (int x = 0; x < cells.width; ++x) {
        flow.x(cells).col(x) = 20 + 10.f * x / cells.width;
        flow.y(cells).col(x) = 12;
      }
    };
    drift({scaled(20), 0, scaled(40), scaled(8)});  // cells, along the frame's top edge
    const int below = scaled(8) + 2;
    for (int k = 0; k < size.fragments; ++k) {
      drift({scaled(20) + k * scaled(14), below, scaled(5) + 1, scaled(4) + 1});
    }
    const cv::Mat within = cv::abs(flow.x) > 0;
    ASSERT_GT(cv::countNonZero(within), cv::countNonZero(things_cells));
    for (const bool telling_tones : {true, false}) {
      SCOPED_TRACE(telling_tones ? "telling tones apart" : "not telling tones apart");
      Flow searched = flow.clone();
      cv::Mat only_tones;
      const auto thing = zoom::thing_that_moved_far(searched, reference, frame,
                                                    telling_tones ? &only_tones : nullptr);
      ASSERT_TRUE(thing);
      EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
      EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
    }
  }
}

// A thing that moved farther than the flow reaches leaves the flow no long vector: what still
// differs after it is where the frame shows the thing and where the reference does. Moved less than
// its own size, that is one region; moved more, two apart, each too small to be searched alone.
TEST(ThingThatMovedFar, IsFoundWhereItLayAndWhereItIsWhetherTheyTouchOrLieApart) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 26;
  const cv::Point place(500, 300);
  const cv::Mat background = texture(level1, 5);
  const cv::Point spot(-8, -6);
  const cv::Mat1b reference = with_thing(background, place, kRadius, spot);
  for (const cv::Point motion : {cv::Point(-56, 0), cv::Point(-80, 0), cv::Point(-60, -60)}) {
    SCOPED_TRACE(motion);
    const DisFlowLevel frame = flow_level(with_thing(background, place + motion, kRadius, spot));
    Flow flow = Flow::zeros(level1 / kPatchSize);
    const auto thing = zoom::thing_that_moved_far(flow, reference, frame);
    EXPECT_TRUE(thing);
    if (!thing) continue;
    EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
    EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
  }
}

// `ground` with a round thing of `radius` on it at `centre`, whose texture is `skin` as it lies
// about `place`, moved with the thing from there.
cv::Mat1b with_round_skin(const cv::Mat1b& ground, const cv::Mat1b& skin, cv::Point place,
                          cv::Point centre, int radius) {
  cv::Mat1b image = ground.clone(), disc(ground.size(), 0);
  cv::circle(disc, centre, radius, 255, cv::FILLED);
  const cv::Point by = centre - place;
  const cv::Rect from = cv::Rect({}, ground.size()) & (cv::Rect({}, ground.size()) - by);
  skin(from).copyTo(image(from + by), disc(from + by));
  return image;
}

// A textured thing that moved far, whose lower third shows what the ground beneath its place in
// the reference shows, as pale sand over pale sand, and the flow followed its upper half. Where the
// reference shows the thing, its lower third agrees with what the frame shows there; where the
// frame shows it, over other ground, that part changed too. An area around where the thing changed
// at the reference's place left its lower part outside, at both places, behind a straight edge.
TEST(CutOutArea, TakesInAPartOfTheThingAlikeToTheGroundAtTheReferencesPlace) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 70;
  const cv::Point place(560, 380), motion(-150, 0);
  const cv::Mat1b ground = texture(level1, 5);
  cv::Mat1b look = texture(level1, 7);
  const int lower = place.y + kRadius / 3;
  ground.rowRange(lower, level1.height).copyTo(look.rowRange(lower, level1.height));
  const cv::Mat1b reference = with_round_skin(ground, look, place, place, kRadius);
  const cv::Mat1b frame = with_round_skin(ground, look, place, place + motion, kRadius);
  cv::Mat1b cells = cells_on_thing(level1, place, kRadius);
  cells.rowRange(place.y / kPatchSize, cells.rows).setTo(0);
  Flow flow = vectors_on(cells, cv::Point2f(motion));
  const auto thing = zoom::thing_that_moved_far(flow, reference, flow_level(frame));
  ASSERT_TRUE(thing);
  ASSERT_EQ(cv::Point(cvRound(thing->motion.x), cvRound(thing->motion.y)), motion);
  cv::Mat luma;
  cv::resize(reference, luma, level1 * 2, 0, 0, cv::INTER_NEAREST);
  const cv::Rect area = zoom::cut_out_area(*thing, luma.size(), /*darker=*/true, luma);
  const cv::Point corner = place - cv::Point(kRadius, kRadius);
  for (const cv::Point at : {corner, corner + motion}) {
    const cv::Rect disc(2 * at, cv::Size(4 * kRadius + 2, 4 * kRadius + 2));
    EXPECT_EQ(area & disc, disc) << area;
  }
}

// A thing as textured as the ground it moved over, by less than its size and by more, and so far
// that the flow left it no long vector. Where it moved, the frame shows one texture where the
// reference shows another; the thing's motion explains in place only where the reference shows it,
// about half of what still differs, and where the frame shows it only from there. Taken around
// each pixel the better way, the motion explains nearly all of it, where no chance motion does.
TEST(ThingThatMovedFar, IsFoundWhereItMovedOverAGroundAsTexturedAsItself) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 50;
  const cv::Point place(560, 380);
  const cv::Mat1b ground = texture(level1, 5);
  const cv::Mat1b skin = texture(level1, 7);
  // The ground with the thing's own texture on it, at `centre`.
  const auto with_it = [&](cv::Point centre) {
    return with_round_skin(ground, skin, place, centre, kRadius);
  };
  const cv::Mat1b reference = with_it(place);
  for (const cv::Point motion : {cv::Point(-70, 0), cv::Point(-120, 0), cv::Point(-80, -60)}) {
    SCOPED_TRACE(motion);
    Flow flow = Flow::zeros(level1 / kPatchSize);
    const auto thing =
        zoom::thing_that_moved_far(flow, reference, flow_level(with_it(place + motion)));
    ASSERT_TRUE(thing);
    EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
    EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
  }
  // Where the thing's texture changed in place into another, as leaves that stirred, no motion
  // explains it either way.
  cv::Mat1b stirred = ground.clone(), disc(level1, 0);
  cv::circle(disc, place, kRadius, 255, cv::FILLED);
  texture(level1, 9).copyTo(stirred, disc);
  Flow flow = Flow::zeros(level1 / kPatchSize);
  EXPECT_FALSE(zoom::thing_that_moved_far(flow, reference, flow_level(stirred)));
}

// A thing as textured as the ground that moved farther than the flow reaches, whose flow ran part
// of the way on a few cells at its rim alone. The frame shows those cells again a short way off and
// askew, as a chance match of a texture does, the ground beside the thing with them; the thing's
// motion explains only their part on the thing. What still differs after the flow holds the whole
// thing, where the reference shows it and where the frame does, and its motion is the thing's.
TEST(ThingThatMovedFar, IsFoundOverWhatStillDiffersWhereAFewCellsAtItsRimFollowedAChanceMatch) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 50;
  const cv::Point place(560, 380), motion(-120, 0), chance(32, -12);
  const cv::Mat1b ground = texture(level1, 5);
  const cv::Mat1b skin = texture(level1, 7);
  const cv::Mat1b reference = with_round_skin(ground, skin, place, place, kRadius);
  // The frame is darker, and its grain, brightened, stronger; the chance match's copy is exact.
  cv::Mat1b frame = with_round_skin(ground, skin, place, place + motion, kRadius);
  cv::Mat1s grain(level1);
  cv::RNG(11).fill(grain, cv::RNG::NORMAL, 0, 5);
  cv::add(frame, grain, frame, cv::noArray(), CV_8U);
  const cv::Rect rim(584, 364, 32, 32);  // level-1 pixels, three quarters of them on the thing
  const cv::Rect copied(rim.tl() - cv::Point(24, 24), rim.size() + cv::Size(48, 48));
  reference(copied).copyTo(frame(copied + chance));
  cv::Mat1b cells(level1 / kPatchSize, 0);
  cells(cv::Rect(rim.tl() / kPatchSize, rim.size() / kPatchSize)).setTo(255);
  Flow flow = vectors_on(cells, 0.6f * cv::Point2f(chance));
  const auto thing = zoom::thing_that_moved_far(flow, reference, flow_level(frame));
  ASSERT_TRUE(thing);
  EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
  EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
}

// A plain thing that moved farther than its size, from before a wall as plain as itself onto a
// textured ground, so far that the flow left it no long vector. Where the reference shows it, only
// its half before the ground changed; where it went, all of it did, and that place alone is what
// still differs the most. The thing's motion explains that place only from where the reference
// shows the thing: in place it sets ground beside other ground, which leaves more than no motion.
// A thing that came into view where the reference shows none is followed nowhere, though half of
// it matches the wall.
TEST(ThingThatMovedFar, IsFoundWhereTheFrameShowsItAloneStillDiffers) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 50;
  const cv::Point place(560, 380);
  const cv::Point motion(-150, 0);
  // The plain thing: the ground's texture at a third of its contrast.
  cv::Mat1b skin;
  texture(level1, 7).convertTo(skin, CV_8U, 1.0 / 3, 128 * 2.0 / 3);
  cv::Mat1b ground = texture(level1, 5);
  const cv::Rect wall(place.x - kRadius - 10, place.y - kRadius - 10, kRadius + 10,
                      2 * kRadius + 20);
  skin(wall).copyTo(ground(wall));
  const auto with_it = [&](cv::Point centre) {
    return with_round_skin(ground, skin, place, centre, kRadius);
  };
  const DisFlowLevel frame = flow_level(with_it(place + motion));
  Flow flow = Flow::zeros(level1 / kPatchSize);
  const auto thing = zoom::thing_that_moved_far(flow, with_it(place), frame);
  ASSERT_TRUE(thing);
  EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
  EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
  flow = Flow::zeros(level1 / kPatchSize);
  EXPECT_FALSE(zoom::thing_that_moved_far(flow, ground, frame));
}

// A level-1 image of `background` with a round thing on it in upright stripes, a dark and a light
// band in every `stripe` pixels.
cv::Mat1b with_striped_thing(const cv::Mat& background, cv::Point centre, int radius, int stripe) {
  cv::Mat1b image = background.clone();
  cv::Mat1b disc(image.size(), 0);
  cv::circle(disc, centre, radius, 255, cv::FILLED);
  for (int x = 0; x < image.cols; ++x) {
    const bool dark = (x - centre.x + 10 * stripe) % stripe < stripe / 2;
    image.col(x).setTo(dark ? 40 : 120, disc.col(x));
  }
  return image;
}

// A thing with upright stripes that moved farther than twice the flow's longest vector on it, as
// onto a neighbour in which the thing was followed already: the vectors reach a third of the
// motion. Within twice their length, a motion one stripe short lines the stripes up over most of
// the thing, and the frame's thing would be pasted there, its stripes doubled; the thing is found
// at its whole motion.
TEST(ThingThatMovedFar, IsFoundFartherThanTwiceTheFlowsLongestVector) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 60, kStripe = 40;  // level-1 pixels
  const cv::Point place(560, 360);
  const cv::Mat background = texture(level1, 3);
  const auto with_striped_thing = [&](cv::Point centre) {
    return test::with_striped_thing(background, centre, kRadius, kStripe);
  };
  const cv::Mat1b reference = with_striped_thing(place);
  const cv::Mat1b things_cells = cells_on_thing(level1, place, kRadius);
  for (const cv::Point motion : {cv::Point(-124, 0), cv::Point(-150, 0), cv::Point(-96, 64)}) {
    SCOPED_TRACE(motion);
    const DisFlowLevel frame = flow_level(with_striped_thing(place + motion));
    Flow flow = vectors_on(things_cells, cv::Point2f(motion) / 3);
    const auto thing = zoom::thing_that_moved_far(flow, reference, frame);
    ASSERT_TRUE(thing);
    EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
    EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
  }
}

// A small thing that moved within twice the flow's vectors on it, beside glitter: a patch of the
// ground that changed everywhere between the frames, as water does, within the farthest motion
// searched. Over all that changed that far around, the glitter outweighs the thing; the nearer
// search finds it.
TEST(ThingThatMovedFar, IsFoundNearItsVectorsBesideGlitterThatAFartherSearchWouldWeigh) {
  const cv::Size level1(1024, 768);
  const cv::Rect glitter(380, 200, 120, 300);
  constexpr int kRadius = 20;
  const cv::Point place(560, 360), motion(-40, 12);
  // The ground with the thing where a frame shows it, and the glitter as that frame shows it.
  const auto frame_of = [&](cv::Point centre, int glitter_seed) {
    cv::Mat1b image = with_thing(texture(level1, 3), centre, kRadius, {-6, -5});
    texture(glitter.size(), glitter_seed).copyTo(image(glitter));
    return image;
  };
  Flow flow = vectors_on(cells_on_thing(level1, place, kRadius), motion);
  const auto thing = zoom::thing_that_moved_far(flow, frame_of(place, 11),
                                                flow_level(frame_of(place + motion, 13)));
  ASSERT_TRUE(thing);
  EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
  EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
}

// The same striped thing, smaller, where all the ground but a patch about the thing changed between
// the frames, as water does. Within twice the flow's vectors, a motion one stripe short explains
// the thing's cells. Over all that changed out to the farthest motion, the thing weighs little and
// every motion leaves about as much: the farther search settled on a chance motion far away, and
// the motion one stripe short stood, or 10 pixels off along the stripes, where the frame's thing
// was pasted with its texture doubled. The thing is searched as far over what changed near its
// cells, too.
TEST(ThingThatMovedFar, IsFoundFarBeyondItsVectorsWhereTheGroundChangedAllAround) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 40, kStripe = 40;  // level-1 pixels
  const cv::Point place(600, 360);
  const cv::Rect still(400, 230, 320, 260);  // the ground that stayed
  const auto frame_of = [&](cv::Point centre, int seed) {
    cv::Mat1b image = texture(level1, seed);
    texture(level1, 3)(still).copyTo(image(still));
    return with_striped_thing(image, centre, kRadius, kStripe);
  };
  const cv::Mat1b reference = frame_of(place, 11);
  for (const cv::Point motion :
       {cv::Point(-118, 4), cv::Point(-120, -6), cv::Point(-110, 8), cv::Point(-100, 0)}) {
    SCOPED_TRACE(motion);
    Flow flow = vectors_on(cells_on_thing(level1, place, kRadius), cv::Point2f(motion) / 3);
    const auto thing =
        zoom::thing_that_moved_far(flow, reference, flow_level(frame_of(place + motion, 13)));
    ASSERT_TRUE(thing);
    EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
    EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
  }
}

// A thing that moved 150 level-1 pixels over a ground whose rows repeat every 90 pixels down, as
// tiles do. The flow's long vectors lie where the frame shows the thing and the reference the
// ground, and reach 40 pixels. The nearer search, out to 80, slides on past its edge onto the
// ground's repeat, which explains those cells wholly; the thing's own motion sets the ground there
// beside other ground, and explains them less. The farther search finds the thing, and the repeat,
// reached only past the nearer search's edge, is no motion for it to beat.
TEST(ThingThatMovedFar, IsFoundBeyondARepeatOfTheGroundJustPastTheNearerSearch) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 30, kRepeat = 90;  // level-1 pixels
  const cv::Point place(600, 380), motion(-150, 0), spot(-5, -4);
  cv::Mat1b rows;
  texture({level1.width, kRepeat}, 3).convertTo(rows, CV_8U, 0.6, 51);
  const cv::Mat1b ground =
      cv::repeat(rows, level1.height / kRepeat + 1, 1).rowRange(0, level1.height);
  Flow flow = vectors_on(cells_on_thing(level1, place + motion, kRadius), {-40, 0});
  const auto thing =
      zoom::thing_that_moved_far(flow, with_thing(ground, place, kRadius, spot),
                                 flow_level(with_thing(ground, place + motion, kRadius, spot)));
  ASSERT_TRUE(thing);
  EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
  EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
}

// A thing that moved 150 level-1 pixels along a ground that repeats every 100 pixels across, as a
// fence or a sail's seams do, with a fine grain of its own. The flow's long vectors lie where the
// frame shows the thing and the reference the ground, and reach 60 pixels. Within the nearer
// search, out to 120, the ground's repeat explains those cells in place but for the grain; the
// thing's own motion sets the ground there beside ground half a repeat off, and explains them only
// from where the reference shows the thing. The farther search finds it, and it beats the repeat.
TEST(ThingThatMovedFar, BeatsARepeatOfTheGroundWithinTheNearerSearchFromWhereTheReferenceShowsIt) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 30, kRepeat = 100;  // level-1 pixels
  const cv::Point place(600, 380), motion(-150, 0);
  cv::Mat1b tile, grain;
  texture({kRepeat, level1.height}, 3).convertTo(tile, CV_8U, 0.6, 51);
  texture(level1, 7).convertTo(grain, CV_8U, 0.1);
  const cv::Mat1b ground =
      cv::repeat(tile, 1, level1.width / kRepeat + 1).colRange(0, level1.width) + grain;
  // The thing has a texture of its own, so that no motion short of its own lays a part of it onto
  // the frame's.
  const cv::Rect square(-kRadius, -kRadius, 2 * kRadius + 1, 2 * kRadius + 1);
  const cv::Mat1b skin = texture(square.size(), 11);
  cv::Mat1b disc(square.size(), 0);
  cv::circle(disc, {kRadius, kRadius}, kRadius, 255, cv::FILLED);
  const auto with_it = [&](cv::Point centre) {
    cv::Mat1b image = ground.clone();
    skin.copyTo(image(square + centre), disc);
    return image;
  };
  Flow flow = vectors_on(cells_on_thing(level1, place + motion, kRadius), {-60, 0});
  const auto thing =
      zoom::thing_that_moved_far(flow, with_it(place), flow_level(with_it(place + motion)));
  ASSERT_TRUE(thing);
  EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
  EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
}

// A textured thing that moved 100 level-1 pixels, less than its own width. The flow's long vectors
// lie where the frame shows it and reach 30 pixels, as a large frame's flow reaches a third of a
// long motion, and most of their cells lie over the ground that the reference shows there. Within
// 60 pixels no motion explains them, and what still differs after the flow, both of the thing's
// places together, shows no motion either. The thing is searched as far as any motion is, and its
// motion, which explains the vectors' cells from where the reference shows it, is found.
TEST(ThingThatMovedFar, IsFoundBeyondItsShortVectorsOverTheGroundWhereTheNearerSearchFindsNone) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 60;  // level-1 pixels
  const cv::Point place(560, 300);
  const cv::Rect square(-kRadius, -kRadius, 2 * kRadius + 1, 2 * kRadius + 1);
  const cv::Mat1b skin = texture(square.size(), 11);
  cv::Mat1b disc(square.size(), 0);
  cv::circle(disc, {kRadius, kRadius}, kRadius, 255, cv::FILLED);
  const auto with_it = [&](cv::Point centre) {
    cv::Mat1b image = texture(level1, 3);
    skin.copyTo(image(square + centre), disc);
    return image;
  };
  for (const cv::Point motion : {cv::Point(-100, 0), cv::Point(-96, 10)}) {
    SCOPED_TRACE(motion);
    Flow flow =
        vectors_on(cells_on_thing(level1, place + motion, kRadius), cv::Point2f(motion) * 0.3f);
    const auto thing =
        zoom::thing_that_moved_far(flow, with_it(place), flow_level(with_it(place + motion)));
    ASSERT_TRUE(thing);
    EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
    EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
  }
}

// A plain lid of faint texture that moved 100 level-1 pixels over busy clutter, less than its own
// width. The flow's long vectors, a third as long as the motion, lie wholly where the frame shows
// the lid and the reference shows clutter. Within twice their length no motion explains them, and
// searched as far as any, the lid's motion explains them only from where the reference shows it:
// in place it sets the reference's clutter beside other clutter farther along, which differs more
// than the faint lid does. What still differs after the flow is mostly a patch of water far off,
// larger than the lid, which moved as no whole. The lid's motion is pinned from where the reference
// shows it, as a plain patch matched on plain ground is not, and it stands.
TEST(ThingThatMovedFar, IsFoundFromWhereTheReferenceShowsItWhereItsVectorsLieBeyondThat) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 60;  // level-1 pixels
  const cv::Point place(560, 300);
  const cv::Point motion(-100, 0);
  const cv::Rect square(-kRadius, -kRadius, 2 * kRadius + 1, 2 * kRadius + 1);
  cv::Mat1b lid;
  texture(square.size(), 11).convertTo(lid, CV_8U, 0.3, 0.7 * 128);
  cv::Mat1b disc(square.size(), 0);
  cv::circle(disc, {kRadius, kRadius}, kRadius, 255, cv::FILLED);
  const cv::Rect water(660, 520, 340, 230);
  const auto clutter = [&](int water_seed) {
    cv::Mat1b image = texture(level1, 3);
    texture(water.size(), water_seed).copyTo(image(water));
    return image;
  };
  const auto with_it = [&](cv::Point centre, int water_seed) {
    cv::Mat1b image = clutter(water_seed);
    lid.copyTo(image(square + centre), disc);
    return image;
  };
  // The cells of the frame's lid beyond the reference's, a cell or more clear of it.
  const cv::Mat1b beyond = cells_on_thing(level1, place + motion, kRadius) &
                           ~cells_on_thing(level1, place, kRadius + 2 * kPatchSize);
  Flow flow = vectors_on(beyond, cv::Point2f(motion) * 0.3f);
  const auto thing =
      zoom::thing_that_moved_far(flow, with_it(place, 5), flow_level(with_it(place + motion, 7)));
  ASSERT_TRUE(thing);
  EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
  EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
}

// A textured disc that moved sideways, 120 level-1 pixels, with a plain band across it that runs on
// across the ground: over the band nothing changed, and what changed and agrees after the motion
// falls apart into the disc's top and its bottom, where the flow found it. Below it lies a larger
// surface whose tones changed, by as much as its gradient runs over the motion, so that it agrees
// with itself after it. The cut-out looks for the thing over its top too, where the frame would
// otherwise keep that part of its own disc at its old place.
TEST(ThingThatMovedFar, IsShownOverItsPartsOnBothSidesOfAPlainBandBesideALargerChange) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 100;       // level-1 pixels
  constexpr float kGradient = 0.3f;  // levels per level-1 pixel, along the surface
  const cv::Point place(560, 300), motion(-120, 0);
  const cv::Range band(place.y - 10, place.y + 40);  // rows
  const cv::Rect surface(400, place.y + 120, 400, 100);
  const cv::Rect square(-kRadius, -kRadius, 2 * kRadius + 1, 2 * kRadius + 1);
  cv::Mat1b skin = texture(square.size(), 11);
  skin.rowRange(band.start - square.y - place.y, band.end - square.y - place.y).setTo(128);
  cv::Mat1b disc(square.size(), 0);
  cv::circle(disc, {kRadius, kRadius}, kRadius, 255, cv::FILLED);
  const auto with_it = [&](cv::Point centre, float lift) {
    cv::Mat1b image = texture(level1, 3);
    image.rowRange(band).setTo(128);
    for (int x = 0; x < surface.width; ++x) {
      image(surface).col(x).setTo(cv::saturate_cast<uchar>(60 + lift + kGradient * x));
    }
    skin.copyTo(image(square + centre), disc);
    return image;
  };
  const cv::Mat1b reference = with_it(place, 0);
  const DisFlowLevel frame = flow_level(with_it(place + motion, kGradient * -motion.x));
  // The flow's long vectors on the disc's bottom, below the band.
  cv::Mat1b cells = cells_on_thing(level1, place, kRadius);
  cells.rowRange(0, band.end / kPatchSize + 1).setTo(0);
  Flow flow = vectors_on(cells, cv::Point2f(motion));
  const auto thing = zoom::thing_that_moved_far(flow, reference, frame);
  ASSERT_TRUE(thing);
  EXPECT_NEAR(thing->motion.x, motion.x, 0.5);
  EXPECT_NEAR(thing->motion.y, motion.y, 0.5);
  EXPECT_LE(thing->shown.y, place.y - kRadius + kPatchSize) << "the disc's top is left out";
}

// A bright thing in a small frame, 640 x 480 or 800 x 600, that moved less than its own width: the
// reference clips its texture in blots, which the darker frame, brightened, still shows. What
// agrees after its motion is then a lace of the unclipped texture between the blots, finer than the
// opening's disc at these sizes, yet the lace closes into the thing's whole body. Each take's grain
// leaves a lace that the opening alone rejects.
TEST(ThingThatMovedFar, IsFoundInASmallFrameWhereTheReferenceClipsItsTextureInBlots) {
  constexpr float kLight = 185, kContrast = 300, kClip = 175;  // levels; levels a unit of grain
  struct Take {
    cv::Size level1;
    int radius;  // level-1 pixels, a tenth of the frame's height
    cv::Point place, motion;
    int seed;     // of the grain
    float grain;  // level-1 pixels: the blur that sets the grain's size
  };
  const Take takes[] = {
      {{320, 240}, 24, {190, 120}, {-19, 0}, 9, 2},
      {{320, 240}, 24, {190, 120}, {-19, 0}, 13, 2},
      {{400, 300}, 30, {238, 150}, {-24, 0}, 9, 1.6f},
  };
  for (const Take& take : takes) {
    SCOPED_TRACE(testing::Message() << take.level1 << " grain " << take.seed);
    cv::Mat1f ground;
    texture(take.level1, 3).convertTo(ground, CV_32F);
    ground = 60 + 0.25f * (ground - 128);
    const int side = 2 * take.radius + 1;
    cv::Mat1f grain(side, side);
    cv::RNG(take.seed).fill(grain, cv::RNG::NORMAL, 0, 1);
    cv::GaussianBlur(grain, grain, {}, take.grain);
    const cv::Mat1f look = kLight + kContrast * grain;
    const auto with_thing_at = [&](cv::Point centre) {
      cv::Mat1f image = ground.clone();
      cv::Mat1b disc(side, side, uchar{0});
      cv::circle(disc, {take.radius, take.radius}, take.radius, 255, cv::FILLED);
      const cv::Point corner = centre - cv::Point(take.radius, take.radius);
      look.copyTo(image(cv::Rect(corner, disc.size())), disc);
      return cv::Mat1b(image);
    };
    const cv::Mat1b reference = cv::min(with_thing_at(take.place), kClip);
    const DisFlowLevel frame = flow_level(with_thing_at(take.place + take.motion));
    Flow flow = vectors_on(cells_on_thing(take.level1, take.place, take.radius),
                           0.7f * cv::Point2f(take.motion));
    const auto thing = zoom::thing_that_moved_far(flow, reference, frame);
    EXPECT_TRUE(thing);
    if (!thing) continue;
    EXPECT_NEAR(thing->motion.x, take.motion.x, 0.5);
    EXPECT_NEAR(thing->motion.y, take.motion.y, 0.5);
  }
}

// Strips of light that rise from left to right over a textured ground, and that the frame shows
// darker than the reference by as much all along, until the reference clips: as a bright colour's
// luma shows, brightened by a curve of the whole frame, where the reference clips one of its
// channels. The flow ran along each strip by the shift that makes up the difference, and the frame
// so shifted agrees with the reference, but nothing moved: the flow is to follow the camera there,
// along every strip, though there are more of them than are searched for a thing, and they lie
// near each other.
TEST(ThingThatMovedFar, IsNoneWhereTheFlowRanAlongStripsThatTheFrameShowsInOtherTones) {
  const cv::Size level1(1024, 768);
  constexpr float kFoot = 140, kSlope = 0.4f, kDarker = 25;  // levels; levels a pixel; levels
  const cv::Mat background = texture(level1, 3);
  const cv::Size grid = level1 / kPatchSize;
  const std::vector<std::vector<cv::Rect>> cases = {{{96, 296, 800, 56}},
                                                    {{96, 40, 800, 56},
                                                     {96, 184, 800, 56},
                                                     {96, 328, 800, 56},
                                                     {96, 472, 800, 56},
                                                     {96, 616, 800, 56}}};
  for (const std::vector<cv::Rect>& strips : cases) {
    SCOPED_TRACE(strips.size());
    cv::Mat1b reference = background.clone(), shown = background.clone();
    cv::Mat1b strips_cells(grid, 0);
    for (const cv::Rect& strip : strips) {
      for (int x = 0; x < strip.width; ++x) {
        const float level = kFoot + kSlope * x;
        reference(strip).col(x).setTo(std::min(level, 255.f));
        shown(strip).col(x).setTo(std::min(level - kDarker, 255.f));
      }
      // The cells where the frame differs, before the reference clips.
      const cv::Rect differs(strip.tl(),
                             cv::Size(static_cast<int>((255 - kFoot) / kSlope), strip.height));
      strips_cells(cv::Rect(differs.tl() / kPatchSize, differs.size() / kPatchSize)).setTo(255);
    }
    Flow flow = Flow::zeros(grid);
    flow.x.setTo(kDarker / kSlope, strips_cells);
    cv::Mat only_tones;
    EXPECT_FALSE(zoom::thing_that_moved_far(flow, reference, flow_level(shown), &only_tones));
    ASSERT_FALSE(only_tones.empty());
    EXPECT_EQ(cv::countNonZero(only_tones != strips_cells), 0);
  }
}

// A smooth sky along the top of the frame, rising to the right, that the frame shows brighter than
// the reference by a little more towards its foot, as a dark frame brightened by one curve for the
// whole frame may show a sky. A shift to the left along the sky makes up the difference a little
// better than any one curve of the tones, and both leave no more than noise: the flow drifted
// along the sky, nothing moved, and the flow is to follow the camera there.
TEST(ThingThatMovedFar, IsNoneWhereTheFlowDriftedAlongASkyThatACurveOfTheTonesExplains) {
  const cv::Size level1(1024, 768);
  const cv::Rect sky(64, 0, 800, 240);
  constexpr int kShift = 96;                                  // level-1 pixels
  constexpr float kFoot = 80, kAcross = 0.2f, kDown = 0.04f;  // levels; levels a pixel
  constexpr float kTwist = 2e-4f;                             // levels a pixel squared
  const auto light = [&](float x, float y) {
    return kFoot + kAcross * x + kDown * y + kTwist * x * y;
  };
  const cv::Mat background = texture(level1, 7);
  cv::Mat1b reference = background.clone(), shown = background.clone();
  for (int y = 0; y < sky.height; ++y) {
    for (int x = 0; x < sky.width; ++x) {
      reference(sky)(y, x) = cv::saturate_cast<uint8_t>(light(x, y));
      shown(sky)(y, x) = cv::saturate_cast<uint8_t>(light(x + kShift, y));
    }
  }
  // The flow ran along the sky where the frame shows it shifted, short of its right end.
  const cv::Size grid = level1 / kPatchSize;
  cv::Mat1b skys_cells(grid, 0);
  const cv::Rect drifted(sky.tl() + cv::Point(kShift, 0), sky.size() - cv::Size(kShift, 0));
  skys_cells(cv::Rect(drifted.tl() / kPatchSize, drifted.size() / kPatchSize)).setTo(255);
  Flow flow = Flow::zeros(grid);
  flow.x.setTo(-kShift, skys_cells);
  cv::Mat only_tones;
  EXPECT_FALSE(zoom::thing_that_moved_far(flow, reference, flow_level(shown), &only_tones));
  ASSERT_FALSE(only_tones.empty());
  EXPECT_EQ(cv::countNonZero(only_tones != skys_cells), 0);
}

// A frame farther out of the chain, and its neighbour as aligned, which shows the neighbour's thing
// at the reference's place and filled its old place: the frame's thing, a plain grey disc with a
// lighter spot, lies 50 level-1 pixels left of it over a still textured ground. The flow followed
// the thing only where the frame shows it. There, the thing's motion agrees only from where the
// neighbour shows the thing: in place it sets ground beside other ground, which leaves more than
// the search over every motion lets stand, and the thing is too small for what still differs to
// show it. The neighbour's own thing moved half as far, and at the chain's pace from it the thing
// is found at its motion.
TEST(DarkerFramesThing, IsSearchedAtTheChainsPaceWhereTheSearchOverEveryMotionFindsNone) {
  const cv::Size level1(1024, 768);
  constexpr int kRadius = 20;
  const cv::Point place(500, 300), motion(-50, 0), spot(-6, -5);
  const cv::Mat background = texture(level1 * 2, 3);
  const auto with_thing_at = [&](cv::Point centre) {
    cv::Mat1b image = background.clone();
    cv::circle(image, 2 * centre, 2 * kRadius, 90, cv::FILLED);
    cv::circle(image, 2 * (centre + spot), 2 * kRadius / 3, 140, cv::FILLED);
    return image;
  };
  const cv::Mat1b luma = with_thing_at(place + motion);
  const cv::Mat alike = curve_times(1);
  const DIS_PARA para;
  const DisRefPyramid neighbour = build_gradient_pyramid(with_thing_at(place), para);
  const DisFlowPyramid frame = build_binned_pyramid_lut(luma, para, alike);
  const cv::Mat1b frames_cells = cells_on_thing(level1, place + motion, kRadius);
  for (const bool at_the_pace : {false, true}) {
    SCOPED_TRACE(at_the_pace ? "at the neighbour's pace" : "over every motion alone");
    Flow flow = vectors_on(frames_cells, motion);
    const std::optional<cv::Point2f> pace =
        at_the_pace ? std::optional<cv::Point2f>(0.5f * cv::Point2f(motion)) : std::nullopt;
    const auto thing = darker_frames_thing(neighbour, frame, luma, alike, flow,
                                           /*on_from_the_flow=*/false, pace);
    ASSERT_EQ(thing.has_value(), at_the_pace);
    if (!thing) continue;
    EXPECT_NEAR(thing->thing.motion.x, motion.x, 0.5);
    EXPECT_NEAR(thing->thing.motion.y, motion.y, 0.5);
  }
}

}  // namespace
}  // namespace qohdr::test
