/*
 * Resizes through OpenCV into a fresh local matrix; the zero scale factors leave `size` to decide.
 */
#include "image/resized.h"

#include <opencv2/imgproc.hpp>

namespace qohdr {

cv::Mat resized(const cv::Mat& image, cv::Size size, int interpolation) {
  cv::Mat result;
  cv::resize(image, result, size, 0, 0, interpolation);
  return result;
}

}  // namespace qohdr
