#include <algorithm>
#include <array>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <set>
#include <stdexcept>

#include "support/dump_config.h"
#include "support/scope_exit.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/refusal.h"
#include "tests/support/settings.h"

namespace qohdr {
namespace {

using test::AlignedBurst;
using test::Frame;

struct Mode {
  const char* name;
  const char* branch;
  std::vector<int> evs;
  int camera = REAR_CAMERA1;
  bool face = false;
  const char* tuning = "";
  std::optional<bool> second_phase = {};  // whether the rear camera's must have run
  bool isSeTrigger = false;

  bool is_flash() const { return std::string_view(branch) == "NF"; }

  AlignedBurst::Entry entry() const {
    const std::string_view code = branch;
    if (code == "NF") return &MyMergeMertens::process_flash;
    if (code == "N0mm") return &MyMergeMertens::process_0mm;
    if (code == "NS") return &MyMergeMertens::process_selfie;
    if (code == "N2") return &MyMergeMertens::process_v2;
    if (code == "NL2") return test::process_low_light;
    return &MyMergeMertens::process;
  }
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

const Mode kModes[] = {
    {.name = "rear", .branch = "N", .evs = {-12, 0, 6}, .second_phase = true},
    {.name = "rear_one_phase",
     .branch = "N",
     .evs = {-12, 0, 6},
     .tuning = "algo_params: {merge: {wide: {enable_rear_phase2: false}}}",
     .second_phase = false},
    {.name = "rear_wide_step", .branch = "N", .evs = {-27, 0, 6}},
    {.name = "rear_face",
     .branch = "N",
     .evs = {-12, 0, 6},
     .camera = REAR_EXTRA_WIDE,
     .face = true},
    {.name = "rear_quiet_shadows",
     .branch = "N",
     .evs = {-12, 0, 6},
     .tuning = "algo_params: {merge: {wide: {enable_rear_phase2: true, dark_area_boost: "
               "{noise_control: 0}}}}"},
    {.name = "front", .branch = "N", .evs = {-18, -9, 0}, .camera = SELFIE_CAMERA1},
    {.name = "front_face",
     .branch = "N",
     .evs = {-18, -9, 0},
     .camera = SELFIE_CAMERA1,
     .face = true},
    {.name = "four_frames", .branch = "NQ4V", .evs = {-18, -10, 0, 6}, .second_phase = false},
    {.name = "four_frames_face",
     .branch = "NQ4V",
     .evs = {-18, -10, 0, 6},
     .face = true,
     .second_phase = true},
    {.name = "flash", .branch = "NF", .evs = {-12, 0, 6, 6}},
    {.name = "flash_se_trigger", .branch = "NF", .evs = {-18, -9, 0, 6}, .isSeTrigger = true},
    {.name = "bokeh", .branch = "N0mm", .evs = {-12, 0}},
    {.name = "bokeh_person", .branch = "N0mm", .evs = {-12, 0}, .face = true},
    {.name = "super_resolution", .branch = "N0mm", .evs = {-18, -9, 0}},
    {.name = "selfie", .branch = "NS", .evs = {-18, -9, 0}, .camera = SELFIE_CAMERA1},
    {.name = "selfie_face",
     .branch = "NS",
     .evs = {-18, -9, 0},
     .camera = SELFIE_CAMERA1,
     .face = true},
    {.name = "low_light", .branch = "NL2", .evs = {-12, 0, 6}},
    {.name = "low_light_two_darker", .branch = "NL2", .evs = {-24, 0, -12}},
    {.name = "low_light_front_face",
     .branch = "NL2",
     .evs = {-12, 0, 6},
     .camera = SELFIE_CAMERA1,
     .face = true},
    {.name = "v2", .branch = "N2", .evs = {-12, 0, 6}},
    {.name = "v2_extra_wide_face",
     .branch = "N2",
     .evs = {-12, 0, 6},
     .camera = REAR_EXTRA_WIDE,
     .face = true},
    {.name = "v2_front", .branch = "N2", .evs = {-18, -9, 0}, .camera = SELFIE_CAMERA1},
    {.name = "v2_front_face",
     .branch = "N2",
     .evs = {-18, -9, 0},
     .camera = SELFIE_CAMERA1,
     .face = true},
};

class Pipeline : public test::GpuTest, public ::testing::WithParamInterface<Mode> {
 protected:
  // A scene with a face has a size of its own, or it would inherit the face lock of the one
  // without.
  void shoot(cv::Size size) {
    scene.emplace(size + cv::Size(16 * mode.face, 0));
    burst.emplace(*scene, mode.evs, mode.camera);
    burst->args.meta.config.hdr_type = mode.is_flash() ? QOAI_HDR_FLASH : QOAI_HDR_NORMAL;
    burst->args.isSeTrigger = mode.isSeTrigger;
    if (mode.face) burst->add_face(scene->object());
    if (mode.face && std::string_view(mode.branch) == "N0mm") {  // the segmenter marks a body too
      cv::Mat& mask = burst->faces.mask;
      cv::dilate(mask * 255, mask, cv::Mat::ones(9, 9, CV_8UC1));
    }
  }

  Frame fuse() { return burst->fuse(mode.entry()); }

  const Mode& mode = GetParam();
  const test::ScopedTuning tuning{mode.tuning};
  std::optional<test::Scene> scene;
  std::optional<AlignedBurst> burst;
};

double colourfulness(const Frame& frame, cv::Rect area) {
  const cv::Mat uv = frame.uv(cv::Rect(area.tl() / 2, area.size() / 2));
  return cv::norm(uv, cv::Mat(uv.size(), uv.type(), cv::Scalar::all(128)), cv::NORM_L1) /
         uv.total();
}

// How far the ramp ever falls back below its highest level so far.
double largest_reversal(const cv::Mat& ramp) {
  cv::Mat_<double> profile;
  cv::reduce(ramp, profile, 0, cv::REDUCE_AVG, CV_64F);
  double highest = 0, reversal = 0;
  for (const double level : profile) {
    highest = std::max(highest, level);
    reversal = std::max(reversal, highest - level);
  }
  return reversal;
}

cv::Rect inside(cv::Rect area, int margin = 12) {
  return area + cv::Point(margin, margin) - cv::Size(2 * margin, 2 * margin);
}

// The share of the darkest frame's texture over `area` that the fused luma keeps: the fused
// departures from their mean, measured along the darkest frame's; 1 where it keeps them whole.
double texture_kept(const cv::Mat& fused, const cv::Mat& darkest, cv::Rect area) {
  cv::Mat_<double> kept, shown;
  fused(area).convertTo(kept, CV_64F);
  darkest(area).convertTo(shown, CV_64F);
  kept -= cv::mean(kept)[0];
  shown -= cv::mean(shown)[0];
  return kept.dot(shown) / shown.dot(shown);
}

// Each frame of `burst` as it photographs `light` at its EV, in grey.
void photograph(AlignedBurst& burst, const cv::Mat_<float>& light, const std::vector<int>& evs) {
  for (size_t k = 0; k < burst.frames.size(); ++k) {
    test::exposed_light(light, evs[k]).convertTo(burst.frames[k].y, CV_8U, 255);
    burst.frames[k].uv = cv::Scalar::all(128);
  }
}

// A sky at one and a half times the clip over a rock in shade at `depth` of it, with folds of
// about a third of that depth either way.
cv::Mat_<float> rock_under_a_clipped_sky(cv::Size size, cv::Rect rock, double depth) {
  cv::Mat_<float> light(size, 1.5f);
  for (int row = 0; row < rock.height; ++row) {
    for (int col = 0; col < rock.width; ++col) {
      const double folds = std::sin(2 * CV_PI * col / 16) * std::sin(2 * CV_PI * row / 16);
      light(rock.y + row, rock.x + col) = static_cast<float>(depth * (1 + 0.3 * folds));
    }
  }
  return light;
}

TEST_P(Pipeline, RecoversTheWindowAndKeepsTheRoom) {
  shoot({640, 480});
  const Frame fused = fuse();
  const Frame reference = scene->render({});
  EXPECT_STREQ(burst->debug_info.normalize_branch, mode.branch);
  if (mode.second_phase) {
    EXPECT_EQ(burst->debug_info.pwl_2nd_line2_first != 0, *mode.second_phase);
  }

  const cv::Rect window = inside(scene->window());
  EXPECT_GT(test::fine_detail(fused.y(window)),
            0.5 * test::fine_detail(burst->frames[0].y(window)));
  EXPECT_GT(colourfulness(fused, window), 0.5 * colourfulness(burst->frames[0], window));

  const cv::Rect object = inside(scene->object());
  EXPECT_NEAR(cv::mean(fused.y(object))[0], cv::mean(reference.y(object))[0], mode.face ? 12 : 30);
  EXPECT_NEAR(test::fine_detail(fused.y(object)) / test::fine_detail(reference.y(object)), 1, 0.35);
  EXPECT_NEAR(colourfulness(fused, object) / colourfulness(reference, object), 1, 0.35);

  const cv::Rect ramp = inside(scene->grey_ramp());
  EXPECT_LT(largest_reversal(fused.y(ramp)), 4);
  EXPECT_LT(colourfulness(fused, ramp), 0.5);
}

// The fused picture stays near the scene as 0 EV shows it, apart from the window that this clips
// and the fusion recovers.
TEST_P(Pipeline, TakesOddPyramidsWithoutMasksAfterADiscard) {
  shoot({206, 126});
  burst->dark_masks.clear();
  burst->discard_dark_frame = true;
  const Frame fused = fuse();
  const Frame reference = scene->render({});
  ASSERT_EQ(fused.y.size(), scene->size());
  EXPECT_GT(test::psnr(fused.y, reference.y), 17);
  EXPECT_GT(test::psnr(fused.uv, reference.uv), 25);
}

TEST_P(Pipeline, KeepsAFlatSceneFlat) {
  shoot({64, 48});
  for (const int level : {0, 255}) {
    for (Frame& frame : burst->frames) {
      frame.y = level;
      frame.uv = cv::Scalar::all(128);
    }
    const Frame fused = fuse();
    EXPECT_TRUE(test::matches(fused.y, burst->frames[0].y, 3)) << level;
    EXPECT_TRUE(test::matches(fused.uv, burst->frames[0].uv)) << level;
  }
}

// Each pipeline fuses its frames in places of their own, and refuses a reference handed elsewhere.
TEST_P(Pipeline, RefusesAReferenceWhereItFusesNone) {
  shoot({64, 48});
  burst->reference = (burst->reference + 1) % static_cast<int>(mode.evs.size());
  EXPECT_THROW(fuse(), cv::Exception);
}

INSTANTIATE_TEST_SUITE_P(, Pipeline, ::testing::ValuesIn(kModes),
                         ::testing::PrintToStringParamName());

// A dark ridge against a bright sky, in frames that each spill the sky's light across the ridge's
// edge by a width of their own, as lenses and sensors do at different exposures: blending them must
// not draw a bright rim along the ridge that no frame shows.
class DarkEdge : public test::GpuTest {
 protected:
  static constexpr int kRidgeTop = 120;

