#include <functional>
#include <opencv2/imgproc.hpp>

#include "deghost/channels.h"
#include "deghost/dark_mask.h"
#include "deghost/highlight_ghost.h"
#include "deghost/mean_difference.h"
#include "deghost/motion_masks.h"
#include "tests/deghost/images.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

// Two sweeps of grey from 20 to 219, a little uneven: the border, which curve fits leave out, has
// no levels of its own.
cv::Mat gradient(cv::Size size) {
  cv::Mat row(1, size.width, CV_8UC3);
  for (int x = 0; x < size.width; ++x)
    row.at<cv::Vec3b>(x) = cv::Vec3b::all(20 + 400 * x / size.width % 200);
  return cv::repeat(row, size.height, 1) + noise(size, CV_8UC3, 1, 0, 3);
}

TEST(MotionMasks, EveryMaskFindsWhatMovedAndNothingElse) {
  using Builder = std::function<cv::Mat(const cv::Mat& ev0, const cv::Mat& ev_10)>;
  const cv::Size size(400, 300);
  const struct {
    const char* name;
    Builder build;
    int in_highlight;  // the mask where the same thing moved under a clipped reference
  } cases[] = {
      {"largest_ev_10",
       [](auto& r, auto& d) { return get_mask_largest_channel_8UC3_ev_10(r, d, 25); }, 0},
      {"largest", [](auto& r, auto& d) { return get_mask_largest_channel_8UC3(r, d, 50); }, 0},
      {"7ev", get_mask_DXO_7ev, 255},
      {"counted", [](auto& r, auto& d) { return get_mask(r, d, 10); }, 0},
      {"low_light", [](auto& r, auto& d) { return get_mask_ll(r, d, 10); }, 0},
      {"mean_diff", [](auto& r, auto& d) { return get_mask_mean_diff_ev_10(r, d, 30); }, 255},
      {"normal",
       [&](auto& r, auto& d) {
         return normal_dark_mask({d, r, r}, {}, size, false).mask;
       },
       0},
      {"bokeh", [&](auto& r, auto& d) { return bokeh_dark_mask(r, d, size); }, 128},
      {"v2",
       [&](auto& r, auto& d) {
         return deghost_darkmasks_v2({d, r, r}, size, 0).mask;
       },
       255},
      {"from_diff", [&](auto& r, auto& d) { return get_darkmask_from_diff(r, d, size); }, 255},
  };
  const cv::Rect moved(300, 60, 9, 9);
  const cv::Rect moved_in_highlight(300, 200, 9, 9);
  cv::Mat reference = gradient(size);
  reference(cv::Rect(290, 190, 30, 30)).setTo(cv::Scalar::all(255));
  const cv::Mat still = reference / 2;
  cv::Mat moving = still.clone();
  moving(moved).setTo(cv::Scalar::all(12));
  moving(moved_in_highlight).setTo(cv::Scalar::all(12));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(all_are(c.build(reference, still), 255));
    const cv::Mat mask = c.build(reference, moving);
    EXPECT_TRUE(all_are(mask(cv::Rect(302, 62, 5, 5)), 0));
    EXPECT_TRUE(all_are(mask(cv::Rect(302, 202, 5, 5)), c.in_highlight));
    EXPECT_TRUE(all_are(mask.colRange(0, 280), 255));
    EXPECT_THROW(c.build(reference, moving.rowRange(0, 200)), cv::Exception);
  }
}

// A moving thing whose texture matches the still scene at every other pixel: compared pixel by
// pixel, the closing of the mask would fill its holes and let the whole thing through.
TEST(MotionMasks, TheNormalMaskCatchesAThingThatMatchesAtEveryOtherPixel) {
  const cv::Size size(400, 300);
  const cv::Mat reference = gradient(size);
  const cv::Mat still = reference / 2;
  cv::Mat moving = still.clone();
  const cv::Rect thing(100, 100, 24, 24);
  for (int y = thing.y; y < thing.br().y; ++y) {
    for (int x = thing.x + y % 2; x < thing.br().x; x += 2)
      moving.at<cv::Vec3b>(y, x) += cv::Vec3b::all(20);
  }
  const cv::Mat mask = normal_dark_mask({moving, reference, reference}, {}, size, false).mask;
  EXPECT_TRUE(all_are(mask(cv::Rect(104, 104, 16, 16)), 0));
  EXPECT_TRUE(all_are(mask.colRange(0, 90), 255));
}

