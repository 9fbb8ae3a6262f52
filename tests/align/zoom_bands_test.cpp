// The far-mover search and the cut-out make their masks band by band.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "align/zoom/image_steps.h"

namespace qohdr::test {
namespace {

// Blobs and specks of all sizes, on an image large enough to be split, and on a view of it whose
// rows beyond it are not the image's.
TEST(ZoomBands, MakeTheMasksThatTheWholeImageMakes) {
  cv::Mat noise(1300, 2100, CV_32F);
  cv::randu(noise, 0, 1);
  cv::Mat blobs;
  cv::GaussianBlur(noise, blobs, {}, 6);
  const cv::Mat whole = (blobs > 0.5f) | (noise > 0.999f);
  const auto whole_close = [](const cv::Mat& mask, int side) {
    cv::Mat closed;
    cv::morphologyEx(mask, closed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, {side, side}));
    return closed;
  };
  const auto whole_dilate = [](const cv::Mat& mask, int across) {
    cv::Mat widened;
    cv::dilate(mask, widened, cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across}));
    return widened;
  };
  const auto median = [](const cv::Mat& band, cv::Mat& out) { cv::medianBlur(band, out, 5); };
  for (const cv::Mat& mask : {whole, cv::Mat(whole(cv::Rect(3, 40, 2090, 1220)))}) {
    EXPECT_EQ(cv::norm(zoom::closed_by_square(mask, 81), whole_close(mask, 81), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(zoom::closed_by_square(mask, 31), whole_close(mask, 31), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(zoom::widened_by_ellipse(mask, 13), whole_dilate(mask, 13), cv::NORM_INF),
              0);
    cv::Mat whole_median;
    median(mask, whole_median);
    EXPECT_EQ(cv::norm(zoom::made_in_bands(mask, 2, median), whole_median, cv::NORM_INF), 0);
  }
}

}  // namespace
}  // namespace qohdr::test
