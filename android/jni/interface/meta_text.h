// The text that a capture leaves beside its frame dumps: the request as it came, and the debug
// record as the capture left it.
#pragma once

#include <qohdr/qohdr.h>

#include "support/exposure_reports.h"

namespace qohdr {

// The request, as QVR_HDR_Process got it. `exposure` may be null.
void writeProcessMetaText(const HDRMetaData& meta, const AEInfo* exposure,
                          const ExposureReports& reports);

// The request, the exposure reports and the debug record, after the capture; within one second it
// replaces the other text. `exposure` may be null.
void writeDriverMetaText(const HDRMetaData& meta, const ExposureBlock* exposure, int rotation,
                         const ExposureReports& reports, const exif_needed_info& debug);

}  // namespace qohdr
