/*
 * Checks how ExtendedBurst enlarges a capture's frames to sides that the fusion takes, and how
 * deliver() brings only the host's part of the output back. Each test of a burst builds a Capture
 * on random planes, constructs an ExtendedBurst on it, and then looks at that same capture, which
 * the constructor changes in place. The host's planes are kept in headers of their own, since the
 * capture may no longer refer to them afterwards.
 */
#include "capture/extended_burst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <opencv2/core.hpp>

#include "tools/burst.h"

namespace qohdr {
namespace {

// Planes of the given size inside wider rows, as a host hands them over.
YuvPlanes host_planes(cv::Size size, cv::RNG& rng) {
  constexpr int kRowPadding = 7;
  cv::Mat y(size.height, size.width + kRowPadding, CV_8UC1, cv::Scalar(0xA5));
  // Both sides are halved rounding down, so a 3 x 1 host gets 1 x 0 chroma pairs: an empty plane,
  // which the fill below has to skip.
  cv::Mat uv(size.height / 2, size.width / 2 + kRowPadding, CV_8UC2, cv::Scalar::all(0xA5));
  // The views share the wider buffers and keep them alive after this function returns; the fill
  // reaches only the views, so the padding keeps its 0xA5.
  YuvPlanes planes = {y.colRange(0, size.width), uv.colRange(0, size.width / 2)};
  rng.fill(planes.y, cv::RNG::UNIFORM, 0, 256);
  if (!planes.uv.empty()) rng.fill(planes.uv, cv::RNG::UNIFORM, 0, 256);
  return planes;
}

// Every pixel of `extended` is the host's nearest one, or grey chroma where the host has none.
void expect_edge_repeated(const cv::Mat& host, const cv::Mat& extended, uchar blank) {
  for (int row = 0; row < extended.rows; ++row) {
    for (int col = 0; col < extended.cols; ++col) {
      for (int channel = 0; channel < extended.channels(); ++channel) {
        // Clamping both indices gives the nearest pixel: with 3 host columns, column 10 reads
        // min(10, 2) = 2. An empty host has no last row to clamp to, so that case is decided
        // first.
        const uchar want =
            host.empty()
                ? blank
                : host.ptr(std::min(
                      row,
                      host.rows - 1))[std::min(col, host.cols - 1) * host.channels() + channel];
        ASSERT_EQ(extended.ptr(row)[col * extended.channels() + channel], want)
            << row << "," << col;
      }
    }
  }
}

TEST(ExtendedBurst, FusesOnFramesOfEvenSidesOfAtLeast32) {
  struct Case {
    cv::Size host, working;
  };
  // Each side goes by itself: an odd one grows by one, as 481 to 482, and one below 32 grows to
  // 32, as 2048 x 2 to 2048 x 32.
  for (const auto& [host, working] :
       {Case{{1023, 767}, {1024, 768}}, Case{{646, 481}, {646, 482}}, Case{{3, 1}, {32, 32}},
        Case{{2048, 2}, {2048, 32}}, Case{{32, 32}, {32, 32}}}) {
    EXPECT_EQ(ExtendedBurst::working_size(host), working) << host;
  }
}

TEST(ExtendedBurst, RepeatsTheLastRowAndColumnAndDeliversTheHostsPart) {
  cv::RNG rng(3);
  for (const cv::Size host : {cv::Size(45, 33), cv::Size(3, 1), cv::Size(64, 41)}) {
    Capture capture;
    std::vector<YuvPlanes> frames;
    for (int i = 0; i < 3; ++i) {
      frames.push_back(host_planes(host, rng));
      capture.images.push_back(frames[i].y);
      capture.images_uv.push_back(frames[i].uv);
    }
    const YuvPlanes output = host_planes(host, rng);
    // A header over the whole rows, padding included: at width 45 the step is 52, so columns 45 to
    // 51 are padding. It owns no pixels and relies on `output` staying alive.
    const cv::Mat output_rows(output.y.rows, static_cast<int>(output.y.step1()), CV_8UC1,
                              output.y.data);
    capture.output = output;
    // Taken before the extension, this is the host's own frame 1. The constructor has to point it
    // at the enlarged frame 1, which the data pointers are compared for below.
    capture.fallback = capture.frame(1);
    capture.args.meta.cropSize[2] = host.width;  // the whole frame
    capture.args.meta.cropSize[3] = host.height;

    ExtendedBurst extended(capture);
    const cv::Size working = ExtendedBurst::working_size(host);
    ASSERT_EQ(capture.size(), working);
    for (int i = 0; i < 3; ++i) {
      expect_edge_repeated(frames[i].y, capture.images[i], 0);
      expect_edge_repeated(frames[i].uv, capture.images_uv[i], 128);
    }
    EXPECT_EQ(capture.fallback.y.data, capture.images[1].data);
    EXPECT_TRUE(capture.output.has_size(working));
    EXPECT_EQ(capture.args.meta.cropSize[2], static_cast<uint32_t>(working.width));
    EXPECT_EQ(capture.args.meta.cropSize[3], static_cast<uint32_t>(working.height));

    capture.deliver_fallback();
    const cv::Mat padding_before = output_rows.colRange(host.width, output_rows.cols).clone();
    extended.deliver();
    EXPECT_EQ(test::psnr(output.y, frames[1].y), 100);
    if (!frames[1].uv.empty()) {
      EXPECT_EQ(test::psnr(output.uv, frames[1].uv), 100);
    }
    EXPECT_EQ(
        cv::norm(output_rows.colRange(host.width, output_rows.cols), padding_before, cv::NORM_INF),
        0);
  }
}

TEST(ExtendedBurst, GivesAFrameWithoutChromaPairsGreyPairs) {
  cv::RNG rng(6);
  const YuvPlanes host = host_planes({3, 1}, rng);
  Capture capture;
  capture.images = {host.y};
  capture.images_uv = {cv::Mat()};  // as an empty plane's copy comes, with no type
  capture.output = host_planes({3, 1}, rng);
  const ExtendedBurst extended(capture);
  const cv::Mat& uv = capture.images_uv[0];
  ASSERT_EQ(uv.type(), CV_8UC2);
  EXPECT_EQ(uv.size(), cv::Size(16, 16));
  // countNonZero takes a single channel, so the 16 x 16 pairs are viewed as 16 rows of 32 values.
  EXPECT_EQ(cv::countNonZero(uv.reshape(1) != 128), 0);
}

TEST(ExtendedBurst, KeepsTheHostsOutputWhereTheCaptureWritesNothing) {
  cv::RNG rng(5);
  Capture capture;
  const YuvPlanes frame = host_planes({45, 33}, rng);
  capture.images = {frame.y};
  capture.images_uv = {frame.uv};
  const YuvPlanes output = host_planes({45, 33}, rng);
  // Deep copies, because `output` and capture.output share their pixels: a plain header would
  // change along with them and the comparison would prove nothing.
  const YuvPlanes before = {output.y.clone(), output.uv.clone()};
  capture.output = output;
  const ExtendedBurst extended(capture);  // refused with no fallback frame: nothing written
  extended.deliver();
  EXPECT_EQ(cv::norm(output.y, before.y, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(output.uv, before.uv, cv::NORM_INF), 0);
}

TEST(ExtendedBurst, LeavesABurstThatTheStagesTakeAndACropInsideTheFrameAlone) {
  cv::RNG rng(4);
  Capture capture;
  const YuvPlanes frame = host_planes({64, 48}, rng);
  capture.images = {frame.y};
  capture.images_uv = {frame.uv};
  capture.output = host_planes({64, 48}, rng);
  const ExtendedBurst untouched(capture);
  EXPECT_EQ(capture.images[0].data, frame.y.data);

  const YuvPlanes odd = host_planes({63, 47}, rng);
  capture.images = {odd.y};
  capture.images_uv = {odd.uv};
  capture.output = host_planes({63, 47}, rng);
  uint32_t(&crop)[4] = capture.args.meta.cropSize;
  std::ranges::copy(std::array<uint32_t, 4>{10, 5, 20, 42}, crop);  // to the bottom, not the right
  const ExtendedBurst extended(capture);
  EXPECT_EQ(capture.size(), cv::Size(64, 48));
  // The crop reached the last row, 5 + 42 = 47, so it follows the frame's new end: 48 - 5 = 43
  // rows. Its right end, 10 + 20 = 30, lies well inside the 63 columns, so its width stays.
  EXPECT_EQ(crop[2], 20u);
  EXPECT_EQ(crop[3], 43u);
}

}  // namespace
}  // namespace qohdr
