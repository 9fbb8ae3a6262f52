// Every capture mode, from the exported API to the photograph.
#include "tests/interface/modes.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <span>
#include <string_view>

#include "interface/capture_session.h"
#include "interface/debug_record.h"
#include "support/exposure_reports.h"
#include "tests/interface/photograph.h"
#include "tools/padded_frame.h"

namespace qohdr::test {
namespace {

Mode mode_named(std::string_view name) {
  const std::vector<Mode> modes = all_modes();
  return *std::ranges::find(modes, name, &Mode::name);
}

// In pixels.
cv::Point2d displacement(const cv::Mat& luma, const cv::Mat& reference) {
  cv::Mat a, b, window;
  luma.convertTo(a, CV_32F);
  reference.convertTo(b, CV_32F);
  cv::createHanningWindow(window, a.size(), CV_32F);
  return cv::phaseCorrelate(a, b, window);
}

void expect_delivers(const tools::Photograph& photograph, const Frame& frame) {
  EXPECT_EQ(photograph.result, 0);
  EXPECT_EQ(photograph.fusion(), "");
  EXPECT_EQ(psnr(photograph.frame.y, frame.y), 100);
  EXPECT_EQ(psnr(photograph.frame.uv, frame.uv), 100);
}

// For calling a branch directly, with the burst's exposures reported.
Capture capture_of(const tools::Burst& burst) {
  Capture capture;
  for (const Frame& frame : burst.frames) {
    capture.images.push_back(frame.y.clone());
    capture.images_uv.push_back(frame.uv.clone());
  }
  capture.output = {cv::Mat::zeros(capture.size(), CV_8UC1),
                    cv::Mat::zeros(capture.size() / 2, CV_8UC2)};
  capture.args.meta = burst.metadata();
  burst.report_exposures();
  return capture;
}

class EveryMode : public WholeCapture, public testing::WithParamInterface<Mode> {
 protected:
  const Mode& mode = GetParam();
  const ScopedProperty product_{"ro.build.product", mode.product};
};

TEST_P(EveryMode, RunsItsOwnStagesAndRecoversHighlightsWithAndWithoutFaces) {
  tools::Burst burst = mode.shoot(scene_);
  const tools::Photograph plain = take_photograph(burst);
  burst.faces = {scene_.object(), {0, 0, 64, 64}};
  const tools::Photograph portrait = take_photograph(burst);

  for (const tools::Photograph& photograph : {plain, portrait}) {
    expect_fused(photograph, mode.branch, mode.fusion);
    EXPECT_GT(window_detail(scene_, photograph.frame), 0.3);
    EXPECT_GT(psnr(photograph.frame.uv, burst.frames[mode.reference].uv), 24);
  }
  if (std::string_view(mode.fusion) == "NS") {
    EXPECT_FALSE(plain.debug.is_fusion_phase2);
    EXPECT_TRUE(portrait.debug.is_fusion_phase2);
  }

  // No capture sees the faces of the one before.
  burst.faces.clear();
  EXPECT_EQ(psnr(take_photograph(burst).frame.y, plain.frame.y), 100);
}

TEST_P(EveryMode, AnAwkwardSizeComesOutUnshifted) {
  const Scene scene({646, 482});
  tools::Burst burst = mode.shoot(scene);
  for (size_t i = 0; i < burst.frames.size(); ++i) {  // any of these may become the reference
    if (mode.evs[i] == mode.evs[mode.reference]) burst.frames[i] = burst.frames[mode.reference];
  }
  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, mode.branch, mode.fusion);

