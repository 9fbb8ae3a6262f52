// The far-mover search and the cut-out make their masks band by band.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "align/zoom/image_steps.h"

namespace qohdr::test {
namespace {

// Blobs and specks of all sizes, on an image large enough to be split, and on a view of it whose
// rows beyond it are not the image's; a few lone pixels, and a few lone holes, in the corners too,
// where OpenCV's erosion takes what lies beyond the image for the mask's.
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
  const auto whole_erode = [](const cv::Mat& mask, int across) {
    cv::Mat narrowed;
    cv::erode(mask, narrowed, cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across}));
    return narrowed;
  };
  const auto median = [](const cv::Mat& band, cv::Mat& out) { cv::medianBlur(band, out, 5); };
  // A few pixels on empty rows, far from the rows' ends and from each other.
  cv::Mat sparse(1300, 2100, CV_8UC1, cv::Scalar(0));
  for (const cv::Point p : {cv::Point(0, 0), cv::Point(1050, 300), cv::Point(1400, 302),
                            cv::Point(2099, 1299), cv::Point(700, 1000)}) {
    sparse.at<uint8_t>(p) = 255;
  }
  const cv::Mat holes = ~sparse;
  for (const cv::Mat& mask : {whole, cv::Mat(whole(cv::Rect(3, 40, 2090, 1220))), sparse, holes}) {
    EXPECT_EQ(cv::norm(zoom::closed_by_square(mask, 81), whole_close(mask, 81), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(zoom::closed_by_square(mask, 31), whole_close(mask, 31), cv::NORM_INF), 0);
    for (const int across : {3, 13, 31, 159}) {
      EXPECT_EQ(cv::norm(zoom::widened_by_ellipse(mask, across), whole_dilate(mask, across),
                         cv::NORM_INF),
                0)
          << across;
      EXPECT_EQ(cv::norm(zoom::narrowed_by_ellipse(mask, across), whole_erode(mask, across),
                         cv::NORM_INF),
                0)
          << across;
    }
    cv::Mat whole_median;
    median(mask, whole_median);
    EXPECT_EQ(cv::norm(zoom::made_in_bands(mask, 2, median), whole_median, cv::NORM_INF), 0);
  }
}

// A difference of whole levels, changed over some rows by 32nds of a level, as the cut-out's
// chroma comparison changes it, on an image large enough to be split: the means taken again where
// the change reaches them are those of the whole image, at its edges too, and a change of no rows
// leaves the means alone.
TEST(ZoomBands, TakeTheMeansAgainWhereAChangeReachesThemAsTheWholeImageGivesThem) {
  constexpr int kWindow = 7;
  const auto random_steps = [](cv::Size size, int steps, double step) {
    cv::Mat1i whole(size);
    cv::randu(whole, 0, steps);
    cv::Mat1f values;
    whole.convertTo(values, CV_32F, step);
    return values;
  };
  const cv::Mat1f levels = random_steps({2100, 1300}, 256, 1);
  const cv::Mat1f before = zoom::blurred(levels, kWindow);
  for (const cv::Range changed : {cv::Range(500, 540), cv::Range(0, 4), cv::Range(1290, 1300),
                                  cv::Range(0, 1300), cv::Range()}) {
    SCOPED_TRACE(testing::Message() << changed.start << ".." << changed.end);
    cv::Mat1f difference = levels.clone();
    if (!changed.empty()) {
      difference.rowRange(changed) +=
          random_steps({levels.cols, changed.size()}, 32 * 255, 1.0 / 32);
    }
    cv::Mat1f mean = before.clone();
    zoom::blur_again_over(difference, kWindow, changed, mean);
    EXPECT_EQ(cv::norm(mean, zoom::blurred(difference, kWindow), cv::NORM_INF), 0);
  }
}

}  // namespace
}  // namespace qohdr::test
