// Pictures of intermediate results, for debugging. The format follows the file name's extension.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace qohdr {

class ClImage;

// Write a frame, or its two planes, as a colour picture. False when it could not be written.
bool write_nv12_image(const std::string& file_name, const cv::Mat& nv12);
bool dump_nv12(const std::string& file_name, const cv::Mat& y, const cv::Mat& uv);

// Writes a GPU image's values as they are.
// No capture calls this; only the interface keeps it.
void dump_climage(const std::string& file_name, const ClImage& image);

// Plots 256 CV_32F values over a grid into <dump prefix><name>.y.bmp.
// No capture calls this; its tests do.
void drawLookUpTable(const cv::Mat& lut, const char* name);

}  // namespace qohdr
