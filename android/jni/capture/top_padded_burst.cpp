/*
 * Records the burst's frames as they came, then puts taller copies in their place and has the
 * output written at the same padded size.
 */
#include "capture/top_padded_burst.h"

namespace qohdr {
namespace {

constexpr int kRowMultiple = 8;

void pad_on_top(cv::Mat& plane, int rows) {
  cv::Mat padded;
  // A luma plane of 1532 rows becomes 1536 by repeating rows 0 to 3; its 766 chroma rows gain 2.
  cv::vconcat(plane.rowRange(0, rows - plane.rows), plane, padded);
  plane = padded;
}

}  // namespace

TopPaddedBurst::TopPaddedBurst(Capture& capture) : output_(capture.output) {
  for (int i = 0; i < capture.frame_count(); ++i) host_frames_.push_back(capture.frame(i));
  const cv::Size size = capture.size();
  const cv::Size padded(size.width, static_cast<int>(cv::alignSize(size.height, kRowMultiple)));
  if (padded == size) return;
  for (cv::Mat& luma : capture.images) pad_on_top(luma, padded.height);
  for (cv::Mat& chroma : capture.images_uv) pad_on_top(chroma, padded.height / 2);
  output_.replace(YuvPlanes::allocate(padded), cv::Rect({0, padded.height - size.height}, size));
}

}  // namespace qohdr