  static constexpr int kRimRows = 4;

  // Frame k's luma: the sky above kRidgeTop and the ridge below, edge blurred by spill[k] pixels.
  // The last frame's sky reaches `bloom` rows further down. Where levels[k][2] is given, the
  // ridge's top kRimRows rows are a darker rim at that level.
  void shoot(const Mode& mode, const std::vector<cv::Vec3d>& levels,
             const std::vector<double>& spill, int bloom = 0) {
    burst.emplace(scene, mode.evs, mode.camera);
    for (size_t k = 0; k < burst->frames.size(); ++k) {
      cv::Mat_<float> luma(scene.size(), static_cast<float>(levels[k][0]));
      const int top = kRidgeTop + (k + 1 == burst->frames.size() ? bloom : 0);
      luma.rowRange(top, luma.rows) = levels[k][1];
      if (levels[k][2] > 0) luma.rowRange(top, top + kRimRows) = levels[k][2];
      cv::GaussianBlur(luma, luma, {0, 0}, spill[k]);
      luma.convertTo(burst->frames[k].y, CV_8U);
      burst->frames[k].uv = cv::Scalar::all(128);
    }
  }

  // How much brighter than the sky 12 to 40 pixels up the fused sky is 1 to 4 pixels above the
  // ridge, beyond what the least spilt frame shows there.
  double rim(const cv::Mat& y) const {
    const auto band_mean = [&](const cv::Mat& image, int from, int to) {
      return cv::mean(image.rowRange(kRidgeTop - to, kRidgeTop - from))[0];
    };
    const auto rise = [&](const cv::Mat& image) {
      return band_mean(image, 1, 4) - band_mean(image, 12, 40);
    };
    return rise(y) - rise(burst->frames[0].y);
  }

