/*
 * Checks that TopPaddedBurst adds rows above a frame to reach a height the capture can use, and
 * that the host's rows come back unchanged. The capture's frames are replaced on construction,
 * while its output keeps the host's size: a result is written to result() first, and deliver()
 * then brings it to that output without the padding.
 */
#include "capture/top_padded_burst.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "tools/burst.h"

namespace qohdr {
namespace {

TEST(TopPaddedBurst, AFrameComesBackWhereItWas) {
  for (const int height : {120, 122, 126}) {
    const test::Frame frame = test::Scene({160, height}).render({});
    Capture capture;
    capture.images = {frame.y};
    capture.images_uv = {frame.uv};
    capture.output = YuvPlanes::allocate(frame.y.size());
    TopPaddedBurst padded(capture);
    // A height of 120 stays, and the padding ranges below are then empty; 122 gets 6 rows and 126
    // gets 2.
    EXPECT_EQ(capture.size().height, height == 120 ? 120 : 128);
    const int padding = capture.size().height - height;  // the host's first rows, repeated
    EXPECT_EQ(cv::norm(capture.images[0].rowRange(0, padding), frame.y.rowRange(0, padding),
                       cv::NORM_INF),
              0);
    EXPECT_EQ(cv::norm(capture.images_uv[0].rowRange(0, padding / 2),
                       frame.uv.rowRange(0, padding / 2), cv::NORM_INF),
              0);
    const YuvPlanes host_rows = padded.without_padding(capture.frame(0));
    EXPECT_EQ(test::psnr(host_rows.y, frame.y), 100);
    EXPECT_EQ(test::psnr(host_rows.uv, frame.uv), 100);
    capture.frame(0).copy_to(padded.result());
    padded.deliver();
    EXPECT_EQ(test::psnr(capture.output.y, frame.y), 100);
    EXPECT_EQ(test::psnr(capture.output.uv, frame.uv), 100);
  }
}

}  // namespace
}  // namespace qohdr
