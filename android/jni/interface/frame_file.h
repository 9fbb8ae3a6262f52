#pragma once

#include <qohdr/qohdr.h>

#include "support/file.h"

namespace qohdr {

// The luma rows and then the chroma rows, without their padding and without a header.
inline void write_packed_frame(const File& file, const QoImageBuffer& frame) {
  if (frame.width < 1) return;
  write_rows(file, frame.Plane[0], frame.height, frame.width, frame.Pitch[0]);
  write_rows(file, frame.Plane[1], frame.height / 2, frame.width, frame.Pitch[1]);
}

}  // namespace qohdr
