// A DSP variant that shows what it was given: it paints the output with values from the briefing.
#include <algorithm>
#include <cstring>

#include "interface/dsp_variant.h"

namespace {
int initialisations = 0;
}

extern "C" {

QOHDR_API int QVR_HDR_Init_cdsp(void*, int, int) {
  ++initialisations;
  return 0;
}

QOHDR_API int QVR_HDR_Uninit_cdsp(void*) { return 0; }

QOHDR_API int64_t QVR_HDR_Process_cdsp(void*, HostImageList* inputs, void*, HostImage* output,
                                       FlushCallback, void*, qohdr::dsp_info* info, float) {
  uint8_t* luma = output->planes[0];
  luma[0] = initialisations;
  luma[1] = inputs->count;
  luma[2] = info->evlist[2];
  luma[3] = std::count(info->face_mask, info->face_mask + info->mask_width * info->mask_height, 1);
  std::strcpy(info->debug.implement_branch, "DSP");
  return 77;
}

}  // extern "C"
