// The line that a property has stamped into every delivered frame: mode, build, time and EVs.
#pragma once

#include <qohdr/qohdr.h>

#include <array>
#include <string>

#include "support/exposure_reports.h"

namespace qohdr {

// Bit 1 of the property adds the camera's name, large and centred.
void draw_run_summary(const QoImageBuffer& output, const std::string& text, int rotation,
                      const std::string& camera_name);

// `evs` are the capture's reported EVs, in the order that it left its frames in.
std::string capture_summary(bool low_light, double seconds,
                            const std::array<int32_t, kExposureSlots>& evs);
std::string preview_summary(double seconds, const std::array<int32_t, kExposureSlots>& evs);

}  // namespace qohdr
