// Pictures of optical flow, under the dump prefix.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "align/flow/flow.h"

namespace qohdr {

// Grey: 128 is no motion, and a level is half a pixel.
void dump_flow_component(const cv::Mat& component, const std::string& name);

// Colour: the hue is the direction, and 64 pixels of motion are full brightness.
void dump_flow_hsv(const cv::Mat& horizontal, const cv::Mat& vertical, const std::string& name);

// Both kinds for the first two flows, as far as they exist, while the switch is on: the grey
// pictures first, then the colour ones.
void dump_flows(const std::vector<FlowPair>& flows);

}  // namespace qohdr
