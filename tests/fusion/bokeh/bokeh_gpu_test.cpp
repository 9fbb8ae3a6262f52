#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "fusion/bokeh/stages.h"
#include "fusion/statistics/face_lock.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/fusion/cable.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

class Bokeh : public GpuTest {
 protected:
  const Scene scene{{320, 240}};
  AlignedBurst burst{scene, {-12, 0}};
};

TEST_F(Bokeh, NothingComesOutBrighterThanTheReference) {
  const cv::Mat luma = burst.fuse(&MyMergeMertens::process_0mm).y;
  EXPECT_EQ(cv::countNonZero(luma > burst.frames[1].y), 0);
}

// The record that the capture hands is the one that the stages latch: a second fusion of a changed
// scene repeats what the first decided while the lock holds, and decides afresh once it does not.
TEST_F(Bokeh, ALockedFusionRepeatsTheLastOnesDecisions) {
  const auto fuse = [&] {
    burst.fuse(&MyMergeMertens::process_0mm);
    return cv::Vec2f(burst.debug_info.linear_mul, burst.debug_info.linear_minus);
  };
  const cv::Vec2f recorded = fuse();
  ASSERT_GT(recorded[0], 0);
  EXPECT_EQ(cv::Vec2f(burst.face_lock.linear_mul, burst.face_lock.linear_minus), recorded);
  EXPECT_FALSE(burst.face_lock.lock_scales1.empty());
  EXPECT_FALSE(burst.face_lock.lock_scales3.empty());

  for (Frame& frame : burst.frames) frame.y *= 0.8;
  burst.face_lock.is_lock_face = true;
  EXPECT_EQ(fuse(), recorded);
  burst.face_lock.is_lock_face = false;
  EXPECT_NE(fuse(), recorded);
}

// The match's gain, with the highlights that it would lift past white bent from 216 towards it.
double rolled_off(double level, double gain, double minus) {
  constexpr double kKnee = 216, kRoom = 255 - kKnee;
  const double line = level * gain - minus, lifted = 255 * gain - minus - kKnee;
  if (line <= kKnee || lifted <= kRoom) return line;
  const double bend = (lifted - kRoom) / (lifted * kRoom);
  return kKnee + (line - kKnee) / (1 + bend * (line - kKnee));
}

// The brightness match of `fused` against `burst`'s frames as they are painted now; what it chose
// is in `burst.debug_info`.
void match(AlignedBurst& burst, const bokeh::Portrait& portrait, Face_relate_para& lock,
           ClImage& fused) {
  cv::Mat uv;
  MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
  state.make_thumbnails();
  bokeh::match_fused_brightness(state, portrait, lock, fused);
}

// The left half is a light source, or a bright scene that only the darkest frame does not clip,
// and the right half a person.
TEST_F(Bokeh, TheMatchWeighsLightsAgainstThePersonAndHoldsUnderTheLock) {
  struct Levels {
    int light, person;
  };
  const struct {
    bool valid_roi, locked;
    Levels reference, fused;
    float mul, minus;
    int darkest_light = 255;
  } cases[] = {
      {false, false, {200, 100}, {180, 150}, 1 / 9.0f, 0},
      {true, false, {200, 100}, {180, 150}, 1 / 3.0f, 30},
      {true, false, {100, 150}, {50, 50}, 0, -50},
      {true, false, {100, 100}, {200, 100}, 0, 100},
      {true, true, {200, 100}, {180, 150}, 0, 100},
      {false, false, {200, 100}, {0, 0}, 0, 0},
      // The person's match alone (gain 150 / 145 - 1, offset -45) would lift the recovered scene
      // from 200 to 252; it is shortened to what takes the scene half of the way to white
      // (27.5 / 51.9), by the half of the picture that the scene takes.
      {true, false, {255, 150}, {200, 100}, 0.026378f, -34.423f, 120},
  };
  const auto paint = [](Levels levels, cv::Mat image) {
    image = levels.person;
    image.colRange(0, image.cols / 2) = levels.light;
    return image;
  };
  Face_relate_para lock;  // kept from case to case, as from capture to capture
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    paint({c.darkest_light, 20}, burst.frames[0].y);
    paint(c.reference, burst.frames[1].y);
    ClImage fused = upload_as(paint(c.fused, cv::Mat(scene.size(), CV_8UC1)), kHalf);
    const cv::Mat person = paint({0, 1}, cv::Mat(scene.size() / 8, CV_8UC1));
    lock.is_lock_face = c.locked;

    match(burst, {{}, person, c.valid_roi}, lock, fused);
    EXPECT_NEAR(burst.debug_info.linear_mul, c.mul, 1e-3);
    EXPECT_NEAR(fused.to_mat().at<float>(0, 0),
                rolled_off(c.fused.light, 1 + std::min(c.mul, 0.15f), c.minus), 0.2);
  }
}

