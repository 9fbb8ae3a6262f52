#pragma once

#include <qohdr/qohdr.h>

#include <cstdint>

#include "support/file.h"

namespace qohdr {

// `rows` rows of `row_bytes` from a plane of the record. Nothing of a missing plane, or of one
// whose pitch is below that: its rows would overlap, or run backwards out of it.
inline void write_plane_rows(const File& file, const QoImageBuffer& frame, int plane, int rows,
                             int64_t row_bytes) {
  if (!frame.Plane[plane] || row_bytes < 1 || frame.Pitch[plane] < row_bytes) return;
  write_rows(file, frame.Plane[plane], rows, row_bytes, frame.Pitch[plane]);
}

// The luma rows and then the chroma rows, without their padding and without a header.
inline void write_packed_frame(const File& file, const QoImageBuffer& frame) {
  write_plane_rows(file, frame, 0, frame.height, frame.width);
  write_plane_rows(file, frame, 1, frame.height / 2, frame.width);
}

}  // namespace qohdr
