// Purple-fringe removal for a finished frame. No capture calls it. The calls must not overlap.
#pragma once

#include <qohdr/qohdr.h>

namespace qohdr {

// In place. The first call starts the module, and so does each one after a failed start. If the
// module does not start or run, the frame stays as it was.
// No capture calls this; its tests do.
void frontDepurpleProcess(QoImageBuffer* frame);

// Releases the module, if it was started.
void finalize_front_depurple();

// No capture calls this; only the interface keeps it.
bool depurple_dump_enabled();

}  // namespace qohdr
