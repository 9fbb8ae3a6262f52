// The entry points of the low-light and flash captures.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "deghost/low_light/bright_frame.h"
#include "deghost/low_light/ev0_fusion.h"
#include "image/cell_map.h"
#include "neon/nv12.h"
#include "tests/deghost/burst_fixture.h"

namespace qohdr::test {
namespace {

class LowLightTest : public BurstTest {
 protected:
  // How many times less noise `fused` has than frame 1 had, away from the object and the window.
  double noise_gain(const Frame& fused) const {
    const cv::Rect still(0, 0, scene_.size().width / 3, scene_.size().height);
    const cv::Mat truth = scene_.render({.ev = taken_ev_}).y(still);
    return cv::norm(taken_[1].y(still), truth) / cv::norm(fused.y(still), truth);
  }

  // `lut` has been applied to the luma of `reference`.
  static bool is_brightened(const Frame& bright, const Frame& reference, const cv::Mat& lut) {
    cv::Mat expected;
    cv::LUT(reference.y, lut, expected);
    return matches(bright.y, expected);
  }

  std::vector<cv::Mat> taken_nv12() const {
    std::vector<cv::Mat> frames;
    for (const Frame& taken : taken_) frames.push_back(join_nv12(taken.y, taken.uv));
    return frames;
  }
  static Frame planes(const cv::Mat& nv12) { return {nv12_luma(nv12), nv12_chroma(nv12)}; }

