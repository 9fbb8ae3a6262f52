/*
 * Writes intermediate images to files for debugging. The dump functions share one pattern:
 * get_dump_file_path() turns key, name and extension into a path, and an empty path ends the call
 * with false before the image is read back or a picture is made.
 */
#include "fusion/stages/fusion_dump.h"

#include <opencv2/imgproc.hpp>

#include "fusion/statistics/thumbnails.h"
#include "support/check.h"
#include "support/dump_config.h"

namespace qohdr {

bool dump_cli_if_enabled(const ClImage& image, const std::string& key, const std::string& name,
                         const std::string& extension) {
  const std::string path = get_dump_file_path(key, name, extension);
  return !path.empty() && dump_mat_to_file(image.to_mat(), path);
}

bool dump_cli_jpg_if_enabled(const ClImage& image, const std::string& key) {
  return dump_cli_if_enabled(image, key, "", "jpg");
}

bool dump_mat_if_enabled(const cv::Mat& image, const std::string& key, const std::string& name,
                         const std::string& extension) {
  const std::string path = get_dump_file_path(key, name, extension);
  return !path.empty() && dump_mat_to_file(image, path);
}

bool dump_mat_indexed_if_enabled(const cv::Mat& image, const std::string& key, int index,
                                 const std::string& extension) {
  return dump_mat_if_enabled(image, key, std::to_string(index), extension);
}

cv::Mat uv_channel_to_bgr(const ClImage& img, int channel) {
  // An image with a single channel admits only channel 0.
  QO_ASSERT(img.depth() == CV_8U && channel >= 0 && channel < std::min(img.channels(), 2));
  cv::Mat plane;
  cv::extractChannel(img.to_mat(), plane, channel);
  // 128 is neutral for U and V, so the channel not shown adds no tint.
  cv::Mat picture(img.dims(), CV_8UC3, cv::Scalar::all(128));
  // Plane 0 is Y, hence the shift by one: channel 1 (V) goes to plane 2.
  cv::insertChannel(plane, picture, channel + 1);
  cv::cvtColor(picture, picture, cv::COLOR_YUV2BGR);
  return resampled(picture, picture.size() * 2);
}

bool dump_channel_if_enabled(const DeferredChannel& picture, const std::string& key,
                             const std::string& name, const std::string& extension) {
  const std::string path = get_dump_file_path(key, name, extension);
  // The writer runs within this call, so the image that `picture` refers to must live until it
  // returns.
  return !path.empty() && dump_mat_to_file(picture.writer(picture.image, picture.channel), path);
}

}  // namespace qohdr
