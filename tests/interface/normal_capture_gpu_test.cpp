// The normal capture, from the exported API to the photograph.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "capture/faces/face_models.h"
#include "facecnn/model/face_graph.h"
#include "gpu/opencl_resource.h"
#include "interface/debug_record.h"
#include "tests/facecnn/fixture_files.h"
#include "tests/facecnn/marker_model.h"
#include "tests/interface/dumps.h"
#include "tests/interface/modes.h"
#include "tests/interface/photograph.h"
#include "tools/padded_frame.h"

namespace qohdr::test {
namespace {

using NormalCapture = WholeCapture;

const std::vector<int> kBracket = {-12, 0, 12};

cv::Rect without_border(cv::Rect area, int border) {
  return {area.tl() + cv::Point(border, border), area.br() - cv::Point(border, border)};
}

TEST_F(NormalCapture, RecoversHighlightsAndKeepsGreyAndItsOrder) {
  const tools::Photograph photograph = take_photograph(shoot(scene_, kBracket));
  expect_fused(photograph, "I", "N");
  EXPECT_GT(window_detail(scene_, photograph.frame), 0.5);

  const cv::Rect ramp = without_border(scene_.grey_ramp(), 16);
  cv::Mat steps;
  cv::resize(photograph.frame.y(ramp), steps, {16, 1}, 0, 0, cv::INTER_AREA);
  EXPECT_TRUE(std::is_sorted(steps.data, steps.data + steps.cols)) << steps;
  const cv::Mat chroma = photograph.frame.uv({ramp.tl() / 2, ramp.size() / 2});
  EXPECT_LE(cv::norm(chroma, cv::Mat(chroma.size(), CV_8UC2, {128, 128}), cv::NORM_INF), 1);
}

// Where the reference clips the ramp, the dark frame alone carries it on: a still ramp that the
// deghosting took for motion there would flatten into a band of one grey. Nor may the ramp slow
// down where the second phase hands the reference over to the fused luma and then rise steeply
// again: the shoulder that the highlights are given rises evenly.
TEST_F(NormalCapture, TheGreyRampKeepsRisingWhereTheReferenceClips) {
  const Scene scene({1024, 768});
  const Motion hand_held = {.hand_held = true, .noise = 1.5};
  const tools::Photograph photograph = take_photograph(shoot(scene, kBracket, hand_held));
  expect_fused(photograph, "I", "N");

  constexpr int kSteps = 24;
  const cv::Rect ramp = without_border(scene.grey_ramp(), 16);
  const auto profile = [&](const cv::Mat& luma) {
    cv::Mat steps;
    cv::resize(luma(ramp), steps, {kSteps, 1}, 0, 0, cv::INTER_AREA);
    return steps;
  };
  const cv::Mat reference = profile(scene.render({.ev = 0}).y);
  const cv::Mat fused = profile(photograph.frame.y);
  constexpr int kLeastRise = 4;  // grey levels per step; the steps below the knee rise by 5 to 15
  // Of the steepest step from the knee on. The hand-over once slowed a step to 8 between steps
  // of 14 and 13; a shoulder that rises evenly keeps every step above 10.
  constexpr double kLeastShareOfSteepest = 0.65;
  std::vector<int> rises;
  for (int i = 1; i < kSteps; ++i) {
    if (reference.at<uint8_t>(i - 1) < 160) continue;
    rises.push_back(fused.at<uint8_t>(i) - fused.at<uint8_t>(i - 1));
    EXPECT_GE(rises.back(), kLeastRise)
        << "step " << i << " of " << fused << " beside the reference's " << reference;
  }
  ASSERT_GE(rises.size(), 4u);
  EXPECT_GE(std::ranges::min(rises), kLeastShareOfSteepest * std::ranges::max(rises))
      << fused << " beside the reference's " << reference;
}

TEST_F(NormalCapture, ShakeMotionAndFrameOrderLeaveNoTrace) {
  const cv::Rect inside = without_border({{}, scene_.size()}, 24);
  const cv::Mat still = take_photograph(shoot(scene_, kBracket)).frame.y;
  const auto likeness = [&](const tools::Burst& burst, cv::Rect area) {
    return psnr(take_photograph(burst).frame.y(area), still(area));
  };
  EXPECT_GT(likeness(shoot(scene_, kBracket, {.hand_held = true}), inside), 32);

  constexpr int kStep = 50;
  const cv::Rect path =
      (scene_.object() - cv::Point(kStep, 0)) | (scene_.object() + cv::Point(kStep, 0));
  EXPECT_GT(likeness(shoot(scene_, kBracket, {.object_step = kStep}), path), 30);

  // The tone rules look at which EV was reported first, so this one is close but not equal.
  EXPECT_GT(likeness(shoot(scene_, {12, -12, 0}), inside), 35);
}

TEST_F(NormalCapture, TakesOtherBurstsThroughTheDriver) {
  const struct {
    std::vector<int> evs;
    size_t reference;
    const char* fusion;
  } cases[] = {
      {{-24, -12, 0}, 2, "N"}, {{-12, 0, 12, -12}, 1, "N"}, {{12, 0, -12, -24, 0}, 1, "NQ4V"}};
  for (const auto& [evs, reference, fusion] : cases) {
    SCOPED_TRACE(testing::PrintToString(evs));
    const tools::Photograph photograph = take_photograph(
        shoot(scene_, evs, {.reference = reference, .hand_held = true}), tools::Entry::kDriver);
    expect_fused(photograph, "I", fusion);
    EXPECT_GT(window_detail(scene_, photograph.frame), 0.3);
  }
}

// The zero-shutter-lag frame comes last, as dark as the first, and stands in for it.
TEST_F(NormalCapture, AFourFrameBurstRecoversTheWindowAsThreeFramesDo) {
  const tools::Photograph three =
      take_photograph(shoot(scene_, kBracket, {.hand_held = true}), tools::Entry::kDriver);
  const float three_frame_ev = get_hdr_debug_info()->ev1x;  // from the measured EV step
  const tools::Photograph four =
      take_photograph(shoot(scene_, {-12, 0, 12, -12}, {.hand_held = true}), tools::Entry::kDriver);
  expect_fused(four, "I", "N");
  EXPECT_FLOAT_EQ(get_hdr_debug_info()->ev1x, three_frame_ev);
  EXPECT_GT(window_detail(scene_, four.frame), 0.9 * window_detail(scene_, three.frame));
}

// Where the highlights of the zero-shutter-lag frame moved, it is the moment that the photographer
// chose: it becomes the reference, and what crosses its window shows. The bracket's own frames
// would not show it.
TEST_F(NormalCapture, TheZeroShutterLagFrameBecomesTheReferenceWhereItsHighlightsMoved) {
  const std::vector<int> evs = {-3, 0, 12, -3};  // dark enough to keep detail, yet clipped
  const cv::Rect crossing(scene_.window().tl() + cv::Point(8, 8), cv::Size(64, 40));
  const struct {
    size_t crossed;
    bool shows;
  } cases[] = {{3, true}, {0, false}};
  for (const auto& [crossed, shows] : cases) {
    SCOPED_TRACE(crossed);
    tools::Burst burst = shoot(scene_, evs, {.reference = 3, .hand_held = true});
    burst.frames[crossed].y(crossing) = 40;
    const tools::Photograph photograph = take_photograph(burst, tools::Entry::kDriver);
    expect_fused(photograph, "I", "N");
    const double seen = cv::mean(photograph.frame.y(without_border(crossing, 4)))[0];
    if (shows) {
      EXPECT_LT(seen, 80);
    } else {
      EXPECT_GT(seen, 120);
    }
  }
}

// Something dark crosses the window in the frames that are not the reference `kept`.
void cross_the_window(const Scene& scene, tools::Burst& burst, size_t kept) {
  const cv::Point centre = (scene.window().tl() + scene.window().br()) / 2;
  const cv::Rect crossing(centre - cv::Point(40, 24), cv::Size(80, 48));
  for (size_t i = 0; i < burst.frames.size(); ++i) {
    if (i != kept) burst.frames[i].y(crossing) = burst.evs[i] < 0 ? 10 : 110;
  }
}

TEST_F(NormalCapture, AZeroShutterLagBurstWhoseHighlightsMovedDeliversItsReference) {
  tools::Burst burst = shoot(scene_, kBracket);
  cross_the_window(scene_, burst, 1);
  const tools::Photograph fused = take_photograph(burst);
  expect_fused(fused, "I", "N");
  EXPECT_FALSE(fused.debug.is_discard_frame);

  burst.zsl_mode = 4;
  const tools::Photograph delivered = take_photograph(burst);
  EXPECT_EQ(delivered.result, 0);
  EXPECT_EQ(delivered.fusion(), "N");  // fused, then given up
  EXPECT_TRUE(delivered.debug.is_discard_frame);
  EXPECT_EQ(psnr(delivered.frame.y, burst.frames[1].y), 100);
  EXPECT_EQ(psnr(delivered.frame.uv, burst.frames[1].uv), 100);
}

// A bird crosses the white sky between the exposures: it shows in the dark frame where the
// reference has nothing but white, and darkens the bright frame's white. With zero-shutter-lag
// input the capture delivers its reference for a ghost too large to repair, and fuses around a
// small one. The same scene taken at 2 and at 12 megapixels must get the same verdict: the bird
// covers the same share of either frame.
TEST_F(NormalCapture, AZeroShutterLagBurstGetsTheSameVerdictForTheSameShareOfAnyFrame) {
  const struct {
    int radius;  // pixels of a frame 2048 wide
    bool delivers_the_reference;
  } kBirds[] = {{20, false}, {40, true}};
  for (const cv::Size size : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    const Scene scene(size);
    for (const auto& [radius, delivers_the_reference] : kBirds) {
      SCOPED_TRACE(testing::Message() << size << ", a bird of radius " << radius);
      tools::Burst burst = shoot(scene, kBracket);
      burst.zsl_mode = 4;
      paint_bird(scene, burst.frames[0], {0.3, 0.25}, radius);
      paint_bird(scene, burst.frames[2], {0.75, 0.3}, radius);
      const tools::Photograph photograph = take_photograph(burst);
      EXPECT_EQ(photograph.result, 0);
      EXPECT_EQ(photograph.debug.is_discard_frame, delivers_the_reference);
      EXPECT_EQ(photograph.is_an_input_frame, delivers_the_reference);
    }
  }
}

// A large bird crosses the white sky through all three frames, some of its radii a frame. The dark
// frame is the only one that shows the sky, and where its bird lay it shows none: there the
// photograph keeps about the tones of the same sky without the bird, and no disc of white or of sky
// from elsewhere, while the bird stands once, where the reference shows it. Nor is the rest of the
// window lost: in a 12 MP frame the bird's two places lie apart, where at 2 MP they touch, and once
// it went unfollowed the deghosting left the dark frame out of the whole window. A faster bird is
// followed in the dark frame, but the bright frame's flow leaves part of it at its own place, over
// the reference's white: the v2 deghosting counted the dark frame's bird that it repaints as a
// ghost beside that motion, and left the dark frame out of the whole window all the same. A bird
// slower than its own width overlaps its old place, and the two were one outline: the outline grew
// from the old place along the white sky, and the fill left a flat band of sky beside the bird.
TEST_F(NormalCapture, ABirdCrossingTheWhiteSkyLeavesNoDiscWhereTheDarkFrameShowedIt) {
  constexpr int kRadius = 48;  // pixels of a frame 2048 wide
  struct Case {
    std::string_view mode;
    cv::Size size;
    double radii_per_frame;
  };
  const std::vector<Mode> modes = all_modes();
  for (const auto& [name, size, radii_per_frame] :
       {Case{"normal", {2048, 1536}, 2.5}, Case{"v2", {2048, 1536}, 2.5},
        Case{"v2", {4000, 3000}, 2.5}, Case{"v2", {2048, 1536}, 3},
        Case{"normal", {2048, 1536}, 1.28}, Case{"normal", {4000, 3000}, 1.28},
        Case{"v2", {2048, 1536}, 1.28}}) {
    SCOPED_TRACE(testing::Message()
                 << name << " " << size << ", " << radii_per_frame << " radii a frame");
    const Scene scene(size);
    const cv::Rect sky = scene.window();
    const int radius = cvRound(kRadius * size.width / 2048.0);
    const cv::Point2d first = {0.3, 0.3};
    const double step = radii_per_frame * radius / sky.width;
    const auto centre = [&](int frame) {
      return sky.tl() + cv::Point(cvRound(sky.width * (first.x + frame * step)),
                                  cvRound(sky.height * first.y));
    };
    const auto disc = [&](int frame) {
      cv::Mat1b inside(scene.size(), 0);
      cv::circle(inside, centre(frame), radius, 255, cv::FILLED);
      return inside;
    };
    const Mode& mode = *std::ranges::find(modes, name, &Mode::name);
    const ScopedProperty product("ro.build.product", mode.product);
    tools::Burst burst = shoot(scene, mode.evs);
    burst.type = mode.type;
    burst.camera = mode.camera;
    const cv::Mat without_bird = take_photograph(burst).frame.y.clone();
    for (int frame = 0; frame < 3; ++frame) {
      paint_bird(scene, burst.frames[frame], first + cv::Point2d(frame * step, 0), kRadius);
    }
    const tools::Photograph photograph = take_photograph(burst);
    expect_fused(photograph, mode.branch, mode.fusion);
    cv::Mat1f difference;
    cv::absdiff(photograph.frame.y, without_bird, difference);
    EXPECT_LT(cv::mean(difference, disc(0) & ~disc(1))[0], 12);
    EXPECT_LT(cv::mean(photograph.frame.y, disc(1))[0], 100);
    // Nor is the sky beside the old place, away from the bird, filled flat.
    const cv::Rect beside(centre(0) - cv::Point(3 * radius, radius), cv::Size(2, 2) * radius);
    EXPECT_LT(cv::mean(difference(beside & sky))[0], 3);
    cv::Mat1b window_without_bird(scene.size(), 0);
    window_without_bird(sky) = 255;
    for (int frame = 0; frame < 3; ++frame) window_without_bird.setTo(0, disc(frame));
    EXPECT_LT(cv::mean(difference, window_without_bird)[0], 6);
  }
}

// A bird that only the dark frame shows, in the sky that the reference clips, is no thing that the
// alignment can follow, and the deghosting repaints the dark frame there from its own sky around
// the place. A 12 MP frame's grid of the local tone has larger cells than a 2 MP frame's, and those
// at the place's edge held both the sky and the bird: the bird's darkness stood in a rim of dark
// cells about the place, up to 44 levels below the sky.
TEST_F(NormalCapture, TheDarkFrameRepaintedAboutABirdOnlyItShowsHasNoDarkRimAtAnySize) {
  constexpr int kRadius = 48;  // pixels of a frame 2048 wide
  constexpr int kDarker = 16;  // luma levels below the sky without the bird
  constexpr int kGrain = 9;    // pixels across
  constexpr int kClouds = 61;  // pixels across
  const cv::Point2d at = {0.3, 0.3};
  for (const cv::Size size : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    SCOPED_TRACE(size);
    const Scene scene(size);
    tools::Burst burst = shoot(scene, kBracket);
    const cv::Mat without_bird = take_photograph(burst).frame.y.clone();
    paint_bird(scene, burst.frames[0], at, kRadius);
    const tools::Photograph photograph = take_photograph(burst);
    expect_fused(photograph, "I", "N");
    const cv::Rect sky = scene.window();
    const cv::Point centre =
        sky.tl() + cv::Point(cvRound(sky.width * at.x), cvRound(sky.height * at.y));
    cv::Mat1b place(size, 0);
    cv::circle(place, centre, cvRound(kRadius * size.width / 2048.0), 255, cv::FILLED);
    // The sky's grain and clouds, which the repaint cannot give back, are averaged away.
    cv::Mat sky_tone, repainted;
    cv::blur(without_bird, sky_tone, {kClouds, kClouds});
    cv::blur(photograph.frame.y, repainted, {kGrain, kGrain});
    cv::Mat1f darker;
    cv::subtract(sky_tone, repainted, darker, cv::noArray(), CV_32F);
    double darkest = 0;
    cv::minMaxLoc(darker, nullptr, &darkest, nullptr, nullptr, place);
    EXPECT_LT(darkest, kDarker);
  }
}

// A plain blue sky over most of the picture, which only the darkest of two darker frames holds: the
// middle frame shows it bright and the reference burnt out. Aligned onto the middle frame, nearly
// all of the dark frame's blocks are flat, and so it was not trusted there; the fusion got the
// reference in its place, and a white sky.
TEST_F(NormalCapture, KeepsAPlainSkyThatOnlyTheDarkestFrameHolds) {
  const cv::Size size(640, 480);
  const cv::Rect sky(0, 0, size.width, size.height - 72);
  cv::Mat light(size, CV_32FC3, cv::Scalar(2.4, 2.1, 1.8));  // 4 stops down, levels 108 to 94
  // Stones of some 8 to 32 pixels.
  cv::Mat ground = cv::Mat::zeros(size.height - sky.height, size.width, CV_32FC3);
  for (const int stone : {8, 32}) {
    cv::Mat coarse(ground.size() / stone, CV_32FC3), fine;
    cv::RNG(stone).fill(coarse, cv::RNG::UNIFORM, 0.01, 0.25);
    cv::resize(coarse, fine, ground.size(), 0, 0, cv::INTER_CUBIC);
    ground += fine;
  }
  ground.copyTo(light.rowRange(sky.height, size.height));
  const std::vector<int> evs = {-24, -12, 0};
  const cv::Point2f shifts[] = {{3.5f, 2.25f}, {-2.5f, 1.5f}, {0, 0}};
  tools::Burst burst = {{}, evs};
  for (size_t i = 0; i < evs.size(); ++i) {
    cv::Mat moved, seen;
    const cv::Matx23f shift(1, 0, shifts[i].x, 0, 1, shifts[i].y);
    cv::warpAffine(light, moved, shift, size, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    exposed_light(moved, evs[i]).convertTo(seen, CV_8UC3, 255);
    burst.frames.push_back(from_bgr(seen));
  }
  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, "I", "N");

  const cv::Rect inside = without_border(sky, 16);
  double brightest;
  cv::minMaxLoc(photograph.frame.y(inside), nullptr, &brightest);
  EXPECT_LT(brightest, 235);
  EXPECT_GT(cv::mean(photograph.frame.y(inside))[0], 150);  // and still a light sky
  EXPECT_GT(cv::mean(photograph.frame.uv({inside.tl() / 2, inside.size() / 2}))[0], 134);  // blue
}

TEST_F(NormalCapture, DohdrFusesPackedFrames) {
  const tools::Burst burst = shoot(scene_, kBracket);
  const PackedBurst packed(burst.frames);
  burst.report_exposures();
  EXPECT_EQ(packed.fuse_with(dohdr), 0);
  EXPECT_GT(window_detail(scene_, packed.result()), 0.5);

  uint8_t frame[6];
  EXPECT_EQ(dohdr({}, 2, 2, frame), -1);
  EXPECT_EQ(dohdr({frame, nullptr, frame}, 2, 2, frame), -1);
}

TEST_F(NormalCapture, AFlushOrderLeavesTheOutputAlone) {
  tools::Burst burst = shoot(scene_, kBracket);
  burst.flush_callback = [](long, long, void*) { return 5L; };
  const tools::Photograph photograph = take_photograph(burst);
  EXPECT_EQ(photograph.result, 0);
  EXPECT_EQ(cv::countNonZero(photograph.frame.y != tools::PaddedFrame::kUntouched), 0);
  EXPECT_EQ(cv::countNonZero(photograph.frame.uv.reshape(1) != tools::PaddedFrame::kUntouched), 0);
}

TEST_F(NormalCapture, AFailureDeliversTheReferenceAndTheNextCaptureStartsClean) {
  tools::Burst burst = shoot(scene_, kBracket, {.hand_held = true});
  const tools::Photograph before = take_photograph(burst);

  burst.flush_callback = [](long, long, void*) -> long { CV_Error(cv::Error::StsError, "late"); };
  const tools::Photograph failed = take_photograph(burst);
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(psnr(failed.frame.y, burst.frames[1].y), 100);
  EXPECT_EQ(psnr(failed.frame.uv, burst.frames[1].uv), 100);
  EXPECT_FALSE(OpenclResource::instance().ready());

  burst.flush_callback = nullptr;
  EXPECT_EQ(psnr(take_photograph(burst).frame.y, before.frame.y), 100);
}

TEST_F(NormalCapture, DumpsEveryStageAndTheFaceThatItFound) {
  const ScopedDeviceRoot device;
  const ScopedDumps dumps(device,
                          "INPUT: on, ALIGNED: on, DEGHOSTED: on, FINAL_IMG: on, "
                          "FINAL_YUV_BINARY: on, FACE_DETECTION: on");
  const auto detector = std::make_shared<facecnn::FaceDetector>(facecnn::MarkerModel());
  ASSERT_TRUE(detector->Init());
  install_face_detector(detector);

  // A dim scene, so that only the marker is white.
  tools::Burst burst = shoot(scene_, {-36, -24, -12});
  burst.evs = kBracket;
  const cv::Rect marker(200, 260, 64, 64);
  for (Frame& frame : burst.frames) frame.y(marker) = 255;
  const tools::Photograph photograph = take_photograph(burst);

  EXPECT_EQ(photograph.debug.face_num, 1);
  const cv::Rect found =
      cv::boundingRect(cv::imread(dumps.path("FACE_DETECTION-0.jpg"), cv::IMREAD_GRAYSCALE) > 128);
  EXPECT_GT((found & marker).area(), (found | marker).area() / 3) << found;
  for (const char* name : {"input_2.jpg", "aligned_local_2.jpg", "deghosted_2.jpg", "final.jpg"}) {
    EXPECT_EQ(cv::imread(dumps.path(name)).size(), scene_.size()) << name;
  }
  EXPECT_EQ(std::filesystem::file_size(dumps.path("final.yuv")), scene_.size().area() * 3u / 2);
}

const cv::Rect kPortraitFace(cv::Point(241, 163), cv::Point(403, 326));

// The light of a CC0 portrait, linear, with its background drawn out to 640 x 480; the face fills
// kPortraitFace. A backlit one has its face three stops darker than the rest, which lies under a
// light that clips.
cv::Mat portrait_light(bool backlit) {
  cv::Mat portrait = facecnn::FixturePicture("portrait_079.jpg", cv::IMREAD_COLOR), linear;
  cv::copyMakeBorder(portrait, portrait, 40, 40, 120, 120, cv::BORDER_REFLECT);
  portrait.convertTo(linear, CV_32F, 1.0 / 255);
  cv::pow(linear, kGamma, linear);
  if (backlit) {
    cv::Mat face = cv::Mat::zeros(linear.size(), CV_32FC1);
    const cv::Point centre = (kPortraitFace.tl() + kPortraitFace.br()) / 2;
    cv::ellipse(face, centre, kPortraitFace.size() / 2 + cv::Size(12, 24), 0, 0, 360, 1,
                cv::FILLED);
    cv::GaussianBlur(face, face, {}, 8);
    cv::Mat light;
    cv::merge(std::vector<cv::Mat>(3, 0.4f * face + 3.2f * (1 - face)), light);
    linear = linear.mul(light);
  }
  return linear;
}

Frame exposed_frame(const cv::Mat& light, int ev) {
  cv::Mat picture;
  exposed_light(light, ev).convertTo(picture, CV_8U, 255);
  return from_bgr(picture);
}

// The portrait at `evs` (-2, 0 and +2 stops unless they say otherwise), as frames of a bracket.
tools::Burst portrait_bracket(const std::vector<int>& evs = kBracket, bool backlit = false) {
  const cv::Mat light = portrait_light(backlit);
  tools::Burst burst{{}, evs};
  for (const int ev : evs) burst.frames.push_back(exposed_frame(light, ev));
  return burst;
}

// The model that the build embedded finds the face, and the capture treats it as a face.
TEST_F(NormalCapture, FindsTheFaceOfAPortrait) {
  finalizeHDR();  // no detector of another test
  const tools::Burst burst = portrait_bracket();
  const cv::Rect face = kPortraitFace;
  tools::Photograph photograph;
  {
    const ScopedDeviceRoot device;
    const ScopedDumps dumps(device, "FACE_DETECTION: on");
    photograph = take_photograph(burst);
    const cv::Mat mask = cv::imread(dumps.path("FACE_DETECTION-0.jpg"), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(mask.empty()) << "no face mask";
    const cv::Rect found = cv::boundingRect(mask > 128);
    EXPECT_GT((found & face).area(), (found | face).area() / 3) << found;
  }
  expect_fused(photograph, "I", "N");
  EXPECT_EQ(photograph.debug.face_num, 1);

  // A detector that finds nothing leaves the capture without a face. On this well-exposed face the
  // picture hardly changes; the backlit face below is where the face rules show.
  static const facecnn::Bytes neutral = facecnn::WriteFaceModel(facecnn::NeutralFaceWeights());
  const auto blind = std::make_shared<facecnn::FaceDetector>(neutral);
  ASSERT_TRUE(blind->Init());
  install_face_detector(blind);
  const tools::Photograph without = take_photograph(burst);
  finalizeHDR();
  expect_fused(without, "I", "N");
  EXPECT_EQ(without.debug.face_num, 0);
}

// The face that HDR is for: backlit, darker in the reference than anything around it. Every mode
// that looks for faces finds it, and leaves it brighter than the reference shows it, and unclipped;
// the three-frame captures that have a brighter frame take it a good part of the way to its level.
TEST_F(NormalCapture, EveryModeThatLooksForFacesLeavesABacklitFaceBrighterAndUnclipped) {
  finalizeHDR();  // no detector of another test
  const cv::Rect face = without_border(kPortraitFace, 24);
  for (const Mode& mode : all_modes()) {
    const std::string_view name = mode.name;
    // A flash capture looks for no face, and bokeh never lifts anything over its reference.
    if (name == "flash" || name == "bokeh" || name == "super_resolution") continue;
    SCOPED_TRACE(mode.name);
    const ScopedProperty product("ro.build.product", mode.product);
    tools::Burst burst = portrait_bracket(mode.evs, true);
    burst.type = mode.type;
    burst.camera = mode.camera;
    const tools::Photograph photograph = take_photograph(burst);
    EXPECT_EQ(photograph.result, 0);
    EXPECT_EQ(photograph.debug.face_num, 1);
    const cv::Mat fused = photograph.frame.y(face);
    const double reference = cv::mean(burst.frames[mode.reference].y(face))[0];
    EXPECT_GT(cv::mean(fused)[0], reference + 1);
    EXPECT_LT(cv::countNonZero(fused >= 250), face.area() / 100);
    if (name == "normal" || name == "v2") {
      const double brighter = cv::mean(burst.frames.back().y(face))[0];
      EXPECT_GT(cv::mean(fused)[0], reference + (brighter - reference) / 4);
    }
  }
}

// With two darker frames the reference is the brightest, and the fusion measures the faces there.
// The portrait is in strong light, whose wall the reference clips: there the tone follows the face.
// A face the darker frames show well is found when nothing moves. A grey card that crosses in front
// of the face before the reference is taken hides the face only in the darker frames: the face is
// found where the reference shows it, and the whole photograph is lit as when the card stays aside.
TEST_F(NormalCapture, ACardCrossingAFaceBeforeTheReferenceLeavesTheWholePictureAsAtRest) {
  finalizeHDR();  // no detector of another test
  const std::vector<int> evs = {-24, -12, 0};
  constexpr size_t kReference = 2;
  constexpr int kStep = 130;                // pixels to the right, from one frame to the next
  const cv::Rect card(430, 200, 110, 110);  // in the reference, beside the face
  const cv::Mat light = 3 * portrait_light(/*backlit=*/false);
  cv::Mat path = cv::Mat::zeros(light.size(), CV_8UC1);
  const auto take = [&](std::optional<int> step) {
    tools::Burst burst{{}, evs};
    for (size_t i = 0; i < evs.size(); ++i) {
      cv::Mat with_card = light.clone();
      if (step) {
        const cv::Rect at =
            card + cv::Point((static_cast<int>(i) - static_cast<int>(kReference)) * *step, 0);
        with_card(at).setTo(cv::Scalar::all(0.2));
        path(at) = 255;
      }
      burst.frames.push_back(exposed_frame(with_card, evs[i]));
    }
    const tools::Photograph photograph = take_photograph(burst);
    expect_fused(photograph, "I", "N");
    EXPECT_EQ(photograph.debug.face_num, 1)
        << (step ? "the card at " + std::to_string(*step) : "no card");
    return photograph.frame.y.clone();
  };
  take(std::nullopt);
  const cv::Mat resting = take(0);
  const cv::Mat moving = take(kStep);
  cv::dilate(path, path, cv::Mat(), {-1, -1}, 16);
  const cv::Mat aside = path == 0;
  EXPECT_NEAR(cv::mean(moving, aside)[0], cv::mean(resting, aside)[0], 1);
  EXPECT_LT(cv::countNonZero((cv::abs(moving - resting) > 3) & aside),
            cv::countNonZero(aside) / 20);
}

// A lamp that even the darkest frame shows white, at rest or crossing the darker frames before the
// reference is taken, a hundred pixels a frame. At rest the fusion lifts it over white with the
// darker frames and then restores it from the darkest: were its overshoot to compress the whole
// picture, or its restored level to stand for the highlights, the room and the window would come
// out darker than when the lamp moves, which the deghosting leaves only in the reference.
TEST_F(NormalCapture, ALampThatEveryFrameClipsLightsTheRestOfThePictureAsWhenItMoves) {
  const std::vector<int> evs = {-24, -12, 0};
  constexpr size_t kReference = 2;
  constexpr int kStep = 100;
  for (const int side : {40, 80}) {
    SCOPED_TRACE(side);
    const cv::Rect lamp(240, 200, side, side);  // in the reference, in the room beside the window
    cv::Mat path = cv::Mat::zeros(scene_.size(), CV_8UC1);
    const auto take = [&](int step) {
      tools::Burst burst = shoot(scene_, evs);
      for (size_t i = 0; i < evs.size(); ++i) {
        const cv::Rect at =
            lamp + cv::Point((static_cast<int>(i) - static_cast<int>(kReference)) * step, 0);
        burst.frames[i].y(at).setTo(255);
        burst.frames[i].uv(cv::Rect(at.tl() / 2, at.size() / 2)).setTo(cv::Scalar(128, 128));
        path(at) = 255;
      }
      const tools::Photograph photograph = take_photograph(burst);
      expect_fused(photograph, "I", "N");
      return photograph.frame.y.clone();
    };
    const cv::Mat resting = take(0);
    const cv::Mat moving = take(kStep);
    cv::dilate(path, path, cv::Mat(), {-1, -1}, 16);
    const cv::Mat aside = path == 0;
    EXPECT_NEAR(cv::mean(resting, aside)[0], cv::mean(moving, aside)[0], 2.5);
  }
}

// A lamp that the reference clips and that moved stands in the darker frames where the reference
// shows the room: only the reference shows it there. The photograph shows it as white as the
// reference does, and the room around it as it shows them when the lamp stands still, where even
// the darkest frame clips it. So it does in the bracket, with two darker frames, in the low light
// of four frames, whose dark frame loses its own lamp to the average before it is repainted, in the
// low light of three, which rebuilds its dark frame from the reference but keeps it where the
// reference is bright, and in bokeh, whose fusion takes the dark frame wherever the reference is
// bright.
TEST_F(NormalCapture, AClippedLampThatOnlyTheReferenceShowsStaysWhite) {
  constexpr int kStep = 100;               // pixels a frame
  constexpr double kLeastLampLevel = 245;  // a white lamp
  constexpr double kMostRoomChange = 4;    // grey levels, of the mean around the lamp
  constexpr std::array<std::string_view, 5> kModes{"normal", "two_darker", "low_light_4",
                                                   "low_light", "bokeh"};
  // In the reference, apart from the window: on the grid of the reduced frames on which motion is
  // judged, and off it, where a reduced pixel at the lamp's edge takes in the room beside it.
  for (const cv::Rect& lamp : {cv::Rect(240, 200, 40, 40), cv::Rect(242, 202, 40, 40)}) {
    SCOPED_TRACE(lamp);
    cv::Mat around = cv::Mat::zeros(scene_.size(), CV_8UC1);
    around(without_border(lamp, -12)).setTo(255);
    around(without_border(lamp, -2)).setTo(0);
    for (const Mode& mode : all_modes()) {
      if (std::ranges::find(kModes, std::string_view(mode.name)) == kModes.end()) continue;
      SCOPED_TRACE(mode.name);
      const auto take = [&](int step) {
        tools::Burst burst = shoot(scene_, mode.evs);
        burst.type = mode.type;
        burst.camera = mode.camera;
        for (size_t i = 0; i < burst.frames.size(); ++i) {
          const int frames_away = static_cast<int>(i) - static_cast<int>(mode.reference);
          const cv::Rect at = lamp + cv::Point(frames_away * step, 0);
          if (step != 0 &&
              frames_away < 0) {  // a darker frame shows the room where the lamp stands
            EXPECT_LT(cv::mean(burst.frames[i].y(lamp))[0], 200);
          }
          burst.frames[i].y(at).setTo(255);
          burst.frames[i].uv(cv::Rect(at.tl() / 2, at.size() / 2)).setTo(cv::Scalar(128, 128));
        }
        const tools::Photograph photograph = take_photograph(burst);
        expect_fused(photograph, mode.branch, mode.fusion);
        return photograph.frame.y.clone();
      };
      const cv::Mat resting = take(0);
      const cv::Mat moving = take(kStep);
      EXPECT_GE(cv::mean(moving(without_border(lamp, 2)))[0], kLeastLampLevel);
      EXPECT_NEAR(cv::mean(moving, around)[0], cv::mean(resting, around)[0], kMostRoomChange);
    }
  }
}

// A camera's noise about white leaves the light that the reference clips in specks, no one of them
// large, as small light sources are. The face in front of that light is as backlit as it is without
// the noise, and the v2 capture, whose tone match alone takes a face towards the brighter frame,
// takes this one half of the way there.
TEST_F(NormalCapture, V2LiftsABacklitFaceThoughNoiseBreaksUpTheClippedLightBehindIt) {
  finalizeHDR();                  // no detector of another test
  constexpr double kNoise = 1.5;  // grey levels, standard deviation
  const std::vector<Mode> modes = all_modes();
  const auto v2 = std::ranges::find(modes, std::string_view("v2"), &Mode::name);
  ASSERT_NE(v2, modes.end());
  const ScopedProperty product("ro.build.product", v2->product);
  tools::Burst burst = portrait_bracket(v2->evs, true);
  burst.type = v2->type;
  burst.camera = v2->camera;
  cv::RNG rng(1);
  for (Frame& frame : burst.frames) {
    cv::Mat noise(frame.y.size(), CV_16S);
    rng.fill(noise, cv::RNG::NORMAL, 0, kNoise);
    cv::add(frame.y, noise, frame.y, cv::noArray(), CV_8U);
  }
  const tools::Photograph photograph = take_photograph(burst);
  EXPECT_EQ(photograph.result, 0);
  EXPECT_EQ(photograph.debug.face_num, 1);
  const cv::Rect face = without_border(kPortraitFace, 24);
  const cv::Mat fused = photograph.frame.y(face);
  const double reference = cv::mean(burst.frames[v2->reference].y(face))[0];
  const double brighter = cv::mean(burst.frames.back().y(face))[0];
  EXPECT_GT(cv::mean(fused)[0], (reference + brighter) / 2);
  EXPECT_LT(cv::countNonZero(fused >= 250), face.area() / 100);
}

}  // namespace
}  // namespace qohdr::test