  const cv::Mat& reference = burst.frames[mode.reference].y;
  EXPECT_LT(cv::norm(displacement(photograph.frame.y, reference)), 0.25);
  for (const int row : {0, reference.rows - 1}) {
    cv::Mat correlation;
    cv::matchTemplate(photograph.frame.y.row(row), reference.row(row), correlation,
                      cv::TM_CCOEFF_NORMED);
    EXPECT_GT(correlation.at<float>(0), 0.85) << row;
  }
}

// A frame of odd width or height has no chroma pair for its last column or row. Cut from an even
// burst, it is fused to its last row and column as the even burst is there, and a tiny one is fused
// at all.
TEST_P(EveryMode, AnOddOrTinySizeIsFusedToItsLastRowAndColumn) {
  constexpr double kLikeTheEvenPhotograph = 40;  // dB, on the last row and column alone
  const tools::Burst even = mode.shoot(Scene({646, 482}));
  const Frame whole = take_photograph(even).frame;
  for (const cv::Size size : {cv::Size(645, 482), cv::Size(646, 481), cv::Size(645, 481),
                              cv::Size(2, 2), cv::Size(5, 3)}) {
    tools::Burst burst = even;
    for (Frame& frame : burst.frames) {
      frame = {frame.y(cv::Rect({}, size)).clone(), frame.uv(cv::Rect({}, size / 2)).clone()};
    }
    const tools::Photograph photograph = take_photograph(burst);
    ASSERT_EQ(photograph.frame.y.size(), size);
    EXPECT_EQ(cv::Size(photograph.debug.width, photograph.debug.height), size);
    if (size.area() < 16) {  // so few pixels of a dark corner may well come out as the reference's
      EXPECT_EQ(photograph.result, 0) << size;
      EXPECT_EQ(photograph.fusion(), mode.fusion) << size;
      EXPECT_TRUE(photograph.padding_is_untouched) << size;
      continue;
    }
    expect_fused(photograph, mode.branch, mode.fusion);
    const cv::Mat corner = whole.y(cv::Rect({}, size));
    const int last_row = size.height - 1, last_col = size.width - 1;
    EXPECT_GT(psnr(photograph.frame.y.row(last_row), corner.row(last_row)), kLikeTheEvenPhotograph)
        << size;
    EXPECT_GT(psnr(photograph.frame.y.col(last_col), corner.col(last_col)), kLikeTheEvenPhotograph)
        << size;
  }
}

// The driver's photograph of `burst` when the host has it written over the frame at `index`, or
// over that frame's chroma plane alone.
Frame photograph_in_place_of(const tools::Burst& burst, size_t index, bool chroma_only = false) {
  const std::vector<tools::PaddedFrame> inputs(burst.frames.begin(), burst.frames.end());
  std::vector<QoImageBuffer> buffers;
  for (const tools::PaddedFrame& input : inputs) buffers.push_back(input.buffer());
  const tools::PaddedFrame luma(burst.frames.at(index).y.size());
  QoImageBuffer output = buffers.at(index);
  if (chroma_only) {
    const QoImageBuffer own = luma.buffer();
    output.Plane[0] = own.Plane[0];
  }
  ExposureBlock exposure = {{200, 50, 0, 1, {}}, {}, {}, {}};  // as take_photograph reports
  burst.report_exposures();
  EXPECT_EQ(nightProcess(buffers.data(), static_cast<int>(buffers.size()), &output, 0, 0, &exposure,
                         burst.metadata(), nullptr, nullptr, {}),
            0);
  const Frame result = inputs[index].pixels();
  return {(chroma_only ? luma.pixels() : result).y.clone(), result.uv.clone()};
}

// A host may have the photograph written over one of its own frames. The modes with a time budget
// deliver a frame in case it runs out, before they have read the others.
TEST_P(EveryMode, AnOutputInPlaceOfAnInputFrameIsThePhotographOfASeparateOne) {
  const tools::Burst burst = mode.shoot(scene_);
  // A fused photograph, not the fallback frame that both ways would deliver alike.
  const tools::Photograph photograph = take_photograph(burst, tools::Entry::kDriver);
  expect_fused(photograph, mode.branch, mode.fusion);
  const Frame& separate = photograph.frame;
  for (size_t i = 0; i < burst.frames.size(); ++i) {
    for (const bool chroma_only : {false, true}) {
      const Frame in_place = photograph_in_place_of(burst, i, chroma_only);
      EXPECT_EQ(psnr(in_place.y, separate.y), 100) << i << (chroma_only ? ", chroma only" : "");
      EXPECT_EQ(psnr(in_place.uv, separate.uv), 100) << i << (chroma_only ? ", chroma only" : "");
    }
  }
}

// A host that is flushing its pipeline gets no fused frame: the output is left alone, or holds the
// input frame that a mode with a time budget delivers in case it runs out.
TEST_P(EveryMode, AFlushOrderDropsTheFusedFrame) {
  tools::Burst burst = mode.shoot(scene_);
  static int orders;  // that the host gave: a capture that fell back before it asked passes alike
  orders = 0;
  burst.flush_callback = [](long, long, void*) {
    ++orders;
    return 1L;
  };
  const tools::Photograph photograph = take_photograph(burst);
  EXPECT_EQ(photograph.result, 0);
  EXPECT_GT(orders, 0);
  const Frame& output = photograph.frame;
  const Frame untouched = tools::PaddedFrame(output.y.size()).pixels();
  const auto holds = [&](const Frame& frame) {
    return psnr(output.y, frame.y) == 100 && psnr(output.uv, frame.uv) == 100;
  };
  EXPECT_TRUE(holds(untouched) || std::ranges::any_of(burst.frames, holds));
}

TEST_P(EveryMode, TellsTheHostOnceItsFramesAreAligned) {
  tools::Burst burst = mode.shoot(scene_);
  int calls = 0;
  burst.host_function = [&calls] { ++calls; };
  expect_fused(take_photograph(burst, tools::Entry::kDriver), mode.branch, mode.fusion);
  const std::string_view branch = mode.branch;
  EXPECT_EQ(calls, branch == "IF" || branch == "IB" ? 0 : 1);  // the flash and bokeh never tell
}

// A frame that the alignment leaves a pixel off doubles every edge of the photograph, so along its
// edges a hand-held burst must fuse as the same burst shot still, posed as the frame it lands on.
TEST_P(EveryMode, FusesAHandHeldBurstAsAStillOneAlongItsEdges) {
  const auto photograph = [&](const std::vector<Shot>& shots) {
    const tools::Burst burst = {render_burst(scene_, shots), mode.evs, mode.type, mode.camera};
    return take_photograph(burst).frame.y;
  };
  // In dB, along the edges of the reference that `shots` render, away from the frame's border.
  const auto likeness_along_edges = [&](const cv::Mat& a, const cv::Mat& b,
                                        const std::vector<Shot>& shots) {
    constexpr int kBorder = 24;  // where the shake brings in what the frame did not see
    const cv::Rect inside(kBorder, kBorder, a.cols - 2 * kBorder, a.rows - 2 * kBorder);
    cv::Mat found, edges = cv::Mat::zeros(a.size(), CV_8UC1);
    cv::Canny(scene_.render(shots[mode.reference]).y, found, 60, 150);
    cv::dilate(found(inside), edges(inside), cv::Mat::ones(5, 5, CV_8UC1));
    const double squared = cv::norm(a, b, cv::NORM_L2SQR, edges) / cv::countNonZero(edges);
    return 10 * std::log10(255.0 * 255.0 / squared);
  };

  const std::vector<Shot> shaken =
      plan_burst(mode.evs, {.reference = mode.reference, .hand_held = true, .noise = 1.5});
  const cv::Mat hand_held = photograph(shaken);
  double likeness = 0;
  for (const Shot& pose : shaken) {
    std::vector<Shot> still = shaken;
    for (Shot& shot : still) {
      shot.shift = pose.shift;
      shot.roll = pose.roll;
    }
    likeness = std::max(likeness, likeness_along_edges(photograph(still), hand_held, still));
  }
  // Every mode gives 39.2 dB or more. With the corner blocks that place the frames matched only at
  // whole positions, the normal, two-darker, flash and super-resolution captures give 34.3-38.3.
  EXPECT_GT(likeness, 38.5);
}

INSTANTIATE_TEST_SUITE_P(, EveryMode, testing::ValuesIn(all_modes()),
                         testing::PrintToStringParamName());

using Modes = WholeCapture;

// A camera service reports every frame of a burst to the library's three rotating slots, so a burst
// of two or four frames leaves the rotation part-way. The next burst must still begin at the first.
TEST_F(Modes, TheNextBurstsReportsLandInTheirSlotsWhateverTheLengthOfThisOne) {
  const tools::Burst next = mode_named("normal").shoot(scene_);
  for (const Mode& mode : all_modes()) {
    SCOPED_TRACE(mode);
    const ScopedProperty product("ro.build.product", mode.product);
    take_photograph(mode.shoot(scene_));
    next.report_exposures();
    const std::array filed = filed_exposure_reports().ev;
    EXPECT_THAT(std::span(filed).first(3), testing::ElementsAreArray(next.evs));
  }
}

TEST_F(Modes, LowLightIsLessNoisyThanItsReference) {
  const cv::Rect ramp = scene_.grey_ramp() + cv::Point(16, 16) - cv::Size(32, 32);
  const auto relative_noise = [&](const Frame& frame) {
    return fine_detail(frame.y(ramp).clone()) / cv::mean(frame.y(ramp))[0];
  };
  const struct {
    std::vector<int> evs;
    uint8_t camera;
    tools::Entry entry;
    double most_noise;  // as a part of the reference's
  } cases[] = {
      {{-12, 0, 12}, REAR_CAMERA1, tools::Entry::kHdrApi, 1},
      {{-12, 0, 12}, SELFIE_CAMERA1, tools::Entry::kEyeAwareDriver, 1},
      {{-12, 0, 0, 0}, REAR_CAMERA1, tools::Entry::kLowLightApi, 0.5},
      {{-12, 0, 0, 0}, REAR_CAMERA1, tools::Entry::kEyeAwareDriver, 0.6},
      {{-12, 0, 0, 0, 0}, REAR_CAMERA1, tools::Entry::kEyeAwareDriver, 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    tools::Burst burst = shoot(scene_, c.evs, {.hand_held = true, .noise = 4});
    burst.type = QOAI_HDR_LOWLIGHT;
    burst.camera = c.camera;
    const tools::Photograph photograph = take_photograph(burst, c.entry);
    EXPECT_EQ(photograph.result, 0);
    EXPECT_STREQ(get_hdr_debug_info()->normalize_branch, "NL2");
    const double ratio = relative_noise(photograph.frame) / relative_noise(burst.frames[1]);
    EXPECT_LT(ratio, c.most_noise);
  }
}

// The room three stops darker, as at night, with and without a high gain's noise: the noise must
// not darken the photograph. The fusion takes off the whole picture what it lifted the darkest part
// of the reference by, and a part chosen by its noisy pixels reads as dark as the noise makes it.
TEST_F(Modes, LowLightKeepsTheBrightnessOfADarkSceneThroughItsNoise) {
  constexpr int kDarker = 18;         // sixths of a stop below the reported exposures
  constexpr float kNoise = 6;         // grey levels
  constexpr double kMostShift = 0.5;  // grey levels of mean luma
  const struct {
    std::vector<int> evs;
    tools::Entry entry;
  } cases[] = {{{-12, 0, 12}, tools::Entry::kHdrApi}, {{-12, 0, 0, 0}, tools::Entry::kLowLightApi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    std::vector<int> taken = c.evs;
    for (int& ev : taken) ev -= kDarker;
    const auto mean_luma = [&](float noise) {
      tools::Burst burst{render_burst(scene_, plan_burst(taken, {.noise = noise})), c.evs};
      burst.type = QOAI_HDR_LOWLIGHT;
      const tools::Photograph photograph = take_photograph(burst, c.entry);
      EXPECT_EQ(photograph.result, 0);
      EXPECT_FALSE(photograph.is_an_input_frame);
      EXPECT_STREQ(get_hdr_debug_info()->normalize_branch, "NL2");
      return cv::mean(photograph.frame.y)[0];
    };
    EXPECT_NEAR(mean_luma(kNoise), mean_luma(0), kMostShift);
  }
}

// A white wall, clipped in all three normal frames, with a faint relief that only the dark frame
// shows. The fusion presses the wall into a few levels, where the four-frame capture's denoiser
// must not take the relief for noise.
TEST_F(Modes, FourFrameLowLightKeepsTheReliefOfAWallThatTheReferenceClips) {
  const cv::Rect wall(320, 120, 256, 256);
  cv::Mat relief(wall.size(), CV_32FC1);
  cv::randn(relief, 0, 1);
  cv::GaussianBlur(relief, relief, {}, 3);
  relief = 1.6f * (1 + 0.5f * relief);
  const std::vector<int> evs = {-12, 0, 0, 0};
  tools::Burst burst = shoot(scene_, evs, {.noise = 1.5});
  burst.type = QOAI_HDR_LOWLIGHT;
  for (size_t i = 0; i < evs.size(); ++i) {
    exposed_light(relief, evs[i]).convertTo(burst.frames[i].y(wall), CV_8U, 255);
    burst.frames[i].uv(cv::Rect(wall.tl() / 2, wall.size() / 2)) = cv::Scalar::all(128);
  }
  const tools::Photograph photograph = take_photograph(burst, tools::Entry::kLowLightApi);
  EXPECT_EQ(photograph.result, 0);
  const cv::Rect inside(wall.tl() + cv::Point(16, 16), wall.br() - cv::Point(16, 16));
  EXPECT_GT(fine_detail(photograph.frame.y(inside).clone()),
            0.7 * fine_detail(burst.frames[0].y(inside).clone()));
}

// A sand of faint grain, three grey levels deep, under a sky as bright, in a burst whose frames
// hold a third of that in noise. The four-frame capture's denoiser, as strong as a dark scene's
// noise asks, must not take the grain for noise and leave the sand waxy; where the frames are as
// noisy as a dark scene's, it must still take the noise away.
TEST_F(Modes, FourFrameLowLightKeepsAFaintGrainThatItsFramesShowAboveTheirNoise) {
  const cv::Rect area(320, 96, 256, 320);
  const cv::Rect sand(0, 128, 256, 192);  // in the area, below the sky
  cv::Mat grain(area.size(), CV_32FC1, cv::Scalar(0));
  cv::randn(grain(sand), 0, 1);
  cv::GaussianBlur(grain(sand), grain(sand), {}, 1.5);
  cv::Scalar mean, deviation;
  cv::meanStdDev(grain(sand), mean, deviation);
  const cv::Mat light = 0.3f * (1 + 0.04f / deviation[0] * grain);
  cv::Mat clean;
  exposed_light(light, 0).convertTo(clean, CV_8U, 255);
  const std::vector<int> evs = {-12, 0, 0, 0};
  const cv::Rect inside(sand.tl() + cv::Point(16, 16), sand.br() - cv::Point(16, 16));
  const struct {
    float noise;                   // grey levels
    double least_kept, most_kept;  // of the clean grain's fine detail
  } cases[] = {{1, 0.7, 1.1}, {4, 0, 0.7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noise);
    tools::Burst burst = shoot(scene_, evs, {.noise = c.noise});
    burst.type = QOAI_HDR_LOWLIGHT;
    for (size_t i = 0; i < evs.size(); ++i) {
      cv::Mat y, noise(area.size(), CV_32FC1);
      exposed_light(light, evs[i]).convertTo(y, CV_32F, 255);
      cv::RNG(i + 7).fill(noise, cv::RNG::NORMAL, 0, c.noise);
      cv::Mat(y + noise).convertTo(burst.frames[i].y(area), CV_8U);
      burst.frames[i].uv(cv::Rect(area.tl() / 2, area.size() / 2)) = cv::Scalar::all(128);
    }
    const tools::Photograph photograph = take_photograph(burst, tools::Entry::kLowLightApi);
    EXPECT_EQ(photograph.result, 0);
    const double kept =
        fine_detail(photograph.frame.y(area)(inside).clone()) / fine_detail(clean(inside).clone());
    EXPECT_GT(kept, c.least_kept);
    EXPECT_LT(kept, c.most_kept);
  }
}

// A textured disc in a room of smooth shading, lit from the left, at 640 x 480: a frame as small
// gives the camera's motion few corners to be found by, a darker frame fewer still.
struct DiscInARoom {
  static constexpr int kRadius = 48;
  inline static const cv::Point kRest = {400, 240};

  // `pattern`, if given, multiplies the room's light.
  DiscInARoom(float room_light, float disc_light, float disc_contrast, const cv::Mat& pattern = {})
      : room(cv::Size(640, 480), CV_32FC3), texture(2 * kRadius, 2 * kRadius, CV_32FC1) {
    for (int x = 0; x < room.cols; ++x) {
      room.col(x).setTo(cv::Scalar(0.8, 1, 1.1) * (room_light * (0.02 + 0.04 * x / room.cols)));
    }
    if (!pattern.empty()) room = room.mul(pattern);
    cv::RNG(5).fill(texture, cv::RNG::NORMAL, 0, 1);
    cv::GaussianBlur(texture, texture, {}, 3);
    cv::cvtColor(disc_light * (1 + disc_contrast * texture), texture, cv::COLOR_GRAY2BGR);
    cv::circle(inside, {kRadius, kRadius}, kRadius - 1, 255, cv::FILLED);
  }

  cv::Mat with_disc_at(cv::Point centre) const {
    cv::Mat light = room.clone();
    texture.copyTo(light(cv::Rect(centre - cv::Point(kRadius, kRadius), texture.size())), inside);
    return light;
  }

  // The burst whose darkest frame shows the disc at `centre`, the others at rest.
  tools::Burst burst_with_dark_disc_at(cv::Point centre, const std::vector<int>& evs) const {
    tools::Burst burst{{}, evs, QOAI_HDR_LOWLIGHT};
    for (size_t i = 0; i < evs.size(); ++i) {
      cv::Mat bgr, noise(room.size(), CV_32FC3);
      cv::RNG(i + 3).fill(noise, cv::RNG::NORMAL, 0, 1.5 / 255);
      cv::Mat(exposed_light(with_disc_at(i == 0 ? centre : kRest), evs[i]) + noise)
          .convertTo(bgr, CV_8UC3, 255);
      burst.frames.push_back(from_bgr(bgr));
    }
    return burst;
  }

  // The mean difference of luma over both places of the disc, between two photographs.
  static double difference_where_it_moved(const cv::Mat& moved, const cv::Mat& still,
                                          cv::Point left_behind) {
    cv::Mat swept = cv::Mat::zeros(moved.size(), CV_8UC1);
    cv::circle(swept, left_behind, kRadius, 255, cv::FILLED);
    cv::circle(swept, kRest, kRadius, 255, cv::FILLED);
    cv::Mat difference;
    cv::absdiff(moved, still, difference);
    return cv::mean(difference, swept)[0];
  }

  cv::Mat room;
  cv::Mat texture;
  cv::Mat inside = cv::Mat::zeros(2 * kRadius, 2 * kRadius, CV_8UC1);
};

// The dark frame shows the disc farther left than the three normal exposures do, in a room with no
// corner at all. The flow aligns the dark frame all the same, and it must be repainted where the
// disc lay, or the photograph shows a pale copy of the disc there.
TEST_F(Modes, FourFrameLowLightRepaintsADarkFrameThatMovedWhereTheCameraCouldNotBeFollowed) {
  const DiscInARoom scene(/*room_light=*/1, /*disc_light=*/0.8f, /*disc_contrast=*/0.2f);
  const cv::Point left_behind = DiscInARoom::kRest - cv::Point(64, 0);
  const auto photograph_with_dark_disc_at = [&](cv::Point centre) {
    const tools::Photograph photograph = take_photograph(
        scene.burst_with_dark_disc_at(centre, {-12, 0, 0, 0}), tools::Entry::kLowLightApi);
    EXPECT_EQ(photograph.result, 0);
    EXPECT_STREQ(get_hdr_debug_info()->normalize_branch, "NL2");
    EXPECT_FALSE(photograph.is_an_input_frame);
    return photograph.frame.y;
  };
  const cv::Mat still = photograph_with_dark_disc_at(DiscInARoom::kRest);
  const cv::Mat moved = photograph_with_dark_disc_at(left_behind);
  // grey levels; a copy that is left gives 20
  EXPECT_LT(DiscInARoom::difference_where_it_moved(moved, still, left_behind), 5);
}

// A bright disc in a room of upright stripes, whose edges give no corner: the camera kept still and
// the dark frame's homography is not found.
DiscInARoom disc_in_a_striped_room() {
  constexpr double kPeriod = 32, kDepth = 0.15;  // pixels; of the room's light
  cv::Mat stripes(480, 640, CV_32FC3);
  for (int x = 0; x < stripes.cols; ++x) {
    stripes.col(x).setTo(cv::Scalar::all(1 + kDepth * std::sin(2 * CV_PI * x / kPeriod)));
  }
  return DiscInARoom(/*room_light=*/4, /*disc_light=*/1.3f, /*disc_contrast=*/0.5f, stripes);
}

// The three-frame low-light photograph of `scene` whose dark frame shows the disc at `centre`,
// checked to be fused.
Frame three_frame_low_light_with_dark_disc_at(const DiscInARoom& scene, cv::Point centre) {
  const tools::Photograph photograph =
      take_photograph(scene.burst_with_dark_disc_at(centre, {-12, 0, 12}), tools::Entry::kHdrApi);
  EXPECT_EQ(photograph.result, 0);
  EXPECT_EQ(photograph.branch(), "IL");
  EXPECT_EQ(photograph.fusion(), "NL2");
  EXPECT_FALSE(photograph.is_an_input_frame);
  return photograph.frame;
}

// The three-frame capture aligns its frames in the zoom alignment, which follows a thing that moved
// far in a frame by a second warp and cuts it out there. Without a homography of the dark frame,
// its disc, which the fusion takes where the reference clips it, must be followed all the same, or
// the photograph shows the disc's pale copy where the dark frame had it.
TEST_F(Modes, ThreeFrameLowLightFollowsAThingThatMovedInADarkFrameWithoutAHomography) {
  const DiscInARoom scene = disc_in_a_striped_room();
  const cv::Point left_behind = DiscInARoom::kRest - cv::Point(64, 0);
  const cv::Mat still = three_frame_low_light_with_dark_disc_at(scene, DiscInARoom::kRest).y;
  const cv::Mat moved = three_frame_low_light_with_dark_disc_at(scene, left_behind).y;
  // grey levels; the copy gives 30
  EXPECT_LT(DiscInARoom::difference_where_it_moved(moved, still, left_behind), 4);
}

// As above, but the disc's upper part is a flat pale yellow, and behind it runs a pink band that
// the reference shows as bright: the two agree in luma, and the cut-out, which takes the disc where
// it agrees better after its motion than after the camera's, leaves the dark frame showing the band
// wherever the disc moved off it. The fusion takes the dark frame where the reference is bright,
// and the disc showed a pink patch there. It must keep the colour that it has when it stands still
// in every frame.
TEST_F(Modes, ThreeFrameLowLightKeepsAFarMovedThingsColourOverAGroundOfItsLuma) {
  DiscInARoom scene = disc_in_a_striped_room();
  // Light whose EV 0 frame shows `seen` (BGR).
  const auto light_seen_as = [](cv::Scalar seen) {
    for (int c = 0; c < 3; ++c) seen[c] = std::pow(seen[c], kGamma);
    return seen;
  };
  constexpr int kBand = DiscInARoom::kRadius / 2;  // pixels, of the disc's upper part
  const cv::Rect band(0, DiscInARoom::kRest.y - DiscInARoom::kRadius, scene.room.cols, kBand);
  scene.room(band).setTo(light_seen_as({0.80, 0.80, 0.98}));
  scene.texture(cv::Rect(0, 0, 2 * DiscInARoom::kRadius, kBand))
      .setTo(light_seen_as({0.45, 0.88, 0.93}));
  const cv::Point left_behind = DiscInARoom::kRest - cv::Point(64, 0);
  const cv::Mat still = three_frame_low_light_with_dark_disc_at(scene, DiscInARoom::kRest).uv;
  const cv::Mat moved = three_frame_low_light_with_dark_disc_at(scene, left_behind).uv;
  // In the chroma, part of the disc's band that the dark frame's disc no longer covers, off the
  // edges of both: full-size rows 204 to 214, columns 392 to 430.
  const cv::Rect uncovered(196, 102, 19, 5);
  const cv::Scalar thing = cv::mean(still(uncovered)), shown = cv::mean(moved(uncovered));
  const cv::Scalar ground = cv::mean(still(uncovered - cv::Point(160, 0)));
  ASSERT_GT(cv::norm(thing - ground), 20);
  // The pink band took two fifths of the way.
  EXPECT_LT(cv::norm(shown - thing), cv::norm(thing - ground) / 4);
}

// Every low-light capture makes its brightest frame from its reference through a curve that lifts
// the shadows, noise and all; a burst of four or five frames averages its normal exposures into a
// reference that is less noisy than each. A shadow, half flat and half faint squares, in frames
// with the noise of a dark scene: the flat half must come out no noisier than the normal exposures'
// average, and the squares must keep their contrast.
TEST_F(Modes, LowLightLiftsNoNoiseIntoFlatShadowsAndKeepsTheirFaintTexture) {
  constexpr float kNoise = 2;  // grey levels
  constexpr int kShadow = 32;  // grey level at EV 0
  constexpr int kSquares = 4;  // grey levels on either side of the shadow's, in squares of 4
  const cv::Rect area(320, 120, 256, 256);
  const cv::Rect flat(0, 0, 128, 256), textured(128, 0, 128, 256);  // in the area
  constexpr int kMargin = 16;                                       // pixels inside each half
  cv::Mat_<float> pattern(area.size(), 0.0f);
  for (int row = 0; row < pattern.rows; ++row) {
    for (int col = textured.x; col < pattern.cols; ++col)
      pattern(row, col) = (row / 4 + col / 4) % 2 ? kSquares : -kSquares;
  }
  cv::Mat light;
  cv::pow((kShadow + pattern) / 255, kGamma, light);
  const struct {
    std::vector<int> evs;
    tools::Entry entry;
  } cases[] = {{{-12, 0, 12}, tools::Entry::kHdrApi},
               {{-12, 0, 0, 0}, tools::Entry::kLowLightApi},
               {{-12, 0, 0, 0}, tools::Entry::kEyeAwareDriver},
               {{-12, 0, 0, 0, 0}, tools::Entry::kEyeAwareDriver}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    tools::Burst burst = shoot(scene_, c.evs, {});
    burst.type = QOAI_HDR_LOWLIGHT;
    cv::Mat_<float> reference(area.size(), 0.0f);  // the normal exposures' average
    int normal_exposures = 0;
    for (size_t i = 0; i < c.evs.size(); ++i) {
      cv::Mat y, noise(area.size(), CV_32FC1);
      exposed_light(light, c.evs[i]).convertTo(y, CV_32F, 255);
      cv::RNG(i + 3).fill(noise, cv::RNG::NORMAL, 0, kNoise);
      cv::Mat(y + noise).convertTo(burst.frames[i].y(area), CV_8U);
      burst.frames[i].uv(cv::Rect(area.tl() / 2, area.size() / 2)) = cv::Scalar::all(128);
      if (c.evs[i] == 0) {
        cv::Mat taken;
        burst.frames[i].y(area).convertTo(taken, CV_32F);
        reference += taken;
        ++normal_exposures;
      }
    }
    reference /= normal_exposures;
    const tools::Photograph photograph = take_photograph(burst, c.entry);
    EXPECT_EQ(photograph.result, 0);
    const cv::Mat fused = photograph.frame.y(area);

    const auto inside = [](cv::Rect r) {
      return r + cv::Point(kMargin, kMargin) - cv::Size(2 * kMargin, 2 * kMargin);
    };
    EXPECT_LT(fine_detail(fused(inside(flat)).clone(), 1), fine_detail(reference(inside(flat)), 1));

    cv::Mat_<double> squares, kept;
    pattern(inside(textured)).convertTo(squares, CV_64F);
    fused(inside(textured)).convertTo(kept, CV_64F);
    kept -= cv::mean(kept)[0];
    EXPECT_GT(kept.dot(squares) / squares.dot(squares), 0.9);
  }
}

TEST_F(Modes, ASpentTimeBudgetDeliversTheReferenceAndTellsTheHost) {
  const ScopedEnvironment no_time("QOHDR_TIME_BUDGET", "1e-9");
  for (const Mode& mode : {mode_named("selfie"), mode_named("low_light")}) {
    SCOPED_TRACE(mode);
    tools::Burst burst = mode.shoot(scene_);
    int calls = 0;
    burst.host_function = [&calls] { ++calls; };
    const tools::Photograph photograph = take_photograph(burst, tools::Entry::kDriver);
    EXPECT_EQ(photograph.branch(), mode.branch);
    expect_delivers(photograph, burst.frames[mode.reference]);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(Modes, AWashedOutSelfieFrameGivesWayToTheMiddleOne) {
  tools::Burst burst = shoot(scene_, {-12, 0, 30}, {.reference = 1, .hand_held = true});
  burst.camera = SELFIE_CAMERA1;
  const cv::Mat& washed_out = burst.frames[2].y;
  ASSERT_GT(cv::countNonZero(washed_out >= 252), 0.7 * washed_out.total());

  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, "IS", "NS");
  EXPECT_NEAR(cv::mean(photograph.frame.y)[0], cv::mean(burst.frames[1].y)[0], 25);
  EXPECT_LT(cv::countNonZero(photograph.frame.y >= 252), 0.2 * washed_out.total());
  EXPECT_GT(window_detail(scene_, photograph.frame), 0.3);
}

// The middle frame takes over the tones of a washed-out selfie frame, not its place: the
// photograph stands where the washed-out frame, the host's reference, shows the scene, as every
// other selfie does. Made in the middle frame's place, it would stand as far away as the hand moved
// between the two exposures.
TEST_F(Modes, AWashedOutSelfieFrameKeepsItsPlaceInThePhotograph) {
  constexpr double kMostDisplacement = 0.5;  // pixels; the middle frame stands 5 away
  tools::Burst burst = shoot(scene_, {-12, 0, 24}, {.reference = 2, .hand_held = true});
  burst.camera = SELFIE_CAMERA1;
  const cv::Mat& washed_out = burst.frames[2].y;
  ASSERT_GT(cv::countNonZero(washed_out >= 252), 0.66 * washed_out.total());
  const cv::Mat at_rest = scene_.render({.ev = 0}).y;
  ASSERT_GT(cv::norm(displacement(burst.frames[1].y, at_rest)), 4);

  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, "IS", "NS");
  EXPECT_LT(cv::norm(displacement(photograph.frame.y, at_rest)), kMostDisplacement);
  EXPECT_NEAR(cv::mean(photograph.frame.y)[0], cv::mean(burst.frames[1].y)[0], 25);

  // A frame that is white all over shows nothing to find its place by: the middle one keeps its
  // own.
  burst.frames[2].y.setTo(255);
  const tools::Photograph blind = take_photograph(burst);
  expect_fused(blind, "IS", "NS");
  EXPECT_LT(cv::norm(displacement(blind.frame.y, burst.frames[1].y)), kMostDisplacement);
}

TEST_F(Modes, AFrontCameraFlashDeliversItsMiddleFrame) {
  tools::Burst burst = mode_named("flash").shoot(scene_);
  burst.camera = SELFIE_CAMERA1;
  const tools::Photograph photograph = take_photograph(burst);
  EXPECT_EQ(photograph.branch(), "IF");
  expect_delivers(photograph, burst.frames[1]);
}

TEST_F(Modes, AFlashSceneThatMovedIsDeliveredUnfused) {
  const struct {
    std::vector<int> evs;
    size_t delivered;  // the middle exposure, unless the brightest came first
  } cases[] = {{{-12, -6, 0}, 1}, {{0, -6, -12}, 0}};
  for (const auto& [evs, delivered] : cases) {
    SCOPED_TRACE(testing::PrintToString(evs));
    tools::Burst burst = shoot(scene_, evs, {.hand_held = true});
    burst.type = QOAI_HDR_FLASH;
    expect_fused(take_photograph(burst), "IF", "NF");

    // Something black crosses the window in the middle exposure.
    const cv::Point centre = (scene_.window().tl() + scene_.window().br()) / 2;
    burst.frames[1].y(cv::Rect(centre - cv::Point(48, 48), cv::Size(96, 96))) = 0;
    const tools::Photograph photograph = take_photograph(burst);
    EXPECT_EQ(photograph.result, 0);
    EXPECT_EQ(psnr(photograph.frame.y, burst.frames[delivered].y), 100);
    EXPECT_EQ(psnr(photograph.frame.uv, burst.frames[delivered].uv), 100);
  }
}

// A disc forty levels brighter than what it covers crosses the room, further between two frames
// than the alignment's search reaches: only the two darker exposures show that it moved.
TEST_F(Modes, AFlashSceneWithAFaintMoverIsDeliveredUnfused) {
  tools::Burst burst = shoot(scene_, {-12, -6, 0}, {.hand_held = true});
  burst.type = QOAI_HDR_FLASH;
  expect_fused(take_photograph(burst), "IF", "NF");

  const int radius = scene_.size().height / 7, step = scene_.size().width / 7;
  const cv::Point rest = {scene_.size().width / 4, scene_.size().height * 3 / 10};
  const cv::Rect path(rest - cv::Point(step + radius, radius),
                      cv::Size(2 * (step + radius), 2 * radius));
  const double middle_level = cv::mean(burst.frames[1].y(path))[0];
  for (int i = 0; i < 3; ++i) {
    cv::Mat& luma = burst.frames[i].y;
    cv::Mat disc = cv::Mat::zeros(luma.size(), CV_8UC1);
    cv::circle(disc, rest + cv::Point((i - 1) * step, 0), radius, 255, cv::FILLED);
    cv::add(luma, 40 * cv::mean(luma(path))[0] / middle_level, luma, disc);
  }
  const tools::Photograph photograph = take_photograph(burst);
  EXPECT_EQ(photograph.result, 0);
  EXPECT_EQ(psnr(photograph.frame.y, burst.frames[1].y), 100);
  EXPECT_EQ(psnr(photograph.frame.uv, burst.frames[1].uv), 100);
}

// A bird crosses the window while the darkest frame alone is exposed. A small one is left to the
// deghosting; a large one makes the flash capture deliver its middle frame. A scene taken at 2 and
// at 12 megapixels gets the same verdict, as the bird covers as much of either frame: the smaller
// bird fills more binned pixels of a 12 MP frame than the limit that a 2 MP frame is held to. So
// does a large bird with stripes finer than a binned pixel of a 2 MP frame, which the binned pixels
// of a 12 MP frame resolve into stripes of bird and of sky.
TEST_F(Modes, AFlashGivesTheSameVerdictOnAMoverThatCoversAsMuchOfAnyFrame) {
  constexpr int kSmallBird = 36, kLargeBird = 48;  // radii, in pixels of a frame 2048 wide
  constexpr int kStripe = 2;                       // pixels of a frame 2048 wide
  const struct {
    int radius;
    bool striped;
    bool delivered_unfused;
  } birds[] = {{kSmallBird, false, false}, {kLargeBird, false, true}, {kLargeBird, true, true}};
  for (const cv::Size size : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    const Scene scene(size);
    for (const auto& [radius, striped, delivered_unfused] : birds) {
      SCOPED_TRACE(testing::Message()
                   << size << ", a bird of radius " << radius << (striped ? ", striped" : ""));
      tools::Burst burst = shoot(scene, {-24, -12, 0}, {.reference = 2, .noise = 1.5});
      burst.type = QOAI_HDR_FLASH;
      const cv::Mat sky = burst.frames[0].y.clone();
      paint_bird(scene, burst.frames[0], {0.3, 0.3}, radius);
      for (int x = 0; striped && x < size.width; ++x) {
        if (x * 2048 / size.width / kStripe % 2) sky.col(x).copyTo(burst.frames[0].y.col(x));
      }
      const tools::Photograph photograph = take_photograph(burst);
      if (!delivered_unfused) {
        expect_fused(photograph, "IF", "NF");
      } else {
        EXPECT_EQ(photograph.result, 0);
        EXPECT_EQ(psnr(photograph.frame.y, burst.frames[1].y), 100);
        EXPECT_EQ(psnr(photograph.frame.uv, burst.frames[1].uv), 100);
      }
    }
  }
}

// The mode's frames of `light`, under a noise of 1.5 grey levels.
tools::Burst burst_of(const cv::Mat& light, const Mode& mode, cv::RNG& rng) {
  constexpr float kNoise = 1.5;  // grey levels
  tools::Burst burst = {{}, mode.evs, mode.type, mode.camera};
  for (const int ev : mode.evs) {
    cv::Mat frame = exposed_light(light, ev), noise(light.size(), CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, kNoise / 255);
    cv::Mat(frame + noise).convertTo(frame, CV_8UC3, 255);
    burst.frames.push_back(from_bgr(frame));
  }
  return burst;
}

// A fine texture of light over four stops either way of 0.3 of white at EV 0, the same share of
// the frame at any size, under a noise of 1.5 grey levels. Its bright grains overshoot white on
// every coarse level of a blend.
tools::Burst textured_burst(cv::Size size, const Mode& mode) {
  constexpr double kStops = 4;
  constexpr double kMiddle = 0.3;
  cv::RNG rng(3);
  cv::Mat grains(192, 256, CV_32FC1), spread;
  rng.fill(grains, cv::RNG::UNIFORM, -kStops, kStops);
  cv::resize(grains, spread, size, 0, 0, cv::INTER_CUBIC);
  cv::Mat light;
  cv::exp(spread * std::numbers::ln2, light);
  cv::cvtColor(light * kMiddle, light, cv::COLOR_GRAY2BGR);
  return burst_of(light, mode, rng);
}

// Dark squares, each a hundredth of the frame's width, at three times that pitch on a ground that
// the reference takes nearly white: about 20 pixels of a 2048 x 1536 frame.
tools::Burst spotted_burst(cv::Size size, const Mode& mode) {
  constexpr double kGround = 0.85, kSpot = 0.02;
  const int side = size.width / 100;
  cv::Mat light(size, CV_32FC3, cv::Scalar::all(kGround));
  for (int y = side; y + side <= size.height; y += 3 * side) {
    for (int x = side; x + side <= size.width; x += 3 * side) {
      light(cv::Rect(x, y, side, side)).setTo(cv::Scalar::all(kSpot));
    }
  }
  cv::RNG rng(5);
  return burst_of(light, mode, rng);
}

// The mode's pictures of a scene at 2048 x 1536 and at 4000 x 3000.
std::vector<tools::Photograph> photographs_at_two_sizes(const Mode& mode,
                                                        tools::Burst (*scene)(cv::Size,
                                                                              const Mode&)) {
  const ScopedProperty product("ro.build.product", mode.product);
  std::vector<tools::Photograph> photographs;
  for (const cv::Size size : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    photographs.push_back(take_photograph(scene(size, mode)));
  }
  return photographs;
}

struct FrameSizes : WholeCapture {
  // The pictures' mean luma, each checked to be fused by the mode.
  static std::vector<double> fused_means(const std::vector<tools::Photograph>& photographs,
                                         const Mode& mode) {
    std::vector<double> means;
    for (const tools::Photograph& photograph : photographs) {
      SCOPED_TRACE(photograph.frame.y.size());
      expect_fused(photograph, mode.branch, mode.fusion);
      means.push_back(cv::mean(photograph.frame.y)[0]);
    }
    return means;
  }
};

// Bright bars with a black core each, which the blend pulls below black.
tools::Burst barred_burst(cv::Size size, const Mode& mode) {
  constexpr int kBars = 12;
  cv::Mat light(size, CV_32FC3, cv::Scalar::all(0.25));
  for (int bar = 0; bar < kBars; ++bar) {
    const cv::Rect span(2 * bar * size.width / (2 * kBars), 0, size.width / (2 * kBars),
                        size.height);
    light(span).setTo(cv::Scalar::all(3));
    const cv::Rect core(span.x + span.width / 3, size.height / 3, span.width / 3, size.height / 3);
    light(core).setTo(cv::Scalar::all(0.0003));
  }
  cv::GaussianBlur(light, light, {3, 3}, 0.7);
  // With some noise, lest the darkest share of a frame be one value, which no share lies below.
  cv::RNG rng(1);
  return burst_of(light, mode, rng);
}

// The flash collapse fits a line on each coarse level that lifts what the level leaves below black.
// A 12 MP frame's pyramid reaches the same tones through one more fine level, and a line on that
// level too made the whole picture brighter than the same scene taken at 2 MP: by 2 to 5 levels in
// photographs, by 16 in the bars.
TEST_F(Modes, AFlashPictureHasTheSameTonesAtAnyFrameSize) {
  // Grey levels of the mean luma. The brightness match finds the darkest share of a 2 MP frame's
  // eighth size in the cores' blurred edges, and leaves that picture a level brighter.
  constexpr double kSameTone = 2;
  const Mode mode = mode_named("flash");
  const std::vector<double> means =
      FrameSizes::fused_means(photographs_at_two_sizes(mode, barred_burst), mode);
  EXPECT_NEAR(means[1], means[0], kSameTone);
}

// A sky that the brightest frame clips over a ground, and along the bottom a shadow with a hole at
// its end that darkens to a thirty-second of its light. The flash match clears the haze that the
// bright frames lay over the shadows with one offset, measured on their darkest share, which the
// shadow fills; that offset took the hole below the middle frame, whose tones the flash keeps, and
// its far end to 2 grey levels where the middle frame shows 5. The hole now keeps the middle
// frame's tones, and still darkens.
TEST_F(Modes, AFlashKeepsTheMiddleFramesShadowsAndTheirShading) {
  constexpr double kLeastKept = 0.85;  // of the middle frame's level, in a step of the hole
  constexpr int kSteps = 8;
  const cv::Size size(1024, 768);
  const int ground = size.height / 3, shadow = size.height * 7 / 8;
  const cv::Rect hole(size.width * 7 / 8, shadow, size.width / 8, size.height - shadow);
  cv::Mat1f light(size, 2);
  for (int x = 0; x < size.width; ++x) {
    light.col(x).rowRange(ground, shadow) = 0.05f + 0.4f * x / (size.width - 1);
    const float across = std::max(0.0f, static_cast<float>(x - hole.x) / (hole.width - 1));
    light.col(x).rowRange(shadow, size.height) = 0.02f * std::pow(1 / 32.0f, across);
  }
  cv::Mat coloured;
  cv::cvtColor(light, coloured, cv::COLOR_GRAY2BGR);
  cv::RNG rng(17);
  const tools::Burst burst = burst_of(coloured, mode_named("flash"), rng);
  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, "IF", "NF");

  const int step = hole.width / kSteps;
  double darker = 255;
  for (int i = 0; i < kSteps; ++i) {
    const cv::Rect part(hole.x + i * step, hole.y + 8, step, hole.height - 16);
    const double fused = cv::mean(photograph.frame.y(part))[0];
    EXPECT_GT(fused, kLeastKept * cv::mean(burst.frames[1].y(part))[0]) << "step " << i;
    EXPECT_LT(fused, darker) << "step " << i;
    darker = fused;
  }
}

// The rear camera's collapse flattens each coarse level towards 0 to 255 with a line, and matches
// the tones on one of them. A 12 MP pyramid reaches the same tones through one more fine level: a
// line on that level too, and the tones matched a level finer, took the texture 7 to 9 grey levels
// darker than the same scene taken at 2 MP, and photographs' highlights up to 11.
TEST_F(Modes, ARearPictureHasTheSameTonesAtAnyFrameSize) {
  constexpr double kSameTone = 4;  // grey levels of the mean luma
  for (const char* name : {"normal", "two_darker", "v2"}) {
    SCOPED_TRACE(name);
    const Mode mode = mode_named(name);
    const std::vector<double> means =
        FrameSizes::fused_means(photographs_at_two_sizes(mode, textured_burst), mode);
    EXPECT_NEAR(means[1], means[0], kSameTone);
  }
}

// The mean luma of the cores of `spotted_burst`'s spots in `photograph`.
double spots_mean(const tools::Photograph& photograph) {
  const cv::Size size = photograph.frame.y.size();
  const int side = size.width / 100;
  cv::Mat cores(size, CV_8UC1, cv::Scalar(0));
  for (int y = side; y + side <= size.height; y += 3 * side) {
    for (int x = side; x + side <= size.width; x += 3 * side) {
      cores(cv::Rect(x + side / 4, y + side / 4, side / 2, side / 2)) = 255;
    }
  }
  return cv::mean(photograph.frame.y, cores)[0];
}

// The front camera's blend weighs its brighter frames by their brightest pixel nearby. With
// "nearby" fixed in pixels, a 12 MP frame looked across less of its picture: inside a dark spot
// it found no bright pixel and trusted the brighter frames' dark view of the spot, which took a
// picture of dark spots 30 to 45 grey levels brighter than the same scene taken at 2 MP, and
// selfies of photographs up to 15. The spots themselves must match too: V2 front left them black
// at 12 MP and at 18 at 2 MP.
TEST_F(Modes, AFrontPictureHasTheSameTonesAtAnyFrameSize) {
  // Grey levels of the mean luma; the V2 front capture's pictures of the ground differ by 5.5.
  constexpr double kSameTone = 6;
  constexpr double kSameSpots = 3;
  for (const char* name : {"selfie", "v2_front"}) {
    SCOPED_TRACE(name);
    const Mode mode = mode_named(name);
    const std::vector<tools::Photograph> photographs =
        photographs_at_two_sizes(mode, spotted_burst);
    const std::vector<double> means = FrameSizes::fused_means(photographs, mode);
    EXPECT_NEAR(means[1], means[0], kSameTone);
    EXPECT_NEAR(spots_mean(photographs[1]), spots_mean(photographs[0]), kSameSpots);
  }
}

// A ground whose light falls across the frame from twice the light that clips the reference down to
// a tenth of it, with, unless `clear`, a black edge on the left that the two brighter frames show
// and the darkest one does not.
tools::Burst ground_with_a_black_edge(cv::Size size, const Mode& mode, bool clear) {
  constexpr float kMost = 2, kLeast = 0.1f, kBlack = 0.002f;
  constexpr int kEdge = 4;  // pixels
  cv::Mat1f ramp(1, size.width);
  for (int x = 0; x < size.width; ++x) ramp(x) = kMost - (kMost - kLeast) * x / (size.width - 1);
  cv::Mat light;
  cv::cvtColor(cv::repeat(ramp, size.height, 1), light, cv::COLOR_GRAY2BGR);
  cv::RNG rng(7);
  tools::Burst burst = burst_of(light, mode, rng);
  if (clear) return burst;
  light.colRange(0, kEdge).setTo(cv::Scalar::all(kBlack));
  rng = cv::RNG(7);  // the same noise
  tools::Burst edged = burst_of(light, mode, rng);
  edged.frames[0] = burst.frames[0];
  return edged;
}

// The front camera's blend repaints, in its darkest frame, what is far darker than the middle
// frame leads one to expect: the darkest frame's median at each of the middle frame's levels, made
// never to fall. Carried up as a running maximum, the median of the few pixels at the black edge,
// where the darkest frame shows the bright ground, set every level above theirs far brighter than
// the ground shows. The blend then repainted the darkest frame over much of the ground wherever the
// reference was too bright to be trusted, and the right half of the picture came out 7 to 13 grey
// levels off. A still burst of a house with a black edge that only its brighter frames showed came
// out with blotches over a tenth of it.
TEST_F(Modes, AFrontPictureOfAGroundStaysAsItWasBesideAnEdgeThatTheDarkestFrameMissed) {
  // Grey levels, on average over the right half: the edge moves it by about half a level.
  constexpr double kSameGround = 2;
  const cv::Size size(2048, 1536);
  const cv::Rect right_half(size.width / 2, 0, size.width / 2, size.height);
  for (const char* name : {"selfie", "v2_front"}) {
    SCOPED_TRACE(name);
    const Mode mode = mode_named(name);
    const ScopedProperty product("ro.build.product", mode.product);
    std::vector<cv::Mat> grounds;
    for (const bool clear : {true, false}) {
      const tools::Photograph photograph =
          take_photograph(ground_with_a_black_edge(size, mode, clear));
      expect_fused(photograph, mode.branch, mode.fusion);
      grounds.push_back(photograph.frame.y(right_half));
    }
    cv::Mat difference;
    cv::absdiff(grounds[0], grounds[1], difference);
    EXPECT_LT(cv::mean(difference)[0], kSameGround);
  }
}

// The pictures of a thing that every frame shows still (`with_thing`), of the same thing that only
// the reference shows, and of none (`light`), all with the same noise.
std::array<tools::Photograph, 3> pictures_of_a_thing_that_enters(const cv::Mat& light,
                                                                 const cv::Mat& with_thing,
                                                                 const Mode& mode) {
  cv::RNG noise(5);
  const tools::Burst without = burst_of(light, mode, noise);
  noise = cv::RNG(5);  // the same noise
  const tools::Burst still = burst_of(with_thing, mode, noise);
  tools::Burst entering = without;
  entering.frames[mode.reference] = still.frames[mode.reference];
  return {take_photograph(still), take_photograph(entering), take_photograph(without)};
}

// A pale thing that enters before a bright sky, so that only the reference shows it: the reference
// clips two of its channels, and the darker frames show the sky there, as bright as the clip in
// those and far brighter than the reference in the third. They were trusted there for the highlight
// that the reference clips, and the two-darker capture gave the thing the sky's colour. Then the
// darker frames' mask stopped short of the thing's rim, whose sky, taken for a still witness of the
// curve's error there, turned the repainted thing most of the way back to the sky's colour. It now
// comes out within a quarter of the sky's distance from its own colour, as every frame shows it
// still.
TEST_F(Modes, APaleThingThatOnlyTheReferenceShowsBeforeABrightSkyLeavesTheSkysColour) {
  const cv::Size size(1024, 768);
  const cv::Rect sky(0, 0, size.width, size.height / 2);
  const cv::Rect thing(size.width / 2, size.height / 8, size.width / 6, size.height / 4);
  cv::RNG rng(13);
  cv::Mat ground(24, 32, CV_32FC3), light;
  rng.fill(ground, cv::RNG::UNIFORM, 0.05, 0.6);
  cv::resize(ground, light, size, 0, 0, cv::INTER_CUBIC);
  light(sky).setTo(cv::Scalar(2.4, 1.9, 1.5));  // BGR, times white: clipped at EV 0 alone
  cv::Mat with_thing = light.clone();
  with_thing(thing).setTo(cv::Scalar(0.45, 1.6, 1.5));  // its blue stays below white
  const cv::Rect inside(thing.x / 2 + 8, thing.y / 2 + 8, thing.width / 2 - 16,
                        thing.height / 2 - 16);  // of the chroma
  for (const char* name : {"two_darker", "selfie", "super_resolution", "v2_front"}) {
    SCOPED_TRACE(name);
    const Mode mode = mode_named(name);
    const ScopedProperty product("ro.build.product", mode.product);
    // The thing's chroma about grey in the pictures of the still thing, the entering one and none.
    std::array<cv::Scalar, 3> colours;
    const auto pictures = pictures_of_a_thing_that_enters(light, with_thing, mode);
    for (size_t i = 0; i < pictures.size(); ++i) {
      expect_fused(pictures[i], mode.branch, mode.fusion);
      colours[i] = cv::mean(pictures[i].frame.uv(inside)) - cv::Scalar::all(128);
    }
    const double sky_off = cv::norm(colours[2] - colours[0]);
    ASSERT_GT(sky_off, 12);
    EXPECT_LT(cv::norm(colours[1] - colours[0]), sky_off / 4);
    EXPECT_GT(cv::norm(colours[1] - colours[2]), sky_off / 5);
  }
}

// A pale thing in bands, which only the reference shows, over a darker ground: the reference clips
// two channels of every other band, and the bokeh mask, which refuses the dark frame on the thing's
// other bands, half trusted it on those, where it shows the ground: the ground came through the
// thing in stripes. On the bands that the reference clips, the thing now comes out near its own
// colour, as every frame shows it still.
TEST_F(Modes, ABokehThingThatTheReferenceClipsInBandsKeepsItsColourOnThem) {
  const cv::Size size(1024, 768);
  const cv::Rect thing(size.width / 2, size.height / 4, size.width / 4, size.height / 3);
  constexpr int kBand = 24;  // pixels, the height of each band
  cv::RNG rng(13);
  cv::Mat ground(24, 32, CV_32FC3), light;
  rng.fill(ground, cv::RNG::UNIFORM, 0.05, 0.35);
  cv::resize(ground, light, size, 0, 0, cv::INTER_CUBIC);
  light(cv::Rect(0, 0, size.width, size.height / 8)).setTo(cv::Scalar(2.4, 1.9, 1.5));  // a sky
  cv::Mat with_thing = light.clone();
  for (int y = thing.y; y < thing.br().y; y += kBand) {
    const bool clipped = (y - thing.y) / kBand % 2 == 0;
    const cv::Rect band(thing.x, y, thing.width, std::min(kBand, thing.br().y - y));
    with_thing(band).setTo(clipped ? cv::Scalar(0.45, 1.6, 1.5) : cv::Scalar(0.3, 0.8, 0.75));
  }
  // The bands that the reference clips, in the chroma, away from their edges.
  cv::Mat clipped_bands = cv::Mat::zeros(size / 2, CV_8UC1);
  for (int y = thing.y; y + kBand <= thing.br().y; y += 2 * kBand) {
    clipped_bands(cv::Rect(thing.x / 2 + 4, y / 2 + 3, thing.width / 2 - 8, kBand / 2 - 6))
        .setTo(255);
  }
  // Their chroma about grey in the pictures of the still thing, the entering one and none.
  const Mode mode = mode_named("bokeh");
  std::array<cv::Scalar, 3> colours;
  const auto pictures = pictures_of_a_thing_that_enters(light, with_thing, mode);
  for (size_t i = 0; i < pictures.size(); ++i) {
    expect_fused(pictures[i], mode.branch, mode.fusion);
    colours[i] = cv::mean(pictures[i].frame.uv, clipped_bands) - cv::Scalar::all(128);
  }
  const double ground_off = cv::norm(colours[2] - colours[0]);
  ASSERT_GT(ground_off, 12);
  // Less than a third of the way to the ground's colour: half trusted, the dark frame took two
  // fifths of the way.
  EXPECT_LT(cv::norm(colours[1] - colours[0]), ground_off / 3);
}

// Only the normal capture measures the EV step between its frames, and the flash capture's lift
// fades with that step: it must not take the step of the capture before it.
TEST_F(Modes, AFlashCaptureLiftsAlikeWhateverCaptureRanBeforeIt) {
  const tools::Burst flash = mode_named("flash").shoot(scene_);
  const Frame alone = take_photograph(flash).frame;
  const exif_needed_info record = *get_hdr_debug_info();
  const tools::Burst wide_bracket = shoot(scene_, {-24, 0, 24}, {.hand_held = true});
  expect_fused(take_photograph(wide_bracket), "I", "N");
  ASSERT_NE(get_hdr_debug_info()->ev1x, record.ev1x);

  const tools::Photograph after_normal = take_photograph(flash);
  expect_fused(after_normal, "IF", "NF");
  EXPECT_EQ(get_hdr_debug_info()->ev1x, record.ev1x);
  EXPECT_EQ(get_hdr_debug_info()->y_mul, record.y_mul);
  EXPECT_EQ(psnr(after_normal.frame.y, alone.y), 100);
  EXPECT_EQ(psnr(after_normal.frame.uv, alone.uv), 100);
}

TEST_F(Modes, ABokehCropOutsideTheFrameDeliversTheBrightestFrame) {
  const tools::Burst burst = mode_named("bokeh").shoot(scene_);
  for (const uint32_t left : {1u, UINT32_MAX}) {  // the second would wrap around into the frame
    SCOPED_TRACE(left);
    Capture capture = capture_of(burst);
    capture.args.meta.cropSize[0] = left;
    ASSERT_TRUE(CaptureSession().run(hdrImplement_bokeh, capture));
    EXPECT_EQ(psnr(capture.output.y, burst.frames[1].y), 100);
    EXPECT_EQ(psnr(capture.output.uv, burst.frames[1].uv), 100);
  }
}

// The lock looks at the reference alone: a new dark frame keeps it, a new reference ends it.
TEST_F(Modes, ABokehCaptureOfTheSameSceneRepeatsTheLastOnesFaceCountAndMatch) {
  const Scene scene({672, 496});  // unlike any other bokeh scene, whose lock would hold
  tools::Burst burst = mode_named("bokeh").shoot(scene);
  const auto match = [](const tools::Photograph& photograph) {
    return std::pair(photograph.debug.linear_mul, photograph.debug.linear_minus);
  };
  burst.faces = {scene.object(), {0, 0, 64, 64}};
  const tools::Photograph first = take_photograph(burst, tools::Entry::kEyeAwareDriver);
  ASSERT_EQ(first.debug.face_num, 2);

  burst.faces = {};
  burst.frames[0].y = burst.frames[0].y * 0.8;
  const tools::Photograph second = take_photograph(burst, tools::Entry::kEyeAwareDriver);
  EXPECT_EQ(second.debug.face_num, 2);
  EXPECT_EQ(match(second), match(first));
  EXPECT_LT(psnr(second.frame.y, first.frame.y), 40);  // the dark frame still counts

  burst.frames[1].y = burst.frames[1].y * 0.97;
  const tools::Photograph third = take_photograph(burst, tools::Entry::kEyeAwareDriver);
  EXPECT_EQ(third.debug.face_num, 0);
  EXPECT_NE(match(third), match(first));
}

TEST_F(Modes, TheFlashWithEyesFusesAsThePlainFlashDoes) {
  const tools::Burst burst = mode_named("flash").shoot(scene_);
  const Frame plain = take_photograph(burst).frame;

  Capture capture = capture_of(burst);
  ASSERT_TRUE(CaptureSession().run(hdrImplement_flash_eyeinfo, capture));

  EXPECT_STREQ(capture.debug_info.implement_branch, "IFE");
  expect_listed_by_its_mode("IFE", capture.debug_info.normalize_branch);
  EXPECT_GT(psnr(capture.output.y, plain.y), 45);
  EXPECT_GT(psnr(capture.output.uv, plain.uv), 45);
}

TEST_F(Modes, TheEyeAwareDriverHasNoSelfieBranchAndTakesTheHostsFaceCount) {
  const auto photograph_of = [&](const char* name) {
    const Scene scene({656, 480});  // unlike the last bokeh scene, whose count would be kept
    tools::Burst burst = mode_named(name).shoot(scene);
    burst.faces = {scene.object(), {0, 0, 64, 64}};
    return take_photograph(burst, tools::Entry::kEyeAwareDriver);
  };
  expect_fused(photograph_of("selfie"), "I", "N");

  const tools::Photograph portrait = photograph_of("bokeh");
  expect_fused(portrait, "IB", "N0mm");
  EXPECT_EQ(portrait.debug.face_num, 2);
}

// Ten strips of bright colours (red, orange, yellow, green, cyan, blue, magenta, sodium light,
// skin, crimson), their light rising from an eighth of white to eight times white along them, over
// a grey texture, alike over a frame of any size; and where the strips lie.
struct ColourStrips {
  cv::Mat light;
  std::vector<cv::Rect> strips;
};

ColourStrips colour_strips(cv::Size size, cv::RNG& rng) {
  const cv::Scalar kColours[] = {{0.04, 0.05, 1},     // red, BGR
                                 {0.03, 0.35, 1},     // orange
                                 {0.05, 0.85, 1},     // yellow
                                 {0.08, 1, 0.1},      // green
                                 {1, 0.8, 0.05},      // cyan
                                 {1, 0.15, 0.05},     // blue
                                 {0.8, 0.05, 1},      // magenta
                                 {0.02, 0.45, 1},     // sodium light
                                 {0.38, 0.55, 1},     // skin
                                 {0.06, 0.01, 0.8}};  // crimson
  // Pixels of a frame 2048 wide.
  const double scale = size.width / 2048.0;
  const auto scaled = [&](int pixels) { return cvRound(pixels * scale); };
  const int strip_height = scaled(110), pitch = scaled(145);
  const cv::Rect first(scaled(170), scaled(60), scaled(1700), strip_height);
  ColourStrips scene;
  cv::Mat grains(48, 64, CV_32FC1);
  rng.fill(grains, cv::RNG::UNIFORM, 0.088, 0.14);
  cv::resize(grains, scene.light, size, 0, 0, cv::INTER_CUBIC);
  cv::cvtColor(scene.light, scene.light, cv::COLOR_GRAY2BGR);
  for (const cv::Scalar& colour : kColours) {
    const cv::Rect strip = first + cv::Point(0, pitch * static_cast<int>(scene.strips.size()));
    const double luminance = 0.114 * colour[0] + 0.587 * colour[1] + 0.299 * colour[2];
    for (int x = 0; x < strip.width; ++x) {
      const double times_white = std::exp2(-3 + 6.0 * x / strip.width);
      scene.light(strip).col(x).setTo(colour * (0.5 * times_white / luminance));
    }
    scene.strips.push_back(strip);
  }
  return scene;
}

// Blocks of `side` x `side` chroma pixels along the middle of each strip, where the dark frame
// clips no channel.
std::vector<cv::Rect> blocks_that_the_dark_frame_holds(const ColourStrips& scene, int side) {
  constexpr double kDarkFrameHolds = 3.5;  // times white, in every channel
  std::vector<cv::Rect> blocks;
  for (const cv::Rect& strip : scene.strips) {
    for (int x = strip.x / 2; x + side <= strip.br().x / 2; x += side) {
      const cv::Rect block(x, (strip.y + strip.height / 2) / 2 - side / 2, side, side);
      double brightest = 0;
      cv::minMaxLoc(scene.light(cv::Rect(block.tl() * 2, block.size() * 2)).reshape(1), nullptr,
                    &brightest);
      if (brightest <= kDarkFrameHolds) blocks.push_back(block);
    }
  }
  return blocks;
}

// The turn of hue, in degrees either way, from chroma `from` to chroma `to`, both about 0.
double hue_turn_degrees(const cv::Scalar& from, const cv::Scalar& to) {
  const double turn =
      std::remainder(std::atan2(to[1], to[0]) - std::atan2(from[1], from[0]), 2 * std::numbers::pi);
  return std::abs(turn) * 180 / std::numbers::pi;
}

// A dark panel on a pale balloon: the bright frame shows the panel best but clips the balloon
// around it, so the coarse levels of the panel come from darker frames than its finer ones. The
// bright frame's panel, as deep as that frame shows it, took the panel down to the dark frame's
// level and below. The rear V2 capture keeps it near the level that its reference shows.
TEST_F(Modes, TheRearV2CaptureKeepsADarkPanelInABrightSurroundAsBrightAsItsReference) {
  const cv::Size size(2048, 1536);
  const cv::Rect panel(784, 648, 480, 240);
  cv::Mat light(size, CV_32FC3, cv::Scalar::all(0.46));
  light(panel).setTo(cv::Scalar::all(0.021));
  const Mode mode = mode_named("v2");
  const ScopedProperty product("ro.build.product", mode.product);
  cv::RNG rng(7);
  const tools::Burst burst = burst_of(light, mode, rng);
  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, mode.branch, mode.fusion);

  const cv::Rect inside(panel.x + 32, panel.y + 32, panel.width - 64, panel.height - 64);
  const double reference = cv::mean(burst.frames[1].y(inside))[0];
  const double darkest = cv::mean(burst.frames[0].y(inside))[0];
  ASSERT_GT(reference, 1.5 * darkest);
  EXPECT_GT(cv::mean(photograph.frame.y(inside))[0], 0.85 * reference);
}

// Strips of bright colours, their light rising from an eighth of white to eight times white along
// them, over a grey texture, in a still burst. Where the reference clips a channel of a strip, the
// dark frame shows it in its colour, but the alignment compares luma alone, through one curve for
// the whole frame, and took the strip's other tones there for a thing that moved along it: the
// rear V2 capture repainted the dark frame from the reference's white there, and the strip came out
// with a grey, noisy patch, the four-frame low light with a grey and a pink one. Along each strip
// the picture keeps the dark frame's hue and most of its colour.
TEST_F(Modes, ABrightColourThatTheReferenceClipsKeepsItsColourAlongAStillStrip) {
  cv::RNG rng(11);
  const ColourStrips scene = colour_strips({2048, 1536}, rng);
  for (const char* name : {"v2", "low_light_4"}) {
    SCOPED_TRACE(name);
    const Mode mode = mode_named(name);
    const ScopedProperty product("ro.build.product", mode.product);
    const tools::Burst burst = burst_of(scene.light, mode, rng);
    const tools::Photograph photograph = take_photograph(burst);
    expect_fused(photograph, mode.branch, mode.fusion);
    // Blocks of 32 x 32 chroma pixels where the dark frame shows a colour: the largest turn of
    // hue, and the least share of the colour kept, of any block.
    double worst_turn = 0, least_kept = 1;
    for (const cv::Rect& block : blocks_that_the_dark_frame_holds(scene, 32)) {
      const cv::Scalar shown = cv::mean(burst.frames[0].uv(block)) - cv::Scalar::all(128);
      const cv::Scalar fused = cv::mean(photograph.frame.uv(block)) - cv::Scalar::all(128);
      const double colour = std::hypot(shown[0], shown[1]);
      if (colour < 8) continue;
      worst_turn = std::max(worst_turn, hue_turn_degrees(shown, fused));
      least_kept = std::min(least_kept, std::hypot(fused[0], fused[1]) / colour);
    }
    EXPECT_LT(worst_turn, 15);
    EXPECT_GT(least_kept, 0.6);
  }
}

// The strips in the low-light captures, which lift the dark frame's colour with its light. Where
// the fused luma nears white, the lifted colour came out more than a pixel that bright can hold: a
// screen clipped a channel of it, and took away colour and turned its hue, as a blue went cyan and
// a sodium lamp's glow yellowed. Along each strip, where the dark frame clips no channel, the
// picture as a screen shows it keeps the dark frame's hue and nearly all the colour it delivers.
TEST_F(Modes, LowLightDeliversABrightColourThatAScreenShowsInTheDarkFramesHue) {
  cv::RNG rng(11);
  const ColourStrips scene = colour_strips({2048, 1536}, rng);
  for (const Mode& mode : {mode_named("low_light"), mode_named("low_light_4")}) {
    SCOPED_TRACE(mode.name);
    const tools::Burst burst = burst_of(scene.light, mode, rng);
    const tools::Photograph photograph = take_photograph(burst);
    expect_fused(photograph, mode.branch, mode.fusion);
    // Each channel clipped to 0..255, and the chroma of that.
    const tools::Frame shown = tools::from_bgr(tools::to_bgr(photograph.frame));
    // Blocks of 16 x 16 chroma pixels where the dark frame shows a colour: the largest turn of hue
    // from the dark frame's, and the most colour, in chroma levels, that the screen loses.
    double worst_turn = 0, most_lost = 0;
    int blocks = 0;
    for (const cv::Rect& block : blocks_that_the_dark_frame_holds(scene, 16)) {
      const cv::Scalar dark = cv::mean(burst.frames[0].uv(block)) - cv::Scalar::all(128);
      if (std::hypot(dark[0], dark[1]) < 8) continue;
      const cv::Scalar delivered = cv::mean(photograph.frame.uv(block)) - cv::Scalar::all(128);
      const cv::Scalar seen = cv::mean(shown.uv(block)) - cv::Scalar::all(128);
      worst_turn = std::max(worst_turn, hue_turn_degrees(dark, seen));
      most_lost = std::max(most_lost, std::hypot(delivered[0] - seen[0], delivered[1] - seen[1]));
      ++blocks;
    }
    ASSERT_GT(blocks, 100);
    EXPECT_LT(worst_turn, 10) << "degrees";
    EXPECT_LT(most_lost, 15) << "chroma levels";
  }
}

// The same strips in a still burst of 12 megapixels. There the dark frame's flow runs along the
// strips, by the shift that makes up their other tones, in more places than are searched for a
// thing, and falls off to the camera's over a cell or so around each; wherever it was left, the
// warp distorted the dark frame, and the four-frame deghosting repainted those cells from the
// reference: rings and squares paler than the strip, and a grey, noisy patch. Along each strip,
// where the dark frame holds its colour, no small block of the picture stands out from the blocks
// across the strip at the same place along it.
TEST_F(Modes, ABrightColourThatTheReferenceClipsHasNoBlotchesAlongAStillStripAtTwelveMegapixels) {
  cv::RNG rng(11);
  const auto [light, strips] = colour_strips({4000, 3000}, rng);
  const Mode mode = mode_named("low_light_4");
  const ScopedProperty product("ro.build.product", mode.product);
  const tools::Burst burst = burst_of(light, mode, rng);
  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, mode.branch, mode.fusion);
  // Blocks of 8 x 8 chroma pixels, two by two of the alignment's cells, over the middle of each
  // strip, where the dark frame clips no channel: the largest difference of a block's mean
  // chroma from the median of the blocks across the strip at the same place along it.
  constexpr int kBlock = 8;                // chroma pixels
  constexpr double kDarkFrameHolds = 3.5;  // times white, in every channel
  double worst = 0;
  for (const cv::Rect& strip : strips) {
    const cv::Rect middle(strip.x / 2, strip.y / 2 + strip.height / 16, strip.width / 2,
                          strip.height * 3 / 8);
    for (int x = middle.x; x + kBlock <= middle.br().x; x += kBlock) {
      double brightest = 0;
      cv::minMaxLoc(light(cv::Rect(2 * x, strip.y, 2 * kBlock, strip.height)).reshape(1), nullptr,
                    &brightest);
      if (brightest > kDarkFrameHolds) continue;
      std::vector<cv::Vec2d> blocks;
      for (int y = middle.y; y + kBlock <= middle.br().y; y += kBlock) {
        const cv::Scalar mean = cv::mean(photograph.frame.uv(cv::Rect(x, y, kBlock, kBlock)));
        blocks.push_back({mean[0], mean[1]});
      }
      std::vector<double> u, v;
      for (const cv::Vec2d& block : blocks) {
        u.push_back(block[0]);
        v.push_back(block[1]);
      }
      const size_t half = blocks.size() / 2;
      std::ranges::nth_element(u, u.begin() + half);
      std::ranges::nth_element(v, v.begin() + half);
      for (const cv::Vec2d& block : blocks) {
        const double d = std::hypot(block[0] - u[half], block[1] - v[half]);
        worst = std::max(worst, d);
      }
    }
  }
  EXPECT_LT(worst, 5) << "chroma levels";
}

