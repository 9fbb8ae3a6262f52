// The frames that a capture leaves in /data/vendor/camera for study, when a property asks for them.
// Its stages' dumps, which the tuning file asks for, go there too.
#pragma once

#include <qohdr/qohdr.h>

#include <span>
#include <string>

#include "support/exposure_reports.h"

namespace qohdr {

// From 1 frames are dumped; anything but 0 writes the metadata text.
inline constexpr char kDumpProperty[] = "persist.vendor.camera.qoaihdrDump";

// Raw frames without padding. Both look at the property themselves.
void dumpProcessInput(std::span<const QoImageBuffer> inputs, const ExposureReports& reports);
void dumpProcessOutput(int input_count, const QoImageBuffer& output);

// The start of the name of every file dumped in this second: the folder and a time stamp.
std::string stamped_path();

}  // namespace qohdr
