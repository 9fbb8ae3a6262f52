#include "interface/low_light_evs.h"

#include <qohdr/qohdr.h>

#include <cstdlib>
#include <thread>

#include "platform/properties.h"
#include "support/log.h"
#include "support/properties.h"

int initZerudad() {
  using namespace qohdr;
  platform::set_property(kLowLightEvProperty, "-18,-12,-6,0,6,6,6,6");
  const std::string value = property_get(kLowLightEvProperty, "errorEv");
  HDR_LOGD("%s, camera.debug.superlowlight=%s\n", __func__, value.c_str());
  return 0;
}

int qohdr::superlowlight_capture_sweep() {
  int status = 0;
  for (const char* evs : {"6,6,6,6,6,6,6,6", "12,12,12,12,12,12,12,12", "18,18,18,18,18,18,18,18",
                          "0,0,0,0,0,0,0,0"}) {
    std::this_thread::sleep_for(std::chrono::seconds(6));
    platform::set_property(kLowLightEvProperty, evs);
    status = std::system("input tap 550 2000");
  }
  return status;
}
