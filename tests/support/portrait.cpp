/*
 * Decodes a photograph and its mask from files embedded in the program, and simulates a bracket of
 * exposures from the photograph. The bracket is made in floating-point light: the picture is
 * resized, raised to kGamma, exposed for the wanted ev and brought back to 8 bits as a frame. A
 * separate score tells how well two masks overlap.
 */
#include "tests/support/portrait.h"

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <span>
#include <string_view>

#include "platform/embedded_file.h"
#include "tools/burst.h"

namespace qohdr::test {

std::span<const platform::EmbeddedFile> PortraitFiles();

namespace {

cv::Mat decoded(std::string_view name, int flags) {
  const platform::EmbeddedFile* file = platform::FindEmbeddedFile(PortraitFiles(), name);
  // An unknown name gives an empty matrix, not an exception.
  if (file == nullptr) return {};
  // This header borrows the embedded bytes without a copy. The cast only satisfies the
  // constructor, as imdecode just reads them.
  const cv::Mat bytes(1, static_cast<int>(file->contents.size()), CV_8UC1,
                      const_cast<char*>(file->contents.data()));
  return cv::imdecode(bytes, flags);
}

}  // namespace

cv::Mat portrait_photograph() { return decoded("portrait.jpg", cv::IMREAD_COLOR); }

cv::Mat portrait_person() { return decoded("portrait_mask.png", cv::IMREAD_GRAYSCALE); }

std::vector<tools::Frame> portrait_bracket(cv::Size size, const std::vector<int>& evs) {
  cv::Mat light;
  cv::resize(portrait_photograph(), light, size, 0, 0, cv::INTER_CUBIC);
  // The power needs values from 0 to 1, where white stays 1.
  light.convertTo(light, CV_32FC3, 1.0 / 255);
  cv::pow(light, kGamma, light);
  std::vector<tools::Frame> frames;
  for (const int ev : evs) {
    cv::Mat exposed;
    // Light above 1 saturates at 255, as in an overexposed picture.
    exposed_light(light, ev).convertTo(exposed, CV_8UC3, 255);
    frames.push_back(tools::from_bgr(exposed));
  }
  return frames;
}

double intersection_over_union(const cv::Mat& a, const cv::Mat& b) {
  const cv::Mat in_a = a >= 128, in_b = b >= 128;
  const int both = cv::countNonZero(in_a & in_b), either = cv::countNonZero(in_a | in_b);
  // Two empty masks agree, and 0 / 0 is avoided. With 30 shared pixels of 40 in either mask the
  // result is 0.75.
  return either == 0 ? 1 : static_cast<double>(both) / either;
}

}  // namespace qohdr::test
