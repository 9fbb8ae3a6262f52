/*
 * Checks the maps that say how far a source frame may be trusted against its reference, from 128
 * for full trust to 0 for none. The builders are put behind one signature in a table, so that the
 * same flat images, squares and views can be run through them by name. Other tests take the parts
 * beneath: the ramps that turn a difference into a weight, the histogram that chooses a ramp, and
 * the threshold maps. Expected weights are mostly exact, so a change of rounding shows up here as
 * well.
 */
#include "deghost/source_weight.h"

#include <filesystem>
#include <functional>
#include <map>
#include <opencv2/imgproc.hpp>

#include "deghost/deghost.h"
#include "deghost/dynamic_weight.h"
#include "deghost/mean_difference.h"
#include "deghost/threshold_maps.h"
#include "support/dump_config.h"
#include "tests/deghost/images.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

// Applies to squared differences: 4 levels (16) still have full weight and 12 levels (144) none.
// In between, 5 levels give 144 - 25 = 119.
constexpr WeightRamp kSquaredRamp{16, 144};

// Leaves levels as they are, so that the expected weights of the builders that take tone curves
// follow from the difference alone.
cv::Mat identity_curve() {
  return table_of(CV_8U, [](int level) { return level; });
}

cv::Mat green(const cv::Mat& bgr) {
  cv::Mat plane;
  cv::extractChannel(bgr, plane, 1);
  return plane;
}

using Builder = std::function<cv::Mat(const cv::Mat& ref, const cv::Mat& src)>;

// An entry added here is also run by the test of views and mismatches, so it must take two BGR
// images of one size and throw on anything else.
const std::map<std::string, Builder> kBuilders = {
    {"old", [](auto& r, auto& s) { return get_src_weight_old(r, s, kSquaredRamp); }},
    {"old_Q5", [](auto& r, auto& s) { return get_src_weight_old_Q5(r, s, kSquaredRamp); }},
    {"old_v2", [](auto& r, auto& s) { return get_src_weight_old_v2(r, s, kSquaredRamp); }},
    {"2x", [](auto& r, auto& s) { return get_src_weight_2x(r, s, kSquaredRamp); }},
    {"low_light", [](auto& r, auto& s) { return get_src_weight(r, s, kSquaredRamp); }},
    {"largest", [](auto& r, auto& s) { return get_src_weight_largest_channel(r, s, kLevelRamp); }},
    {"halved_in_dark",
     [](auto& r, auto& s) {
       // The reference serves as the dark reference too, and the last argument divides the
       // differences where it is dark.
       return get_src_weight_largest_channel(r, r, s, false, kLevelRamp, 2);
     }},
    {"with_lut",
     [](auto& r, auto& s) {
       return get_src_weight_with_lut(r, s, ToneCurves(3, identity_curve()), {0, 8});
     }},
    {"luma",
     [](auto& r, auto& s) {
       return get_src_weight_y(green(r), identity_curve(), green(s), 1, {12, 144});
     }},
    {"dynamic", get_src_weight_dynamic_thre},
    {"mean_diff", [](auto& r, auto& s) { return get_src_weight_mean_diff(r, s, kLevelRamp, 0); }},
};

