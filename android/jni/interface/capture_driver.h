// The capture driver as the library's own entries call it.
#pragma once

#include <qohdr/qohdr.h>

#include "support/exposure_reports.h"

namespace qohdr {

// nightProcess, with the exposure reports that the caller took when its capture began. It catches
// what the driver throws around the capture as well, so that the caller carries on: QVR_HDR_Process
// still hands the host the debug record and writes the output's dumps.
int run_night_process(const ExposureReports& reports, const void* inputs, int count, void* output,
                      int rotation, const void* exposure_block, const HDRMetaData& meta,
                      FlushCallback callback, void* callback_ctx);

}  // namespace qohdr
