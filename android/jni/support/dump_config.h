// Which stages write debug pictures, and where to. Set between captures, read during them.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "support/tuning.h"

namespace qohdr {

// Installs the tuning file's global_config.dump, a map from switch names to booleans.
void set_dump_config(Tuning switches);

// What every dump's path starts with; it carries any directory and separator itself.
void set_dump_prefix(const std::string& prefix);
const char* get_dump_prefix();

// <prefix><key>[-<name>].<ext>, or empty while the switch `key` is off.
std::string get_dump_file_path(const std::string& key, const std::string& name,
                               const std::string& ext);

// The extension chooses the format.
bool dump_mat_to_file(const cv::Mat& image, const std::string& path);

// The switches of the capture branches' own dumps.
struct DumpStages {
  bool input = false;
  bool aligned = false;
  bool deghosted = false;
  bool final_yuv_binary = false;
  bool final_img = false;
  bool optical_flow = false;
};
const DumpStages& dump_stages();

// Takes them from the same map. If that is absent they stay as they were, and the result is false.
bool load_dump_stage_flags(const Tuning& switches);

}  // namespace qohdr
