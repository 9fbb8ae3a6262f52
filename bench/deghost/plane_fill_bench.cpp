// The flash's fill of a white sky that a thing hid, in a 12 MP binned frame, beside the same plane
// from five double blurs of each of its fifteen terms over the whole sky and a plane solved at
// every pixel. "ratio" is our time over theirs.
#include <opencv2/imgproc.hpp>

#include "bench/side_by_side.h"
#include "deghost/low_light/plane_fill.h"
#include "tests/deghost/blurred_plane.h"

namespace qohdr::bench {
namespace {

constexpr double kFarWeight = 1e-3;

struct Sky {
  Sky() {
    cv::circle(lost, {1000, 400}, 120, cv::Scalar(255), cv::FILLED);
    cv::Mat around = lost.clone();
    cv::dilate(around, around, cv::Mat::ones(9, 9, CV_8UC1));
    lenders.setTo(0, around);
  }
  cv::Mat values = random_frame(CV_8UC3, 2)(cv::Rect(0, 0, 2000, 600)).clone();
  cv::Mat lenders = cv::Mat(values.size(), CV_8UC1, cv::Scalar(255));
  cv::Mat lost = cv::Mat(values.size(), CV_8UC1, cv::Scalar(0));
  cv::Mat fill;
};

Sky& sky() {
  static Sky images;
  return images;
}

SIDE_BY_SIDE(plane_from_lenders,
             sky().fill = plane_from_lenders(sky().values, sky().lenders, sky().lost, kFarWeight),
             sky().fill = test::blurred_plane(sky().values, sky().lenders, kFarWeight));

}  // namespace
}  // namespace qohdr::bench
