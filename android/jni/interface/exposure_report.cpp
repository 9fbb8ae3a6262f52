#include <qohdr/qohdr.h>

#include "support/exposure_reports.h"
#include "support/log.h"

using namespace qohdr;

void processQOAI_HDRMetaData(int ev, void* exposureInfo, void* reserved1, void*) {
  constexpr int kSlotsInUse = 3;
  if (!exposureInfo || !reserved1) return;
  const auto& exposure = *static_cast<const ExposureInfo*>(exposureInfo);
  file_exposure_report(ev, exposure);
  HDR_LOGD(
      "qohdr_processQOAI_HDRMetaData, ev=%d, exposureTime=%ld, linearGain=%.15f, "
      "sensitivity=%.15f, current_num=%d, input_num=%d\n",
      ev, exposure.exposureTime, exposure.linearGain, exposure.sensitivity, 0, kSlotsInUse);
}
