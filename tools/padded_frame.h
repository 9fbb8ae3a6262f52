#pragma once

#include <qohdr/qohdr.h>

#include <cstdint>
#include <opencv2/core.hpp>

#include "tools/frame.h"

namespace tools {

// A copy of a frame in memory with padded rows, as camera hardware delivers it.
class PaddedFrame {
 public:
  static constexpr uint8_t kUntouched = 0xA5;

  explicit PaddedFrame(cv::Size size);  // all kUntouched
  explicit PaddedFrame(const Frame& frame);

  Frame pixels() const;  // a view
  HostImage host_image() const;
  qohdr::QoImageBuffer buffer() const;
  bool padding_is_untouched() const;

 private:
  cv::Size size_;
  cv::Mat1b memory_;
};

}  // namespace tools