// The right half is a person whose top rows the reference clips, over mid tones that the fusion
// left at 100 where the reference has them at 150. Matching those lifts the whole person. Where
// the darker frame shows all of the person, the reference only shows them brighter than their
// light needs, and the match is let go, no further than leaves the mid tones as bright as the
// darker frame shows them. A person whom the darker frame clips too, or the reference clips
// little of, keeps the match as before.
TEST_F(Bokeh, TheMatchLetsGoOfAPersonThatOnlyTheReferenceClips) {
  struct Person {
    int clipped, mid;  // the top rows, and the rows below them
  };
  const struct {
    int clipped_rows;  // of the 30 rows of the thumbnails
    Person darker;
    float mul, minus;
  } cases[] = {
      {22, {200, 100}, 0, 0},
      {22, {200, 130}, 0.021352f, -27.864f},  // 100 + 0.619 * (100 * 0.0345 + 45) = 130
      {22, {252, 100}, 0.028539f, -37.243f},  // as the highlights alone shorten it
      {6, {200, 100}, 0.032862f, -42.885f},
  };
  const cv::Size thumbnail = scene.size() / 8;
  const auto paint = [&](int rows, int background, Person person, cv::Size size) {
    const int top = rows * size.height / thumbnail.height, half = size.width / 2;
    cv::Mat image(size, CV_8UC1, cv::Scalar(background));
    image(cv::Rect(half, 0, size.width - half, top)) = person.clipped;
    image(cv::Rect(half, top, size.width - half, size.height - top)) = person.mid;
    return image;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    paint(c.clipped_rows, 60, c.darker, scene.size()).copyTo(burst.frames[0].y);
    paint(c.clipped_rows, 120, {255, 150}, scene.size()).copyTo(burst.frames[1].y);
    ClImage fused = upload_as(paint(c.clipped_rows, 100, {200, 100}, scene.size()), kHalf);
    const cv::Mat person = paint(c.clipped_rows, 0, {255, 255}, thumbnail);
    const cv::Mat mid_tones = paint(c.clipped_rows, 0, {0, 1}, thumbnail);
    Face_relate_para lock;

    match(burst, {person, mid_tones, true}, lock, fused);
    EXPECT_NEAR(burst.debug_info.linear_mul, c.mul, 1e-4);
    EXPECT_NEAR(burst.debug_info.linear_minus, c.minus, 0.01);
    EXPECT_NEAR(fused.to_mat().at<float>(scene.size().height - 1, scene.size().width - 1),
                rolled_off(100, 1 + c.mul, c.minus), 0.2);
  }
}

// The darkest frame's highlights, and a thing that stands bright in the darkest frame alone: it
// moved on before the reference, which shows the darker ground behind it, as the fusion does. The
// match is taken on the highlights that the frames agree on, as if the thing had not been there,
// whether the thing is as bright as the highlights or brighter than any of them.
TEST_F(Bokeh, TheMatchLeavesOutAThingThatOnlyTheDarkestFrameShows) {
  const cv::Size thumbnail = scene.size() / 8;
  const cv::Rect highlights(0, 0, 6, 4), thing(20, 12, 4, 3);  // in thumbnail pixels
  const auto paint = [&](int ground, int lights, int on_thing, cv::Size size) {
    const int scale = size.width / thumbnail.width;
    cv::Mat image(size, CV_8UC1, cv::Scalar(ground));
    const auto scaled = [&](cv::Rect r) {
      return cv::Rect(r.x * scale, r.y * scale, r.width * scale, r.height * scale);
    };
    image(scaled(highlights)) = lights;
    image(scaled(thing)) = on_thing;
    return image;
  };
  for (const int thing_level : {200, 230}) {
    SCOPED_TRACE(thing_level);
    paint(40, 200, thing_level, scene.size()).copyTo(burst.frames[0].y);
    paint(120, 245, 150, scene.size()).copyTo(burst.frames[1].y);
    ClImage fused = upload_as(paint(100, 230, 100, scene.size()), kHalf);
    Face_relate_para lock;

    match(burst, {{}, cv::Mat::zeros(thumbnail, CV_8UC1), false}, lock, fused);
    EXPECT_NEAR(burst.debug_info.linear_mul, 245 / 230.0f - 1, 1e-4);
  }
}

