#pragma once

#include "vexa/runtimes/opencl/core/opencl_executor.h"
#include "vexa/runtimes/opencl/core/tuner.h"

namespace vexa {

// Puts a kernel, whose arguments are bound, on the queue for a grid of one to three axes.
//
// Its parameters are the work group's size along each axis and then a block size. Unless that is 0,
// the last axis is launched in pieces of so many items, which lets the display have the GPU in
// between. Tuning with VEXA_LIMIT_OPENCL_KERNEL_TIME=1 picks pieces of about a millisecond.
class KernelLauncher : public Tunable {
 public:
  KernelLauncher(const OpenclExecutor& executor, const cl::Kernel& kernel, uint32_t kwg_size,
                 std::vector<uint32_t> gws)
      : executor_(executor), kernel_(kernel), kwg_size_(kwg_size), gws_(std::move(gws)) {}

  std::vector<LaunchParams> Candidates() const override;
  VexaStatus Run(const LaunchParams& params) override;
  std::optional<double> Measure(LaunchParams* params) override;

  // Of the latest launch that succeeded: one for each piece.
  const std::vector<cl::Event>& events() const { return events_; }

 private:
  bool Fits(const LaunchParams& params) const;
  // Rounded up to whole work groups, if the device needs them.
  size_t Launchable(size_t items, uint32_t group) const;
  VexaStatus EnqueuePieces(const LaunchParams& params);
  std::optional<double> TimePieces(const LaunchParams& params);
  void ThrottleQueueWindow(const cl::Event& event) const;

  const OpenclExecutor& executor_;
  const cl::Kernel& kernel_;
  uint32_t kwg_size_;  // the largest work group that the kernel allows
  std::vector<uint32_t> gws_;
  std::vector<cl::Event> events_;
};

}  // namespace vexa
