#include "fusion/statistics/thumbnails.h"

#include <gtest/gtest.h>

#include <cmath>

#include "neon/binning.h"

namespace qohdr {
namespace {

TEST(Thumbnails, HoldOnlyLumaAtAnyFrameSize) {
  for (const cv::Size size : {cv::Size(64, 48), cv::Size(68, 52), cv::Size(70, 46)}) {
    const cv::Mat y(size, CV_8UC1, 200);
    const cv::Mat uv(size / 2, CV_8UC2, cv::Scalar::all(10));
    HDRData data{.YUV_bin4 = {binning_by4_y_uv(y, uv)}, .y_bin4 = {}, .y_bin8 = {}};
    fill_thumbnails(data, size, 1);
    EXPECT_EQ(share_of(data.y_bin4[0] == 200), 1) << size;
    EXPECT_EQ(data.y_bin8[0].size(), size / 8);
    EXPECT_THROW(fill_thumbnails(data, size, 2), cv::Exception);
  }
}

// A picture whose left half is a bright texture with peaks just into white, a block of which a
// 2048 x 1536 frame's thumbnail averages below white, and whose middle quarter is plain white.
cv::Mat bright_texture(cv::Size size) {
  constexpr double kPeriod = 8.0 / 2048;  // of the width
  cv::Mat y(size, CV_8UC1, cv::Scalar(120));
  for (int r = 0; r < size.height; ++r) {
    for (int c = 0; c < size.width / 2; ++c) {
      const double x = (c + 0.5) / size.width, v = (r + 0.5) / size.height;
      y.at<uchar>(r, c) = cv::saturate_cast<uchar>(
          251 + 6 * std::sin(2 * CV_PI * x / kPeriod) * std::sin(2 * CV_PI * v / (kPeriod * 0.75)));
    }
  }
  y(cv::Rect(size.width / 2, 0, size.width / 4, size.height)) = 255;
  return y;
}

// Bright hills, a few blocks across, whose tops are white: a block reads white only where it lies
// wholly within a top, and a mean that takes in pixels from beside a block's edge finds less of it.
cv::Mat bright_hills(cv::Size size) {
  constexpr double kPeriod = 32.9 / 2048;  // of the width
  cv::Mat y(size, CV_8UC1);
  for (int r = 0; r < size.height; ++r) {
    for (int c = 0; c < size.width; ++c) {
      const double x = (c + 0.5) / size.width, v = (r + 0.5) / size.height;
      y.at<uchar>(r, c) =
          cv::saturate_cast<uchar>(240 + 30 * std::sin(2 * CV_PI * x / kPeriod) *
                                             std::sin(2 * CV_PI * v / (kPeriod * 0.75)));
    }
  }
  return y;
}

TEST(Thumbnails, TheShareReadingWhiteIsTheSameAtAnyFrameSize) {
  constexpr int kNearlyWhite = 254;
  const auto shares = [](cv::Mat (*picture)(cv::Size), cv::Size size) {
    const cv::Mat y = picture(size);
    const cv::Mat uv(size / 2, CV_8UC2, cv::Scalar::all(128));
    HDRData data{.YUV_bin4 = {binning_by4_y_uv(y, uv)}, .y_bin4 = {}, .y_bin8 = {}};
    fill_thumbnails(data, size, 1);
    return std::pair(share_reading_at_least(y, data.y_bin4[0], data.y_bin8[0].size(),
                                            FrameScale(size), kNearlyWhite),
                     share_of(data.y_bin8[0] >= kNearlyWhite));
  };
  const struct {
    const char* name;
    cv::Mat (*picture)(cv::Size);
    double share;      // at 2048 x 1536
    double tolerance;  // between the sizes
  } cases[] = {{"bright texture", bright_texture, 0.25, 0.005},
               {"bright hills", bright_hills, 0.123, 0.01}};
  for (const auto& [name, picture, share, tolerance] : cases) {
    const auto [small, small_eighth] = shares(picture, {2048, 1536});
    EXPECT_EQ(small, small_eighth) << name;
    EXPECT_NEAR(small, share, 0.005) << name;
    EXPECT_NEAR(shares(picture, {4000, 3000}).first, small, tolerance) << name;
  }
}

TEST(Thumbnails, LargestBlobIsFourConnectedAndLeavesTheBorderOut) {
  const struct {
    const char* name;
    std::vector<cv::Rect> blobs;
    int value;
    int area;
  } cases[] = {
      {"none", {}, 1, 0},
      {"the larger of two", {{1, 1, 2, 1}, {4, 4, 3, 3}}, 1, 9},
      {"touching at a corner", {{2, 2, 1, 1}, {3, 3, 1, 1}}, 1, 1},
      {"joined only by the border", {{0, 0, 10, 1}, {2, 0, 1, 4}, {6, 0, 1, 3}}, 1, 3},
      {"not of value 1", {{4, 4, 3, 3}}, 255, 0},
  };
  for (const auto& [name, blobs, value, area] : cases) {
    cv::Mat mask = cv::Mat::zeros(10, 10, CV_8UC1);
    for (const cv::Rect& blob : blobs) mask(blob) = value;
    EXPECT_EQ(largest_blob_area(mask), area) << name;
  }
  EXPECT_EQ(largest_blob_area(cv::Mat::ones(2, 9, CV_8UC1)), 0);
}

TEST(Thumbnails, MidTonesAreLimitedByLevelAndFace) {
  using Row = std::vector<uchar>;
  const cv::Mat luma = cv::Mat(Row{70, 71, 199, 200, 128, 128}, true);
  const cv::Mat faces = cv::Mat(Row{255, 201, 200, 255, 1, 0}, true);
  EXPECT_EQ(Row(mid_tone_mask(luma, {})), (Row{0, 1, 1, 0, 1, 1}));
  EXPECT_EQ(Row(mid_tone_mask(luma, faces)), (Row{0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(Row(mid_tone_mask(luma, faces, kAnyFace)), (Row{0, 1, 1, 0, 1, 0}));
  EXPECT_FLOAT_EQ(face_share_above(luma, faces, 198), 455.0f / 912);
}

}  // namespace
}  // namespace qohdr
