#include "deghost/thin_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deghost/weight_ramp.h"
#include "tests/deghost/plain_runs.h"

namespace qohdr::test {
namespace {

constexpr int kFar = 40;  // levels

// A frame of 64x48 at a quarter of the size whose `far` pixels stand `step` levels above the
// prediction, and the rest a few levels off.
struct Fixture {
  std::string name;
  cv::Mat far;
  int step = 60;
};

cv::Mat painted(std::initializer_list<cv::Rect> rects) {
  cv::Mat far = cv::Mat::zeros(48, 64, CV_8UC1);
  for (const cv::Rect& rect : rects) far(rect).setTo(255);
  return far;
}

cv::Mat diagonal(int length) {
  cv::Mat far = cv::Mat::zeros(48, 64, CV_8UC1);
  for (int i = 0; i < length; ++i) far.at<uint8_t>(10 + i, 40 - i) = 255;
  return far;
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> all = {
      {"line_of_16", painted({{5, 5, 16, 1}})},
      {"line_of_15", painted({{5, 5, 15, 1}})},
      // Two arms of 9 that only a later row joins, and a fork that splits again.
      {"u_shape", painted({{10, 10, 1, 8}, {20, 10, 1, 8}, {10, 18, 11, 1}})},
      {"fork", painted({{30, 10, 9, 1}, {29, 11, 1, 4}, {39, 11, 1, 4}})},
      // Stretches that touch at a corner only are one run; a column apart they are two.
      {"diagonal_of_16", diagonal(16)},
      {"diagonal_of_15", diagonal(15)},
      {"corner_apart", painted({{0, 20, 8, 1}, {9, 21, 8, 1}})},
      {"corner_touch", painted({{0, 20, 8, 1}, {8, 21, 8, 1}})},
      // Runs at every side, whose grown edge falls outside the frame.
      {"at_the_edges", painted({{0, 0, 64, 1}, {0, 47, 20, 1}, {63, 10, 1, 30}, {0, 5, 1, 16}})},
      {"exactly_40_levels", painted({{5, 5, 30, 2}}), kFar},
      {"nothing", painted({})},
  };
  cv::RNG rng(7);
  for (const double density : {0.1, 0.35, 0.6}) {
    cv::Mat noise(48, 64, CV_32F);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 1);
    all.push_back({"speckle_" + std::to_string(density), noise < density});
  }
  return all;
}

TEST(ThinRuns, RepairsTheSameRunsAsAPlainLabelling) {
  cv::Mat repair(24, 32, CV_8UC1);
  cv::randu(repair, 0, kFullWeight + 1);
  for (const Fixture& fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    cv::Mat predicted(fixture.far.size(), CV_8UC1), noise(fixture.far.size(), CV_8UC1);
    cv::randu(predicted, 50, 150);
    cv::randu(noise, 0, 10);
    cv::Mat frame = predicted + noise;
    cv::add(frame, fixture.step, frame, fixture.far);
    const cv::Mat expected = plainly_with_runs(repair, frame, predicted);
    const cv::Mat result = with_thin_runs(repair, frame, predicted);
    ASSERT_EQ(result.size(), expected.size());
    EXPECT_EQ(cv::norm(result, expected, cv::NORM_INF), 0);
  }
}

}  // namespace
}  // namespace qohdr::test
