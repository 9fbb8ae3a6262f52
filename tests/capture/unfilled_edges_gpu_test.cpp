// Frames that the camera's shake moved towards an edge: aligned back, they have nothing of their
// own along that edge, where their warp stretches the last row or column. The alignment marks
// those cells, and the deghosting repairs the frames there from the reference, wholly where the
// stretch shows as a streak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/local_align.h"
#include "deghost/deghost.h"
#include "tests/support/gpu_fixture.h"
#include "tools/burst.h"

namespace qohdr::test {
namespace {

constexpr int kMargin = 32;  // of scene around the reference's view

// How a scene is textured, in grey levels of the reference either way of its middle tone.
struct Texture {
  float grain;   // at several scales
  float ridges;  // that run along the scene's edges: a stretch away from an edge smears them
};

// The light of a scene larger than frames of `frame` size, of that texture.
cv::Mat scene(Texture texture, cv::Size frame) {
  constexpr float kRidges = 12;  // pixels between two ridges
  cv::RNG rng(7);
  const cv::Size size = frame + cv::Size(2 * kMargin, 2 * kMargin);
  cv::Mat1f levels(size, 110.f);
  for (int grain = 4; grain <= 64; grain *= 2) {
    cv::Mat1f octave(size / grain + cv::Size(2, 2));
    rng.fill(octave, cv::RNG::UNIFORM, -texture.grain, texture.grain);
    cv::resize(octave, octave, size, 0, 0, cv::INTER_CUBIC);
    levels += octave;
  }
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const int from_edge = std::min({x, y, size.width - 1 - x, size.height - 1 - y});
      levels(y, x) +=
          texture.ridges * std::sin(2 * static_cast<float>(CV_PI) * from_edge / kRidges);
    }
  }
  cv::Mat light;
  cv::pow(levels / 255, kGamma, light);
  return light;
}

// What a frame `stops` from the reference shows when its content lies `shift` from the
// reference's.
cv::Mat view(const cv::Mat& scene, int stops, cv::Point shift = {}) {
  const cv::Size size = scene.size() - cv::Size(2 * kMargin, 2 * kMargin);
  const cv::Mat light = scene(cv::Rect(cv::Point(kMargin, kMargin) - shift, size));
  cv::Mat frame;
  exposed_light(light, 6 * stops).convertTo(frame, CV_8U, 255);
  return frame;
}

enum class Capture { kNormal, kV2 };

// A capture's frames, and those of them that its deghosting repairs where they were unfilled.
struct Bracket {
  int stops[3];
  int reference;
  std::vector<int> repaired;
  // Those of them that the deghosting repairs there unmarked too: the normal dark mask refuses the
  // stretch's faint difference with the plain one that it joins.
  std::vector<int> found_unmarked;
  // The dark frame is repaired wholly only where its stretch shows as a streak, and the V2 bright
  // frame's prediction is the less exact the more the scene varies: each capture's scene has
  // ridges that it can show.
  Texture texture;
};

const char* name_of(Capture capture) {
  switch (capture) {
    case Capture::kNormal:
      return "Normal";
    case Capture::kV2:
      return "V2";
  }
  return "";
}

Bracket bracket_of(Capture capture) {
  switch (capture) {
    case Capture::kNormal:
      return {{-1, 0, 1}, 1, {0, 2}, {0}, {12, 25}};
    case Capture::kV2:
      return {{-1, 0, 1}, 1, {2}, {}, {25, 0}};
  }
  return {};
}

struct Shake {
  const char* name;
  cv::Point shift;  // of the content of every frame but the reference
  cv::Rect edge;    // a band that the aligned frames have nothing of
  cv::Rect deep;    // its outer half, which they read more than a slack of pixels beyond the edge
};