// The strips again, in the front camera's captures. Where its reference, lifted for the blend,
// goes white, the blend checks the darkest frame against the level at which it shows what the
// middle frame shows, to hold back a thing that moved through it alone. A strip that the middle
// frame clips in one channel kept the middle frame's luma at one level while the darkest frame's
// rose, which set that level far too high: another strip crossing it was taken for a dark thing
// and painted over in blocks, pale and hard-edged across the ramp. Along each strip the light
// only rises, and so must the picture.
TEST_F(Modes, AFrontCaptureKeepsEveryColourStripRisingWithItsLight) {
  cv::RNG rng(11);
  const auto [light, strips] = colour_strips({2048, 1536}, rng);
  // Two stops brighter: the front captures take their reference as the light comes, two stops
  // above the rear's, and the middle frame must clip a channel of the strips.
  const cv::Mat brighter = light * 4;
  for (const char* name : {"selfie", "v2_front"}) {
    SCOPED_TRACE(name);
    const Mode mode = mode_named(name);
    const ScopedProperty product("ro.build.product", mode.product);
    const tools::Photograph photograph = take_photograph(burst_of(brighter, mode, rng));
    expect_fused(photograph, mode.branch, mode.fusion);
    // The mean luma of each 8 columns across the middle of a strip, and its largest fall from any
    // earlier column.
    constexpr int kColumns = 8;
    double largest_fall = 0;
    cv::Point where;
    for (const cv::Rect& strip : strips) {
      const cv::Rect middle(strip.x, strip.y + strip.height / 4, strip.width, strip.height / 2);
      cv::Mat profile;
      cv::reduce(photograph.frame.y(middle), profile, 0, cv::REDUCE_AVG, CV_64F);
      double highest = 0;
      for (int x = 0; x + kColumns <= profile.cols; x += kColumns) {
        const double level = cv::mean(profile.colRange(x, x + kColumns))[0];
        highest = std::max(highest, level);
        if (highest - level > largest_fall) {
          largest_fall = highest - level;
          where = {strip.x + x, strip.y};
        }
      }
    }
    EXPECT_LT(largest_fall, 4) << "at " << where;
  }
}

