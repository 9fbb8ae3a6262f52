// Images in files, for debugging. No folder is made, and only the log tells of a failure.
#pragma once

#include <string>

#include "depurple/utils/planes.h"

namespace QoDeBlur {

// The dumps refuse a name that holds a "/", which could lead out of their folder.

// Both planes without their padding, as /sdcard/deblur_dump/deblur_<name>_<index>.yuv. `nv21` and
// `orientation` are only logged.
void dumpFile(const std::string& name, ConstYuv420sp frame, cv::Size size, bool nv21,
              int orientation, int index);

// A frame whose chroma follows its luma, padding and all, as /sdcard/deblur_<name>.yuv.
void dumpYuv(const std::string& name, ConstBytes frame, cv::Size size);

// Three channels, without header or padding. A short file fills only the start of `pixels`.
void saveRaw(const std::string& path, const uint8_t* pixels, cv::Size size);
void dumpRaw(const std::string& path, const float* pixels, cv::Size size);
void readRaw(const std::string& path, float* pixels, cv::Size size);

// The bytes keep their order, so a viewer takes the first for blue and the first row for the
// bottom.
void saveRgbToBmp(const std::string& path, const uint8_t* pixels, cv::Size size);

}  // namespace QoDeBlur