  const test::Scene scene{{320, 240}};
  std::optional<AlignedBurst> burst;
};

const Mode& mode_named(std::string_view name) {
  const auto found = std::ranges::find(kModes, name, &Mode::name);
  if (found == std::end(kModes)) throw std::out_of_range(std::string(name));
  return *found;
}

// Every mode that blends its frames in the front camera's pyramid.
constexpr const char* kFrontBlends[] = {"front", "selfie", "v2_front"};

TEST_F(DarkEdge, DrawsNoBrightRimAlongItInTheFrontCamerasBlend) {
  for (const char* name : kFrontBlends) {
    const Mode& mode = mode_named(name);
    // sky and ridge, darkest frame first; the reference clips the sky
    shoot(mode, {{110, 12, 0}, {190, 40, 0}, {255, 140, 0}}, {1.5, 4, 8});
    EXPECT_LT(rim(burst->fuse(mode.entry()).y), 0) << name;
  }
}

// Where the lift of the blend carries the reference's view of the ridge to white, the reference
// holds nothing there but white: weighed by what it showed, it would lay that white over the sky
// around the ridge, brighter the nearer. The frames' sky is flat, and so must the fused one be.
TEST_F(DarkEdge, DrawsNoGlowOverTheSkyAroundIt) {
  const auto sky_rows = [](const cv::Mat& y, int from, int to) {
    return cv::mean(y.rowRange(kRidgeTop - to, kRidgeTop - from))[0];
  };
  for (const char* name : kFrontBlends) {
    const Mode& mode = mode_named(name);
    shoot(mode, {{190, 40, 0}, {255, 110, 0}, {255, 185, 0}}, {1.5, 1.5, 1.5});
    const cv::Mat y = burst->fuse(mode.entry()).y;
    const double glow = sky_rows(y, 4, 16) - sky_rows(y, 80, 110);
    EXPECT_LT(glow, 4) << name;
  }
}

// The brighter frames are weighed by their surroundings; the darkest must not be, or what moved
// through it alone would be let into a clipped sky. Deghosting, which compares each frame with the
// reference, cannot see it there, and a sky that fills most of the picture leaves the thing far
// from anything that the reference shows well.
TEST_F(DarkEdge, WhatCrossesAClippedSkyInTheDarkestFrameAloneIsHeldBack) {
  const test::Scene wide({640, 480});
  const cv::Rect bird(280, 80, 64, 64);
  for (const int sky_rows : {240, 440}) {
    for (const char* name : kFrontBlends) {
      const Mode& mode = mode_named(name);
      AlignedBurst moving(wide, mode.evs, mode.camera);
      const cv::Rect sky(0, 0, 640, sky_rows);
      for (int i = 0; const int level : {150, 210, 255}) moving.frames[i++].y(sky) = level;
      const double clear = cv::mean(moving.fuse(mode.entry()).y(bird))[0];
      moving.frames[0].y(bird) = 12;
      EXPECT_NEAR(cv::mean(moving.fuse(mode.entry()).y(bird))[0], clear, 6)
          << name << ", sky rows " << sky_rows;
    }
  }
}

// A clipped sky blooms a few pixels across the ridge in the reference alone: the fused ridge must
// show its top where the darker frames do, without a bright band along it.
TEST_F(DarkEdge, LeavesTheBloomOfAClippedSkyOffTheRidge) {
  constexpr int kBloom = 3;
  const std::vector<cv::Vec3d> sky_and_ridge = {{130, 10, 0}, {210, 28, 0}, {255, 100, 0}};
  const std::vector<double> spill = {1.5, 2, 3};
  for (const char* name : {"bokeh", "super_resolution"}) {
    const Mode& mode = mode_named(name);
    const size_t count = mode.evs.size();
    const auto ridge_top = [&](int bloom) {
      shoot(mode, {sky_and_ridge.end() - count, sky_and_ridge.end()},
            {spill.end() - count, spill.end()}, bloom);
      const cv::Mat y = burst->fuse(mode.entry()).y;
      return cv::mean(y.rowRange(kRidgeTop + 1, kRidgeTop + 1 + kBloom))[0];
    };
    const double sharp = ridge_top(0);
    EXPECT_LT(ridge_top(kBloom) - sharp, 16) << name;
  }
}

// A dark pole in a sky that the brighter frames clip. The flash capture draws its weight maps at
// full size and blurs them up to the coarse levels, where they lend the bright frame that shows the
// pole well its weight over the sky beside it: its coarse levels must not lay its clipped sky there
// as a glow along the pole.
TEST_F(DarkEdge, TheFlashBlendDrawsNoGlowBesideADarkPole) {
  const test::Scene wide({640, 480});
  constexpr int kPole = 300, kWidth = 36;
  // sky and pole, darkest frame first, each spilt across the pole's edges by a width of its own
  const cv::Vec2d sky_and_pole[] = {{180, 15}, {253, 40}, {255, 115}, {255, 115}};
  const double spill[] = {1.5, 2, 3, 3};
  const Mode& mode = mode_named("flash");
  AlignedBurst pole(wide, mode.evs, mode.camera);
  pole.args.meta.config.hdr_type = QOAI_HDR_FLASH;
  for (size_t k = 0; k < pole.frames.size(); ++k) {
    cv::Mat_<float> luma(wide.size(), static_cast<float>(sky_and_pole[k][0]));
    luma.colRange(kPole, kPole + kWidth) = sky_and_pole[k][1];
    cv::GaussianBlur(luma, luma, {0, 0}, spill[k]);
    luma.convertTo(pole.frames[k].y, CV_8U);
    pole.frames[k].uv = cv::Scalar::all(128);
  }
  const cv::Mat y = pole.fuse(mode.entry()).y;
  // the sky `from` to `to` pixels beside the pole, on both sides
  const auto band = [&](int from, int to) {
    return (cv::mean(y(cv::Rect(kPole + kWidth + from, 100, to - from, 280)))[0] +
            cv::mean(y(cv::Rect(kPole - to, 100, to - from, 280)))[0]) /
           2;
  };
  EXPECT_LT(band(4, 20) - band(45, 60), 1);
}

// Where the brighter frames clip the sky, the ridge's fine levels come from the frames that show it
// well, and its coarse levels from the darker ones. The thin dark rim along the ridge's top, which
// every frame shows in proportion to its exposure, must come out no deeper, in proportion to the
// ridge beneath it, than in the frame that shows it deepest: the brighter frames' detail, as many
// levels deep as their exposure makes it, would lay it on the darker base as a dark outline. Nor
// may it come out as a pale line instead.
TEST_F(DarkEdge, LaysNoDarkOutlineAlongItWhereTheBrighterFramesClipTheSky) {
  // How far the rim lies below the ridge 8 to 24 pixels beneath it, as a share of the latter.
  const auto depth = [](const cv::Mat& y) {
    const double rim = cv::mean(y.rowRange(kRidgeTop + 1, kRidgeTop + kRimRows))[0];
    return 1 - rim / cv::mean(y.rowRange(kRidgeTop + 8, kRidgeTop + 24))[0];
  };
  // sky, ridge and rim, darkest frame first: the reference clips the sky, or only the brightest
  // frame does
  const std::vector<cv::Vec3d> skies[] = {{{110, 24, 20}, {255, 50, 42}, {255, 110, 92}},
                                          {{80, 24, 20}, {200, 50, 42}, {255, 110, 92}}};
  // The reference is the brightest frame, and comes second.
  const Mode two_darker = {.name = "rear_two_darker", .branch = "N", .evs = {-24, 0, -12}};
  for (const Mode& mode : {mode_named("rear"), mode_named("v2"), two_darker}) {
    for (std::vector<cv::Vec3d> levels : skies) {
      const char* name = mode.name;
      if (mode.evs[1] == 0 && mode.evs[2] < 0) std::swap(levels[1], levels[2]);
      shoot(mode, levels, {0.8, 1, 1.2});
      double deepest = 0;
      for (const Frame& frame : burst->frames) deepest = std::max(deepest, depth(frame.y));
      const double fused = depth(burst->fuse(mode.entry()).y);
      EXPECT_LT(fused, deepest) << name << ", sky at " << levels[0][0] << " in the darkest frame";
      EXPECT_GT(fused, -0.1) << name << ", sky at " << levels[0][0] << " in the darkest frame";
    }
  }
}

using Tone = test::GpuTest;

// The scene's light rises from left to right, from black to some times what the reference clips
// at, and each frame shows it at its own exposure and gamma. Wherever the fusion hands the
// highlights from one frame to the next, a brighter part of the scene must not come out darker than
// a duller one, and across the reference's clip, where that handover starts, it must come out
// plainly brighter, not level; and up to where even the darkest frame clips, the highlights must
// keep rising into white, not reach it sooner and flatten what that frame still shows.
TEST_F(Tone, KeepsRisingWithTheLightThroughTheReferencesClip) {
  // Of the light at which the darkest frame clips.
  constexpr double kWhiteNoSooner = 0.95;
  // Of the light at which the reference clips: the span over which the blend hands the highlights
  // to the darker frames, and the least that the tone must still rise across it.
  constexpr double kHandoverStarts = 0.8, kHandoverEnds = 1.1;
  constexpr double kLeastRiseThroughHandover = 5;
  const test::Scene wide({640, 480});
  for (const double most_light : {4.0, 8.0}) {
    cv::Mat_<float> light(wide.size());
    for (int col = 0; col < light.cols; ++col) light.col(col) = most_light * col / (light.cols - 1);
    for (const Mode& mode : kModes) {
      if (mode.face) continue;
      const test::ScopedTuning tuning{mode.tuning};
      AlignedBurst burst(wide, mode.evs, mode.camera);
      burst.args.meta.config.hdr_type = mode.is_flash() ? QOAI_HDR_FLASH : QOAI_HDR_NORMAL;
      burst.args.isSeTrigger = mode.isSeTrigger;
      photograph(burst, light, mode.evs);
      const cv::Mat y = burst.fuse(mode.entry()).y;
      const std::string where = std::string(mode.name) + ", up to " +
                                std::to_string(static_cast<int>(most_light)) + " times the clip";
      EXPECT_LE(largest_reversal(y), 2) << where;
      cv::Mat_<double> profile;
      cv::reduce(y, profile, 0, cv::REDUCE_AVG, CV_64F);
      const auto level_at = [&](double light) {
        return profile(static_cast<int>(std::lround(light / most_light * (profile.cols - 1))));
      };
      EXPECT_GE(level_at(kHandoverEnds) - level_at(kHandoverStarts), kLeastRiseThroughHandover)
          << where;

      // The front camera's darkest frame clips only at the far end of the wider span, where its
      // reference clips nearly the whole scene: its blends still reach white at some four fifths
      // of the way there, and are held here only to keep rising.
      const double darkest_clip = std::exp2(-std::ranges::min(mode.evs) / 6.0);
      if (darkest_clip > most_light || mode.camera == SELFIE_CAMERA1) continue;
      const auto white = std::ranges::find_if(profile, [](double level) { return level >= 255; });
      const double white_light = most_light * (white - profile.begin()) / (profile.cols - 1);
      EXPECT_GE(white_light / darkest_clip, kWhiteNoSooner) << where;
    }
  }
}

// A small white surface with soft folds, which the reference clips all over and the darkest frame
// shows in mid-grey, in a scene of mid-tones that the fusion lifts towards the reference: the rear
// blends must keep the folds that only the darkest frame holds, not lift the surface into the last
// levels below white, where the finished luma rolls them flat.
TEST_F(Tone, KeepsTheFoldsOfASurfaceThatOnlyTheDarkestFrameShows) {
  // Of the darkest frame's contrast across the folds. Held short of the roll-off the blends keep
  // 0.6 of it and more; lifted into it, the V2 blend keeps less than a fifth.
  constexpr double kLeastKept = 0.4;
  const test::Scene wide({640, 480});
  const cv::Rect surface(400, 180, 96, 96);
  cv::Mat_<float> light(wide.size());
  for (int row = 0; row < light.rows; ++row) {
    for (int col = 0; col < light.cols; ++col) {
      light(row, col) = 0.05f + 0.5f * col / (light.cols - 1);
    }
  }
  for (int row = 0; row < surface.height; ++row) {
    for (int col = 0; col < surface.width; ++col) {
      const double folds = std::sin(2 * CV_PI * col / 32) * std::sin(2 * CV_PI * row / 32);
      light(surface.y + row, surface.x + col) = static_cast<float>(1.4 + 0.1 * folds);
    }
  }
  for (const char* name : {"rear", "v2"}) {
    const Mode& mode = mode_named(name);
    AlignedBurst burst(wide, mode.evs, mode.camera);
    photograph(burst, light, mode.evs);
    const cv::Mat y = burst.fuse(mode.entry()).y;
    const cv::Mat darkest = burst.frames[0].y;
    ASSERT_EQ(cv::countNonZero(burst.frames[burst.reference].y(surface) < 255), 0);

    // The share of the darkest frame's folds in the fused ones, inside the surface's edge.
    EXPECT_GT(texture_kept(y, darkest, inside(surface)), kLeastKept) << name;
  }
}

// A large pale cloth with soft folds in a dim room, photographed with two darker frames: the
// reference, the brightest, clips the cloth all over, and the darkest shows it in mid-grey. The
// gain that matches the fused highlights to the reference's took the cloth into white, and as the
// reference holds nothing there, no later stage brought it back: a tenth of it came out white.
// Rolled off, it stays bright and keeps its folds.
TEST_F(Tone, TwoDarkerFramesKeepThePaleClothThatTheReferenceClips) {
  constexpr double kMostWhite = 0.01;  // of the cloth, at 250 and above
  constexpr double kLeastMean = 235;   // short of it the cloth turns grey
  constexpr double kLeastKept = 1;     // of the darkest frame's contrast across the folds
  const test::Scene room({640, 480});
  const cv::Rect cloth(300, 120, 300, 300);
  cv::Mat_<float> light(room.size());
  for (int row = 0; row < light.rows; ++row) {
    for (int col = 0; col < light.cols; ++col) {
      light(row, col) = 0.02f + 0.4f * col / (light.cols - 1);
    }
  }
  for (int row = 0; row < cloth.height; ++row) {
    for (int col = 0; col < cloth.width; ++col) {
      const double folds = std::sin(2 * CV_PI * col / 24) * std::sin(2 * CV_PI * row / 24);
      light(cloth.y + row, cloth.x + col) = static_cast<float>(2 * (1 + 0.05 * folds));
    }
  }
  const Mode two_darker{.name = "rear_two_darker", .branch = "N", .evs = {-24, 0, -12}};
  AlignedBurst burst(room, two_darker.evs, two_darker.camera);
  photograph(burst, light, two_darker.evs);
  // A tint keeps the cloth out of the neutral clipped pixels that count as no clip.
  for (Frame& frame : burst.frames) {
    frame.uv(cv::Rect(cloth.tl() / 2, cloth.size() / 2)) = cv::Scalar(118, 136);
  }
  const cv::Mat y = burst.fuse(two_darker.entry()).y;
  ASSERT_EQ(cv::countNonZero(burst.frames[burst.reference].y(cloth) < 255), 0);

  const cv::Rect inner = inside(cloth);
  EXPECT_LT(cv::countNonZero(y(inner) >= 250), kMostWhite * inner.area());
  EXPECT_GT(cv::mean(y(inner))[0], kLeastMean);
  EXPECT_GT(texture_kept(y, burst.frames[0].y, inner), kLeastKept);
}

// A small pale cloth in a scene of mid-tones: the reference clips it all over, and the darkest
// frame shows it in mid-grey with its folds. The gain that matches the fused highlights to the
// reference's lifted it past white, and the finer levels' detail, brought to that base and lifted
// once more by the brightness match, took the tops of deep folds further: the finished luma rolled
// them flat at white, on a sixth of the cloth. It must stay short of white, bright, and keep its
// folds.
TEST_F(Tone, TheV2BlendKeepsAPaleClothThatTheReferenceClipsBelowWhite) {
  constexpr double kMostWhite = 0.001;  // of the cloth, at 250 and above
  constexpr double kLeastMean = 235;    // short of it the cloth turns grey
  constexpr double kLeastKept = 0.75;   // of the darkest frame's contrast across the folds
  const test::Scene room({640, 480});
  const cv::Rect cloth(400, 120, 96, 96);
  const Mode& mode = mode_named("v2");
  for (const double folds_depth : {0.15, 0.3}) {
    cv::Mat_<float> light(room.size());
    for (int row = 0; row < light.rows; ++row) {
      for (int col = 0; col < light.cols; ++col) {
        light(row, col) = 0.1f + 0.4f * col / (light.cols - 1);
      }
    }
    for (int row = 0; row < cloth.height; ++row) {
      for (int col = 0; col < cloth.width; ++col) {
        const double folds = std::sin(2 * CV_PI * col / 24) * std::sin(2 * CV_PI * row / 24);
        light(cloth.y + row, cloth.x + col) = static_cast<float>(1.3 * (1 + folds_depth * folds));
      }
    }
    AlignedBurst burst(room, mode.evs, mode.camera);
    photograph(burst, light, mode.evs);
    // A tint keeps the cloth out of the neutral clipped pixels that count as no clip.
    for (Frame& frame : burst.frames) {
      frame.uv(cv::Rect(cloth.tl() / 2, cloth.size() / 2)) = cv::Scalar(118, 136);
    }
    const cv::Mat y = burst.fuse(mode.entry()).y;
    const std::string where = "folds of " + std::to_string(folds_depth);
    ASSERT_GT(cv::countNonZero(burst.frames[burst.reference].y(cloth) == 255),
              cloth.area() * 9 / 10)
        << where;

    const cv::Rect inner = inside(cloth);
    EXPECT_LE(cv::countNonZero(y(inner) >= 250), kMostWhite * inner.area()) << where;
    EXPECT_GT(cv::mean(y(inner))[0], kLeastMean) << where;
    EXPECT_GT(texture_kept(y, burst.frames[0].y, inner), kLeastKept) << where;
  }
}

// A rock in deep shade under a sky that the reference and the bright frame clip: round the rock,
// the coarse levels are the darker frames' sky, and the bright frame's fine levels carry its edge
// against white, so the collapse left the rock at 15, half what the reference itself shows. It must
// come out at least at the reference's level, with its folds.
TEST_F(Tone, KeepsAShadowUnderAClippedSkyAtLeastAtTheReferencesLevel) {
  const test::Scene wide({640, 480});
  const cv::Rect rock(200, 200, 240, 200);
  const cv::Mat_<float> light = rock_under_a_clipped_sky(wide.size(), rock, 0.01);
  const Mode& mode = mode_named("rear");
  AlignedBurst burst(wide, mode.evs, mode.camera);
  photograph(burst, light, mode.evs);
  const cv::Mat y = burst.fuse(mode.entry()).y;
  const cv::Mat reference = burst.frames[burst.reference].y;
  EXPECT_GE(cv::mean(y(inside(rock)))[0], cv::mean(reference(inside(rock)))[0] - 1);
  EXPECT_GT(texture_kept(y, reference, inside(rock)), 0.5);
}

// A dark blade before a sky that the reference and the bright frame clip, in the V2 blend: its
// coarse levels follow the dark frame, which holds the sky, and its finer ones the frames that show
// the blade well, whose detail against their white took it to 27, the dark frame's level, against
// the reference's 50. It must come out at least at the reference's level, with its folds.
TEST_F(Tone, TheV2BlendKeepsADarkBladeBeforeAClippedSkyAtLeastAtTheReferencesLevel) {
  const test::Scene wide({2048, 1536});
  const cv::Rect blade(1004, 144, 40, 1248);
  const cv::Mat_<float> light = rock_under_a_clipped_sky(wide.size(), blade, 0.028);
  const Mode& mode = mode_named("v2");
  AlignedBurst burst(wide, mode.evs, mode.camera);
  photograph(burst, light, mode.evs);
  const cv::Mat y = burst.fuse(mode.entry()).y;
  const cv::Mat reference = burst.frames[burst.reference].y;
  const cv::Rect core = inside(blade, 8);
  EXPECT_GE(cv::mean(y(core))[0], cv::mean(reference(core))[0] - 1);
  EXPECT_GT(texture_kept(y, reference, core), 0.5);
}

// A dark blade before a sky that the reference just clips, over dark ground. The coarse levels of
// the sky mix the reference into the dark frame's sky and come out brighter than it, but its
// detail, which the sky beside the blade takes from the dark frame, rose only by what the dark
// frame shows, while the blade's deep detail spread into the sky: a dark band ran along the blade,
// the sky within 12 to 30 pixels of it 14 levels below the sky far off. It must come out within a
// few of it, and no brighter either.
TEST_F(Tone, TheV2BlendDrawsNoDarkHaloInAClippedSkyBesideADarkBlade) {
  constexpr double kMostHalo = 5;  // levels from the sky far off
  const test::Scene wide({2048, 1536});
  const cv::Rect blade(994, 144, 60, 816);
  constexpr int kGround = 960;  // its first row
  cv::Mat_<float> light = rock_under_a_clipped_sky(wide.size(), blade, 0.05);
  for (int row = 0; row < light.rows; ++row) {
    for (int col = 0; col < light.cols; ++col) {
      const float ripple = std::sin(col / 7.0f) * std::sin(row / 5.0f);
      const float cloud = std::sin(col / 37.0f) * std::sin(row / 23.0f);
      if (row >= kGround) {
        light(row, col) = 0.03f * (1.3f + ripple);
      } else if (!blade.contains({col, row})) {
        light(row, col) = 0.99f * (0.995f + 0.005f * cloud);
      }
    }
  }
  const Mode& mode = mode_named("v2");
  AlignedBurst burst(wide, mode.evs, mode.camera);
  photograph(burst, light, mode.evs);
  const cv::Mat y = burst.fuse(mode.entry()).y;
  const int top = 300, height = 500;
  for (const bool left : {true, false}) {
    const cv::Rect beside(left ? blade.x - 30 : blade.br().x + 12, top, 18, height);
    const cv::Rect far_off(left ? 20 : 1928, top, 100, height);
    EXPECT_NEAR(cv::mean(y(beside))[0], cv::mean(y(far_off))[0], kMostHalo) << left;
  }
}

// The same rock, less deep in shade, in V2 front: the reference has no mid-tones for its match to
// take, so nothing lifted the rock, which came out at 6 against the middle frame's 32. It must come
// out at the middle frame's level, within the little that keeping its folds' contrast holds back.
TEST_F(Tone, TheFrontBlendKeepsAShadowUnderAClippedSkyAtLeastAtTheMiddleFramesLevel) {
  const test::Scene wide({640, 480});
  const cv::Rect rock(200, 200, 240, 200);
  const cv::Mat_<float> light = rock_under_a_clipped_sky(wide.size(), rock, 0.03);
  const Mode& mode = mode_named("v2_front");
  AlignedBurst burst(wide, mode.evs, mode.camera);
  photograph(burst, light, mode.evs);
  const cv::Mat y = burst.fuse(mode.entry()).y;
  const cv::Mat& middle = burst.frames[1].y;
  EXPECT_GE(cv::mean(y(inside(rock)))[0], cv::mean(middle(inside(rock)))[0] - 2);
  EXPECT_GT(texture_kept(y, middle, inside(rock)), 0.5);
}

// A street at night under a bright sign: deep shade that the reference shows nearly black, a ramp
// of lit walls, and the sign, which the reference clips and the darkest frame shows. The flash
// blend lays the bright frames over the shade; its brightness match must take that haze back off,
// so that the shade comes out near the reference's black, without holding the sign further down.
// With the offset held at its limit, the shade came out 23 levels above the reference's 23.
TEST_F(Tone, TheFlashMatchLeavesNoHazeOverTheReferencesBlacks) {
  constexpr double kMostHaze = 8;       // levels off the reference's shade
  constexpr double kSignAtLeast = 225;  // the sign's mean level
  const test::Scene wide({640, 480});
  const cv::Rect shade(0, 0, 160, 480), sign(480, 160, 128, 160);
  cv::Mat_<float> light(wide.size());
  for (int row = 0; row < light.rows; ++row) {
    for (int col = 0; col < light.cols; ++col) {
      light(row, col) = shade.contains({col, row})  ? 0.002f + 0.006f * col / shade.width
                        : sign.contains({col, row}) ? 2.5f
                                                    : 0.05f + 0.6f * row / (light.rows - 1);
    }
  }
  const Mode& mode = mode_named("flash");
  AlignedBurst burst(wide, mode.evs, mode.camera);
  burst.args.meta.config.hdr_type = QOAI_HDR_FLASH;
  burst.args.ev_pos_value = 2;  // the longest bright frame, whose haze the match weighs most
  photograph(burst, light, mode.evs);
  const cv::Mat y = burst.fuse(mode.entry()).y;
  const cv::Mat& reference = burst.frames[burst.reference].y;
  ASSERT_EQ(cv::countNonZero(reference(sign) < 255), 0);

  const cv::Rect inner_shade(16, 16, 128, 448);
  const double haze = cv::mean(y(inner_shade))[0] - cv::mean(reference(inner_shade))[0];
  EXPECT_LT(std::abs(haze), kMostHaze);
  EXPECT_GT(cv::mean(y(sign))[0], kSignAtLeast);
}

// Patches of a pale sky through dark leaves, with a fine texture: the darkest frame holds them well
// below its clip and the brighter two clip them. The fine levels' detail and the flash match took
// their lighter parts onto white (3254 pixels at 250 and above, the sky at 246 on average); they
// must stay below it, nearly as light, with the texture that the darkest frame shows (0.46 of it
// is kept, where the bend squeezes the rise under white).
TEST_F(Tone, TheFlashKeepsTheSkyThatTheDarkestFrameHoldsBelowWhite) {
  constexpr int kPatch = 5;  // pixels, every other one of a grid of 10
  const test::Scene wide({640, 480});
  const cv::Rect canopy(160, 120, 320, 240);
  cv::Mat_<float> light(wide.size());
  cv::Mat1b sky(wide.size(), 0);
  for (int row = 0; row < light.rows; ++row) {
    for (int col = 0; col < light.cols; ++col) {
      const float texture = std::sin(col / 1.5f) * std::cos(row / 2.1f);
      sky(row, col) =
          canopy.contains({col, row}) && col % (2 * kPatch) < kPatch && row % (2 * kPatch) < kPatch;
      light(row, col) =
          sky(row, col) ? 1.24f * (1 + 0.12f * texture) : 0.05f * (1 + 0.4f * texture);
    }
  }
  sky *= 255;
  const Mode& mode = mode_named("flash");
  AlignedBurst burst(wide, mode.evs, mode.camera);
  burst.args.meta.config.hdr_type = QOAI_HDR_FLASH;
  photograph(burst, light, mode.evs);
  const cv::Mat& darkest = burst.frames[0].y;
  ASSERT_EQ(cv::countNonZero(sky & (darkest > 170)), 0);
  ASSERT_EQ(cv::countNonZero(sky & (burst.frames[1].y < 250)), 0);
  const cv::Mat y = burst.fuse(mode.entry()).y;

  EXPECT_EQ(cv::countNonZero(sky & (y >= 250)), 0);
  EXPECT_GE(cv::mean(y, sky)[0], 240) << "the sky greyed";
  // How much of the darkest frame's texture the sky keeps, as the slope of one over the other.
  cv::Mat1f fused, held;
  y.convertTo(fused, CV_32F);
  darkest.convertTo(held, CV_32F);
  fused -= cv::mean(fused, sky)[0];
  held -= cv::mean(held, sky)[0];
  EXPECT_GT(cv::mean(fused.mul(held), sky)[0] / cv::mean(held.mul(held), sky)[0], 0.4)
      << "the texture is flattened";
}

// A beach in the sun, which the reference clips all over but for a strip of shade, with ripples in
// the sand that the darker frames show. The front camera's match brings the shade towards the
// reference's level; it must not lift the sand with it into the last levels below white, where the
// roll-off flattens its ripples. Lifted all the way to the shade's level, the sand kept 0.63 of the
// darkest frame's ripples and came out at 232.
TEST_F(Tone, KeepsTheRipplesOfASandThatTheReferenceClips) {
  constexpr double kLeastKept = 0.9;
  constexpr double kBrightest = 225;  // the sand's mean level
  const test::Scene wide({640, 480});
  const cv::Rect sand(160, 0, 480, 480);
  cv::Mat_<float> light(wide.size());
  for (int row = 0; row < light.rows; ++row) {
    for (int col = 0; col < light.cols; ++col) {
      const double ripples = std::sin(2 * CV_PI * col / 24) * std::sin(2 * CV_PI * row / 40);
      light(row, col) = sand.contains({col, row}) ? static_cast<float>(2.2 + 0.25 * ripples)
                                                  : 0.05f + 0.6f * row / (light.rows - 1);
    }
  }
  const Mode& mode = mode_named("v2_front");
  AlignedBurst burst(wide, mode.evs, mode.camera);
  photograph(burst, light, mode.evs);
  const cv::Mat y = burst.fuse(mode.entry()).y;
  const cv::Rect inner = inside(sand, 24);
  ASSERT_EQ(cv::countNonZero(burst.frames[burst.reference].y(inner) < 254), 0);

  EXPECT_LT(cv::mean(y(inner))[0], kBrightest);
  EXPECT_GT(texture_kept(y, burst.frames[0].y, inner), kLeastKept);
}

// A pale sky in a corner over a lit cliff, as the three frames show them: the darkest frame holds
// the sky below white with its rise, from `darkest_sky` across by 20 levels, and shows the cliff
// nearly black; the middle frame shows the sky at `middle_sky`, the reference white, and both show
// the cliff in the mid-tones. Returns the picture of the mode named `mode_name` and the darkest
// frame.
std::pair<cv::Mat, cv::Mat> front_sky_over_cliff(cv::Rect sky, float darkest_sky, float middle_sky,
                                                 const char* mode_name = "v2_front") {
  const cv::Size size(1024, 768);
  // Each frame's cliff rises from its first level by its second, top to bottom.
  const std::array<cv::Vec2f, 3> cliffs = {{{10, 30}, {40, 80}, {90, 100}}};
  const Mode& mode = mode_named(mode_name);
  AlignedBurst burst(test::Scene(size), mode.evs, mode.camera);
  for (size_t k = 0; k < burst.frames.size(); ++k) {
    cv::Mat1b y(size);
    for (int row = 0; row < y.rows; ++row) {
      for (int col = 0; col < y.cols; ++col) {
        const float across = 20.0f * (col - sky.x) / sky.width;
        const float in_sky = k == 0 ? darkest_sky + across : k == 1 ? middle_sky : 255;
        const float on_cliff = cliffs[k][0] + cliffs[k][1] * row / (size.height - 1);
        y(row, col) = cv::saturate_cast<uchar>(sky.contains({col, row}) ? in_sky : on_cliff);
      }
    }
    burst.frames[k].y = y;
    burst.frames[k].uv = cv::Scalar::all(128);
  }
  return {burst.fuse(mode.entry()).y, burst.frames[0].y};
}

// The front camera's coarse levels set the sky that only the darkest frame holds on the base that
// the reference gives the cliff, some 50 levels over white, and V2 front brought it out white
// throughout, with a twentieth of the darkest frame's rise, and the selfie at 243, 8 % of it from
// 250 up. Nor may the selfie's sky, which its collapse fits and its match stretches again after
// the blend has lowered it, fall far below the darkest frame's own level.
TEST_F(Tone, TheFrontCamerasBlendKeepsTheSkyThatOnlyTheDarkestFrameHolds) {
  constexpr double kBrightest = 246;   // the sky's mean level; the darkest frame's is 225
  constexpr double kDarkest = 210;     // the same
  constexpr double kMostWhite = 0.01;  // of the sky's pixels, from 250 up
  constexpr double kLeastKept = 0.5;   // of the darkest frame's rise across the sky
  const cv::Rect sky(640, 0, 384, 200);
  const cv::Rect inner = inside(sky, 24);
  for (const char* name : {"selfie", "v2_front"}) {
    SCOPED_TRACE(name);
    const auto [y, darkest] = front_sky_over_cliff(sky, 215, 255, name);

    EXPECT_LT(cv::mean(y(inner))[0], kBrightest);
    EXPECT_GT(cv::mean(y(inner))[0], kDarkest);
    EXPECT_LT(cv::countNonZero(y(inner) >= 250), kMostWhite * inner.area());
    EXPECT_GT(texture_kept(y, darkest, inner), kLeastKept);
  }
}

// The same sky well below white in the darkest frame, which the middle frame only just clips, as
// a blue sky at dusk: the coarse levels set it a little over white, and the collapse brought it
// back near white, at 245 in V2 front and 243 in the selfie, some 65 levels above the darkest
// frame, where a sky's colour is lost.
TEST_F(Tone, TheFrontCamerasBlendKeepsASkyJustOverWhiteOffTheLastLevels) {
  constexpr double kBrightest = 230;  // the sky's mean level; the darkest frame's is 180
  constexpr double kLeastKept = 0.7;  // of the darkest frame's rise across the sky
  const cv::Rect sky(640, 0, 384, 200);
  const cv::Rect inner = inside(sky, 24);
  for (const char* name : {"selfie", "v2_front"}) {
    SCOPED_TRACE(name);
    const auto [y, darkest] = front_sky_over_cliff(sky, 170, 250, name);

    EXPECT_LT(cv::mean(y(inner))[0], kBrightest);
    EXPECT_GT(texture_kept(y, darkest, inner), kLeastKept);
  }
}

// A pale plaster wall in a corner over a lit cliff, in V2 front: the darkest frame holds the wall
// at 151 with its plaster's relief of 6 levels either way, the middle frame a few levels below
// white, and the reference clips it. The collapse leaves the wall just below white, and the
// brightness match, lifting the cliff, carried the relief's light side onto white: 1,570 of the
// wall's pixels from 250 up, which every frame but the reference shows shaded. They must stay below
// white, with the relief kept at least as deep as the darkest frame shows it.
TEST_F(Tone, V2FrontKeepsThePlasterOfAWallThatTheDarkestFrameHoldsBelowWhite) {
  constexpr double kLeastLevel = 235;  // the wall's mean
  const cv::Size size(1024, 768);
  const cv::Rect wall(640, 0, 384, 200);
  // Each frame's wall and its relief, and its cliff, which rises from its first level by its
  // second, top to bottom.
  const std::array<cv::Vec2f, 3> walls = {{{151, 6}, {244, 9.6f}, {255, 0}}};
  const std::array<cv::Vec2f, 3> cliffs = {{{10, 30}, {40, 80}, {90, 100}}};
  const Mode& mode = mode_named("v2_front");
  AlignedBurst burst(test::Scene(size), mode.evs, mode.camera);
  for (size_t k = 0; k < burst.frames.size(); ++k) {
    cv::Mat1b y(size);
    for (int row = 0; row < y.rows; ++row) {
      for (int col = 0; col < y.cols; ++col) {
        const double relief = std::sin(2 * CV_PI * col / 16) * std::sin(2 * CV_PI * row / 11.2);
        const double on_wall = walls[k][0] + walls[k][1] * relief;
        const double on_cliff = cliffs[k][0] + cliffs[k][1] * row / (size.height - 1);
        y(row, col) = cv::saturate_cast<uchar>(wall.contains({col, row}) ? on_wall : on_cliff);
      }
    }
    burst.frames[k].y = y;
    burst.frames[k].uv = cv::Scalar::all(128);
  }
  const cv::Mat y = burst.fuse(mode.entry()).y;
  const cv::Rect inner = inside(wall, 24);

  EXPECT_EQ(cv::countNonZero(y(inner) >= 250), 0);
  EXPECT_GT(cv::mean(y(inner))[0], kLeastLevel);
  EXPECT_GT(texture_kept(y, burst.frames[0].y, inner), 1);
}

// The front camera's match lifts a scene's shade towards the reference's level. Where the reference
// is white over much of its frame, the lift must not carry what the darker frames recovered there
// into the last levels below white: a bright sand with ripples over three quarters of the frame
// keeps its ripples and stays at the roll-off's knee. Lifted whole, the sand came out at 234 and
// kept 0.64 of the darkest frame's ripples. A few small lights are no such area, and leave the
// shade lifted as far as it is without them.
TEST_F(Tone, HoldsTheFrontLiftShortOfWhiteWhereTheReferenceClipsMuchOfTheFrame) {
  constexpr double kLeastKept = 0.9;
  constexpr double kBrightest = 220;  // the sand's mean level
  constexpr double kMostShadeChange = 1;
  const test::Scene wide({640, 480});
  const Mode& mode = mode_named("v2_front");
  const auto shade = [&](int row) { return 0.05f + 0.6f * row / (wide.size().height - 1); };
  AlignedBurst burst(wide, mode.evs, mode.camera);
  const auto fused_from = [&](const cv::Mat_<float>& light) {
    photograph(burst, light, mode.evs);
    return burst.fuse(mode.entry()).y;
  };

  const cv::Rect sand(160, 0, 480, 480);
  cv::Mat_<float> beach(wide.size());
  for (int row = 0; row < beach.rows; ++row) {
    for (int col = 0; col < beach.cols; ++col) {
      const double ripples = std::sin(2 * CV_PI * col / 24) * std::sin(2 * CV_PI * row / 40);
      beach(row, col) =
          sand.contains({col, row}) ? static_cast<float>(3.5 * (1 + 0.11 * ripples)) : shade(row);
    }
  }
  const cv::Mat y = fused_from(beach);
  const cv::Rect inner = inside(sand, 24);
  ASSERT_EQ(cv::countNonZero(burst.frames[burst.reference].y(inner) < 254), 0);
  EXPECT_LT(cv::mean(y(inner))[0], kBrightest);
  EXPECT_GT(texture_kept(y, burst.frames[0].y, inner), kLeastKept);

  // Six lights of 16 by 16, a hundredth of the frame, in the top row of the shade.
  cv::Mat_<float> room(wide.size());
  for (int row = 0; row < room.rows; ++row) room.row(row) = shade(row);
  const cv::Mat dark_room = fused_from(room);
  for (int k = 0; k < 6; ++k) room(cv::Rect(48 + 96 * k, 32, 16, 16)) = 3.5f;
  const cv::Mat lit_room = fused_from(room);
  const cv::Rect below_the_lights(0, 160, 640, 320);
  EXPECT_NEAR(cv::mean(lit_room(below_the_lights))[0], cv::mean(dark_room(below_the_lights))[0],
              kMostShadeChange);
}

class Fusion : public test::GpuTest {
 protected:
  const test::Scene scene{{320, 240}};
};

TEST_F(Fusion, RefusesWhatItCannotFuse) {
  const auto process = &MyMergeMertens::process;
  const auto process_flash = &MyMergeMertens::process_flash;
  EXPECT_THROW(AlignedBurst(scene, {-12, 0}).fuse(process), cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {-18, -9, 0, 6}, REAR_TELE).fuse(process), cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {-12, 0, 6}).fuse(process_flash), cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {-12, 0, 6, 6}, SELFIE_CAMERA1).fuse(process_flash),
               cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {0}).fuse(&MyMergeMertens::process_0mm), cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {-18, -12, -6, 0}).fuse(&MyMergeMertens::process_0mm),
               cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {-18, -9, 0}).fuse(&MyMergeMertens::process_selfie),
               cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {-9, 0}, SELFIE_CAMERA1).fuse(&MyMergeMertens::process_selfie),
               cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {-12, 0}).fuse(&MyMergeMertens::process_v2), cv::Exception);
  EXPECT_THROW(AlignedBurst(scene, {-12, 0}).fuse(test::process_low_light), cv::Exception);
  EXPECT_THROW(AlignedBurst(test::Scene({64, 12}), {-12, 0, 6}).fuse(test::process_low_light),
               cv::Exception);

  AlignedBurst burst(scene, {-12, 0, 6});
  cv::Mat uv;
  const MyMergeMertens without_opencl(false, burst.args, burst.debug_info);
  test::expect_refusals({
      {"is_opencl_usable", [&] { without_opencl.process(burst.upload(), burst.hdr_data, uv); }},
      {"hdrargs.meta.is_selfie()",
       [&] { without_opencl.process_selfie(burst.upload(), burst.hdr_data, uv); }},
  });
  burst.dark_masks[0] = cv::Mat(8, 8, CV_8UC1, 255);
  EXPECT_THROW(burst.fuse(), cv::Exception);
}

