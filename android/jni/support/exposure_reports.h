// The host's exposure reports, one a frame, filed by processQOAI_HDRMetaData at any time and from
// any thread. A capture takes the reports filed before it began, once: what is filed while it runs
// is for the next one.
#pragma once

#include <qohdr/qohdr.h>

#include <array>
#include <cstdint>

namespace qohdr {

inline constexpr int kExposureSlots = 10;  // only the first three are ever filled

struct ExposureReports {
  std::array<int32_t, kExposureSlots> ev = {};  // in sixths of a stop
  std::array<int64_t, kExposureSlots> exposure_time = {};
  std::array<float, kExposureSlots> linear_gain = {};
  std::array<float, kExposureSlots> sensitivity = {};
};

// Whether exactly two of the three reported EVs are negative: the brightest frame is then the
// normal exposure.
bool two_frames_are_darker(const ExposureReports& reports);

// Fills the next of three slots in turn, so that a fourth report replaces the first.
void file_exposure_report(int ev, const ExposureInfo& exposure);

// The reports filed so far. The next report fills the first slot again.
ExposureReports take_exposure_reports();

// The same, leaving the turn of the slots as it is.
// No capture calls this; its tests do.
ExposureReports filed_exposure_reports();

}  // namespace qohdr