// A small shadow in a bright room: the bright frame shows it best, but clips the room around it, so
// the coarse levels come from darker frames than the fine ones. Its texture must come out at least
// as bright as the middle frame shows it, not below black.
TEST_F(Modes, AFlashKeepsASmallShadowThatEveryFrameShowsAsBrightAsItsMiddleFrame) {
  const cv::Size size(640, 480);
  const cv::Rect shadow(280, 200, 80, 64);  // 1.7 % of the frame
  cv::Mat light(size, CV_32FC3, cv::Scalar::all(1.2));
  for (int x = shadow.x; x < shadow.br().x; ++x) {
    const float stripe = (x / 4) % 2 ? 1.3f : 0.7f;
    light(shadow).col(x - shadow.x).setTo(cv::Scalar::all(0.012 * stripe));
  }
  tools::Burst burst{.frames = {}, .evs = {-24, -12, 0}, .type = QOAI_HDR_FLASH};
  for (const int ev : burst.evs) {
    cv::Mat bgr;
    exposed_light(light, ev).convertTo(bgr, CV_8UC3, 255);
    burst.frames.push_back(from_bgr(bgr));
  }
  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, "IF", "NF");

  const cv::Rect inside(shadow.x + 8, shadow.y + 8, shadow.width - 16, shadow.height - 16);
  const cv::Mat middle = burst.frames[1].y(inside), fused = photograph.frame.y(inside);
  cv::Scalar middle_mean, middle_spread, fused_mean, fused_spread;
  cv::meanStdDev(middle, middle_mean, middle_spread);
  cv::meanStdDev(fused, fused_mean, fused_spread);
  ASSERT_GT(middle_mean[0], 15);
  EXPECT_GT(fused_mean[0], middle_mean[0]);
  EXPECT_GT(fused_spread[0], 0.8 * middle_spread[0]);
  double darkest = 0;
  cv::minMaxLoc(fused, &darkest);
  EXPECT_GT(darkest, 0.5 * middle_mean[0]);
}

