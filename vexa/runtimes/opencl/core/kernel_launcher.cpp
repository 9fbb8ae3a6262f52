#include "vexa/runtimes/opencl/core/kernel_launcher.h"

#include <algorithm>

#include "vexa/utils/check.h"
#include "vexa/utils/environment.h"
#include "vexa/utils/math.h"

namespace vexa {
namespace {

cl::NDRange RangeOf(const std::vector<size_t>& extents) {
  if (extents.size() == 1) return {extents[0]};
  if (extents.size() == 2) return {extents[0], extents[1]};
  return {extents[0], extents[1], extents[2]};
}

}  // namespace

std::vector<LaunchParams> KernelLauncher::Candidates() const {
  std::vector<LaunchParams> candidates;
  if (gws_.size() == 3) {
    for (const uint32_t x : {gws_[0], gws_[0] / 4, gws_[0] / 8, 4u, 1u}) {
      for (const uint32_t z : {gws_[2], gws_[2] / 8, gws_[2] / 4, 8u, 4u, 1u}) {
        candidates.push_back({x, gws_[1], z, 0});
      }
    }
  } else {
    for (uint32_t y = 2; y <= 256; y *= 2) candidates.push_back({kwg_size_ / y, y, 0});
    candidates.push_back({kwg_size_, 1, 0});
    candidates.push_back({1, kwg_size_, 0});
  }
  std::erase_if(candidates, [this](const LaunchParams& params) { return !Fits(params); });
  return candidates;
}

bool KernelLauncher::Fits(const LaunchParams& params) const {
  if (params.size() != gws_.size() + 1) return false;
  uint64_t items = 1;
  for (size_t axis = 0; axis < gws_.size(); ++axis) {
    items *= params[axis];
    if (items == 0 || items > kwg_size_) return false;
  }
  return true;
}

VexaStatus KernelLauncher::Run(const LaunchParams& params) {
  if (!Fits(params)) {
    VEXA_LOG(WARNING) << MakeString("Launch parameters ", params, " do not fit a ", gws_.size(),
                                    "D kernel with work groups of up to ", kwg_size_);
    return VEXA_OUT_OF_RESOURCES;
  }
  return EnqueuePieces(params);
}

std::optional<double> KernelLauncher::Measure(LaunchParams* params) {
  constexpr double kPieceMicros = 1000;
  const std::optional<double> whole = TimePieces(*params);
  if (!whole || !IsEnvSwitchOn("VEXA_LIMIT_OPENCL_KERNEL_TIME")) return whole;

  const uint32_t extent = gws_.back();
  const auto pieces = static_cast<uint32_t>(std::min<double>(extent, *whole / kPieceMicros + 1));
  params->back() = Launchable(extent / pieces, (*params)[gws_.size() - 1]);
  return TimePieces(*params);
}

size_t KernelLauncher::Launchable(size_t items, uint32_t group) const {
  return executor_.IsNonUniformWorkgroupsSupported() ? items : RoundUp(items, group);
}

VexaStatus KernelLauncher::EnqueuePieces(const LaunchParams& params) {
  const size_t rank = gws_.size();
  const std::vector<size_t> local(params.begin(), params.begin() + rank);
  std::vector<size_t> global(rank);
  for (size_t axis = 0; axis < rank; ++axis) global[axis] = Launchable(gws_[axis], params[axis]);

  const size_t end = global.back();
  const size_t block = params.back() == 0 ? end : Launchable(params.back(), params[rank - 1]);
  std::vector<cl::Event> events;
  for (std::vector<size_t> offset(rank); offset.back() < end; offset.back() += block) {
    global.back() = std::min(block, end - offset.back());
    const cl_int error = executor_.command_queue().enqueueNDRangeKernel(
        kernel_, RangeOf(offset), RangeOf(global), RangeOf(local), nullptr, &events.emplace_back());
    if (error != CL_SUCCESS) return StatusOf(error);
    ThrottleQueueWindow(events.back());
  }
  events_ = std::move(events);
  return VEXA_SUCCESS;
}

std::optional<double> KernelLauncher::TimePieces(const LaunchParams& params) {
  if (!EnqueuePieces(params).ok() || !StatusOf(executor_.command_queue().finish()).ok()) {
    return std::nullopt;
  }
  double micros = 0;
  for (const cl::Event& event : events_) {
    const CallStats stats = OpenclExecutor::GetCallStats(event);
    micros += static_cast<double>(stats.end_micros - stats.start_micros);
  }
  return micros;
}

// Keeps a thread from running far ahead of the device. The process's first launch outside
// tuning sets the window.
void KernelLauncher::ThrottleQueueWindow(const cl::Event& event) const {
  const std::shared_ptr<Tuner> tuner = executor_.opencl_tuner();
  if (tuner->tuning_mode()) return;
  static const uint32_t window_size = tuner->StoredQueueWindowSize();
  thread_local uint32_t launches = 0;
  if (window_size == 0 || ++launches < window_size) return;
  event.wait();
  launches = 0;
}

}  // namespace vexa