TEST(SourceWeight, UniformDifferences) {
  // The builders join the channels differently. For one channel 12 levels off, "old" goes by the
  // worst and gives 0, while "low_light" averages the squares: 144 / 3 = 48, and 144 - 48 = 96.
  // "largest" looks only at the reference's brightest channel, the first of equals, and loses 16
  // for each level beyond 4: 10 levels give 32. Several builders also drop the weight to 0 where
  // every channel of both images is 252 or more, but 251 in one channel is enough to keep it.
  const struct {
    const char* builder;
    cv::Vec3b ref, src;
    int weight;
  } cases[] = {
      {"old", {100, 100, 100}, {104, 104, 104}, 128},
      {"old", {100, 100, 100}, {100, 95, 100}, 119},
      {"old", {100, 100, 100}, {108, 100, 103}, 80},
      {"old", {100, 100, 100}, {100, 100, 111}, 23},
      {"old", {100, 100, 100}, {100, 100, 112}, 0},
      {"old", {252, 252, 252}, {252, 252, 252}, 0},
      {"old", {251, 255, 255}, {251, 255, 255}, 128},
      {"old_Q5", {100, 100, 100}, {110, 100, 100}, 44},
      {"old_v2", {100, 100, 100}, {109, 100, 100}, 63},
      {"old_v2", {255, 255, 255}, {255, 255, 255}, 128},
      {"2x", {255, 255, 255}, {249, 255, 255}, 108},
      {"low_light", {100, 100, 100}, {104, 104, 104}, 128},
      {"low_light", {100, 100, 100}, {95, 95, 95}, 119},
      {"low_light", {100, 100, 100}, {112, 100, 100}, 96},
      {"low_light", {100, 100, 100}, {112, 112, 112}, 0},
      {"largest", {10, 20, 200}, {200, 200, 200}, 128},
      {"largest", {100, 200, 50}, {100, 190, 250}, 32},
      {"largest", {100, 100, 50}, {105, 0, 0}, 112},
      {"largest", {50, 100, 100}, {0, 111, 0}, 16},
      {"largest", {252, 252, 252}, {252, 252, 252}, 0},
      {"halved_in_dark", {29, 29, 29}, {36, 29, 29}, 128},
      {"halved_in_dark", {29, 29, 29}, {42, 29, 29}, 96},  // 6.5 rounds to even
      {"halved_in_dark", {30, 29, 29}, {37, 29, 29}, 80},
      {"with_lut", {10, 10, 10}, {13, 13, 13}, 128},
      {"with_lut", {20, 20, 20}, {17, 17, 17}, 112},
      {"with_lut", {30, 30, 30}, {33, 33, 33}, 96},
      {"with_lut", {255, 255, 255}, {255, 255, 255}, 0},
      {"luma", {0, 100, 0}, {0, 101, 0}, 128},
      {"luma", {0, 100, 0}, {0, 95, 0}, 124},
      {"luma", {0, 100, 0}, {0, 113, 0}, 0},
      {"dynamic", {100, 100, 100}, {100, 107, 100}, 80},
      {"dynamic", {100, 100, 100}, {120, 120, 120}, 0},
      {"dynamic", {251, 255, 255}, {251, 255, 255}, 128},
      {"dynamic", {252, 252, 252}, {252, 252, 252}, 0},
      {"mean_diff", {100, 100, 100}, {190, 190, 190}, 128},
      {"mean_diff", {100, 100, 100}, {100, 100, 191}, 0},
  };
  // A name missing from the table makes at() throw, so a misspelt case cannot pass unnoticed.
  for (const auto& c : cases) {
    EXPECT_TRUE(all_are(kBuilders.at(c.builder)(flat(c.ref), flat(c.src)), c.weight))
        << c.builder << ' ' << c.ref << c.src;
  }
}

// The weights along the row from the last pixel of a differing square outwards.
TEST(SourceWeight, ProfilesAroundASquare) {
  // Small specks are forgiven up to a size that depends on the builder: a side of 1 for "old", 2
  // for "with_lut" and 4 for "luma". One pixel more and the weight falls to 0 in the square, then
  // climbs back over the pixels beside it. "2x" and "largest" forgive no speck, and "largest"
  // spreads a strong one outwards.
  const struct {
    const char* builder;
    int side, difference;
    std::vector<int> profile;
  } cases[] = {
      {"old", 1, 100, {128, 128, 128}},
      {"old", 2, 100, {0, 87, 112}},
      {"old_v2", 1, 100, {128, 128, 128}},
      {"old_v2", 2, 100, {0, 87, 106}},
      {"old_v2", 3, 100, {0, 59, 89, 110, 128}},
      {"old_v2", 31, 100, {0, 6, 42, 78, 115, 128}},
      {"old", 31, 100, {0, 25, 76, 127, 128}},
      {"2x", 1, 16, {96, 112, 128}},
      {"largest", 1, 255, {0, 0, 0, 128}},
      {"largest", 1, 60, {0, 80, 128}},
      {"with_lut", 2, 100, {128, 128, 128}},
      {"with_lut", 3, 100, {0, 8, 40, 88, 120, 128}},
      {"luma", 4, 100, {128, 128, 128}},
      {"luma", 5, 100, {0, 4, 18, 46, 82, 110, 124, 128}},
  };
  for (const auto& c : cases) {
    const cv::Mat src = with_square(grey(0), c.side, cv::Scalar::all(c.difference));
    const cv::Mat weight = kBuilders.at(c.builder)(grey(0), src);
    std::vector<int> profile;
    // The square's last column lies (side - 1) / 2 from the centre: 15 for a side of 31, 0 for a
    // side of 2.
    for (int x = 0; x < std::ssize(c.profile); ++x)
      profile.push_back(at(weight, (c.side - 1) / 2 + x));
    EXPECT_EQ(profile, c.profile) << c.builder << ' ' << c.side;
  }
}

