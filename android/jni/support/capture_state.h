// What the stages of the running capture share. Captures run one at a time, so none of it is
// locked.
#pragma once

#include <qohdr/qohdr.h>

#include <array>
#include <opencv2/core.hpp>
#include <string_view>

#include "support/exposure_reports.h"

namespace qohdr {

// ---- The host's reports of the burst, by frame, as the capture took them when it began. ----

inline std::array<int32_t, kExposureSlots> qohdr_EV;  // in sixths of a stop
inline std::array<int64_t, kExposureSlots> qohdr_ExposureTime;
inline std::array<float, kExposureSlots> qohdr_LinearGain;
inline std::array<float, kExposureSlots> qohdr_Sensitivity;       // sorted along with the frames
inline std::array<float, kExposureSlots> qohdr_SensitivityInput;  // stays in the host's order

// Whether exactly two of the three reported EVs are negative: the brightest frame is then the
// normal exposure.
bool two_frames_are_darker();

// The EV of the raw frame that processRawData kept last.
inline int32_t qohdr_RawFrameEV;

// ---- The capture's debug record, which the driver hands to the host. ----

// Note which branch and which fusion pipeline ran.
void record_implement_branch(exif_needed_info& debug_info, std::string_view code);
void record_normalize_branch(exif_needed_info& debug_info, std::string_view code);

}  // namespace qohdr