// Water and leaves change their grain between the exposures without moving. Where the reference
// is bright and has flattened that grain, the normal mask trusts a patch whose grain changed at the
// same tone and is stronger in the dark frame; it still refuses grain that the dark frame shows no
// better, another tone, another structure, a darker reference, and things that moved.
TEST(MotionMasks, TheNormalMaskTrustsBrightGrainThatChangedInPlace) {
  const cv::Size size(400, 300);
  const cv::Rect patch(270, 100, 100, 100);
  const cv::Rect inside(300, 130, 40, 40);  // whose neighbourhoods lie within the patch
  // Levels from -amplitude to amplitude, alike in the three channels.
  const auto grain = [&](int seed, int amplitude) {
    cv::Mat levels;
    noise(patch.size(), CV_8UC1, seed, 0, 2 * amplitude + 1)
        .convertTo(levels, CV_16S, 1, -amplitude);
    cv::Mat bgr;
    cv::merge(std::vector{levels, levels, levels}, bgr);
    return bgr;
  };
  const auto painted = [&](const cv::Scalar& tone, const cv::Mat& texture) {
    cv::Mat image = gradient(size);
    cv::Mat area;
    cv::add(texture, tone, area, cv::noArray(), CV_8UC3);
    area.copyTo(image(patch));
    return image;
  };
  // The share of binned pixels that the mask trusts.
  const auto trusted = [](const cv::Mat& mask) {
    return cv::countNonZero(still_in(mask)) / static_cast<double>(mask.total());
  };
  const cv::Scalar bright(120, 150, 195);
  const cv::Mat flattened = grain(1, 10);
  const cv::Mat strong = grain(2, 30);
  const struct {
    const char* name;
    cv::Scalar reference_tone;
    cv::Mat reference_grain;
    cv::Scalar dark_tone;  // in the reference's tones; the dark frame has half of it
    bool inside_trusted;
  } cases[] = {
      {"stronger grain", bright, flattened, bright, true},
      {"grain no stronger", bright, grain(1, 30), bright, false},
      {"darker reference", bright / 2, flattened, bright / 2, false},
      {"another colour", bright, flattened, bright - cv::Scalar(30, 30, 0), false},
      {"grain where it was flat", bright, cv::Mat::zeros(patch.size(), CV_16SC3), bright, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat reference = painted(c.reference_tone, c.reference_grain);
    const cv::Mat dark = painted(c.dark_tone, strong) / 2;
    const cv::Mat mask = normal_binned_dark_mask({dark, reference, reference}, {}, false).mask;
    if (c.inside_trusted) {
      EXPECT_TRUE(all_are(mask(inside), kMarked));
    } else {
      EXPECT_LT(trusted(mask(inside)), 0.2);
    }
    EXPECT_TRUE(all_are(mask.colRange(0, 250), kMarked));
  }

  // Things that moved in front of the changed grain: a small one of another colour, a small one
  // that differs a little in every channel, and a disc from the darker scene beside it.
  const cv::Mat reference = painted(bright, flattened);
  const cv::Rect coloured(330, 180, 5, 5);
  const cv::Rect slightly_off(290, 175, 5, 5);
  const cv::Rect disc_box(274, 104, 24, 24);
  const cv::Rect far_from_all(315, 116, 25, 25);
  for (const cv::Rect& where : {coloured, slightly_off, disc_box}) {
    cv::Mat dark = painted(bright, strong);
    if (where == coloured) {
      dark(coloured).setTo(cv::Scalar(40, 40, 250));
    } else if (where == slightly_off) {
      cv::add(reference(slightly_off), cv::Scalar(45, 45, -45), dark(slightly_off));
    } else {
      cv::Mat disc = cv::Mat::zeros(disc_box.size(), CV_8UC1);
      cv::circle(disc, {12, 12}, 12, cv::Scalar::all(kMarked), cv::FILLED);
      dark(disc_box).setTo(cv::Scalar(70, 80, 90), disc);
    }
    const cv::Mat mask = normal_binned_dark_mask({dark / 2, reference, reference}, {}, false).mask;
    EXPECT_LT(trusted(mask(where)), 0.2) << where;
    EXPECT_TRUE(all_are(mask(far_from_all), kMarked)) << where;
  }
}

// A still sea sparkles in other places in each exposure: its grain differs pixel by pixel by more
// than the bokeh mask's still limit, though nothing moved. The mask trusts such a surface, and
// still refuses a small thing that moved over it, a flat thing of another tone, and grain of
// another tone.
TEST(MotionMasks, TheBokehMaskTrustsAStillSparklingSurfaceAndRefusesWhatMoved) {
  const cv::Size size(400, 300);
  const cv::Rect sea(150, 50, 220, 200);
  const auto sparkling = [&](int seed) {
    cv::Mat levels;
    noise(sea.size(), CV_8UC1, seed, 0, 101).convertTo(levels, CV_16S, 1, -50);
    cv::Mat bgr;
    cv::merge(std::vector{levels, levels, levels}, bgr);
    cv::Mat image = gradient(size);
    cv::add(bgr, cv::Scalar(150, 130, 110), image(sea), cv::noArray(), CV_8UC3);
    return image;
  };
  const cv::Mat reference = sparkling(1);
  const cv::Mat still = sparkling(2);
  // Averaged over a few pixels, the frames differ beyond the still limit over much of the surface.
  cv::Mat difference = max_channel_difference(reference, still);
  cv::blur(difference, difference, {5, 5});
  ASSERT_GT(cv::countNonZero(difference(sea) > 29), sea.area() / 3);
  EXPECT_TRUE(all_are(bokeh_binned_dark_mask(reference, still / 2), kMarked));

  const cv::Rect thing(200, 100, 9, 9), flat(250, 120, 60, 60), toned(180, 170, 60, 60);
  cv::Mat moving = still.clone();
  moving(thing).setTo(cv::Scalar(20, 30, 200));
  moving(flat).setTo(cv::Scalar::all(90));
  moving(toned) += cv::Scalar::all(45);
  const cv::Mat mask = bokeh_binned_dark_mask(reference, moving / 2);
  for (const cv::Rect& where :
       {cv::Rect(202, 102, 5, 5), cv::Rect(265, 135, 30, 30), cv::Rect(195, 185, 30, 30)}) {
    EXPECT_TRUE(all_are(mask(where), 0)) << where;
  }
  EXPECT_TRUE(all_are(mask.colRange(0, 140), kMarked));
}

// A textured disc that moved by less than its width lies over its own place: there the frames
// differ only by its texture, by less than the still limit, and trusted, that texture would show
// as a ghost inside the reference's disc. The normal mask refuses it with the rim that plainly
// moved, and still trusts a patch elsewhere whose texture changed as faintly, which no motion
// touches.
TEST(MotionMasks, TheNormalMaskRefusesAFaintDifferenceJoinedToMotion) {
  const cv::Size size(400, 300);
  const int radius = 50;
  const cv::Point reference_place(200, 150);
  const cv::Point dark_place(230, 150);
  // Levels from -12 to 12 about the disc's tone, alike in the three channels.
  cv::Mat texture;
  noise({2 * radius, 2 * radius}, CV_8UC1, 7, 128 - 12, 128 + 13).convertTo(texture, CV_8UC1);
  cv::Mat disc = cv::Mat::zeros(texture.size(), CV_8UC1);
  cv::circle(disc, {radius, radius}, radius, cv::Scalar::all(kMarked), cv::FILLED);
  const auto with_disc = [&](cv::Point centre) {
    cv::Mat image = gradient(size);
    cv::Mat tone;
    cv::merge(std::vector{texture, texture, texture}, tone);
    tone.copyTo(image(cv::Rect(centre - cv::Point(radius, radius), texture.size())), disc);
    return image;
  };
  const cv::Mat reference = with_disc(reference_place);
  cv::Mat dark = with_disc(dark_place);
  // A still patch whose texture the dark frame shows as differently as the disc's.
  const cv::Rect changed(30, 120, 60, 60);
  cv::Mat levels;
  noise(changed.size(), CV_8UC1, 8, 0, 25).convertTo(levels, CV_16S, 1, -12);
  cv::Mat grain;
  cv::merge(std::vector{levels, levels, levels}, grain);
  cv::add(dark(changed), grain, dark(changed), cv::noArray(), CV_8UC3);

  const cv::Mat mask = normal_binned_dark_mask({dark / 2, reference, reference}, {}, false).mask;
  // The overlap of the two places, clear of both rims.
  const cv::Rect overlap(195, 120, 30, 60);
  EXPECT_LT(cv::countNonZero(mask(overlap)), overlap.area() / 10);
  EXPECT_TRUE(all_are(mask(cv::Rect(40, 130, 40, 40)), kMarked));
  EXPECT_TRUE(all_are(mask.colRange(size.width - 60, size.width), kMarked));
}

// Beside a sky that the reference clips, the dark frame shows a still dark edge brighter than the
// reference does, as the sky's true level spreads over it. The normal mask trusts that edge, but
// not a thing that stood before the sky in the reference alone, nor the like spread beside glints.
TEST(MotionMasks, TheNormalMaskTrustsTheSpreadOfAWideHighlightOverAStillEdge) {
  const cv::Size size(400, 300);
  const cv::Rect sky(0, 0, 400, 100);
  const cv::Rect rock(0, 100, 400, 60);
  const cv::Rect spread(0, 100, 400, 2);  // the rock's rows next to the sky
  const cv::Scalar rock_tone(30, 40, 50);
  const auto scene = [&](bool glints) {
    cv::Mat image = gradient(size);
    image(rock).setTo(rock_tone);
    if (!glints) {
      image(sky).setTo(cv::Scalar::all(255));
    } else {
      image(sky).setTo(rock_tone);
      for (int x = 2; x < size.width; x += 8)
        image(cv::Rect(x, 96, 3, 3)).setTo(cv::Scalar::all(255));
    }
    return image;
  };
  const struct {
    const char* name;
    bool glints;
    bool thing;  // a rock-toned thing before the sky in the reference alone
    bool spread_trusted;
  } cases[] = {
      {"beside the sky", false, false, true},
      {"beside glints", true, false, false},
      {"a thing that left the sky", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat reference = scene(c.glints);
    const cv::Mat still = reference.clone();
    const cv::Rect thing(200, 84, 30, 16);
    if (c.thing) reference(thing).setTo(rock_tone);
    cv::Mat dark = still / 2;
    // 30 levels more red in the reference's tones, which double the dark frame's.
    dark(spread) += cv::Scalar(0, 0, 15);
    const cv::Mat mask = normal_binned_dark_mask({dark, reference, reference}, {}, false).mask;
    const cv::Rect away_from_things(0, 100, 150, 2);
    if (c.spread_trusted) {
      EXPECT_TRUE(all_are(mask(away_from_things), kMarked));
    } else {
      EXPECT_TRUE(all_are(mask(away_from_things), 0));
    }
    if (c.thing) {
      EXPECT_TRUE(all_are(mask(cv::Rect(204, 88, 22, 10)), 0));
    }
    EXPECT_TRUE(all_are(mask(cv::Rect(0, 120, 400, 30)), kMarked));
  }
}

// A curve fitted over the whole picture can miss the hue of a sky that the reference clips, and
// the dark frame's still edge beside that sky, part sky, misses the reference in the same way. The
// normal mask trusts such an edge as far as the sky beside it misses, and no further than a
// highlight spreads.
TEST(MotionMasks, TheNormalMaskTrustsAnEdgeThatMissesTheReferenceAsTheSkyBesideItDoes) {
  const cv::Size size(400, 300);
  const cv::Rect sky(0, 0, 400, 100);
  const cv::Rect rock(0, 100, 400, 60);
  const cv::Rect edge(0, 100, 400, 2);  // the rock's rows next to the sky
  cv::Mat reference = gradient(size);
  reference(rock).setTo(cv::Scalar(90, 100, 110));
  reference(sky).setTo(cv::Scalar::all(255));
  const struct {
    const char* name;
    int sky_miss;   // levels of blue that the matched dark frame lacks in the sky
    int edge_miss;  // and in the edge
    bool edge_trusted;
  } cases[] = {
      {"beside a sky that misses as much", 40, 36, true},
      {"beside a sky that the curve matches", 0, 36, false},
      {"beyond any spread, however far the sky misses", 120, 70, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat matched = reference.clone();
    matched(sky) -= cv::Scalar(c.sky_miss, 0, 0);
    matched(edge) -= cv::Scalar(c.edge_miss, 0, 0);
    const cv::Mat mask =
        normal_binned_dark_mask({reference / 2, reference, reference}, matched, {}, false).mask;
    EXPECT_TRUE(all_are(mask(edge), c.edge_trusted ? kMarked : 0));
    EXPECT_TRUE(all_are(mask(cv::Rect(0, 120, 400, 30)), kMarked));
  }
}

TEST(MotionMasks, LowLightMaskDropsSpecksAndSoftensEdges) {
  const cv::Mat reference = gradient(kMapSize);
  const auto mask_of_square = [&](int side) {
    return get_mask_ll(reference, with_square(reference / 2, side, cv::Scalar::all(200)), 10);
  };
  EXPECT_TRUE(all_are(mask_of_square(2), 255));
  const cv::Mat mask = mask_of_square(3);
  EXPECT_EQ(std::vector({at(mask, 1), at(mask, 2), at(mask, 3), at(mask, 4)}),
            std::vector({0, 85, 170, 255}));
}

// A thing over a light background that takes away one colour: the dark frame's brightest channel
// still meets the prediction, the others fall far under it. That is motion where the reference
// shows the channel unclipped, and says nothing where it clips the channel.
TEST(MotionMasks, LowLightMaskFindsAThingDarkerInAChannelThatIsNotTheBrightest) {
  for (const int reference_red : {219, 255}) {
    SCOPED_TRACE(reference_red);
    const cv::Mat reference = with_square(gradient(kMapSize), 9, {200, 200, double(reference_red)});
    const cv::Mat dark = with_square(reference / 2, 9, {100, 100, 20});
    EXPECT_EQ(at(get_mask_ll(reference, dark, 10)), reference_red < 246 ? 0 : 255);
  }
}

TEST(MotionMasks, RoughGhostNeedsMoreThan20LevelsOutOfOrder) {
  const int inner = (kMapSize.width - 10) * (kMapSize.height - 10);
  EXPECT_TRUE(all_are(get_rough_ghost(grey(120), grey(100), grey(80)), 0));
  EXPECT_EQ(cv::countNonZero(get_rough_ghost(flat({0, 121, 0}), grey(100), grey(200))), inner);
  EXPECT_EQ(cv::countNonZero(get_rough_ghost(grey(0), grey(100), flat({200, 200, 79}))), inner);
  const cv::Range ten(0, 10);
  EXPECT_TRUE(all_are(
      get_rough_ghost(grey(200).rowRange(ten), grey(0).rowRange(ten), grey(0).rowRange(ten)), 0));
}

TEST(MotionMasks, SplitsByOverExposure) {
  const cv::Mat reference = with_square(flat({240, 240, 239}), 1, cv::Scalar::all(240));
  cv::Mat over_exposed(kMapSize, CV_8UC1, cv::Scalar(1));
  cv::Mat others(kMapSize, CV_8UC1, cv::Scalar(2));
  split_darkmask(over_exposed, others, cv::Mat(kMapSize, CV_8UC1, cv::Scalar(9)), reference);
  EXPECT_EQ(std::vector({at(over_exposed), at(over_exposed, 1), at(others), at(others, 1)}),
            std::vector({9, 1, 2, 9}));
}

// A thing that only the reference shows, before a white sky that the dark frame shows in its place.
// Where the thing lay only a little beyond the limit, the 7 x 7 means contradicted the reference
// only two pixels or more inside its outline, and its rim, taken for still, kept the dark frame's
// sky. The contradiction reaches the outline now, and no further than one pixel beyond it where
// the thing lies far beyond the limit; a thing within the limit contradicts nothing, though its
// pixels lie far off the reference one by one. Near white the matched dark frame takes one of two
// levels where the curve steps, and every fourth pixel of every fourth row takes the lower.
TEST(MotionMasks, AContradictionOfTheHighlightReachesTheThingsOutline) {
  using enum Contradiction;
  const cv::Vec3b sky(253, 253, 254);
  const cv::Vec3b clipped(120, 250, 252);  // a thing that the reference clips in green and red
  const cv::Rect thing(30, 24, 36, 30);
  const struct {
    const char* name;
    Contradiction kind;
    cv::Vec3b in_reference;  // the thing
    cv::Vec3b seen;          // what the dark frame shows in its place
    cv::Vec3b seen_lower;    // and at every fourth pixel of every fourth row
    int on_thing;            // the contradiction there
  } cases[] = {
      {"a little off", kInAnyChannel, {178, 254, 255}, sky, {230, 253, 254}, 255},
      {"far off", kInAnyChannel, {60, 254, 255}, sky, {230, 253, 254}, 255},
      {"within the limit", kInAnyChannel, {200, 254, 255}, sky, {230, 253, 254}, 0},
      {"a little below the clip", kBelowTheClip, clipped, {120, 180, 182}, {120, 202, 204}, 255},
      {"far below the clip", kBelowTheClip, clipped, {120, 90, 92}, {120, 110, 112}, 255},
      {"within the limit, below", kBelowTheClip, clipped, {120, 200, 202}, {120, 202, 204}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat reference = flat(sky);
    reference(thing).setTo(cv::Scalar(c.in_reference));
    cv::Mat matched = flat(sky);
    matched(thing).setTo(cv::Scalar(c.seen));
    for (int y = thing.y; y < thing.br().y; y += 4)
      for (int x = thing.x + y % 3; x < thing.br().x; x += 4)
        matched.at<cv::Vec3b>(y, x) = c.seen_lower;
    const cv::Mat contradicted = contradicts_the_highlight(matched, reference, c.kind);
    EXPECT_TRUE(all_are(contradicted(thing), c.on_thing));
    cv::Mat beyond = contradicted.clone();
    beyond(thing + cv::Point(-1, -1) + cv::Size(2, 2)).setTo(0);
    EXPECT_TRUE(all_are(beyond, 0));
  }
}

// A sunlit sea that the reference clips, whose ripples moved between the exposures: in the dark
// frame they are small dark blots a few binned pixels apart. On a large frame they span as many
// pixels as on a small one span a thing, and the window over which the frames are compared grows
// with the frame, so that the ripples average out while a thing that moved still contradicts the
// reference to its outline. The window keeps its side on frames up to 512 binned pixels long.
TEST(MotionMasks, AContradictionOfTheHighlightIsJudgedOverAWindowThatGrowsWithTheFrame) {
  EXPECT_EQ(std::vector({contradiction_window({96, 80}), contradiction_window({512, 384}),
                         contradiction_window({384, 512}), contradiction_window({816, 612}),
                         contradiction_window({1000, 750}), contradiction_window({4000, 3000})}),
            std::vector({7, 7, 7, 11, 13, 31}));

  const cv::Size size(1000, 750);
  const cv::Scalar sky(253, 253, 254);
  const cv::Rect sea(100, 100, 300, 200);
  const cv::Rect thing(600, 300, 40, 40);  // which only the reference shows
  cv::Mat reference(size, CV_8UC3, sky);
  reference(thing).setTo(cv::Scalar(60, 254, 255));
  cv::Mat matched(size, CV_8UC3, sky);
  for (int y = sea.y; y < sea.br().y; y += 12)
    for (int x = sea.x; x < sea.br().x; x += 12)
      matched(cv::Rect(x, y, 5, 5)).setTo(cv::Scalar::all(120));
  const cv::Mat contradicted = contradicts_the_highlight(matched, reference);
  EXPECT_TRUE(all_are(contradicted(sea), 0));
  EXPECT_TRUE(all_are(contradicted(thing), 255));
}

TEST(HighlightGhost, PixelRules) {
  const struct {
    cv::Vec3b pixel;
    int over_exposure;
    float strength;
  } cases[] = {
      {{221, 221, 0}, 127, 1.1f},   {{220, 220, 0}, 0, 1.1f},   {{253, 0, 0}, 127, 1.1f},
      {{252, 0, 0}, 0, 1.1f},       {{230, 210, 0}, 127, 1.1f}, {{230, 205, 0}, 0, 1.1f},
      {{255, 255, 255}, 127, 0.2f}, {{100, 120, 140}, 0, 0.6f}, {{150, 150, 240}, 0, 0.7625f},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(all_are(get_overexposure(flat(c.pixel)), c.over_exposure)) << c.pixel;
    EXPECT_FLOAT_EQ(colour_strength(c.pixel), c.strength) << c.pixel;
  }
}

// A window that is clipped in the reference. In the dark frame something coloured is in front of
// it.
class HighlightMotion : public ::testing::Test {
 protected:
  HighlightMotion() { shoot(kSize, kWindow, kGhost); }

  // Binned frames of `size`, with the window at `window` and the thing at `ghost`.
  void shoot(cv::Size size, cv::Rect window, cv::Rect ghost) {
    ghost_ = ghost;
    bracket_.reference = gradient(size);
    bracket_.reference(window).setTo(cv::Scalar::all(255));
    bracket_.bright = bracket_.reference * 2;
    bracket_.dark = bracket_.reference / 2;
    bracket_.dark(ghost).setTo(cv::Scalar(15, 30, 70));
  }

  // The window and the thing's corner where they lie in binned frames of `binned` as in those of a
  // 2 MP frame, 512 x 384, and the thing `side` binned pixels across.
  void shoot_at(cv::Size binned, int side) {
    const double scale = binned.width / 512.0;
    const auto scaled = [&](cv::Point p) {
      return cv::Point(cvRound(p.x * scale), cvRound(p.y * scale));
    };
    shoot(binned, {scaled(kWindow.tl()), scaled(kWindow.br())},
          {scaled(kGhost.tl()), cv::Size(side, side)});
  }

  // The same thing shows in the bright frame, where it is darker than the reference.
  void break_order() { bracket_.bright(ghost_).setTo(cv::Scalar(60, 120, 250)); }

  JudgedMask run_normal(bool use_zsl_input) const {
    cv::Mat luma;
    cv::extractChannel(bracket_.reference, luma, 1);
    return normal_dark_mask(bracket_, luma, bracket_.reference.size(), use_zsl_input);
  }

  const cv::Size kSize{800, 600};
  const cv::Rect kWindow{100, 100, 120, 60};
  const cv::Rect kGhost{110, 120, 13, 13};
  cv::Rect ghost_;
  BgrBracket bracket_;
};

// The discard test's sizes are set for the binned frames of 2048 x 1536, and cover as much of a
// larger frame's: a thing that is too small to count at 2 MP is too small at 12 MP.
TEST_F(HighlightMotion, NormalCaptureDiscardsOnBothSignsWithZslInput) {
  const struct {
    cv::Size binned;
    int side;  // of the thing, in binned pixels
    bool discarded;
    int ghost_pixels, global_pixels;  // what the test counted, if it discarded
  } cases[] = {
      {{512, 384}, 13, true, 9 * 9, 3 * 3},
      {{512, 384}, 9, false, 0, 0},
      {{1000, 750}, 25, true, 17 * 17, 5 * 5},
      {{1000, 750}, 18, false, 0, 0},
  };
  for (const auto& [binned, side, discarded, ghost_pixels, global_pixels] : cases) {
    SCOPED_TRACE(testing::Message() << binned << ", a thing of " << side);
    shoot_at(binned, side);
    EXPECT_FALSE(run_normal(true).discard_dark_frame);
    break_order();
    EXPECT_FALSE(run_normal(false).discard_dark_frame);
    const JudgedMask judged = run_normal(true);
    EXPECT_EQ(judged.discard_dark_frame, discarded);
    EXPECT_EQ(judged.measures.is_discard_frame, discarded);
    if (discarded) {
      EXPECT_EQ(judged.measures.ghost_val, ghost_pixels * 255);
      EXPECT_EQ(judged.measures.global_ghost_val, global_pixels * 255);
    }
  }
}

// The clipped window cannot judge the dark frame's colours, but it is never darker than the
// reference in every channel. A sliver so dark is the texture of a glinting highlight, even beside
// motion.
TEST_F(HighlightMotion, NormalMaskTrustsTheHighlightsUnlessSomethingDarkerIsInFront) {
  const cv::Rect inside_ghost(112, 122, 9, 9);
  const cv::Rect across_edge(kWindow.x - 3, 120, 5, 20);  // three columns outside, two inside
  const cv::Rect sliver(kWindow.x, 122, 2, 16);
  const cv::Rect rest_of_window(140, 100, 80, 60);
  const struct {
    cv::Rect where;
    cv::Scalar colour;  // in the dark frame, whose window is at 127
    cv::Rect probe;
    int mask;
  } cases[] = {
      {kGhost, {15, 30, 70}, inside_ghost, 0},      {kGhost, {100, 100, 100}, inside_ghost, 0},
      {kGhost, {127, 127, 40}, inside_ghost, 255},  {kGhost, {127, 100, 100}, inside_ghost, 255},
      {kGhost, {127, 127, 127}, inside_ghost, 255}, {across_edge, {15, 30, 70}, sliver, 255},
  };
  const cv::Mat dark = bracket_.dark.clone();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    dark.copyTo(bracket_.dark);
    bracket_.dark(c.where).setTo(c.colour);
    const cv::Mat mask = run_normal(false).mask;
    EXPECT_TRUE(all_are(mask(c.probe), c.mask));
    EXPECT_TRUE(all_are(mask(rest_of_window), 255));
  }
}

TEST_F(HighlightMotion, FramesWithoutAnInteriorAreKept) {
  break_order();
  const cv::Rect small(90, 100, 50, 50);
  bracket_ = {bracket_.dark(small), bracket_.reference(small), bracket_.bright(small)};
  EXPECT_FALSE(run_normal(true).discard_dark_frame);
}

TEST_F(HighlightMotion, V2CaptureGivesUpTheWholeHighlight) {
  JudgedMask judged = deghost_darkmasks_v2(bracket_, kSize, 1);
  EXPECT_TRUE(all_are(judged.mask, 255));
  EXPECT_FALSE(judged.discard_dark_frame);
  break_order();
  judged = deghost_darkmasks_v2(bracket_, kSize, 0);
  EXPECT_TRUE(all_are(judged.mask, 255));
  EXPECT_FALSE(judged.discard_dark_frame);

  judged = deghost_darkmasks_v2(bracket_, kSize, 1);
  const cv::Mat& mask = judged.mask;
  EXPECT_TRUE(judged.discard_dark_frame);
  EXPECT_TRUE(all_are(mask(kWindow), 0));
  // The window, grown by 11 pixels, is all of the highlights and 2.4 % of the picture.
  EXPECT_TRUE(all_are(mask.rowRange(300, 600), 255 - 85 - 61));
}

// Where the alignment found that the dark frame still shows a thing at its own place, the
// deghosting repaints it from the reference; that thing is no ghost to give up the highlights for,
// even beside motion elsewhere. Any of it left out of the repaint still is.
TEST_F(HighlightMotion, V2CaptureDoesNotCountAGhostThatTheRepaintReplaces) {
  break_order();
  const cv::Rect half_of_ghost(kGhost.x, kGhost.y, kGhost.width, kGhost.height / 2);
  const cv::Rect beside_ghost(140, 100, 80, 60);  // the rest of the window
  const struct {
    cv::Rect repainted;
    bool discarded;
  } cases[] = {{{}, true}, {kGhost, false}, {half_of_ghost, true}, {{300, 300, 20, 20}, true}};
  for (const auto& [repainted, discarded] : cases) {
    SCOPED_TRACE(repainted);
    cv::Mat cells(bracket_.reference.size(), CV_8UC1, cv::Scalar(0));
    cells(repainted).setTo(255);
    const JudgedMask judged = v2_binned_dark_mask(bracket_, 1, V2Intruders::kLeftOut, cells);
    EXPECT_EQ(judged.discard_dark_frame, discarded);
    EXPECT_EQ(all_are(judged.mask(beside_ghost), 255), !discarded);
  }
}

// The order that the dark frame's own thing breaks is no more a ghost where it is repainted than
// its colour is: beside a ghost that breaks no order, the frame is kept unless the order breaks as
// well outside the repaint.
TEST_F(HighlightMotion, V2CaptureDoesNotCountTheOrderThatARepaintedThingBreaks) {
  break_order();
  bracket_.dark({160, 120, 13, 13}).setTo(cv::Scalar(15, 30, 70));  // the bright frame clips it
  const struct {
    cv::Rect repainted;
    bool discarded;
  } cases[] = {{{}, true}, {kGhost, false}, {{300, 300, 20, 20}, true}};
  for (const auto& [repainted, discarded] : cases) {
    SCOPED_TRACE(repainted);
    cv::Mat cells(bracket_.reference.size(), CV_8UC1, cv::Scalar(0));
    cells(repainted).setTo(255);
    EXPECT_EQ(v2_binned_dark_mask(bracket_, 1, V2Intruders::kLeftOut, cells).discard_dark_frame,
              discarded);
  }
}

// As in the normal capture, the v2 test's sizes are set for the binned frames of 2048 x 1536 and
// cover as much of a larger frame's.
TEST_F(HighlightMotion, V2CaptureDiscardsForAThingOfTheSameShareOfAnyFrame) {
  const struct {
    cv::Size binned;
    int side;  // of the thing, in binned pixels
    bool discarded;
  } cases[] = {
      {{512, 384}, 5, true},
      {{512, 384}, 4, false},
      {{1000, 750}, 10, true},
      {{1000, 750}, 7, false},
  };
  for (const auto& [binned, side, discarded] : cases) {
    SCOPED_TRACE(testing::Message() << binned << ", a thing of " << side);
    shoot_at(binned, side);
    break_order();
    EXPECT_EQ(v2_binned_dark_mask(bracket_, 1, V2Intruders::kLeftOut, {}).discard_dark_frame,
              discarded);
  }
}

}  // namespace
}  // namespace qohdr::test