// A disc that the alignment set a pixel off differs from the reference only along two thin arcs of
// its outline: they must lose their trust, or the repair leaves the edge doubled. So must a small
// block that disagrees wholly, a thing drawn onto still ground. The grain of a texture, short lines
// and faint arcs keep it. Each case gives the least weight of the map.
TEST(SourceWeight, OutlineOfAThingSetOffIsNotASpeck) {
  constexpr int kRadius = 20;
  // The leftmost point of the disc's outline; the lines and the grain are laid here too.
  const cv::Point edge = kCentre - cv::Point(kRadius, 0);
  const auto disc = [&](cv::Point centre, int level) {
    cv::Mat image = grey(0);
    cv::circle(image, centre, kRadius, cv::Scalar::all(level), cv::FILLED);
    return image;
  };
  // A checkerboard, in which differing pixels touch only at their corners. Each value depends on
  // nothing but its position, as forEach may visit the pixels in parallel.
  const auto grain = [&](int side) {
    cv::Mat image = grey(0);
    image(cv::Rect(edge - cv::Point(side / 2, side / 2), cv::Size(side, side)))
        .forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int* at) {
          pixel = cv::Vec3b::all((at[0] + at[1]) % 2 ? 100 : 0);
        });
    return image;
  };
  const auto line = [&](cv::Size size, int level) {
    cv::Mat image = grey(0);
    image(cv::Rect(edge - cv::Point(size.width / 2, size.height / 2), size))
        .setTo(cv::Scalar::all(level));
    return image;
  };
  // The faint cases differ by 10 levels, for which the ramp alone would give 144 - 100 = 44; the
  // expected 128 shows that thin faint marks are forgiven altogether. Length decides for a line a
  // pixel wide, 3 being forgiven and 12 not, yet a solid block of 3 x 2 loses its trust.
  const struct {
    const char* what;
    cv::Mat ref, src;
    int weight;
  } cases[] = {
      {"disc a pixel to the right", disc(kCentre, 100), disc(kCentre + cv::Point(1, 0), 100), 0},
      {"disc a pixel down and left", disc(kCentre, 100), disc(kCentre + cv::Point(-1, 1), 100), 0},
      {"faint disc a pixel off", disc(kCentre, 10), disc(kCentre + cv::Point(1, 0), 10), 128},
      {"line of 1 x 12", grey(0), line({1, 12}, 100), 0},
      {"line of 2 x 12", grey(0), line({2, 12}, 100), 0},
      {"line of 1 x 3", grey(0), line({1, 3}, 100), 128},
      {"block of 3 x 2", grey(0), line({3, 2}, 100), 0},
      {"faint line of 1 x 12", grey(0), line({1, 12}, 10), 128},
      {"grain over 24 x 24", grey(0), grain(24), 128},
  };
  for (const auto& c : cases) {
    double least = 0;
    // The minimum tells both ways: 0 means that trust was lost somewhere, 128 that it was lost
    // nowhere.
    cv::minMaxLoc(get_src_weight_old(c.ref, c.src, kSquaredRamp), &least);
    EXPECT_EQ(least, c.weight) << c.what;
  }
}

TEST(SourceWeight, EveryBuilderTakesViewsAndRefusesMismatches) {
  // Views into larger images have rows that do not follow on from each other in memory, unlike
  // their clones. A builder that took the width for the row stride would give different maps for
  // the two.
  const cv::Mat ref = noise({120, 100}, CV_8UC3, 1, 100, 110)(cv::Rect({3, 5}, kMapSize));
  const cv::Mat src = noise({120, 100}, CV_8UC3, 2, 100, 120)(cv::Rect({7, 2}, kMapSize));
  for (const auto& [name, build] : kBuilders) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(matches(build(ref, src), build(ref.clone(), src.clone())));
    EXPECT_THROW(build(ref, src.rowRange(0, 78)), cv::Exception);
    EXPECT_THROW(build(green(ref), green(src)), cv::Exception);
  }
}

