// The line that a property has stamped into every delivered frame: mode, build, time and EVs.
#pragma once

#include <qohdr/qohdr.h>

#include <string>

namespace qohdr {

// Bit 1 of the property adds the camera's name, large and centred.
void draw_run_summary(const QoImageBuffer& output, const std::string& text, int rotation,
                      const std::string& camera_name);

std::string capture_summary(bool low_light, double seconds);
std::string preview_summary(double seconds);

}  // namespace qohdr
