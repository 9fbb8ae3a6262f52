#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>

#include "capture/capture.h"
#include "support/exposure_reports.h"

namespace qohdr {

// The right to run a capture. One session exists at a time, and it begins once the last one's GPU
// environment is gone. The capture works from the exposure reports filed until then.
class CaptureSession {
 public:
  // Or from the reports that the caller took when the capture began.
  explicit CaptureSession(const std::optional<ExposureReports>& reports = std::nullopt);

  // The reports that the capture works from, in the host's order.
  const ExposureReports& exposures() const { return exposures_; }

  // Runs the branch that `choose` picks, and cleans up after it so that the next capture starts
  // clean. If either throws, the capture's fallback frame is delivered and the result is false.
  // The capture gets this session's exposure reports and the EV of the raw frame kept last. Its
  // debug record starts from the one that the exported API keeps, stamped with this capture's
  // size, rotation and revision, and goes back there when the branch is done, also if it threw.
  // A burst of a size that the stages do not take is fused on extended copies (ExtendedBurst).
  bool run(const std::function<Branch()>& choose, Capture& capture);
  bool run(Branch branch, Capture& capture) {
    return run([branch] { return branch; }, capture);
  }

  // Gives up what the GPU environment keeps between captures, unless a session exists.
  static void shut_down_gpu_if_idle();

  // The EVs of the last session's capture, in the order that it left its frames in: what the
  // preview stamps. Any thread may ask.
  static std::array<int32_t, kExposureSlots> last_evs();

 private:
  const std::lock_guard<std::mutex> lock_;
  ExposureReports exposures_;
};

}  // namespace qohdr
