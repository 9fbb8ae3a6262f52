/*
 * Extends frames at the top to a height divisible by 8 and cuts the result back, so the host's
 * pixels are always the bottom rows.
 */
#include "capture/padded_burst.h"

namespace qohdr {
namespace {

constexpr int kRowMultiple = 8;

void pad_on_top(cv::Mat& plane, int rows) {
  cv::Mat padded;
  cv::vconcat(plane.rowRange(0, rows - plane.rows), plane, padded);
  plane = padded;
}

cv::Mat bottom_rows(const cv::Mat& padded, int rows) {
  return padded.rowRange(padded.rows - rows, padded.rows);
}

void copy_bottom(const cv::Mat& padded, cv::Mat& plane) {
  bottom_rows(padded, plane.rows).copyTo(plane);
}

}  // namespace

PaddedBurst::PaddedBurst(Capture& capture) : output_(capture.output), result_(capture.output) {
  // Collected before the loops below replace the capture's planes.
  for (int i = 0; i < capture.frame_count(); ++i) host_frames_.push_back(capture.frame(i));
  const cv::Size size = capture.size();
  // A height of 1084 becomes 1088: four more luma rows, two more chroma rows.
  const cv::Size padded(size.width, static_cast<int>(cv::alignSize(size.height, kRowMultiple)));
  if (padded == size) return;
  for (cv::Mat& luma : capture.images) pad_on_top(luma, padded.height);
  for (cv::Mat& chroma : capture.images_uv) pad_on_top(chroma, padded.height / 2);
  result_ = {cv::Mat(padded, CV_8UC1), cv::Mat(padded / 2, CV_8UC2)};
}

YuvPlanes PaddedBurst::without_padding(const YuvPlanes& frame) const {
  return {bottom_rows(frame.y, output_.y.rows), bottom_rows(frame.uv, output_.uv.rows)};
}

void PaddedBurst::deliver() {
  // Without padding, result_ shares the output's pixels, so there is nothing to copy.
  if (result_.y.data == output_.y.data) return;
  copy_bottom(result_.y, output_.y);
  copy_bottom(result_.uv, output_.uv);
}

}  // namespace qohdr
