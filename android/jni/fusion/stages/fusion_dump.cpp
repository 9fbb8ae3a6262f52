#include "fusion/stages/fusion_dump.h"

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

bool dump_channel_if_enabled(const DeferredChannel& picture, const std::string& key,
                             const std::string& name, const std::string& extension) {
  const std::string path = get_dump_file_path(key, name, extension);
  return !path.empty() && dump_mat_to_file(picture.writer(picture.image, picture.channel), path);
}

}  // namespace qohdr
