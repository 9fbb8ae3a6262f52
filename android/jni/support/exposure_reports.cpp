/*
 * Collects exposure reports in shared slots under one mutex and hands out copies, so a capture's
 * set cannot change while it runs.
 */
#include "support/exposure_reports.h"

#include <algorithm>
#include <mutex>
#include <span>

namespace qohdr {
namespace {

constexpr int kSlotsInTurn = 3;

std::mutex filing_mutex;  // guards the two below
ExposureReports filed;
int next_slot = 0;

}  // namespace

bool two_frames_are_darker(const ExposureReports& reports) {
  // Slots beyond these stay zero. EVs of -12, 0 and -6 give true, since zero is not negative.
  const auto reported = std::span(reports.ev).first(kSlotsInTurn);
  return std::ranges::count_if(reported, [](int ev) { return ev < 0; }) == 2;
}

void file_exposure_report(int ev, const ExposureInfo& exposure) {
  const std::lock_guard lock(filing_mutex);
  filed.ev[next_slot] = ev;
  filed.exposure_time[next_slot] = exposure.exposureTime;
  filed.linear_gain[next_slot] = exposure.linearGain;
  filed.sensitivity[next_slot] = exposure.sensitivity;
  next_slot = (next_slot + 1) % kSlotsInTurn;
}

ExposureReports take_exposure_reports() {
  const std::lock_guard lock(filing_mutex);
  // Only the turn restarts; the values stay until new reports overwrite them.
  next_slot = 0;
  return filed;
}

ExposureReports filed_exposure_reports() {
  const std::lock_guard lock(filing_mutex);
  return filed;
}

}  // namespace qohdr