  int taken_ev_ = 0;
};

TEST(Ev0Weights, FavourSharpFrames) {
  const struct {
    Ev0Weights weights;
    std::vector<float> sharp;
  } cases[] = {
      {calc_ev0_weights_2({100, 90}), {0.7692f, 0.2308f}},
      {calc_ev0_weights_2({50, 100}), {0.0099f, 0.9901f}},
      {calc_ev0_weights({80, 100, 95}, 1), {0.0060f, 0.6024f, 0.3916f}},
      {calc_ev0_weights_2({0, 0}), {0.5f, 0.5f}},
      {calc_ev0_weights({5, NAN, 5}, 0), {0.3333f, 0.3333f, 0.3333f}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(matches(cv::Mat(c.weights.sharp), cv::Mat(c.sharp), 1e-4)) << &c - cases;
    EXPECT_EQ(c.weights.plain, std::vector(c.sharp.size(), 1.0f / c.sharp.size()));
  }
}

TEST_F(LowLightTest, ThreeFramesFuseToLessNoiseAndNoGhost) {
  // The second size has an odd quarter.
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(644, 484)}) {
    scene_ = Scene(size);
    taken_ev_ = -9;
    take({{.ev = -18, .object_at = kAside}, noisy(-9, 1), noisy(-9, 2), noisy(-9, 3, kAside)});
    deghost().deghost_process_ll(Y_, UV_, {10, 10, 10}, 2, true);
    ASSERT_EQ(Y_.size(), 3u);
    ASSERT_EQ(UV_.size(), 3u);
    EXPECT_NEAR(noise_gain(frame(1)), std::sqrt(3), 0.08);
    EXPECT_LT(ghost_error(1, -9), 3);
    EXPECT_LT(ghost_error(0, -18), kRepaired);
    EXPECT_LT(error(frame(0), taken_[0], sky()), 0.01);
    EXPECT_TRUE(is_brightened(frame(2), frame(1), get_bright_lut(frame(1).y)));
  }
}

// The normal exposures agree and are averaged; only the dark frame shows the object aside. Where
// the reference is bright, as the object is, the fusion takes the dark frame, which must show the
// object where the reference does, and not the room that it saw there.
TEST_F(LowLightTest, FourFramesRepaintADarkFrameThatMovedWhereTheReferenceIsBright) {
  take({{.ev = -12, .object_at = kAside}, noisy(0, 1), noisy(0, 2), noisy(0, 3)});
  deghost().deghost_process_ll(Y_, UV_, {10, 10, 10}, 2, true);
  EXPECT_LT(ghost_error(0, -12), kRepaired);
}

// Where the alignment followed part of a thing and the camera beside it, the warp stretched the
// dark frame between: the thing's own texture, drawn out, in tones that agree with the average's
// but for its faint difference, which joins the thing's plainly moved texture: the dark mask
// refuses it. Where the alignment distrusts its cells, the frame is repainted there whatever it
// shows, and a still frame repainted is changed by the reference's noise.
TEST_F(LowLightTest, FourFramesRepaintTheDarkFrameWhereTheAlignmentDistrustsIt) {
  // Grey levels from the truth: the texture drawn out is off by more, the repaint by its noise.
  constexpr double kDrawnOut = 1.5;
  // Grey levels from the frame as taken: the repaint's noise is not the frame's.
  constexpr double kRepaintedStill = 0.5;
  const cv::Rect object = scene_.object();
  const cv::Rect left_half(object.tl(), cv::Size(object.width / 2, object.height));
  const auto stretch = [](ClImage& plane, cv::Rect from, cv::Rect to) {
    MappedMat mapped(plane);
    cv::Mat drawn_out;
    cv::resize(mapped(from), drawn_out, to.size(), 0, 0, cv::INTER_LINEAR);
    drawn_out.copyTo(mapped(to));
  };
  cv::Mat distorted_cells(scene_.size() / 8, CV_8UC1, cv::Scalar(0));
  distorted_cells(cv::Rect(object.tl() / 8, object.br() / 8 + cv::Point(1, 1))).setTo(255);
  const struct {
    const char* name;
    bool stretched;
    cv::Mat untrusted;
    bool repainted;
  } cases[] = {
      {"drawn out", true, cv::Mat(), true},
      {"still", false, cv::Mat(), false},
      {"still in distrusted cells", false, distorted_cells, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    take({{.ev = -12}, noisy(0, 1), noisy(0, 2), noisy(0, 3)});
    if (c.stretched) {
      stretch(*Y_[0], left_half, object);
      stretch(*UV_[0], {left_half.tl() / 2, left_half.size() / 2},
              {object.tl() / 2, object.size() / 2});
    }
    const Frame before = frame(0);
    deghost().deghost_process_ll(Y_, UV_, {10, 10, 10}, 2, true, c.untrusted);
    if (c.stretched) {
      const double off = error(frame(0), scene_.render({.ev = -12}), at_rest());
      EXPECT_EQ(off < kDrawnOut, c.repainted) << off;
    } else {
      const double changed = error(frame(0), before, at_rest());
      EXPECT_EQ(changed > kRepaintedStill, c.repainted) << changed;
    }
  }
}

TEST_F(LowLightTest, APairFusesInPlace) {
  take({{.ev = -12, .object_at = kAside}, noisy(0, 1), noisy(0, 2, kAside), {.ev = 6}});
  deghost().deghost_process_ll(Y_, UV_, {10, 10}, 1);
  EXPECT_NEAR(noise_gain(frame(1)), std::sqrt(2), 0.08);
  EXPECT_LT(ghost_error(1, 0), 3);
  EXPECT_LT(ghost_error(0, -12), kRepaired);
  EXPECT_TRUE(is_brightened(frame(2), frame(1), get_bright_lut(taken_[1].y)));
  EXPECT_TRUE(unchanged(3));
}

TEST_F(LowLightTest, ABlurredFrameCountsOnlyWhereThePictureIsFlat) {
  const cv::Rect textured(0, 0, 320, 480);
  take({{.ev = -12}, {}, {}});
  cv::Mat sharp(scene_.size(), CV_8UC1, cv::Scalar(100));
  for (int x = 0; x < textured.width; x += 8) sharp.colRange(x, x + 4).setTo(140);
  Y_[1]->upload(sharp);
  Y_[2]->upload(sharp + 2);
  deghost().deghost_process_ll(Y_, UV_, {10, 5}, 1);
  const cv::Mat offset = frame(1).y - sharp;
  EXPECT_NEAR(cv::mean(offset.colRange(0, 280))[0], 0, 0.01);
  EXPECT_NEAR(cv::mean(offset.colRange(360, 640))[0], 1, 0.01);
}

TEST_F(LowLightTest, TwoFramesKeepTheReference) {
  for (const bool rebuild_dark : {true, false}) {
    take({{.ev = -18, .object_at = kAside}, {.ev = -9}, {.ev = 6, .object_at = kAside}});
    deghost().deghost_process_ll_2Frame(Y_, UV_, 1, rebuild_dark);
    EXPECT_TRUE(rebuild_dark ? ghost_error(0, -18) < kRepaired : unchanged(0));
    EXPECT_TRUE(unchanged(1));
    EXPECT_TRUE(is_brightened(frame(2), taken_[1], get_bright_lut(taken_[1].y)));
  }
}

TEST_F(LowLightTest, HostFormsAppendDarkFusedAndBright) {
  const Shot dark{.ev = -12, .object_at = kAside};
  std::vector<cv::Mat> results;
  take({dark, noisy(0, 1), noisy(0, 2, kAside), noisy(0, 3)});
  deghost().deghost_process_ll(taken_nv12(), results, {10, 10, 10}, 1);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_NEAR(noise_gain(planes(results[1])), std::sqrt(3), 0.08);
  EXPECT_TRUE(
      is_brightened(planes(results[2]), planes(results[1]), get_bright_lut(nv12_luma(results[1]))));

  take({noisy(0, 1, kAside), dark, noisy(0, 2)});
  deghost().deghost_process_ll_3Frame(taken_nv12(), results, 1);
  ASSERT_EQ(results.size(), 6u);
  EXPECT_TRUE(is_brightened(planes(results[5]), planes(results[4]), get_bright_lut(taken_[0].y)));

  for (const int first : {0, 3}) {
    EXPECT_LT(error(planes(results[first]), scene_.render({.ev = -12}), path()), kRepaired);
    EXPECT_LT(error(planes(results[first + 1]), scene_.render({}), path()), 3);
  }
}

TEST_F(LowLightTest, RefusesMissingFrames) {
  scene_ = Scene({160, 120});
  take(std::vector<Shot>(2));
  std::vector<cv::Mat> results;
  EXPECT_THROW(deghost().deghost_process_ll(Y_, UV_, {1, 1}, 1), cv::Exception);
  EXPECT_THROW(deghost().deghost_process_ll(Y_, UV_, {1, 1, 1}, 1, true), cv::Exception);
  EXPECT_THROW(deghost().deghost_process_ll_2Frame(Y_, UV_, 1, true), cv::Exception);
  EXPECT_THROW(deghost().deghost_process_flash(Y_, UV_, 1), cv::Exception);
  EXPECT_THROW(deghost().deghost_process_ll(taken_nv12(), results, {1, 1, 1}, 1), cv::Exception);
  EXPECT_THROW(deghost().deghost_process_ll_3Frame(taken_nv12(), results, 0), cv::Exception);

  take(std::vector<Shot>(4));
  EXPECT_THROW(deghost().deghost_process_ll(Y_, UV_, {1, 1}, 2, true), cv::Exception);
  EXPECT_THROW(deghost().deghost_process_ll(Y_, UV_, {1, 1, 1}, 0, true), cv::Exception);
  EXPECT_THROW(deghost().deghost_process_ll_3Frame(taken_nv12(), results, 2), cv::Exception);
  EXPECT_TRUE(results.empty());
}

TEST_F(LowLightTest, FlashRebuildsTheDarkFramesAndFillsAFourthSlot) {
  for (const bool trigger : {false, true}) {
    args_.isSeTrigger = trigger;
    take({{.ev = -12, .object_at = kAside}, {.ev = -6, .object_at = kAside}, {}});
    deghost().deghost_process_flash(Y_, UV_, 2);
    ASSERT_EQ(Y_.size(), 4u);
    EXPECT_LT(ghost_error(0, -12), kRepaired);
    EXPECT_LT(ghost_error(1, -6), kRepaired);
    EXPECT_EQ(error(frame(0), taken_[0], sky()), 0);
    EXPECT_TRUE(unchanged(2));
    EXPECT_TRUE(trigger ? is_brightened(frame(3), taken_[2], meanval(taken_[2].y))
                        : matches(*Y_[3], taken_[2].y));
  }
}

// Where the alignment had nothing of a hand-held dark frame to show, its warp stretched the frame's
// last column over the strip, which a rotation of the hand widens and narrows along the edge; the
// rebuild, which keeps a dark frame's own pixels in the reference's highlights, kept the streaks.
// Below the reference's clip the stretched frames take the reference there; where it clips, frame
// 1 takes frame 0, which saw the edge. Either shows the bars across the edge again.
TEST_F(LowLightTest, FlashRebuildsTheDarkFramesWhereTheAlignmentHadNothingOfThem) {
  constexpr int kBar = 8, kBars = 6;  // pixels
  const int evs[] = {-12, -6, 0};
  const auto strip_width = [](int row) { return row / 32 % 2 ? 20 : 12; };  // pixels
  const struct {
    const char* name;
    cv::Scalar lights[2];  // BGR, of every other bar
    std::vector<int> stretched;
  } cases[] = {
      {"in the reference's highlights", {{0.66, 0.69, 0.69}, {0.8, 0.84, 0.84}}, {0, 1}},
      {"where the reference clips", {{1.2, 1.3, 1.3}, {1.6, 1.7, 1.7}}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    take({{.ev = evs[0]}, {.ev = evs[1]}, {.ev = evs[2]}});
    const cv::Size size = scene_.size();
    for (int k = 0; k < 3; ++k) {
      MappedMat y(*Y_[k]), uv(*UV_[k]);
      for (int bar = 0; bar < kBars; ++bar) {
        const cv::Rect area(bar * kBar, 0, kBar, size.height);
        cv::Mat bgr;
        exposed_light(cv::Mat(area.size(), CV_32FC3, c.lights[bar % 2]), evs[k])
            .convertTo(bgr, CV_8UC3, 255);
        const Frame look = from_bgr(bgr);
        look.y.copyTo(y(area));
        look.uv.copyTo(uv(cv::Rect(area.tl() / 2, area.size() / 2)));
      }
      taken_[k] = {y.clone(), uv.clone()};
    }
    cv::Mat1b strip(size, 0), bright_bars(size, 0);
    for (int row = 0; row < size.height; ++row) {
      strip.row(row).colRange(0, strip_width(row)) = 255;
      for (int bar = 1; bar < kBars; bar += 2) {
        bright_bars.row(row).colRange(bar * kBar, (bar + 1) * kBar) = 255;
      }
    }
    // The second light's bars less the first's, over the strip.
    const auto contrast = [&](const cv::Mat& y) {
      return cv::mean(y, strip & bright_bars)[0] - cv::mean(y, strip & ~bright_bars)[0];
    };
    std::vector<cv::Mat> unfilled(3);
    for (const int slot : c.stretched) {
      MappedMat y(*Y_[slot]), uv(*UV_[slot]);
      unfilled[slot] = cv::Mat::zeros(cells_covering(size), CV_8UC1);
      for (int row = 0; row < size.height; ++row) {
        const int width = strip_width(row);
        y.row(row).colRange(0, width).setTo(y.at<uint8_t>(row, width));
        if (row % 2 == 0) {
          const cv::Vec2b chroma = uv.at<cv::Vec2b>(row / 2, width / 2);
          uv.row(row / 2).colRange(0, width / 2).setTo(cv::Scalar(chroma[0], chroma[1]));
        }
        unfilled[slot].row(row / kMapCell).colRange(0, (width - 1) / kMapCell + 1) = 255;
      }
    }
    deghost().deghost_process_flash(Y_, UV_, 2, unfilled);
    for (const int slot : c.stretched) {
      SCOPED_TRACE(::testing::Message() << "frame " << slot);
      const double shot = contrast(taken_[slot].y);
      ASSERT_GT(shot, 3);
      // The curves that carry the other frame to a dark frame's tones flatten its highlights. The
      // rebuild alone left frame 0 0.43 of its bars' contrast below the clip, and none where the
      // reference clips.
      EXPECT_GT(contrast(frame(slot).y), 0.6 * shot);
    }
    EXPECT_TRUE(unchanged(2));
  }
}

// On frames so small that the margin of the tone fit covers their quarter-size copies, the dark
// frames must still be rebuilt in their own tones, not in black.
TEST_F(LowLightTest, FlashKeepsTheTonesOfSmallDarkFrames) {
  for (const cv::Size size : {cv::Size(132, 98), cv::Size(66, 50)}) {
    SCOPED_TRACE(size);
    scene_ = Scene(size);
    take({{.ev = -12}, {.ev = -6}, {}});
    deghost().deghost_process_flash(Y_, UV_, 2);
    EXPECT_LT(error(frame(0), taken_[0], {{}, size}), kRepaired);
    EXPECT_LT(error(frame(1), taken_[1], {{}, size}), kRepaired);
  }
}

TEST_F(LowLightTest, FlashRemovesAGhostFromAHighlight) {
  take({{.ev = -12}, {.ev = -6}, {}});
  const cv::Rect ghost(sky().tl(), cv::Size(24, 24));
  paint(0, ghost, 20);
  deghost().deghost_process_flash(Y_, UV_, 2);
  EXPECT_GT(cv::mean(frame(0).y(ghost))[0], 100);
}

// Near white the rebuild holds a dark frame's pixel within the reference's doubt. A moving thing a
// little darker than the sky it crosses lies within that doubt, and must go all the same.
TEST_F(LowLightTest, FlashRemovesAThingThatLiesWithinTheDoubtNearWhite) {
  scene_ = Scene({1280, 960});
  take({{.ev = -12}, {.ev = -6}, {}});
  // A neutral ramp from 20 to 255 in the reference, in each frame's tones.
  const cv::Rect sky_area(cv::Point(), scene_.size());
  const auto sky_level = [&](int slot, int x) {
    const double reference = (20 + 235.0 * x / sky_area.width) / 255;
    return 255 * std::pow(std::pow(reference, kGamma) * std::exp2((slot - 2) * 1.0), 1 / kGamma);
  };
  for (int slot = 0; slot < 3; ++slot) {
    cv::Mat row(1, sky_area.width, CV_8UC1);
    for (int x = 0; x < sky_area.width; ++x)
      row.at<uint8_t>(x) = cv::saturate_cast<uint8_t>(sky_level(slot, x));
    cv::repeat(row, sky_area.height, 1, MappedMat{*Y_[slot]}(sky_area));
    MappedMat{*UV_[slot]}(cv::Rect(sky_area.tl() / 2, sky_area.size() / 2))
        .setTo(cv::Scalar::all(128));
  }
  // A thing of some 100 pixels across, 20 levels under the ramp of frame 1; it is measured where
  // the reference goes from 246 to 252.
  const cv::Rect thing(sky_area.width - 132, sky_area.height / 2 - 64, 128, 128);
  const cv::Rect inside(sky_area.width - 50, thing.y + 16, 40, 96);
  const double still = cv::mean(frame(1).y(inside))[0];
  MappedMat{*Y_[1]}(thing) -= 20;
  deghost().deghost_process_flash(Y_, UV_, 2);
  EXPECT_NEAR(cv::mean(frame(1).y(inside))[0], still, 3);
}

// Near white the reference compresses the ripples of water that the dark frames show, and they
// moved between the exposures. The dark frames stray from their flat prediction only in that
// detail, which is no ghost: they must keep their ripples rather than be flattened. Where the
// reference is only bright, in a glare that veils the ripples, the rebuild replaced most of each
// dark frame by that flat prediction whatever the mask said, and pasted a flat block over the
// water: with the reference at 205 the ripples kept 0.14 of their depth. Well below the glare, a
// reference whose longer exposure blurred the moving water into a smooth sheen veils them as well:
// at 170 they kept none. Where the dark frames show the same texture, not ripples that moved, the
// reference's smooth patch may be a thing that stands over it, and the dark frames must take it.
TEST_F(LowLightTest, FlashKeepsRipplesThatTheReferenceCompresses) {
  const struct {
    int flat_level;  // of the reference
    int shift;       // of the ripples from one dark frame to the next, in pixels
    bool kept;
  } cases[] = {{234, 24, true}, {205, 24, true}, {205, 0, false}, {170, 24, true}, {170, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    scene_ = Scene({1280, 960});
    take({{.ev = -12}, {.ev = -6}, {}});
    const cv::Size size = scene_.size();
    // A neutral ramp in the reference from 20 up to the flat level, flat from three quarters of
    // the width.
    const auto level = [&](int slot, int x) {
      const double reference =
          (20 + (c.flat_level - 20) * std::min(x / (0.75 * size.width), 1.0)) / 255;
      return 255 * std::pow(std::pow(reference, kGamma) * std::exp2(slot - 2), 1 / kGamma);
    };
    for (int slot = 0; slot < 3; ++slot) {
      cv::Mat row(1, size.width, CV_8UC1);
      for (int x = 0; x < size.width; ++x)
        row.at<uint8_t>(x) = cv::saturate_cast<uint8_t>(level(slot, x));
      cv::repeat(row, size.height, 1, MappedMat{*Y_[slot]});
      MappedMat{*UV_[slot]}.setTo(cv::Scalar::all(128));
    }
    // Ripples of 48 pixels and 40 levels in the dark frames.
    const cv::Rect water(size.width * 3 / 4 + 8, size.height / 2 - 160, 288, 320);
    for (int slot = 0; slot < 2; ++slot) {
      cv::Mat area = MappedMat{*Y_[slot]}(water);
      for (int y = 0; y < water.height; ++y)
        for (int x = 0; x < water.width; ++x)
          area.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(
              area.at<uint8_t>(y, x) +
              40 * std::sin(CV_PI * (x + c.shift * slot) / 24) * std::sin(CV_PI * y / 24));
    }
    const cv::Rect inside(water.tl() + cv::Point(32, 32), water.size() - cv::Size(64, 64));
    cv::Scalar mean, ripples;
    cv::meanStdDev(frame(1).y(inside), mean, ripples);
    deghost().deghost_process_flash(Y_, UV_, 2);
    cv::Scalar kept_mean, kept;
    cv::meanStdDev(frame(1).y(inside), kept_mean, kept);
    if (c.kept) {
      EXPECT_GT(kept[0], 0.9 * ripples[0]);
      EXPECT_NEAR(kept_mean[0], mean[0], 3);
    } else {
      EXPECT_LT(kept[0], 0.3 * ripples[0]);
    }
  }
}

// Over water in the flare of the sun, the reference's haze lifts it below the glare and holds a
// faint, blurred trace of the ripples that the dark frames show apart, too deep to count as smooth.
// The rebuild took the reference's trace for what it saw and replaced each dark frame by its
// prediction there, a grey patch: with the reference at 178 and a trace a third as detailed as the
// dark frames, frame 1 kept none of its ripples. A reference whose own texture holds more than half
// their detail may show a thing that passed over the water, and well below the haze one may too:
// there the dark frames must take it.
TEST_F(LowLightTest, FlashKeepsRipplesThatTheReferenceVeils) {
  const struct {
    int level;  // of the reference, about the water
    int trace;  // the depth of the reference's own ripples, in its levels
    bool kept;
  } cases[] = {{178, 20, true}, {178, 36, false}, {150, 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    scene_ = Scene({1280, 960});
    take({{.ev = -12}, {.ev = -6}, {}});
    const cv::Size size = scene_.size();
    // A neutral ramp from 20 to 255 in the reference, in each frame's tones.
    const auto level = [&](int slot, int x) {
      const double reference = (20 + 235.0 * x / size.width) / 255;
      return 255 * std::pow(std::pow(reference, kGamma) * std::exp2(slot - 2), 1 / kGamma);
    };
    for (int slot = 0; slot < 3; ++slot) {
      cv::Mat row(1, size.width, CV_8UC1);
      for (int x = 0; x < size.width; ++x)
        row.at<uint8_t>(x) = cv::saturate_cast<uint8_t>(level(slot, x));
      cv::repeat(row, size.height, 1, MappedMat{*Y_[slot]});
      MappedMat{*UV_[slot]}.setTo(cv::Scalar::all(128));
    }
    // Ripples of 24 pixels and 60 levels in the dark frames, half a wave apart from one to the
    // next, and the reference's trace a quarter wave off both.
    constexpr int kSide = 160;  // pixels
    const cv::Rect water((c.level - 20) * size.width / 235 - kSide / 2, 400, kSide, kSide);
    const double depths[] = {60, 60, double(c.trace)};
    const double phases[] = {0, 1, 1.5};  // half waves
    cv::Mat1f own(water.size());          // frame 1's ripples, of depth 1
    for (int slot = 0; slot < 3; ++slot) {
      cv::Mat area = MappedMat{*Y_[slot]}(water);
      for (int y = 0; y < water.height; ++y) {
        for (int x = 0; x < water.width; ++x) {
          const double wave =
              std::sin(CV_PI * (x / 12.0 + phases[slot])) * std::sin(CV_PI * y / 12);
          if (slot == 1) own(y, x) = wave;
          area.at<uint8_t>(y, x) =
              cv::saturate_cast<uint8_t>(area.at<uint8_t>(y, x) + depths[slot] * wave);
        }
      }
    }
    // How deep frame 1's own ripples lie in a luma, away from the edges that the blend softens.
    const cv::Rect inside(cv::Point(32, 32), water.size() - cv::Size(64, 64));
    const cv::Mat1f ripples = own(inside);
    const auto depth_of_own = [&](const cv::Mat& y) {
      cv::Mat1f shown;
      y(water)(inside).convertTo(shown, CV_32F);
      shown -= cv::mean(shown)[0];
      return shown.dot(ripples) / ripples.dot(ripples);
    };
    const double taken = depth_of_own(frame(1).y);
    deghost().deghost_process_flash(Y_, UV_, 2);
    const double kept = depth_of_own(frame(1).y);
    if (c.kept) {
      EXPECT_GT(kept, 0.5 * taken);
    } else {
      EXPECT_LT(kept, 0.5 * taken);
    }
  }
}

// A yellow thing that the reference clips in red and green moved: the dark frames show it further
// left and, in the reference's thing, a bluish wall behind it. The curves' prediction of a clipped
// channel is the tone of everything that clips it, far darker than the thing. The dark frames must
// show the thing there in the tone in which they see it themselves, neither the wall nor the
// prediction.
TEST_F(LowLightTest, FlashShowsAThingThatOnlyTheReferenceShowsClippedInItsOwnTone) {
  scene_ = Scene({1280, 960});
  take({{.ev = -12}, {.ev = -6}, {}});
  const cv::Size size = scene_.size();
  const cv::Vec3d wall(0.9, 0.3, 0.3);  // linear BGR, 1 being the reference's white
  const cv::Vec3d thing(0.35, 1.6, 1.6);
  const cv::Rect in_reference(320, 240, 640, 480);
  const cv::Rect in_dark_frames = in_reference - cv::Point(64, 0);
  const auto picture = [&](int slot, cv::Rect at) {
    cv::Mat bgr(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const cv::Vec3d& linear = at.contains({x, y}) ? thing : wall;
        for (int c = 0; c < 3; ++c) {
          bgr.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(
              255 * std::pow(linear[c] * std::exp2(slot - 2), 1 / kGamma));
        }
      }
    }
    return from_bgr(bgr);
  };
  for (int slot = 0; slot < 3; ++slot) {
    const Frame frame = picture(slot, slot == 2 ? in_reference : in_dark_frames);
    frame.y.copyTo(MappedMat{*Y_[slot]});
    frame.uv.copyTo(MappedMat{*UV_[slot]});
  }
  deghost().deghost_process_flash(Y_, UV_, 2);
  // Where only the reference shows the thing, away from the edges that the blend softens.
  const cv::Rect left_behind(in_dark_frames.br().x + 16, in_reference.y + 32, 32,
                             in_reference.height - 64);
  const cv::Rect own(in_reference.x + 32, in_reference.y + 32, 128, in_reference.height - 64);
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    const cv::Mat bgr = to_bgr(frame(slot));
    const cv::Scalar shown = cv::mean(bgr(left_behind));
    const cv::Scalar seen = cv::mean(bgr(own));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(shown[c], seen[c], 12) << "channel " << c;
  }
}

// A yellow thing moved away from a white wall that the reference clips, and both dark frames show
// it there. The reference's white says only that the wall is at least as bright as its clipping,
// so the dark frames agree with it in their brightest channel, but their blue is far darker than
// anything that clips can be. They must show the wall there as they show it about the thing, in
// its tone and as it changes down the frame, not the thing, nor a flat patch in the tone of the
// reference's clipping. Where the thing stands on grey ground under a wall that darkens towards
// it, as a sky towards the horizon, all the wall about it lies above or beside it, and the wall
// must darken on down to the ground there too; and the thing's thin arm, far out from its body,
// must go with it.
TEST_F(LowLightTest, FlashRemovesAThingFromWhereTheReferenceClipsToWhite) {
  struct Case {
    double wall_top, wall_bottom;  // linear, 1 being the reference's white
    int ground;                    // the first row of grey ground under the wall
    cv::Rect in_dark_frames;
    cv::Rect arm;  // where the dark frames show the thing's arm, if anywhere
  };
  const Case cases[] = {
      {1.05, 1.95, 960, {800, 320, 256, 256}, {}},
      {1.95, 1.05, 640, {736, 448, 384, 192}, {900, 96, 12, 352}},
  };
  scene_ = Scene({1280, 960});
  take({{.ev = -12}, {.ev = -6}, {}});
  const cv::Size size = scene_.size();
  const cv::Vec3d thing(0.06, 0.7, 0.9);  // linear BGR
  const cv::Rect in_reference(96, 320, 256, 256);
  for (const Case& scene : cases) {
    SCOPED_TRACE(scene.ground);
    const auto picture = [&](int slot, cv::Rect at, cv::Rect arm) {
      cv::Mat bgr(size, CV_8UC3);
      for (int y = 0; y < size.height; ++y) {
        const double wall =
            scene.wall_top + (scene.wall_bottom - scene.wall_top) * y / scene.ground;
        for (int x = 0; x < size.width; ++x) {
          // A grey ramp on the left that every frame shows, the white wall on the right.
          const double grey = 0.02 + 0.6 * x / (size.width / 2.0);
          const cv::Vec3d linear = at.contains({x, y}) || arm.contains({x, y}) ? thing
                                   : x < size.width / 2 ? cv::Vec3d::all(grey)
                                   : y < scene.ground   ? cv::Vec3d::all(wall)
                                                        : cv::Vec3d::all(0.3);
          for (int c = 0; c < 3; ++c) {
            bgr.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(
                255 * std::pow(std::min(linear[c] * std::exp2(slot - 2), 1.0), 1 / kGamma));
          }
        }
      }
      return from_bgr(bgr);
    };
    for (int slot = 0; slot < 3; ++slot) {
      const Frame frame = slot == 2 ? picture(slot, in_reference, {})
                                    : picture(slot, scene.in_dark_frames, scene.arm);
      frame.y.copyTo(MappedMat{*Y_[slot]});
      frame.uv.copyTo(MappedMat{*UV_[slot]});
    }
    const cv::Rect inside(scene.in_dark_frames.tl() + cv::Point(48, 48),
                          scene.in_dark_frames.size() - cv::Size(96, 96));
    std::vector<cv::Scalar> thing_seen;
    for (int slot = 0; slot < 2; ++slot)
      thing_seen.push_back(cv::mean(to_bgr(frame(slot))(inside)));
    deghost().deghost_process_flash(Y_, UV_, 2);
    constexpr int kBands = 4;
    for (int slot = 0; slot < 2; ++slot) {
      SCOPED_TRACE(slot);
      const cv::Mat shown = to_bgr(frame(slot));
      const cv::Scalar inside_shown = cv::mean(shown(inside));
      EXPECT_GT(inside_shown[0], thing_seen[slot][0] + 30);
      EXPECT_LT(std::max({inside_shown[0], inside_shown[1], inside_shown[2]}) -
                    std::min({inside_shown[0], inside_shown[1], inside_shown[2]}),
                12);
      // Band by band down the whole thing, edges included, against the wall alone.
      const cv::Mat wall_seen = to_bgr(picture(slot, {}, {}));
      const cv::Rect& at = scene.in_dark_frames;
      for (int band = 0; band < kBands; ++band) {
        SCOPED_TRACE(band);
        const int height = at.height / kBands;
        const cv::Rect rows(at.x, at.y + band * height, at.width, height);
        const cv::Scalar error = cv::mean(shown(rows)) - cv::mean(wall_seen(rows));
        for (int c = 0; c < 3; ++c) EXPECT_LT(std::abs(error[c]), 5) << c;
      }
      if (!scene.arm.empty()) {
        const cv::Scalar error = cv::mean(shown(scene.arm)) - cv::mean(wall_seen(scene.arm));
        for (int c = 0; c < 3; ++c) EXPECT_LT(std::abs(error[c]), 5) << "arm, channel " << c;
      }
    }
  }
}

// A grey thing moved across a dark ridge under a white sky that the reference clips, and the
// brighter dark frame shows its top reaching a few rows over the ridge into the sky, a strip too
// thin to count as a thing by itself, while the darker one shows the thing lower down, all within
// the ridge. That frame must show the sky there as it shows it about the strip, not the thing, nor
// a patch in the tone of the reference's clipping, which the brighter grey at the left sets.
TEST_F(LowLightTest, FlashRemovesAThinPartOfAMovedThingFromAWhiteSky) {
  scene_ = Scene({1280, 960});
  take({{.ev = -12}, {.ev = -6}, {}});
  const cv::Size size = scene_.size();
  constexpr int kRidge = 480;  // the first row of the ridge
  constexpr int kReach = 12;   // rows of the sky that the thing covers in the brighter dark frame
  const cv::Rect in_dark_frames[] = {{800, 600, 256, 256}, {800, kRidge - kReach, 256, 256}};
  const auto picture = [&](int slot, cv::Rect at) {
    cv::Mat bgr(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        // A grey ramp on the left that clips in the reference well above the sky's tone.
        const double grey = 0.02 + 3.0 * x / (size.width / 2.0);
        const double linear = at.contains({x, y})  ? 0.15
                              : x < size.width / 2 ? grey
                              : y < kRidge         ? 1.2
                                                   : 0.03;
        const uint8_t level = cv::saturate_cast<uint8_t>(
            255 * std::pow(std::min(linear * std::exp2(slot - 2), 1.0), 1 / kGamma));
        bgr.at<cv::Vec3b>(y, x) = cv::Vec3b::all(level);
      }
    }
    return from_bgr(bgr);
  };
  for (int slot = 0; slot < 3; ++slot) {
    const Frame frame = picture(slot, slot == 2 ? cv::Rect{} : in_dark_frames[slot]);
    frame.y.copyTo(MappedMat{*Y_[slot]});
    frame.uv.copyTo(MappedMat{*UV_[slot]});
  }
  deghost().deghost_process_flash(Y_, UV_, 2);
  const cv::Rect strip(in_dark_frames[1].x + 16, kRidge - kReach, in_dark_frames[1].width - 32,
                       kReach);
  const cv::Scalar error =
      cv::mean(to_bgr(frame(1))(strip)) - cv::mean(to_bgr(picture(1, {}))(strip));
  // The strip's last rows, where the ridge begins, blend into it.
  for (int c = 0; c < 3; ++c) EXPECT_LT(std::abs(error[c]), 16) << c;
}

TEST_F(LowLightTest, FlashWithReference1RepairsTheBrightFrame) {
  take({{.ev = -12}, {}, {.ev = 6, .object_at = kAside}});
  deghost().deghost_process_flash(Y_, UV_, 1);
  EXPECT_LT(ghost_error(2, 6), kRepaired);
  EXPECT_EQ(error(frame(3), frame(2), {{}, scene_.size()}), 0);
}

}  // namespace
}  // namespace qohdr::test
