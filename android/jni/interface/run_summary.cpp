#include "interface/run_summary.h"

#include "interface/frame_views.h"
#include "interface/text_stamp.h"
#include "support/properties.h"
#include "support/text.h"
#include "support/version.h"

namespace qohdr {
namespace {

std::string summary(int kind, const char* mode, int decimals, double seconds,
                    const std::array<int32_t, kExposureSlots>& evs) {
  return format_text("%d %s, vcs=%s_%s, cost=%.*f s, %s, %.31s", kind, mode, getVcsVersion(),
                     QOHDR_RELEASE, decimals, seconds, mode,
                     format_text("hdrEv:[%d,%d,%d,%d]", evs[0], evs[1], evs[2], evs[3]).c_str());
}

}  // namespace

std::string capture_summary(bool low_light, double seconds,
                            const std::array<int32_t, kExposureSlots>& evs) {
  return summary(2, low_light ? "lowlight" : "normal", 2, seconds, evs);
}

std::string preview_summary(double seconds, const std::array<int32_t, kExposureSlots>& evs) {
  return summary(1, "normal", 5, seconds, evs);
}

void draw_run_summary(const QoImageBuffer& output, const std::string& text, int rotation,
                      const std::string& camera_name) {
  constexpr int kScale = 1, kThickness = 2, kWithCameraName = 2;
  const int stamp = property_get_int("persist.camera.capture.qohdr.stamp");
  if (stamp == 0) return;
  drawTextInYuv(text.c_str(), output.Plane[0], output.width, output.height,
                output.Pitch[0] * output.height, output.Pitch[0], kScale, kThickness, rotation);
  if (stamp & kWithCameraName) {
    drawCenteredTextInY(to_planes(output).y, kScale, kThickness, rotation, camera_name);
  }
}

}  // namespace qohdr
