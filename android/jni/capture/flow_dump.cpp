/*
 * Scales flow fields to 8-bit pictures and writes them out: one helper maps a signed component to
 * grey, the other joins both components into hue and brightness, and dump_flows() runs them over
 * the same flows.
 */
#include "capture/flow_dump.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>

#include "support/dump_config.h"
#include "support/text.h"

namespace qohdr {
namespace {

// Grey: 128 is no motion, and a level is half a pixel.
void dump_flow_component(const cv::Mat& component, const std::string& name) {
  constexpr double kLevelsPerPixel = 2, kNoMotion = 128;
  cv::Mat picture;
  // A motion of 3 pixels becomes 2 * 3 + 128 = 134. The conversion saturates, so motion beyond -64
  // or 63.5 pixels can't be told apart.
  component.convertTo(picture, CV_8U, kLevelsPerPixel, kNoMotion);
  dump_mat_to_file(picture, get_dump_prefix() + name);
}

// Colour: the hue is the direction, and 64 pixels of motion are full brightness.
void dump_flow_hsv(const cv::Mat& horizontal, const cv::Mat& vertical, const std::string& name) {
  constexpr double kFullBrightness = 64;  // pixels
  cv::Mat length, direction, picture;
  cv::cartToPolar(cv::Mat1f(horizontal), cv::Mat1f(vertical), length, direction,
                  /*angleInDegrees=*/true);
  const cv::Mat saturation = cv::Mat::ones(direction.size(), CV_32F);
  // On float input the HSV conversion expects 0 to 1 here, hence the cap: 16 pixels give 0.25, 64
  // or more give 1.
  const cv::Mat value = cv::min(length / kFullBrightness, 1);
  cv::merge(std::vector{direction, saturation, value}, picture);
  cv::cvtColor(picture, picture, cv::COLOR_HSV2BGR);
  picture.convertTo(picture, CV_8U, 255);
  dump_mat_to_file(picture, get_dump_prefix() + name);
}

}  // namespace

void dump_flows(const std::vector<FlowPair>& flows) {
  if (!dump_stages().optical_flow) return;
  const int count = std::min<int>(flows.size(), 2);
  for (int i = 0; i < count; ++i) {
    dump_flow_component(flows[i].first, format_text("flow_%d_x.bmp", i));
    dump_flow_component(flows[i].second, format_text("flow_%d_y.bmp", i));
  }
  for (int i = 0; i < count; ++i) {
    dump_flow_hsv(flows[i].first, flows[i].second, format_text("_flow%d.bmp", i));
  }
}

}  // namespace qohdr
