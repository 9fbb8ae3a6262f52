#include <qohdr/qohdr.h>

#include "support/capture_state.h"
#include "support/log.h"

using namespace qohdr;

void processQOAI_HDRMetaData(int ev, void* exposureInfo, void* reserved1, void*) {
  constexpr int kSlotsInUse = 3;  // a fourth report overwrites the first
  if (!exposureInfo || !reserved1) return;
  const auto& exposure = *static_cast<const ExposureInfo*>(exposureInfo);
  const int slot = qohdr_MetaSlot;
  qohdr_EV[slot] = ev;
  qohdr_ExposureTime[slot] = exposure.exposureTime;
  qohdr_LinearGain[slot] = exposure.linearGain;
  qohdr_Sensitivity[slot] = exposure.sensitivity;
  qohdr_SensitivityInput = qohdr_Sensitivity;
  HDR_LOGD(
      "qohdr_processQOAI_HDRMetaData, ev=%d, exposureTime=%ld, linearGain=%.15f, "
      "sensitivity=%.15f, current_num=%d, input_num=%d\n",
      ev, exposure.exposureTime, exposure.linearGain, exposure.sensitivity, 0, kSlotsInUse);
  qohdr_MetaSlot = (slot + 1) % kSlotsInUse;
}