TEST_F(Fusion, LeavesTheChromaAloneWhenTheHostFlushes) {
  AlignedBurst burst(scene, {-12, 0, 6});
  burst.args.callback = [](long, long, void*) { return 7L; };
  EXPECT_EQ(cv::norm(burst.fuse().uv), 0);
}

TEST_F(Fusion, KeepsAMaskedGhostOutOfTheHighlights) {
  const cv::Rect ghost = inside(scene.window(), 24);
  AlignedBurst burst(scene, {-12, 0, 6});
  for (cv::Mat& mask : burst.dark_masks) mask(inside(ghost, -8)) = 0;
  const cv::Rect ghost_uv(ghost.tl() / 2, ghost.size() / 2);
  const Frame clean = burst.fuse();
  burst.frames[0].uv(ghost_uv) = cv::Scalar(60, 200);
  EXPECT_TRUE(test::matches(burst.fuse().uv(ghost_uv), clean.uv(ghost_uv), 4));
}

// Six coloured patches on a grey ground, photographed through a plain gamma curve in a bracket with
// two darker frames, whose reference is the brightest.
struct ColourPatches {
  explicit ColourPatches(cv::Size size) : light(size, CV_32FC3, cv::Scalar::all(0.18)) {
    const cv::Scalar colours[] = {{0.1, 0.25, 0.5},   {0.15, 0.5, 0.2}, {0.5, 0.15, 0.1},
                                  {0.45, 0.45, 0.15}, {0.2, 0.1, 0.4},  {0.45, 0.3, 0.15}};
    for (int k = 0; k < 6; ++k) {
      patches.emplace_back(16 + k % 3 * 100, 24 + k / 3 * 104, 88, 88);
      light(patches.back()) = colours[k];
    }
  }

