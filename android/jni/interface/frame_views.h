// The host's frames as the library sees them, and the checks that they pass on the way in.
#pragma once

#include <qohdr/qohdr.h>

#include <span>
#include <string>
#include <vector>

#include "capture/capture.h"

namespace qohdr {

// Views: no pixel is copied. to_planes throws unless the buffer has a sound geometry.
QoImageBuffer to_buffer(const HostImage& image);
YuvPlanes to_planes(const QoImageBuffer& buffer);

// The frames of a list, as many as it claims and can hold.
std::vector<QoImageBuffer> to_buffers(const HostImageList& list);

// For the log.
std::string describe(const QoImageBuffer& frame, size_t index);

bool has_planes(const QoImageBuffer& frame);

// At least one pixel, and one pitch for both planes that is not below the width.
bool has_sound_geometry(const QoImageBuffer& frame);

// Whether there are inputs, and they and the output all have the same sound geometry. Logs a
// refusal.
bool geometries_agree(std::span<const QoImageBuffer> inputs, const QoImageBuffer& output);

// The same, and no plane is missing.
bool is_sound_request(std::span<const QoImageBuffer> inputs, const QoImageBuffer& output);

// Whether any plane of one lies in memory that a plane of the other holds.
bool shares_memory(const YuvPlanes& a, const YuvPlanes& b);

// Delivers `first` unfused, if both frames have their planes. The geometries must agree.
void copy_first_frame(const HostImage& first, HostImage& output);

// The face boxes that the record claims and can hold.
std::span<const HDRMetaData::Face> faces_of(const HDRMetaData& meta);

inline int rotation_of(const HDRMetaData& meta) { return meta.config.orientation * 90; }

}  // namespace qohdr