TEST(SourceWeight, LowLightWeightLetsNoiseCancel) {
  // Each pixel is 20 levels off, and 400 is far beyond the ramp's 144, but two pixels of 80 and
  // two of 120 average to the reference's 100. The odd sides also show that the map comes out a
  // column and a row smaller.
  cv::Mat checkerboard(75, 101, CV_8UC3);
  checkerboard.forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int* position) {
    pixel = cv::Vec3b::all((position[0] + position[1]) % 2 ? 80 : 120);
  });
  const cv::Mat ref(checkerboard.size(), CV_8UC3, cv::Scalar::all(100));
  const cv::Mat weight = get_src_weight(ref, checkerboard, kSquaredRamp);
  EXPECT_EQ(weight.size(), cv::Size(100, 74));
  EXPECT_TRUE(all_are(weight, 128));
}

TEST(SourceWeight, DumpsOnRequest) {
  const std::string prefix = ::testing::TempDir() + "source_weight_";
  set_dump_prefix(prefix);
  get_src_weight_largest_channel(grey(1), grey(2), grey(3), true, kLevelRamp, 1);
  // The prefix outlasts the call, so it is replaced at once, lest later tests write their images
  // under this one's name.
  set_dump_prefix("");
  for (const char* name : {"dark_ref_bgr", "ref_bgr", "src_bgr", "src_weight"}) {
    // remove() returns false for a file that was not there, so this checks for the dump and clears
    // it away in one step.
    EXPECT_TRUE(std::filesystem::remove(prefix + name + ".png")) << name;
  }
}

// Ramp tables round and exposure tables cut off: level 98 of {97, 473} is 127.66 and gives 128,
// while level 121 of (120, 150) is 123.7 and gives 123. A ramp that ends beyond 255 never reaches
// 0 within the table, and one with equal ends is a plain step.
TEST(WeightRamp, Tables) {
  const struct {
    cv::Mat table;
    std::map<int, int> entries;
  } cases[] = {
      {ramp_table({12, 144}), {{12, 128}, {13, 127}, {78, 64}, {143, 1}, {144, 0}}},
      {ramp_table({97, 473}), {{98, 128}, {99, 127}, {255, 74}}},
      {ramp_table({200, 1000}), {{203, 128}, {204, 127}, {255, 119}}},
      {ramp_table({21, 21}), {{0, 128}, {21, 128}, {22, 0}, {255, 0}}},
      {exposure_table(120, 150), {{0, 128}, {120, 128}, {121, 123}, {149, 4}, {150, 0}, {255, 0}}},
      {exposure_table(200, 240), {{201, 124}, {220, 64}, {239, 3}}},
  };
  for (const auto& c : cases) {
    for (const auto& [level, weight] : c.entries) {
      EXPECT_EQ(c.table.data[level], weight) << "table " << &c - cases << ", level " << level;
    }
  }
}

// A histogram of a single level gives {4, 12} wherever that level lies, so an even offset does not
// loosen the ramp; widely spread ones stop at {200, 1000}. The ends may also meet, as in {21, 21}.
TEST(DynamicWeight, RampFollowsTheHistogram) {
  const struct {
    std::map<int, int> counts;
    WeightRamp ramp;
  } cases[] = {
      {{{0, 1000}}, {4, 12}},
      {{{20, 1000}}, {4, 12}},
      {{{20, 980}, {25, 10}, {35, 10}}, {27, 35}},
      {{{0, 200}, {1, 600}, {2, 100}, {3, 50}, {5, 30}, {40, 20}}, {29, 127}},
      {{{0, 100}, {1, 300}, {2, 400}, {3, 100}, {4, 50}, {100, 50}}, {97, 473}},
      {{{0, 990}, {100, 10}}, {200, 1000}},
      {{{0, 500'000}, {100, 250'000}}, {200, 1000}},  // the spread exceeds 32 bits
      {{{20, 980}, {21, 15}, {22, 5}}, {21, 21}},
  };
  for (const auto& c : cases) {
    // Cleared for every case, so levels that are not listed count no pixels.
    DifferenceHistogram histogram{};
    for (const auto& [level, count] : c.counts) histogram[level] = count;
    const WeightRamp ramp = dynamic_ramp(histogram);
    EXPECT_EQ(ramp.full_diff, c.ramp.full_diff) << &c - cases;
    EXPECT_EQ(ramp.zero_diff, c.ramp.zero_diff) << &c - cases;
  }
}