  // Replaces the frames of a burst of `evs`.
  void photograph(AlignedBurst& burst) const {
    for (size_t k = 0; k < evs.size(); ++k) {
      cv::Mat bgr;
      test::exposed_light(light, evs[k]).convertTo(bgr, CV_8UC3, 255);
      burst.frames[k] = test::from_bgr(bgr);
    }
  }

  const std::vector<int> evs = {-24, 0, -12};
  cv::Mat light;
  std::vector<cv::Rect> patches;
};

// The chroma of a patch, away from its edge, in the frame's chroma plane.
cv::Mat patch_chroma(const Frame& frame, cv::Rect patch) {
  const cv::Rect inner = inside(patch);
  return frame.uv(cv::Rect(inner.tl() / 2, inner.size() / 2));
}

// The fused colours must be as strong, against the fused luma, as the frames show them: through a
// plain gamma curve every frame has the reference's chroma for its luma, and a darker frame lifted
// to the fused level only part of the way would pale the patches; through a camera's tone curve,
// which pales the brighter frames, the darker ones have the richer colours, and lifting them all
// the way would oversaturate the patches.
TEST_F(Fusion, TwoDarkerFramesGiveTheirColoursAtTheFusedLevel) {
  // Of the reference's chroma over luma. Lifted with a fixed part of 0.7 of their change in luma,
  // the darker frames' colours come out at some 0.85 of the reference's in a plain bracket; lifted
  // in full, at some 1.15 through a tone curve.
  constexpr double kLeast = 0.93, kMost = 1.1;
  constexpr double kToneCurvesFollow = 0.6;  // the power of the luma ratio that its chroma follows
  const ColourPatches scene_patches(scene.size());
  const auto chroma_over_luma = [](const Frame& frame, cv::Rect patch) {
    return colourfulness(frame, inside(patch)) / cv::mean(frame.y(inside(patch)))[0];
  };
  for (const bool tone_curve : {false, true}) {
    AlignedBurst burst(scene, scene_patches.evs);
    scene_patches.photograph(burst);
    const Frame& reference = burst.frames[burst.reference];
    if (tone_curve) {
      const auto small_luma = [](const Frame& frame) {
        cv::Mat luma;
        cv::resize(frame.y, luma, frame.uv.size(), 0, 0, cv::INTER_AREA);
        luma.convertTo(luma, CV_32F);
        return luma;
      };
      const cv::Mat reference_luma = small_luma(reference);
      for (Frame& frame : burst.frames) {
        // The chroma that the gamma curve gave, times this.
        cv::Mat_<float> gain;
        cv::pow(small_luma(frame) / reference_luma, kToneCurvesFollow - 1, gain);
        cv::Mat_<cv::Vec2f> uv;
        frame.uv.convertTo(uv, CV_32FC2, 1, -128);
        for (int row = 0; row < uv.rows; ++row) {
          for (int col = 0; col < uv.cols; ++col) uv(row, col) *= gain(row, col);
        }
        uv.convertTo(frame.uv, CV_8UC2, 1, 128);
      }
    }
    const Frame fused = burst.fuse();
    for (size_t k = 0; k < scene_patches.patches.size(); ++k) {
      const cv::Rect patch = scene_patches.patches[k];
      const double kept = chroma_over_luma(fused, patch) / chroma_over_luma(reference, patch);
      EXPECT_GT(kept, kLeast) << "patch " << k << (tone_curve ? ", through a tone curve" : "");
      EXPECT_LT(kept, kMost) << "patch " << k << (tone_curve ? ", through a tone curve" : "");
    }
  }
}

