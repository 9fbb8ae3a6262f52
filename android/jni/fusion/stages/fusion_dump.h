// Debug pictures of the fusion's intermediate images. Each function returns whether it wrote one,
// and does no work while the dump switch `key` is off.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "gpu/cl_image.h"

namespace qohdr {

bool dump_cli_if_enabled(const ClImage& image, const std::string& key, const std::string& name,
                         const std::string& extension = "jpg");
bool dump_cli_jpg_if_enabled(const ClImage& image, const std::string& key);

bool dump_mat_if_enabled(const cv::Mat& image, const std::string& key, const std::string& name,
                         const std::string& extension = "jpg");
bool dump_mat_indexed_if_enabled(const cv::Mat& image, const std::string& key, int index,
                                 const std::string& extension = "jpg");

// Channel 0 (U) or 1 (V) of a chroma plane on a grey ground, as a BGR picture of the luma's size.
cv::Mat uv_channel_to_bgr(const ClImage& img, int channel);

// The picture of one channel of an image, made only if it is to be written.
struct DeferredChannel {
  cv::Mat (*writer)(const ClImage& image, int channel);
  const ClImage& image;
  int channel;
};
bool dump_channel_if_enabled(const DeferredChannel& picture, const std::string& key,
                             const std::string& name, const std::string& extension = "jpg");

}  // namespace qohdr
