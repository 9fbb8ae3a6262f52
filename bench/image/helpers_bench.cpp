// The image helpers at 12 MP beside OpenCV's equivalents. "ratio" is our time over OpenCV's.
#include <opencv2/imgproc.hpp>

#include "bench/side_by_side.h"
#include "image/banded_blur.h"
#include "image/histogram.h"
#include "image/pyramids.h"

namespace qohdr::bench {
namespace {

struct Images {
  cv::Mat bytes = random_frame(CV_8U), half_bytes = random_frame(CV_8U, 2);
  cv::Mat shorts = random_frame(CV_16S), half_shorts = random_frame(CV_16S, 2);
  cv::Mat floats = random_frame(CV_32F), half_floats = random_frame(CV_32F, 2);
  cv::Mat quarter_floats = random_frame(CV_32F, 4);
  cv::Mat out;
};

Images& m() {
  static Images images;
  return images;
}

SIDE_BY_SIDE(reduce_8U, mypyrDown(m().bytes, m().out), cv::pyrDown(m().bytes, m().out));
SIDE_BY_SIDE(reduce_16S, mypyrDown(m().shorts, m().out), cv::pyrDown(m().shorts, m().out));
SIDE_BY_SIDE(reduce_32F, mypyrDown(m().floats, m().out), cv::pyrDown(m().floats, m().out));
SIDE_BY_SIDE(expand_8U, mypyrUp(m().half_bytes, m().out, {}), cv::pyrUp(m().half_bytes, m().out));
SIDE_BY_SIDE(expand_16S, mypyrUp(m().half_shorts, m().out, {}),
             cv::pyrUp(m().half_shorts, m().out));
SIDE_BY_SIDE(expand_32F, mypyrUp(m().half_floats, m().out, {}),
             cv::pyrUp(m().half_floats, m().out));
SIDE_BY_SIDE(histogram, calc_hist_8UC1(m().bytes),
             cv::calcHist(std::vector{m().bytes}, {0}, {}, m().out, {256}, {0, 256}));
// A field at a quarter of the size, blurred as widely as the front blend blurs its held areas:
// ours in bands on the capture's workers, OpenCV's on one thread, as it runs in a capture.
SIDE_BY_SIDE(blur_in_bands_32F, m().out = gaussian_blur_in_bands(m().quarter_floats, 16),
             cv::GaussianBlur(m().quarter_floats, m().out, {0, 0}, 16));

}  // namespace
}  // namespace qohdr::bench