class UnfilledEdges : public GpuTest, public ::testing::WithParamInterface<Capture> {
 protected:
  // Aligns and deghosts the capture's three frames as it does, and gives their luma. Without
  // `marks` the deghosting is not told where the frames were unfilled.
  std::vector<cv::Mat> deghosted(cv::Size size, cv::Point shift, bool marks) {
    const Bracket bracket = bracket_of(GetParam());
    const cv::Mat truth = scene(bracket.texture, size);
    std::vector<cv::Mat> y;
    for (int i = 0; i < 3; ++i) {
      y.push_back(view(truth, bracket.stops[i], i == bracket.reference ? cv::Point() : shift));
    }
    // A plane of its own for each frame: the alignment warps a frame in place, two frames at once.
    std::vector<cv::Mat> uv;
    for (int i = 0; i < 3; ++i) uv.emplace_back(size / 2, CV_8UC2, cv::Scalar::all(128));
    SharedImages y_clis, uv_clis;
    for (int i = 0; i < 3; ++i) {
      y_clis.push_back(make_cli(size, CV_8UC1));
      uv_clis.push_back(make_cli(size / 2, CV_8UC2));
    }
    HdrImplementArgs args;
    args.meta.config.camera_id = REAR_CAMERA1;
    const Deghost deghost(args, 0);
    std::vector<cv::Mat> masks;
    if (GetParam() != Capture::kV2) {
      bool align_failed = false;
      localAlign(args).process_zoom(y, uv, y_clis, uv_clis, bracket.reference, align_failed,
                                    &unfilled_);
      HDRData small_frames;
      deghost.deghost_process(y_clis, uv_clis, masks, small_frames, bracket.reference, {},
                              align_failed, marks ? unfilled_ : std::vector<cv::Mat>());
    } else {
      bool global_ghost = false;
      int global_ghost_sum = 0;
      localAlign(args).process(y, uv, y_clis, uv_clis, 1, global_ghost, global_ghost_sum,
                               &unfilled_);
      std::vector<cv::Mat> small_frames;
      deghost.deghost_process_v2(y_clis, uv_clis, masks, small_frames, 1, global_ghost,
                                 global_ghost_sum, marks ? unfilled_ : std::vector<cv::Mat>());
    }
    return {y_clis[0]->to_mat(), y_clis[1]->to_mat(), y_clis[2]->to_mat()};
  }

  std::vector<cv::Mat> unfilled_;
};

// The mean absolute difference over an area, in grey levels.
double error(const cv::Mat& a, const cv::Mat& b, cv::Rect area) {
  return cv::norm(a(area), b(area), cv::NORM_L1) / area.area();
}

// The frames' sides are multiples of 16, or of 8 only: the repairs at an eighth of the size then
// have a pixel fewer than the map has cells, and stretch their last over the last cell's pixels.
TEST_P(UnfilledEdges, RepairsWhatTheFramesHaveNothingOf) {
  constexpr int kShift = 10, kDeep = kShift / 2;  // pixels
  constexpr double kRepaired = 2;                 // grey levels from the truth, over the band
  const Bracket bracket = bracket_of(GetParam());
  for (const cv::Size size : {cv::Size(512, 384), cv::Size(504, 376)}) {
    const int w = size.width, h = size.height;
    const Shake shakes[] = {
        {"down", {0, kShift}, {0, h - kShift, w, kShift}, {0, h - kDeep, w, kDeep}},
        {"right", {kShift, 0}, {w - kShift, 0, kShift, h}, {w - kDeep, 0, kDeep, h}},
        {"up and left", {-kShift, -kShift}, {0, 0, w, kShift}, {0, 0, w, kDeep}},
    };
    const cv::Rect middle(w / 4, h / 4, w / 2, h / 2);
    const cv::Size cells = size / 8;
    for (const Shake& shake : shakes) {
      SCOPED_TRACE(testing::Message() << size << ", " << shake.name);
      const std::vector<cv::Mat> told = deghosted(size, shake.shift, /*marks=*/true);
      // Every cell of the band's outer half is marked, and none inside, clear of the band's cells
      // and their neighbours.
      ASSERT_EQ(unfilled_.size(), 3u);
      EXPECT_TRUE(unfilled_[bracket.reference].empty());
      const cv::Rect inside(cv::Point(3, 3), cells - cv::Size(6, 6));
      const cv::Rect band(shake.deep.tl() / 8,
                          (shake.deep.br() - cv::Point(1, 1)) / 8 + cv::Point(1, 1));
      // Without the marks, the bright frames keep part of the stretch: the V2 weight spreads its
      // differences far enough to catch much of it by itself, and the normal capture's opening
      // clears it as a speck.
      const std::vector<cv::Mat> untold = deghosted(size, shake.shift, /*marks=*/false);
      for (const int i : bracket.repaired) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        ASSERT_EQ(unfilled_[i].size(), cells);
        EXPECT_EQ(cv::countNonZero(unfilled_[i](band)), band.area());
        EXPECT_EQ(cv::countNonZero(unfilled_[i](inside)), 0);
        const cv::Mat truth = view(scene(bracket.texture, size), bracket.stops[i]);
        EXPECT_LT(error(told[i], truth, shake.edge), kRepaired);
        const bool found = std::ranges::count(bracket.found_unmarked, i) > 0;
        EXPECT_EQ(error(untold[i], truth, shake.edge) < kRepaired, found);
      }
      // Away from the edge the marks change nothing.
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cv::norm(told[i](middle), untold[i](middle), cv::NORM_INF), 0) << "frame " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Captures, UnfilledEdges, ::testing::Values(Capture::kNormal, Capture::kV2),
                         [](const auto& info) { return name_of(info.param); });

}  // namespace
}  // namespace qohdr::test