// Every frame has the same colour noise, so a darker frame lifted to the fused level has more of it
// for its colour. The fused colours must be no noisier than the reference shows them.
TEST_F(Fusion, TwoDarkerFramesLiftNoColourNoiseAboveTheReferences) {
  // Of the reference's chroma noise in the patches.
  constexpr double kMost = 1.05;
  constexpr double kChromaNoise = 3;  // grey levels
  const ColourPatches scene_patches(scene.size());
  AlignedBurst burst(scene, scene_patches.evs);
  scene_patches.photograph(burst);
  for (size_t k = 0; k < burst.frames.size(); ++k) {
    cv::Mat noise(burst.frames[k].uv.size(), CV_32FC2);
    cv::theRNG().state = 7 + k;
    cv::randn(noise, 0, kChromaNoise);
    cv::Mat uv;
    burst.frames[k].uv.convertTo(uv, CV_32FC2);
    cv::Mat(uv + noise).convertTo(burst.frames[k].uv, CV_8UC2);
  }
  const Frame fused = burst.fuse();
  const Frame& reference = burst.frames[burst.reference];
  const auto chroma_noise = [](const Frame& frame, cv::Rect patch) {
    cv::Scalar mean, deviation;
    cv::meanStdDev(patch_chroma(frame, patch), mean, deviation);
    return std::hypot(deviation[0], deviation[1]);
  };
  for (size_t k = 0; k < scene_patches.patches.size(); ++k) {
    const cv::Rect patch = scene_patches.patches[k];
    EXPECT_LT(chroma_noise(fused, patch), kMost * chroma_noise(reference, patch)) << "patch " << k;
  }
}

