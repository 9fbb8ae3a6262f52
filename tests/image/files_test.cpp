/*
 * Checks conversion between BGR and NV12, raw and image files, and the curve plots written for
 * debugging. The tests write below a temporary device root and read the results back. Dump prefix
 * and configuration are global state, which the fixture sets up and clears around each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "image/detail_curve.h"
#include "image/dump.h"
#include "image/level_curve.h"
#include "image/nv12_file.h"
#include "support/dump_config.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

class Files : public testing::Test {
 protected:
  // The root is a member, so it exists before this body runs and outlives the destructor's, which
  // resets the global settings so that later tests do not inherit them.
  Files() { set_dump_prefix(path("")); }
  ~Files() override {
    set_dump_prefix("");
    set_dump_config({});
  }

  std::string path(const std::string& name) const { return root_.path("/data/dump" + name); }

  // Colours that are constant over 2x2 blocks, so that NV12 loses nothing but rounding.
  static cv::Mat picture() {
    cv::Mat bgr;
    // Doubling 9x5 gives 18x10, the size that the raw file test passes when reading.
    cv::resize(noise({9, 5}, CV_8UC3), bgr, {}, 2, 2, cv::INTER_NEAREST);
    return bgr;
  }

 private:
  ScopedDeviceRoot root_;
};

// Pixel (2, 4) belongs to chroma pair (1, 2), whose first value is Cb, the last channel in
// OpenCV's YCrCb order.
TEST_F(Files, FramesAreFullRangeBt601) {
  const cv::Mat nv12 = bgr_to_nv12(picture());
  cv::Mat3b ycrcb;
  cv::cvtColor(picture(), ycrcb, cv::COLOR_BGR2YCrCb);
  EXPECT_NEAR(nv12_luma(nv12).at<uchar>(2, 4), ycrcb(2, 4)[0], 1);
  EXPECT_NEAR(nv12_chroma(nv12).at<cv::Vec2b>(1, 2)[0], ycrcb(2, 4)[2], 1);
  EXPECT_TRUE(matches(nv12_to_bgr(nv12), picture(), 1));
  EXPECT_TRUE(matches(bgr_to_nv12(cv::Mat3f(picture())), nv12));

  ASSERT_TRUE(dump_nv12(path(".png"), nv12_luma(nv12), nv12_chroma(nv12)));
  EXPECT_TRUE(matches(cv::imread(path(".png")), picture(), 1));
  EXPECT_FALSE(write_nv12_image(path("") + "/no/folder.png", nv12));
}

// An 18x10 frame takes 270 bytes; asking for 18x12 needs 324, more than the file holds.
TEST_F(Files, AMissingOrShortRawFileGivesAnEmptyFrame) {
  const cv::Mat nv12 = bgr_to_nv12(picture());
  EXPECT_TRUE(read_nv12_as_bgr(path(".yuv"), 18, 10).empty());
  std::ofstream(path(".yuv"), std::ios::binary).write(nv12.ptr<char>(), nv12.total());
  EXPECT_TRUE(matches(read_nv12(path(".yuv"), 18, 10), nv12));
  EXPECT_TRUE(matches(read_nv12_as_bgr(path(".yuv"), 18, 10), picture(), 1));
  EXPECT_TRUE(read_nv12(path(".yuv"), 18, 12).empty());
}

// Level v is drawn at row 255 - v, so 100 lands on row 155, and values out of range are held to
// the first or last row. findNonZero() scans row by row, hence the order 1, 3, 2.
TEST_F(Files, APlottedCurveStaysOnTheCanvas) {
  LevelCurve curve = identity_curve();
  curve[1] = 1000;
  curve[2] = -1000;
  curve[3] = 100;
  drawLookUpTable(cv::Mat(curve), "_plot");
  std::vector<cv::Point> marks;
  cv::findNonZero(cv::imread(path("_plot.y.bmp"), cv::IMREAD_GRAYSCALE) == 255, marks);
  EXPECT_EQ(marks, std::vector<cv::Point>({{1, 0}, {3, 155}, {2, 255}}));
}

TEST_F(Files, TheDetailCurveIsPlottedOnlyOnRequest) {
  cv::Mat dst;
  draw_detail_curve(noise({8, 8}, CV_8U), {}, dst, 0);
  EXPECT_FALSE(std::filesystem::exists(path("_draw_v0.y.bmp")));
  // The key is the plot's own name suffix; the same call then writes the file it skipped before.
  set_dump_config(*Tuning::parse("_draw_v0: true"));
  draw_detail_curve(noise({8, 8}, CV_8U), {}, dst, 0);
  EXPECT_TRUE(std::filesystem::exists(path("_draw_v0.y.bmp")));
}

}  // namespace
}  // namespace qohdr::test
