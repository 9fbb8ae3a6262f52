/*
 * Keeps the dump switches, path prefix and stage flags in file-wide variables, which no lock
 * guards: setting them must not overlap with reading them. Named dumps look their switch up on
 * each call, while the stage flags are read once and kept.
 */
#include "support/dump_config.h"

#include <opencv2/imgcodecs.hpp>
#include <utility>

#include "support/log.h"

namespace qohdr {
namespace {

Tuning dump_config;
std::string dump_prefix;
DumpStages stages;

}  // namespace

void set_dump_config(Tuning switches) { dump_config = std::move(switches); }

void set_dump_prefix(const std::string& prefix) { dump_prefix = prefix; }

// The pointer holds only until the prefix is set again.
const char* get_dump_prefix() { return dump_prefix.c_str(); }

std::string get_dump_file_path(const std::string& key, const std::string& name,
                               const std::string& ext) {
  // A switch without a value counts as off.
  if (!dump_config[key].value_or(false)) return {};
  // Prefix "a_", key "INPUT", name "0" and extension "png" give "a_INPUT-0.png".
  return dump_prefix + key + (name.empty() ? "" : "-" + name) + "." + ext;
}

// A dump that cannot be written costs the dump, never the capture.
bool dump_mat_to_file(const cv::Mat& image, const std::string& path) {
  if (image.empty()) return false;
  try {
    return cv::imwrite(path, image);
  } catch (const cv::Exception& error) {
    HDR_LOGE("cannot dump %s: %s\n", path.c_str(), error.what());
    return false;
  }
}

const DumpStages& dump_stages() { return stages; }

bool load_dump_stage_flags(const Tuning& switches) {
  if (!switches) return false;
  const auto on = [&](const char* key) { return switches[key].value_or(false); };
  // Replaces all the flags together, so a switch that the new map lacks goes off.
  stages = {.input = on("INPUT"),
            .aligned = on("ALIGNED"),
            .deghosted = on("DEGHOSTED"),
            .final_yuv_binary = on("FINAL_YUV_BINARY"),
            .final_img = on("FINAL_IMG"),
            .optical_flow = on("OPTICAL_FLOW")};
  return true;
}

}  // namespace qohdr