TEST(DynamicWeight, SpecksCountOnlyBesideHighlights) {
  // The speck is 12 levels darker than its ground in both calls, so only the ground's brightness
  // can change the verdict.
  const auto weight_at_speck = [](int background) {
    const cv::Mat ref = grey(background);
    return at(
        get_src_weight_dynamic_thre(ref, with_square(ref, 4, cv::Scalar::all(background - 12))));
  };
  EXPECT_EQ(weight_at_speck(250), 128);
  EXPECT_LT(weight_at_speck(251), 64);
}

// The middle image is judged against the other two, and the closer one counts: 90 is 40 from 50
// but 8 from 82, and 8 is halfway down the ramp from 4 to 12, hence 64.
TEST(DynamicWeight, EitherReferenceMayAgree) {
  EXPECT_TRUE(
      all_are(get_src_weight_dynamic_thre_addtional_ref(grey(50), grey(90), grey(90)), 128));
  EXPECT_TRUE(
      all_are(get_src_weight_dynamic_thre_addtional_ref(grey(90), grey(90), grey(50)), 128));
  EXPECT_TRUE(all_are(get_src_weight_dynamic_thre_addtional_ref(grey(50), grey(90), grey(82)), 64));
}

TEST(MeanDifference, SeesChangedTextureButForgivesBrightPixels) {
  // The reference is 20 levels brighter throughout, which alone costs nothing, as the corner's 128
  // confirms. Only the noisy patch should lose weight, and the mean is taken well inside it, away
  // from its border.
  const auto centre_weight = [](int level) {
    const cv::Mat ref = grey(level + 20);
    cv::Mat target = grey(level);
    noise({30, 30}, CV_8UC3, 1, level, level + 80).copyTo(target(centred_square(30)));
    const cv::Mat weight = get_src_weight_mean_diff(ref, target, kLevelRamp, 0);
    EXPECT_EQ(weight.at<uint8_t>(0, 0), 128);
    return cv::mean(weight(centred_square(20)))[0];
  };
  EXPECT_LT(centre_weight(100), 16);
  EXPECT_GT(centre_weight(175), 48);
}

// The square is wider than the detail window, so only the pyramid sees it.
TEST(MeanDifference, ThePyramidCountsOnlyWhenTheFirstFrameIsEv0) {
  // The square stands 88 levels above its ground, within the even shift of 90 that the flat cases
  // forgive.
  const cv::Mat target = with_square(grey(100), 12, cv::Scalar::all(188));
  const int without_pyramid = at(get_src_weight_mean_diff(grey(100), target, kLevelRamp, -12));
  EXPECT_LT(at(get_src_weight_mean_diff(grey(100), target, kLevelRamp, 0)), without_pyramid);
}

// The mask slides each pixel's zero point from 400 at 0 to 144 at 1, so 0.5 gives 272. A
// difference of 272 there has no weight left, while 80 against 144 gives 128 * (144 - 80) / (144 -
// 16) = 64.
TEST(ThresholdMaps, RampWithThresholdsFromAMask) {
  const cv::Mat mask = (cv::Mat_<float>(1, 3) << 0, 0.5, 1);
  const cv::Mat thresholds = calc_flow_mask_thre_map(mask, 144, 400);
  EXPECT_TRUE(matches(thresholds, (cv::Mat_<float>(1, 3) << 400, 272, 144)));
  const Deghost deghost(HdrImplementArgs{}, 0);
  EXPECT_TRUE(matches(deghost.calc_ev6_max_thre_map(mask, 7, 2), thresholds));
  EXPECT_THROW(deghost.calc_ev6_max_thre_map(mask, 8, 2), cv::Exception);
  const cv::Mat diff = (cv::Mat_<float>(1, 3) << 16, 272, 80);
  EXPECT_TRUE(matches(calc_src_weight_by_diff2(diff, 16, thresholds),
                      (cv::Mat_<float>(1, 3) << 128, 0, 64), 0.5));
}

}  // namespace
}  // namespace qohdr::test
