// Turning a frame by right angles, as a host reports how the camera was held.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// `image` turned clockwise by 90, 180 or 270 degrees, in an image of its own. Any other angle
// returns `image` itself, sharing its pixels.
inline cv::Mat turned_clockwise(const cv::Mat& image, int degrees) {
  cv::Mat turned;
  if (degrees == 90) {
    cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
  } else if (degrees == 180) {
    cv::rotate(image, turned, cv::ROTATE_180);
  } else if (degrees == 270) {
    cv::rotate(image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
  } else {
    turned = image;
  }
  return turned;
}

// The turn that undoes turned_clockwise(image, degrees).
inline cv::Mat turned_counter_clockwise(const cv::Mat& image, int degrees) {
  return turned_clockwise(image, 360 - degrees);
}

}  // namespace qohdr