TEST_F(Fusion, FourFramesOpenTheShadowsOfADarkSceneWithoutTheDarkestFrame) {
  const test::Scene dim_scene({352, 256});
  AlignedBurst burst(dim_scene, {-40, -32, -20, -8});
  burst.reference = 2;
  const Frame fused = burst.fuse();
  const cv::Rect object = dim_scene.object();
  EXPECT_GT(test::fine_detail(fused.y(object)), 1.3 * test::fine_detail(burst.frames[2].y(object)));

  burst.frames[0].y(object) = 0;
  EXPECT_TRUE(test::matches(burst.fuse().y, fused.y, 2));
}

// The low-light frames all carry the reference's noise. The fusion damps the finest detail of the
// size of noise as far as that noise asks: a dark scene's is taken down, and a bright one keeps
// the fine texture that stands out from its light noise.
TEST_F(Fusion, TheLowLightFusionDampsDetailOfTheSizeOfItsFramesNoise) {
  const auto fused_from = [&](const cv::Mat& picture, double noise) {
    cv::Mat grain(picture.size(), CV_32F), noisy;
    cv::RNG(1).fill(grain, cv::RNG::NORMAL, 0, noise);
    cv::add(picture, grain, noisy, cv::noArray(), CV_8U);
    AlignedBurst burst(scene, {-12, 0, 6});
    for (Frame& frame : burst.frames) {
      frame.y = noisy.clone();
      frame.uv = cv::Scalar::all(128);
    }
    return std::pair(noisy, burst.fuse(test::process_low_light).y);
  };
  const cv::Mat grey(scene.size(), CV_8UC1, cv::Scalar(100));
  const cv::Rect area = inside(cv::Rect({}, scene.size()), 16);

  const auto [dark, dark_fused] = fused_from(grey, 7);
  EXPECT_LT(test::fine_detail(dark_fused(area), 1), 0.8 * test::fine_detail(dark(area), 1));

  // Stripes of 2 pixels, 6 levels apart, beside a flat sky.
  const cv::Rect textured(area.x, area.y, area.width / 2, area.height);
  cv::Mat stripes = grey.clone();
  cv::Mat striped = stripes(textured);
  for (int x = 0; x < striped.cols; x += 4) striped.colRange(x, x + 2) += 6;
  const cv::Mat bright_fused = fused_from(stripes, 1.5).second;
  cv::Mat pattern, kept;
  striped.convertTo(pattern, CV_64F);
  bright_fused(textured).convertTo(kept, CV_64F);
  pattern -= cv::mean(pattern)[0];
  kept -= cv::mean(kept)[0];
  EXPECT_GT(kept.dot(pattern) / pattern.dot(pattern), 0.7);
}