// A bright sky that the reference clips and the darker frames hold, over a sea of waves that the
// reference shows in its lower tones. The waves' fine levels come from the reference at its full
// step while their coarse levels fall towards the darker frames beside the sky, so the troughs came
// out near black (a third of the middle frame's level). They keep at least the middle frame's
// level, and the sea's texture its contrast.
TEST_F(Bokeh, TheSeaBesideABrightSkyKeepsTheMiddleFramesShadows) {
  constexpr float kSky = 250, kCrest = 180, kTrough = 60;  // radiance; the exposures scale it
  const Scene wide{{640, 480}};
  AlignedBurst three{wide, {-24, -12, 0}};
  const cv::Size size = wide.size();
  const int horizon = size.height / 3;
  const auto paint = [&](cv::Mat& image, float exposure) {
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const bool crest = (x / 24 + y / 16) % 2 == 0;
        const float radiance = y < horizon ? kSky : crest ? kCrest : kTrough;
        image.at<uchar>(y, x) = cv::saturate_cast<uchar>(radiance * exposure);
      }
    }
  };
  const cv::Mat& middle = three.frames[1].y;
  paint(three.frames[0].y, 0.25f);
  paint(three.frames[1].y, 0.5f);
  paint(three.frames[three.reference].y, 1.2f);
  const cv::Mat luma = three.fuse(&MyMergeMertens::process_0mm).y;

  const cv::Rect sea(8, horizon + 24, size.width - 16, size.height - horizon - 32);
  cv::Mat troughs(size, CV_8UC1, cv::Scalar(0)), crests = troughs.clone();
  troughs(sea).setTo(255, middle(sea) <= kTrough / 2);
  crests(sea).setTo(255, middle(sea) > kTrough / 2);
  const auto mean = [](const cv::Mat& image, const cv::Mat& where) {
    return cv::mean(image, where)[0];
  };
  EXPECT_GE(mean(luma, troughs), mean(middle, troughs) - 2);
  EXPECT_GE(mean(luma, crests) - mean(luma, troughs),
            0.9 * (mean(middle, crests) - mean(middle, troughs)))
      << "the waves flattened";
}

// Flecks of foam on a river, with a fine texture: the middle frame shows them at 212 to 255 and the
// darkest frame, two stops below it, holds them at 113 to 145; the reference, two stops above it,
// clips them. The fine levels' detail and the brightness match took the flecks' lighter parts onto
// white, flat (674 pixels at 250 and above). They must stay below white, as light as they were, and
// keep the texture that the darkest frame shows.
TEST_F(Bokeh, FoamThatTheDarkestFrameHoldsKeepsItsTextureBelowWhite) {
  constexpr int kFleck = 16;  // pixels, every other one of a grid of 32
  const cv::Size size(640, 480);
  const cv::Rect river(200, 160, 240, 160);
  cv::Mat1f scene(size);  // the middle frame's levels
  cv::Mat1b foam(size, 0);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const float ripple = std::sin(x / 1.5f) * std::cos(y / 2.1f);
      foam(y, x) = river.contains({x, y}) && x % (2 * kFleck) < kFleck && y % (2 * kFleck) < kFleck;
      scene(y, x) = foam(y, x) ? 242 + 30 * ripple : 90 + 40 * ripple;
    }
  }
  foam *= 255;
  AlignedBurst three{Scene(size), {-24, -12, 0}};
  for (int k = 0; k < 3; ++k) {
    const float gain = std::pow(4.0f, static_cast<float>(k - 1) / 2.2f);  // two stops apart
    scene.convertTo(three.frames[k].y, CV_8U, gain);
  }
  const cv::Mat luma = three.fuse(&MyMergeMertens::process_0mm).y;

  EXPECT_EQ(cv::countNonZero((luma >= 250) & foam), 0);
  // where the middle frame clips them too, they stay light, not grey
  EXPECT_GE(cv::mean(luma, foam & (scene >= 255))[0], 243);
  cv::Mat fused, held;
  luma.convertTo(fused, CV_32F);
  three.frames[0].y.convertTo(held, CV_32F);
  cv::Scalar fused_mean, fused_spread, held_mean, held_spread;
  cv::meanStdDev(fused, fused_mean, fused_spread, foam);
  cv::meanStdDev(held, held_mean, held_spread, foam);
  const double covariance = cv::mean((fused - fused_mean[0]).mul(held - held_mean[0]), foam)[0];
  EXPECT_GT(covariance / (fused_spread[0] * held_spread[0]), 0.93) << "the texture is lost";
  EXPECT_GT(fused_spread[0], 0.65 * held_spread[0]) << "the texture is flattened";
}

