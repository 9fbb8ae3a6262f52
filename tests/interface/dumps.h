// Debug pictures from the captures of a scope.
#pragma once

#include <qohdr/qohdr.h>

#include <fstream>
#include <string>

#include "support/dump_config.h"
#include "support/tuning.h"
#include "tests/support/settings.h"

namespace qohdr::test {

// A tuning file on the device that turns on the dumps named in `switches`, such as "INPUT: on",
// which the next capture reads afresh. The dumps go to folder(). Afterwards no dump is on and no
// tuning is loaded.
class ScopedDumps {
 public:
  ScopedDumps(const ScopedDeviceRoot& device, const std::string& switches)
      : folder_(device.path("/dumps/")) {
    std::ofstream(device.path("/vendor/etc/camera/qoai_hdr_config.yaml"))
        << "global_config: {dump: {" << switches << "}}";
    set_dump_prefix(folder_);
    finalizeHDR();
  }
  ScopedDumps(const ScopedDumps&) = delete;
  ~ScopedDumps() {
    finalizeHDR();
    set_tuning_config({});
    set_dump_config({});
    load_dump_stage_flags(Tuning::parse("{}").value());
  }

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace qohdr::test
