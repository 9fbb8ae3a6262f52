/*
 * Checks how a burst's frames are put in order, how the reference among four is picked and when a
 * burst counts as dark. The sorting tests use flat frames whose chroma holds their first index, so
 * reading the chroma after a sort gives the permutation and shows that luma and chroma moved
 * together.
 */
#include "capture/frame_order.h"

#include <gmock/gmock.h>

#include <opencv2/imgproc.hpp>

#include "tools/burst.h"

namespace qohdr {
namespace {

using testing::ElementsAre;

// The chroma of frame i is i, which tells where it went.
Capture flat_burst(std::initializer_list<int> levels) {
  Capture capture;
  for (const int level : levels) {
    // frame_count() is read before either plane of this frame is added, so the first frame gets 0.
    capture.images_uv.emplace_back(2, 2, CV_8UC2, cv::Scalar::all(capture.frame_count()));
    capture.images.emplace_back(4, 4, CV_8UC1, cv::Scalar(level));
  }
  return capture;
}

std::vector<int> order_of(const Capture& capture) {
  std::vector<int> order;
  for (const cv::Mat& chroma : capture.images_uv) order.push_back(chroma.data[0]);
  return order;
}

TEST(FrameOrder, GoesByBrightnessUnlessTheBurstIsCropped) {
  int first_ev = 0;
  const auto sorted = [&](Capture capture, int crop_left) {
    capture.exposures.ev = {0, 6, -12};
    // The same tags as the chroma's, so the exposures must be permuted exactly as the frames are.
    capture.exposures.sensitivity = {0, 1, 2};
    capture.args.meta.cropSize[0] = crop_left;
    sort_three_frames(capture);
    const auto& sensitivity = capture.exposures.sensitivity;
    EXPECT_EQ(order_of(capture), std::vector<int>(&sensitivity[0], &sensitivity[3]));
    first_ev = capture.exposures.ev[0];
    return order_of(capture);
  };
  EXPECT_THAT(sorted(flat_burst({30, 10, 20}), 0), ElementsAre(1, 2, 0));
  // Frames 0 and 1 are equally bright and come out swapped: with three frames, a tie does not keep
  // the order.
  EXPECT_THAT(sorted(flat_burst({20, 20, 10}), 0), ElementsAre(2, 1, 0));
  // With a crop the levels are ignored and the exposures decide: -12, 0, 6 are frames 2, 0, 1.
  EXPECT_THAT(sorted(flat_burst({30, 10, 20}), 8), ElementsAre(2, 0, 1));
  EXPECT_EQ(first_ev, -12);
}

TEST(FrameOrder, TheBinnedOrderOverlooksWhatTheBinningRoundsAway) {
  const auto sorted = [](Capture capture) {
    sort_binned_ascending(capture);
    return order_of(capture);
  };
  EXPECT_THAT(sorted(flat_burst({30, 10, 20})), ElementsAre(1, 2, 0));
  EXPECT_THAT(sorted(flat_burst({20, 20, 10})), ElementsAre(2, 1, 0));
  EXPECT_THAT(sorted(flat_burst({5, 3})), ElementsAre(1, 0));

  Capture speck = flat_burst({0, 0});
  speck.images[0].at<uchar>(0, 0) = 7;  // a block mean of 0.44, binned to 0
  EXPECT_THAT(sorted(speck), ElementsAre(0, 1));
  sort_yuv_ascending_8UC1(speck.images, speck.images_uv, nullptr);
  EXPECT_THAT(order_of(speck), ElementsAre(1, 0));
}

TEST(FrameOrder, TheFirstOfTheSharpestNormalExposuresIsTheReference) {
  const cv::Mat sharp = test::Scene({160, 120}).render({}).y;
  cv::Mat blurred;
  cv::blur(sharp, blurred, {5, 5});
  std::vector<float> sharpness(3);
  // Frame 0 is as sharp as frame 2 but is passed over, so the choice is among frames 1 to 3.
  EXPECT_EQ(pickRef_4s({sharp, blurred, sharp, sharp}, sharpness), 2);
  EXPECT_THROW(pickRef_4s({sharp, sharp, sharp}, sharpness), cv::Exception);
}

TEST(FrameOrder, ABurstIsDarkAboveAQuarterOfBlackPixels) {
  Capture capture = flat_burst({21, 21});
  // Level 20 counts as black and 21 does not. One row is 4 of 16 pixels, exactly a quarter, which
  // is not yet dark; the fifth black pixel below tips it.
  capture.images[0].row(0) = 20;
  EXPECT_FALSE(pickRef(capture.images, 4, 4, 100));
  EXPECT_TRUE(pickRef(capture.images, 4, 4, 101));
  capture.images[0].at<uchar>(1, 0) = 0;
  EXPECT_TRUE(pickRef(capture.images, 4, 4, 0));
}

}  // namespace
}  // namespace qohdr
