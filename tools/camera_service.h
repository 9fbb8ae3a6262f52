// What a camera service does around a capture, through nothing but the public header.
#pragma once

#include <qohdr/qohdr.h>

#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tools/frame.h"

namespace tools {

struct Burst {
  std::vector<Frame> frames;
  std::vector<int> evs;  // in sixths of a stop

  HdrType type = QOAI_HDR_NORMAL;
  uint8_t camera = REAR_CAMERA1;
  uint8_t orientation = 0;  // in quarter turns
  float zoom = 1;
  cv::Rect crop = {};  // what the reference shows of the other frames; empty is all of them
  std::vector<cv::Rect> faces = {};
  FlushCallback flush_callback = nullptr;
  int zsl_mode = 0;  // 4 or 13: the frames come from the zero-shutter-lag stream
  std::function<void()> host_function = {};  // what the driver calls when the frames are aligned

  HDRMetaData metadata() const;

  // Tells the library how each frame was exposed.
  void report_exposures() const;
};

struct Photograph {
  Frame frame;
  int64_t result = 0;  // of the library's call
  double seconds = 0;  // that it took
  exif_needed_info debug = {};
  bool is_an_input_frame = false;
  bool padding_is_untouched = false;

  std::string branch() const { return debug.implement_branch; }
  std::string fusion() const { return debug.normalize_branch; }
};

enum class Entry {
  kHdrApi,          // two or three frames
  kLowLightApi,     // four frames; gives no debug record
  kDriver,          // any count
  kEyeAwareDriver,  // the same, for a host that counts the faces itself
};

// The burst's own frames stay as they are.
Photograph take_photograph(const Burst& burst, Entry entry);

// Through the plain-function API if that takes the burst, else through the driver.
Photograph take_photograph(const Burst& burst);

}  // namespace tools