// The three-frame capture's brightest frame is the reference through a curve that lifts its
// shadows, noise and all. Where the reference is flat its lifted noise must not come out in the
// picture above the reference's own; a faint texture in the same shadow must stay.
TEST_F(Fusion, TheThreeFrameLowLightFusionDampsTheLiftedNoiseOfFlatShadowsOnly) {
  constexpr double kNoise = 2;  // grey levels of the reference
  constexpr int kShadow = 32;   // grey level
  constexpr int kSquares = 4;   // grey levels on either side of the shadow's, in squares of 4
  cv::Mat clean(scene.size(), CV_8UC1, cv::Scalar(kShadow));
  const cv::Rect flat(0, 0, scene.size().width / 2, scene.size().height);
  const cv::Rect textured(flat.width, 0, flat.width, flat.height);
  for (int row = 0; row < clean.rows; ++row) {
    for (int col = textured.x; col < clean.cols; ++col) {
      clean.at<uchar>(row, col) += ((row / 4 + col / 4) % 2 ? kSquares : -kSquares);
    }
  }
  cv::Mat grain(scene.size(), CV_32F), reference;
  cv::RNG(3).fill(grain, cv::RNG::NORMAL, 0, kNoise);
  cv::add(clean, grain, reference, cv::noArray(), CV_8U);
  cv::Mat lift(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v)
    lift.at<uchar>(v) = cv::saturate_cast<uchar>(v + v * (1 - v / 255.0));

  const auto fused = [&](bool lifted) {
    AlignedBurst burst(scene, {-12, 0, 6});
    burst.frames[0].y = reference / 4;
    burst.frames[1].y = reference.clone();
    cv::LUT(reference, lift, burst.frames[2].y);
    for (Frame& frame : burst.frames) frame.uv = cv::Scalar::all(128);
    return burst
        .fuse([&](const MyMergeMertens& merge, FusionInput input, HDRData& data, cv::Mat& uv) {
          input.bright_frame_lifts_reference = lifted;
          return test::process_low_light(merge, std::move(input), data, uv);
        })
        .y;
  };
  const cv::Mat damped = fused(true), undamped = fused(false);
  const cv::Rect flat_inside = inside(flat, 16), textured_inside = inside(textured, 16);
  const double own = test::fine_detail(reference(flat_inside), 1);
  EXPECT_GT(test::fine_detail(undamped(flat_inside), 1), 1.2 * own);
  EXPECT_LT(test::fine_detail(damped(flat_inside), 1), own);

  const auto squares = [&](const cv::Mat& y) {
    cv::Mat_<double> pattern, kept;
    clean(textured_inside).convertTo(pattern, CV_64F);
    y(textured_inside).convertTo(kept, CV_64F);
    pattern -= cv::mean(pattern)[0];
    kept -= cv::mean(kept)[0];
    return kept.dot(pattern) / pattern.dot(pattern);
  };
  EXPECT_GT(squares(damped), 0.95 * squares(undamped));
}

// A bright, unclipped surface with fine ripples beside darker tones, in the low-light fusion. On a
// smooth tone curve the reference shows the ripples at twice the contrast of the frame two stops
// darker, to which the tables hand the surface over: the fine levels must take them from the
// reference. Where a curve's shoulder flattens the reference's ripples instead, they must stay the
// darker frame's.
TEST_F(Fusion, TheLowLightFusionTakesTheFineTextureOfItsBrightsFromTheFrameThatShowsMore) {
  struct Case {
    const char* curve;
    double reference_contrast;  // of the ripples that the reference sees, to the other frames
    bool from_reference;        // the frame that shows more of them
    double least_kept;          // of that frame's ripples
  };
  // Weighted as the tones are, the fusion kept 0.66 of the reference's ripples; taking the
  // reference's texture wherever it is well exposed, 0.69 of the darker frame's in the shoulder.
  const Case cases[] = {{"smooth", 1, true, 0.8}, {"shoulder", 0.3, false, 0.8}};
  const cv::Rect surface(160, 0, 160, 240);
  const std::vector<int> evs = {-12, 0, 6};
  for (const Case& c : cases) {
    AlignedBurst burst(scene, evs);
    for (size_t k = 0; k < burst.frames.size(); ++k) {
      const double contrast = evs[k] == 0 ? 0.1 * c.reference_contrast : 0.1;
      cv::Mat_<float> light(scene.size());
      for (int row = 0; row < light.rows; ++row) {
        for (int col = 0; col < light.cols; ++col) {
          const double ripples = std::sin(2 * CV_PI * col / 12) * std::sin(2 * CV_PI * row / 16);
          light(row, col) = surface.contains({col, row})
                                ? static_cast<float>(0.56 * (1 + contrast * ripples))
                                : 0.01f + 0.2f * row / (light.rows - 1);
        }
      }
      test::exposed_light(light, evs[k]).convertTo(burst.frames[k].y, CV_8U, 255);
      burst.frames[k].uv = cv::Scalar::all(128);
    }
    const cv::Mat y = burst.fuse(test::process_low_light).y;
    const cv::Rect inner = inside(surface, 16);
    ASSERT_EQ(cv::countNonZero(burst.frames[burst.reference].y(inner) > 230), 0);

    const cv::Mat& shown = burst.frames[c.from_reference ? burst.reference : 0].y;
    cv::Mat_<double> fused_ripples, shown_ripples;
    y(inner).convertTo(fused_ripples, CV_64F);
    shown(inner).convertTo(shown_ripples, CV_64F);
    fused_ripples -= cv::mean(fused_ripples)[0];
    shown_ripples -= cv::mean(shown_ripples)[0];
    const double kept = fused_ripples.dot(shown_ripples) / shown_ripples.dot(shown_ripples);
    EXPECT_GT(kept, c.least_kept) << c.curve;
  }
}

TEST_F(Fusion, DumpsOnlyTheStagesThatAreSwitchedOn) {
  const test::ScopedDeviceRoot root;
  const std::filesystem::path folder = root.path("/data/vendor/camera/x").parent_path();
  set_dump_prefix(folder.string() + "/");
  set_dump_config(*Tuning::parse("{COLLAPSED_Y: true, DARK_MASK: true, ADJUSTED_Y: false}"));
  const ScopeExit reset([] { set_dump_config({}); });
  AlignedBurst(scene, {-12, 0, 6}).fuse();
  AlignedBurst(test::Scene({96, 64}), {-18, -10, 0, 6}).fuse();

  std::set<std::string> files;
  for (const auto& file : std::filesystem::directory_iterator(folder))
    files.insert(file.path().stem());
  EXPECT_EQ(files, (std::set<std::string>{"COLLAPSED_Y", "COLLAPSED_Y-1_cli_dst_y",
                                          "COLLAPSED_Y-2_2ndFusion", "COLLAPSED_Y-3_clhe",
                                          "COLLAPSED_Y-6_final_y", "DARK_MASK-0", "DARK_MASK-1"}));
}

// Both pipelines are handed the normal capture's one lock.
TEST_F(Fusion, OnlyTheFourFramePipelineRemembersAScene) {
  const cv::Rect face = scene.object();
  Face_relate_para lock;  // kept from capture to capture
  const auto fuse = [&](AlignedBurst& burst) {
    burst.face_lock = lock;
    const cv::Mat luma = burst.fuse().y;
    lock = burst.face_lock;
    return luma;
  };
  const auto fuse_three = [&] {
    AlignedBurst burst(scene, {-12, 0, 6});
    return fuse(burst);
  };
  const auto face_mean_of_four = [&](int face_offset) {
    AlignedBurst burst(scene, {-18, -10, 0, 6});
    burst.add_face(face);
    burst.frames[2].y(face) += face_offset;
    fuse(burst);
    return burst.debug_info.ev0_face_mean;
  };
  const cv::Mat before = fuse_three();
  const float first_face_mean = face_mean_of_four(0);
  EXPECT_GT(first_face_mean, 110);
  EXPECT_TRUE(test::matches(fuse_three(), before));
  EXPECT_EQ(face_mean_of_four(20), first_face_mean);
}

}  // namespace
}  // namespace qohdr