// A sky that the brightest frame clips, over a dark ground, and the brightest frame's first rows
// black, softened into the sky below as a frame resampled after a crop shows them. Where the
// brightest frame is the reference, the fusion took those rows for the deepest shadow of the scene
// and kept a black rim along the top of the picture: 0-90 where the sky below came out at 150-180,
// although the darker frames showed the sky there.
TEST_F(Modes, TheReferencesBlackTopRowsTakeTheSkyThatTheDarkerFramesShow) {
  constexpr int kBlackRows = 2;
  constexpr double kLikeTheSkyBelow = 4;  // grey levels
  const cv::Size size(1024, 768);
  cv::Mat light(size, CV_32FC3, cv::Scalar::all(1.6));
  light(cv::Rect(0, size.height / 2, size.width, size.height / 2)).setTo(cv::Scalar::all(0.05));
  for (const char* name : {"two_darker", "selfie", "flash", "super_resolution", "v2_front"}) {
    SCOPED_TRACE(name);
    const Mode mode = mode_named(name);
    const ScopedProperty product("ro.build.product", mode.product);
    cv::RNG rng(11);
    tools::Burst burst = burst_of(light, mode, rng);
    Frame& reference = burst.frames.at(mode.reference);
    reference.y.rowRange(0, kBlackRows).setTo(0);
    reference.y.row(kBlackRows) *= 0.4;
    reference.uv.row(0).setTo(cv::Scalar::all(128));
    const tools::Photograph photograph = take_photograph(burst);
    expect_fused(photograph, mode.branch, mode.fusion);
    const double sky_below = cv::mean(photograph.frame.y.rowRange(8, 16))[0];
    for (int row = 0; row <= kBlackRows; ++row) {
      EXPECT_NEAR(cv::mean(photograph.frame.y.row(row))[0], sky_below, kLikeTheSkyBelow) << row;
    }
  }
}

}  // namespace
}  // namespace qohdr::test
