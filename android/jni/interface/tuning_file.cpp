#include "interface/tuning_file.h"

#include <atomic>
#include <cstdio>
#include <optional>

#include "platform/device.h"
#include "support/dump_config.h"
#include "support/log.h"
#include "support/tuning.h"

namespace qohdr {
namespace {

constexpr char kTuningFile[] = "/vendor/etc/camera/qoai_hdr_config.yaml";

std::atomic<bool> tuning_reload_pending = true;

}  // namespace

void install_dump_switches() {
  const Tuning switches = tuning_config()["global_config"]["dump"];
  load_dump_stage_flags(switches);
  set_dump_config(switches);
}

void load_tuning_if_due() {
  if (tuning_reload_pending.exchange(false)) {
    if (const std::optional<Tuning> loaded = Tuning::load(platform::device_path(kTuningFile))) {
      HDR_LOGD("yaml loaded succeed\n");
      HDR_LOGD("FILE:%s, LINE:%d\n", __FILE__, __LINE__);
      set_tuning_config(*loaded);
      if (*loaded) install_dump_switches();
    } else {
      HDR_PRINT("cannot load yaml config file\n");
      HDR_LOGD("yaml loaded failed\n");
      tuning_reload_pending = true;
    }
  }
  HDR_LOGD("yaml config is OK: %d\n", static_cast<bool>(tuning_config()));
}

void reload_tuning_next_time() { tuning_reload_pending = true; }

}  // namespace qohdr
