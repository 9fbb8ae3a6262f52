#include "tools/frame.h"

#include <opencv2/imgproc.hpp>
#include <vector>

namespace tools {

Frame from_bgr(const cv::Mat& bgr) {
  cv::Mat ycrcb;
  cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
  cv::Mat planes[3];
  cv::split(ycrcb, planes);
  Frame frame{planes[0], {}};
  cv::merge(std::vector{planes[2], planes[1]}, frame.uv);
  cv::resize(frame.uv, frame.uv, bgr.size() / 2, 0, 0, cv::INTER_AREA);
  return frame;
}

cv::Mat to_bgr(const Frame& frame) {
  cv::Mat chroma, uv[2], picture;
  cv::resize(frame.uv, chroma, frame.y.size());
  cv::split(chroma, uv);
  cv::merge(std::vector{frame.y, uv[1], uv[0]}, picture);
  cv::cvtColor(picture, picture, cv::COLOR_YCrCb2BGR);
  return picture;
}

}  // namespace tools
