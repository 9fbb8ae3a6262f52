// The purple-fringe module. It has one processor for the whole process; calls from several threads
// take turns.
#pragma once

#include <qohdr/qohdr.h>

#include "depurple/engine.h"

namespace qoa_deblur {

// Replaces the processor. Returns the engine's status code: 0 is success.
int deblur_init(const DepurpleClBlobs* blobs = nullptr, const Network& network = {});

// Copies `src` to `dst`, which may be the same frame, and removes the purple fringes there. Both
// need the same size, and one even pitch for all planes; otherwise `dst` is not touched. False if
// the frames were refused, or `dst` is a mere copy since the module was not started or its network
// failed.
bool deblurProcess(const qohdr::QoImageBuffer* src, qohdr::QoImageBuffer* dst);

void deblur_release();

}  // namespace qoa_deblur
