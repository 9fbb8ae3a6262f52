/*
 * Checks the measures of motion between two frames, the mask helpers for connected regions and
 * holes, and the images that flows are dumped to.
 */
#include "capture/scene_motion.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "capture/flow_dump.h"
#include "capture/mask_regions.h"
#include "support/dump_config.h"
#include "tests/support/settings.h"
#include "tools/burst.h"

namespace qohdr {
namespace {

TEST(SceneMotion, SeesWhatMovesButNotTheCameraOrTheExposure) {
  const test::Scene scene;
  const cv::Mat reference = scene.render({}).y;
  cv::Mat dark = scene.render({.ev = -6, .shift = {6, -4}}).y;
  cv::Mat equal = scene.render({.shift = {6, -4}}).y;
  EXPECT_EQ(global_motion_weight(dark, reference), 0);
  EXPECT_FALSE(highlights_moved(equal, reference));

  const cv::Rect bird(scene.window().tl() + cv::Point(40, 30), cv::Size(80, 80));
  // The patch goes into the shifted frames only, so the reference has nothing like it there,
  // whatever the shift.
  dark(bird) = 20;
  equal(bird) = 20;
  EXPECT_GT(global_motion_weight(dark, reference), 20 * 255);
  EXPECT_TRUE(highlights_moved(equal, reference));
}

TEST(MaskRegions, TouchingCornersDoNotJoinAndRingsAreFilled) {
  cv::Mat mask = cv::Mat::zeros(12, 12, CV_8UC1);
  EXPECT_EQ(max_connected_region_sum(mask), 0);
  mask({1, 1, 2, 3}) = 255;
  // Pixel (2, 3) of the first block touches (3, 4) of this one by a corner only. Joined they would
  // give 6 + 20 = 26 pixels; the larger alone gives 20.
  mask({3, 4, 4, 5}) = 255;
  EXPECT_EQ(max_connected_region_sum(mask), 20 * 255);

  // A hole of 4 pixels with the second block all round it; filling it brings the count back to 6 +
  // 20 = 26.
  mask({4, 5, 2, 2}) = 0;
  fill_mask_holes(mask);
  EXPECT_EQ(cv::countNonZero(mask), 26);
}

TEST(FlowDump, ShowsTheFlowsThatExist) {
  const test::ScopedDeviceRoot device;
  const std::string folder = device.path("/dumps/");
  set_dump_prefix(folder);
  load_dump_stage_flags(Tuning::parse("OPTICAL_FLOW: true").value());
  dump_flows({{cv::Mat1f({1, 2}, {10, 100}), cv::Mat1f({1, 2}, {-100, 0})}});

  EXPECT_EQ(cv::imread(folder + "flow_0_x.bmp").at<cv::Vec3b>(0)[0], 148);
  // The flow of -100 ends at 0, the least that an 8-bit pixel holds.
  EXPECT_EQ(cv::imread(folder + "flow_0_y.bmp").at<cv::Vec3b>(0)[0], 0);
  EXPECT_EQ(cv::imread(folder + "_flow0.bmp").at<cv::Vec3b>(1), cv::Vec3b(0, 0, 255));
  EXPECT_FALSE(std::filesystem::exists(folder + "_flow1.bmp"));
}

}  // namespace
}  // namespace qohdr
