#include "fusion/statistics/thumbnails.h"

#include <gtest/gtest.h>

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
