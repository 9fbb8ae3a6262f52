#include "interface/capture_session.h"

#include <cstring>
#include <optional>
#include <utility>

#include "capture/extended_burst.h"
#include "gpu/opencl_resource.h"
#include "interface/capture_dumps.h"
#include "interface/debug_record.h"
#include "interface/gpu_driver_start.h"
#include "interface/raw_frame.h"
#include "interface/results.h"
#include "support/branch_codes.h"
#include "support/scope_exit.h"
#include "support/thread_pool.h"
#include "support/version.h"

namespace qohdr {
namespace {

std::mutex gCaptureMutex;
TaskId deferred_release = 0;  // under gCaptureMutex; 0 if there is none

std::mutex gEvsMutex;  // guards the one below
std::array<int32_t, kExposureSlots> gLastEvs = {};

void keep_evs(const std::array<int32_t, kExposureSlots>& evs) {
  const std::lock_guard lock(gEvsMutex);
  gLastEvs = evs;
}

void release_gpu() {
  catching("the release of the GPU", [] { OpenclResource::instance().release(); });
}

void wait_for_deferred_release() {
  if (deferred_release) ThreadPool::instance().waitOne(std::exchange(deferred_release, 0), false);
}

// The host gets its photograph without waiting for the GPU driver.
void release_gpu_on_worker() {
  deferred_release = ThreadPool::instance().run(release_gpu);
  // Made after the pool and the environment, so it runs before they are destroyed at unload.
  static const ScopeExit before_unload(wait_for_deferred_release);
}

// What the record says of this capture before any stage runs.
void stamp_debug_record(Capture& capture) {
  exif_needed_info& debug = capture.debug_info;
  std::memcpy(debug.revision, QOHDR_REVISION, sizeof QOHDR_REVISION);
  debug.rotation = capture.rotate;
  debug.width = capture.size().width;
  debug.height = capture.size().height;

  // The host reads from these whether this capture was fused.
  record_implement_branch(debug, "");
  record_normalize_branch(debug, "");
}

}  // namespace

CaptureSession::CaptureSession(const std::optional<ExposureReports>& reports)
    : lock_(gCaptureMutex) {
  wait_for_deferred_release();
  exposures_ = reports ? *reports : take_exposure_reports();
  keep_evs(exposures_.ev);
}

std::array<int32_t, kExposureSlots> CaptureSession::last_evs() {
  const std::lock_guard lock(gEvsMutex);
  return gLastEvs;
}

void CaptureSession::shut_down_gpu_if_idle() {
  const std::unique_lock lock(gCaptureMutex, std::try_to_lock);
  if (!lock) return;
  wait_for_deferred_release();
  OpenclResource::instance().shut_down();
}

bool CaptureSession::run(const std::function<Branch()>& choose, Capture& capture) {
  capture.exposures = exposures_;
  capture.raw_frame_ev = kept_raw_frame_ev();
  capture.debug_info = *get_hdr_debug_info();  // a field that no stage writes keeps its last value
  std::optional<ExtendedBurst> extended;
  const int result = catching("the capture", [&] {
    stamp_debug_record(capture);
    extended.emplace(capture);
    // The stages' dumps lie beside the capture's frames and text, not where the host runs.
    if (capture.dump_prefix.empty()) capture.dump_prefix = stamped_path() + "_";
    const Branch branch = choose();
    check_room_for_gpu_driver();
    branch(capture);
    return kDone;
  });
  if (result != kDone) {
    release_gpu();
    capture.deliver_fallback();
  } else if (capture.opencl_ready) {
    capture.defer_release ? release_gpu_on_worker() : release_gpu();
  }
  if (extended) extended->deliver();
  *get_hdr_debug_info() = capture.debug_info;
  keep_evs(capture.exposures.ev);
  return result == kDone;
}

}  // namespace qohdr
