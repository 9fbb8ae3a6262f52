// Debug pictures from the captures of a scope.
#pragma once

#include <qohdr/qohdr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/dump_config.h"
#include "support/tuning.h"
#include "tests/support/settings.h"

namespace qohdr::test {

// A tuning file on the device that turns on the dumps named in `switches`, such as "INPUT: on",
// which the next capture reads afresh. The dumps go to the device's /data/vendor/camera, each
// named for the second in which its capture began. Afterwards no dump is on and no tuning is
// loaded.
class ScopedDumps {
 public:
  ScopedDumps(const ScopedDeviceRoot& device, const std::string& switches)
      : folder_(device.path("/data/vendor/camera")) {
    std::ofstream(device.path("/vendor/etc/camera/qoai_hdr_config.yaml"))
        << "global_config: {dump: {" << switches << "}}";
    finalizeHDR();
  }
  ScopedDumps(const ScopedDumps&) = delete;
  ~ScopedDumps() {
    finalizeHDR();
    set_tuning_config({});
    set_dump_config({});
    load_dump_stage_flags(Tuning::parse("{}").value());
  }

  // The dump of the last capture called `name`, such as "input_0.jpg"; empty if there is none.
  std::string path(const std::string& name) const {
    std::string last;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string file = entry.path().filename();
      if (file.starts_with("IMG_") && file.ends_with("_" + name)) last = std::max(last, file);
    }
    return last.empty() ? last : (folder_ / last).string();
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace qohdr::test
