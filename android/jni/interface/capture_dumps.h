// The files that a capture leaves in /data/vendor/camera for study, when a property asks for them.
#pragma once

#include <qohdr/qohdr.h>

#include <span>

namespace qohdr {

// From 1 frames are dumped; anything but 0 writes the metadata text.
inline constexpr char kDumpProperty[] = "persist.vendor.camera.qoaihdrDump";

// Raw frames without padding. Both look at the property themselves.
void dumpProcessInput(std::span<const QoImageBuffer> inputs);
void dumpProcessOutput(int input_count, const QoImageBuffer& output);

// The request, as QVR_HDR_Process got it. `exposure` may be null.
void writeProcessMetaText(const HDRMetaData& meta, const AEInfo* exposure);

// The request and the debug record, after the capture; within one second it replaces the other
// text. `exposure` may be null.
void writeDriverMetaText(const HDRMetaData& meta, const ExposureBlock* exposure, int rotation);

}  // namespace qohdr