// No person in a frame of `size`.
bokeh::Portrait nobody(cv::Size size) {
  return {cv::Mat::zeros(size, CV_8UC1), cv::Mat::zeros(size / 8, CV_8UC1), false};
}

// The darkest frame's highlights, which the fusion left at 230 in a capture of three frames, where
// the reference holds them at 240, clips them, or clips half of them. Where it holds them the match
// brings them to its level; where it clips them its level is only white, and the match takes them
// no more than half of the way there: the whole gain, 0.109, took them to 244 and squeezed their
// detail to 0.55 of its contrast under the roll-off; half of the way, to 238 and 0.76.
TEST_F(Bokeh, TheMatchTakesHighlightsThatTheReferenceClipsHalfOfTheWayToWhite) {
  const cv::Rect highlights(0, 0, 48, 32), clipped_half(0, 0, 24, 32);  // in the frames' pixels
  const struct {
    int held, clipped;  // the reference's levels in the two halves of the highlights
    float mul;
  } cases[] = {
      {240, 240, 240 / 230.0f - 1},
      {255, 255, 12.5f / 230},
      {240, 255, 247.5f / 230 - 1 - (247.5f / 230 - 1 - 12.5f / 230) / 2},
  };
  AlignedBurst three{scene, {-24, -12, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const auto paint = [&](cv::Mat& image, int ground, int lights) {
      image = ground;
      image(highlights) = lights;
    };
    paint(three.frames[0].y, 40, 200);
    paint(three.frames[1].y, 90, 250);
    cv::Mat& reference = three.frames[three.reference].y;
    paint(reference, 120, c.held);
    reference(clipped_half) = c.clipped;
    cv::Mat fused8(scene.size(), CV_8UC1);
    paint(fused8, 100, 230);
    ClImage fused = upload_as(fused8, kHalf);
    Face_relate_para lock;

    match(three, nobody(scene.size()), lock, fused);
    EXPECT_NEAR(three.debug_info.linear_mul, c.mul, 1e-4);
    EXPECT_NEAR(fused.to_mat().at<float>(0, highlights.width - 1), rolled_off(230, 1 + c.mul, 0),
                0.2);
  }
}

// Small highlights, 4 pixels of a 2048 x 1536 frame on a side, that the darkest frame shows and
// the reference clips, and a fusion at 100 with a pixel at 180 in every 8 x 8 of a frame twice as
// large, at 120 in each 4 x 4 of that frame's 2048 x 1536 shrink. The match reads the larger frame
// as it reads the shrink: the spots blurred into their ground, and the fusion's pixels that it
// picks at 120. Read at its own sharpness, the larger frame shows the reference's spots at 255 and
// its fusion at 180, and the picture's gain is lost or far larger.
TEST_F(Bokeh, TheMatchReadsAFrameAsItReadsItsShrink) {
  constexpr int kEvery = 32, kSpot = 4;  // in the pixels of a 2048 x 1536 frame
  const auto gain_at = [&](int times) {
    AlignedBurst sized(Scene({2048 * times, 1536 * times}), {-12, 0});
    const auto paint = [&](int ground, int spots, cv::Mat image) {
      image = ground;
      for (int y = kSpot * times; y < image.rows; y += kEvery * times) {
        for (int x = kSpot * times; x < image.cols; x += kEvery * times) {
          image(cv::Rect(x, y, kSpot * times, kSpot * times)) = spots;
        }
      }
    };
    paint(40, 200, sized.frames[0].y);
    paint(120, 255, sized.frames[1].y);
    cv::Mat fused8(sized.frames[1].y.size(), CV_8UC1, cv::Scalar(100));
    const int every = 16 / times;
    for (int y = 0; y < fused8.rows; y += every) {
      for (int x = 0; x < fused8.cols; x += every)
        fused8.at<uint8_t>(y, x) = times == 2 ? 180 : 120;
    }
    cv::Mat uv;
    MergeState state(sized.upload(), sized.args, sized.hdr_data, uv, sized.debug_info);
    state.make_thumbnails();
    ClImage fused = upload_as(fused8, kHalf);
    const cv::Size thumbnail = bokeh::smooth_thumbnail(state, 0).size();
    bokeh::match_fused_brightness(state, {{}, cv::Mat::zeros(thumbnail, CV_8UC1), false},
                                  sized.face_lock, fused);
    return sized.debug_info.linear_mul;
  };
  const float gain = gain_at(1);
  EXPECT_NEAR(gain, 154 / 120.0f - 1, 1e-4);  // a quarter of each spot: (255 + 3 * 120) / 4
  EXPECT_NEAR(gain_at(2), gain, 1e-3);
}

// A dark disc with a grain of its own, which the dark frame shows over a bright ground of fine
// grain where the reference shows the ground alone: it has moved on since, and the mask refuses the
// dark frame there. The fine levels, blended apart, gave the dark frame its share of them all the
// same: the disc's outline and grain stood at its old place as a see-through copy.
TEST_F(Bokeh, NoCopyOfAThingIsLeftWhereTheDarkFrameHadIt) {
  const cv::Size size(2048, 1536);
  cv::Mat disc = cv::Mat::zeros(size, CV_8UC1);
  cv::circle(disc, {1024, 768}, 150, 255, cv::FILLED);
  cv::Mat refused;
  cv::dilate(disc, refused, cv::getStructuringElement(cv::MORPH_ELLIPSE, {17, 17}));
  cv::Mat1f grain(size), disc_grain(size);
  cv::RNG(3).fill(grain, cv::RNG::NORMAL, 0, 12);
  cv::RNG(4).fill(disc_grain, cv::RNG::NORMAL, 0, 12);
  const cv::Mat1f reference = 225 + grain, dark_ground = 0.45f * reference;
  cv::Mat1f dark_with_disc = dark_ground.clone();
  cv::Mat1f(90 + disc_grain).copyTo(dark_with_disc, disc);

  // The fine detail that the disc leaves in the picture: what a blur of 3 pixels takes away from
  // the difference that it makes.
  const auto fused = [&](const cv::Mat1f& dark) {
    burst.frames.clear();
    for (const cv::Mat1f& luma : {dark, reference}) {
      Frame& frame = burst.frames.emplace_back(cv::Mat(), cv::Mat(size / 2, CV_8UC2, 128));
      luma.convertTo(frame.y, CV_8U);
    }
    burst.dark_masks = {~refused, cv::Mat(size, CV_8UC1, 255)};
    cv::Mat1f luma;
    burst.fuse(&MyMergeMertens::process_0mm).y.convertTo(luma, CV_32F);
    return luma;
  };
  const cv::Mat1f difference = fused(dark_with_disc) - fused(dark_ground);
  cv::Mat1f blurred, detail;
  cv::GaussianBlur(difference, blurred, {}, 3);
  cv::absdiff(difference, blurred, detail);
  EXPECT_LT(cv::mean(detail, refused)[0], 1);  // grey levels; the copy left 7.5
}

// A dark pole against a sky that the reference clips and the darker frames show, above shadows that
// the blend takes below black. The coarse phase's range lines flatten the picture; the two finest
// levels, blended afterwards, must follow them, or the pole's edge keeps its full step over the
// flattened sky and stands a bright rim beside it that no frame has (3 % of the step, when they
// did not).
TEST_F(Bokeh, TheFinestLevelsFollowTheCoarsePhasesRangeLines) {
  constexpr int kPole = 96, kRight = kPole + 16, kShadows = 120;
  const cv::Size size(256, 192);
  const auto frame = [&](int sky, int pole) {
    cv::Mat luma(size, CV_8UC1, cv::Scalar(sky));
    luma.colRange(kPole, kRight) = pole;
    luma.rowRange(kShadows, size.height) = 0;
    return make_cli_copy(luma);
  };
  const SharedPyramids pyramids =
      gaussian_pyramids({frame(200, 0), frame(250, 10), frame(255, 40)}, 7);
  Face_relate_para lock;
  const cv::Mat luma = bokeh::blend_in_three_phases(pyramids, 2, {}, nobody(size), lock)->to_mat();

  const auto sky = [&](int from, int to) {
    return cv::mean(luma(cv::Rect(kRight + from, 20, to - from, 80)))[0];
  };
  double nearest = 0;
  for (int x = 0; x < 6; ++x) nearest = std::max(nearest, sky(x, x + 1));
  const double far = sky(40, 60), pole = sky(-10, -6);
  EXPECT_LT((nearest - far) / (far - pole), 0.01);
}

// A wall that the reference clips and the darkest frame shows rising towards white, above shadows
// that the blend takes below black. Spared, the lift out of their undershoot leaves the wall its
// rise and keeps its top off white (with the whole line it came out 16 levels higher and its rise
// a fifth flatter, 248 at the top); with nothing spared the whole level is lifted, as where the
// reference has no highlight to recover.
TEST_F(Bokeh, AWallThatOnlyTheDarkerFramesHoldKeepsItsRiseBelowWhite) {
  constexpr int kShadows = 120;
  const cv::Size size(256, 192);
  const auto frame = [&](int left, int right) {
    cv::Mat luma(size, CV_8UC1);
    for (int x = 0; x < size.width; ++x) {
      luma.col(x) = cv::saturate_cast<uchar>(left + (right - left) * x / (size.width - 1));
    }
    luma.rowRange(kShadows, size.height) = 0;
    return make_cli_copy(luma);
  };
  const SharedPyramids pyramids =
      gaussian_pyramids({frame(150, 250), frame(240, 255), frame(255, 255)}, 7);
  const auto wall = [&](const HighlightsSpared& highlights) {
    Face_relate_para lock;
    const cv::Mat luma =
        bokeh::blend_in_three_phases(pyramids, 2, {}, nobody(size), lock, highlights)->to_mat();
    const auto column = [&](int x) { return cv::mean(luma(cv::Rect(x, 20, 8, 60)))[0]; };
    return std::pair{column(24), column(size.width - 32)};
  };
  const auto [left, right] = wall({.clipped = 0.3f, .white = 0.3f});
  EXPECT_LT(right, 245);
  EXPECT_GT(right - left, 55);
  EXPECT_GT(wall({}).first, left + 10);
}

// An overcast sky that the reference and the middle frame clip and the darkest frame holds with a
// gentle rise, above dark ground in blocks that the blend takes below black. Under a reference that
// is mostly white, the sky takes the lift out of the ground's undershoot as far as the ceiling, and
// keeps its rise: lifted by every level's whole line, which carried it over white nowhere, its
// bright end came out at 248; spared the lift, the sky stays grey, at 185.
TEST_F(Bokeh, AnOvercastSkyTakesTheLiftAsFarAsTheCeiling) {
  constexpr int kShadows = 120, kBlock = 16;
  const cv::Size size(256, 192);
  const auto frame = [&](int left, int right, int ground) {
    cv::Mat luma(size, CV_8UC1);
    for (int x = 0; x < size.width; ++x) {
      luma.col(x) = cv::saturate_cast<uchar>(left + (right - left) * x / (size.width - 1));
      luma.col(x).rowRange(kShadows, size.height) = (x / kBlock) % 2 ? ground : ground / 6;
    }
    return make_cli_copy(luma);
  };
  const SharedPyramids pyramids =
      gaussian_pyramids({frame(150, 165, 60), frame(254, 255, 120), frame(255, 255, 240)}, 7);
  const auto sky = [&](float white, float ceiling) {
    Face_relate_para lock;
    const HighlightsSpared highlights{.clipped = 0.6f, .white = white, .ceiling = ceiling};
    const cv::Mat luma =
        bokeh::blend_in_three_phases(pyramids, 2, {}, nobody(size), lock, highlights)->to_mat();
    const auto column = [&](int x) { return cv::mean(luma(cv::Rect(x, 20, 8, 60)))[0]; };
    return std::pair{column(24), column(size.width - 32)};
  };
  constexpr float kCeiling = 240;
  const auto [left, right] = sky(0.6f, kCeiling);
  EXPECT_LT(right, kCeiling + 1);
  EXPECT_GT(right, kCeiling - 6);
  EXPECT_GT(right - left, 9);
  EXPECT_GT(left, sky(0, kCeiling).first + 40);
}

// The shares that decide how far the highlights are spared are read from the reference of a
// three-frame capture: what it clips, and what reads white, both as its thumbnail shows them. A
// two-frame capture spares nothing.
TEST_F(Bokeh, TheHighlightsAreSparedByWhatTheReferenceOfThreeFramesClips) {
  AlignedBurst three{scene, {-24, -12, 0}};
  const auto spare = [](AlignedBurst& burst, double clipped) {
    cv::Mat& reference = burst.frames[burst.reference].y;
    reference = 120;
    reference.colRange(0, static_cast<int>(clipped * reference.cols)) = 255;
    cv::Mat uv;
    MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
    state.make_thumbnails();
    return bokeh::highlights_to_spare(state);
  };
  for (const double clipped : {0.0, 0.06, 0.6}) {
    const HighlightsSpared highlights = spare(three, clipped);
    EXPECT_NEAR(highlights.clipped, clipped, 0.01) << clipped;
    EXPECT_NEAR(highlights.white, clipped, 0.01) << clipped;
    EXPECT_EQ(spare(burst, clipped).clipped, 0) << clipped;
  }
}

// The cable over a clipped sky (cable.h): the fused cable keeps about the darkness that the darker
// frames show; taken in its finest levels from the reference, where that is well exposed, it stood
// at 17 % of the sky.
TEST_F(Bokeh, AThinDarkCableKeepsItsDarknessAgainstAClippedSky) {
  constexpr int kCable = 120, kShadows = 120;
  const cv::Size size(256, 192);
  const auto frame = [&](const cable::Exposure& exposure) {
    cv::Mat luma(size, CV_8UC1);
    cable::paint(luma, exposure, kCable, kShadows);
    return make_cli_copy(luma);
  };
  const SharedPyramids pyramids = gaussian_pyramids(
      {frame(cable::kBracket[0]), frame(cable::kBracket[1]), frame(cable::kBracket[2])}, 7);
  Face_relate_para lock;
  const cv::Mat luma = bokeh::blend_in_three_phases(pyramids, 2, {}, nobody(size), lock)->to_mat();
  const double core = cv::mean(luma(cv::Rect(kCable + 3, 20, 1, 80)))[0];
  const double sky = cv::mean(luma(cv::Rect(kCable + 60, 20, 20, 80)))[0];
  EXPECT_LT(core / sky, 0.1) << core << " against " << sky;
}

// Bands of fine stripes, 4 pixels of a 2048 x 1536 frame wide, from the shadows to the highlights,
// at three exposures. The stripes lie in that frame's two finest levels, which the fine phase
// blends; a larger frame's levels that span as much take the same weights, so that its picture,
// shrunk to that size, has the same tones (with its level 2 blended coarse, each band of twice
// the size came out 0.5 to 1.1 levels darker).
TEST_F(Bokeh, FineDetailTakesTheSameWeightsAtAnySize) {
  constexpr int kStripe = 4, kBand = 256;  // in the pixels of a 2048 x 1536 frame
  const cv::Size set_for(2048, 1536);
  const auto picture_at = [&](int times) {
    const cv::Size size = set_for * times;
    const auto frame = [&](float exposure) {
      cv::Mat luma(size, CV_8UC1);
      for (int y = 0; y < size.height; ++y) {
        const int ground = 20 + 30 * (y / (kBand * times));
        for (int x = 0; x < size.width; ++x) {
          const int stripe = (x / (kStripe * times)) % 2 == 0 ? -12 : 12;
          luma.at<uchar>(y, x) = cv::saturate_cast<uchar>((ground + stripe) * exposure);
        }
      }
      return make_cli_copy(luma);
    };
    const SharedPyramids pyramids =
        gaussian_pyramids({frame(0.5f), frame(1), frame(2)}, pyramid_depth(size) + 1);
    Face_relate_para lock;
    cv::Mat luma = bokeh::blend_in_three_phases(pyramids, 2, {}, nobody(size), lock)->to_mat();
    cv::resize(luma, luma, set_for, 0, 0, cv::INTER_AREA);
    return luma;
  };
  const cv::Mat small = picture_at(1), large = picture_at(2);
  for (int band = 0; band < set_for.height / kBand; ++band) {
    const cv::Rect inside(0, band * kBand + kBand / 8, set_for.width, kBand * 3 / 4);
    EXPECT_NEAR(cv::mean(large(inside))[0], cv::mean(small(inside))[0], 0.4) << band;
  }
}

}  // namespace
}  // namespace qohdr::test
