// The sample host's arguments.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/camera_service.h"

namespace tools {

extern const char kUsage[];

struct Options {
  Burst burst;  // without its frames
  std::vector<std::string> inputs;
  std::string output;
  cv::Size nv12_size;
  bool v2 = false;
  bool verbose = false;
  bool help = false;
};

// Throws std::runtime_error, with one line for the user, if the arguments make no capture.
Options parse_command_line(std::span<char*> arguments);

}  // namespace tools
