// The OpenCL environment of the HDR code: one device, one in-order queue, one program.
#pragma once

#include <CL/cl.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "gpu/buffer_pool.h"

namespace qohdr {

// Every capture brackets its GPU work with initialize() and release(). The context, the program and
// the pool's buffers stay for the next one, since compiling the program takes a phone far longer
// than a capture does and fresh memory is dear; after an OpenCL error they are made anew, and
// shut_down() gives them all up.
class OpenclResource {
 public:
  static OpenclResource& instance();

  // Prepares for a capture of width by height pixels. False if OpenCL is not to be had; throws if
  // the program does not compile.
  bool initialize(int width, int height, const HDRMetaData* meta);
  // Finds the platform and the device, where the driver starts its devices and may set environment
  // variables for itself, which no other thread may read meanwhile: a capture calls this before it
  // starts a thread of its own. Once found, they are kept until shut_down(); after a failure each
  // call tries again. initialize() takes the last call's outcome, and calls it if none was made.
  // False if there is no device.
  bool start_driver();
  // Waits for the queue and takes the capture's GPU memory back into the pool. Harmless at any
  // time.
  void release();
  // The same, and gives up the pool, the context and the program too, and forgets the device.
  void shut_down();
  bool ready() const { return ready_; }
  // Whether the driver has nothing more to start in this process: an environment has been ready
  // once, or there is no platform at all.
  bool driver_settled() const { return driver_settled_; }
  // What the compiler said of the program. A build that says anything prints a count of its
  // warnings on the host's standard error, so this is empty.
  // No capture calls this; its tests do.
  std::string build_log() const;

  cl_context context() const { return context_.get(); }
  cl_command_queue queue() const { return queue_.get(); }
  bool runs_on_cpu() const { return runs_on_cpu_; }
  GpuBufferPool& pool() { return pool_; }
  void print_gpu_mem_pool(const std::string& title) const { pool_.print(title); }

  // What a launch must respect of a kernel: the arguments that it declares, and its work group.
  struct KernelShape {
    cl_uint arguments;
    // The work items across and down that its reqd_work_group_size attribute sets, or 0 x 0.
    std::array<size_t, 2> required_group;
    size_t largest_group;  // the most work items that a group of it may hold on the device
  };
  // Kernels keep their arguments and all threads share them, so one is lent under a lock.
  struct LockedKernel {
    std::unique_lock<std::mutex> lock;
    cl_kernel handle;
    KernelShape shape;
  };
  LockedKernel lock_kernel(std::string_view name);

 private:
  friend void check_cl(cl_int, std::string_view, std::source_location);

  struct Releaser {
    void operator()(cl_context context) const { clReleaseContext(context); }
    void operator()(cl_command_queue queue) const { clReleaseCommandQueue(queue); }
    void operator()(cl_program program) const { clReleaseProgram(program); }
    void operator()(cl_kernel kernel) const { clReleaseKernel(kernel); }
  };
  template <typename Handle>
  using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Releaser>;

  struct Kernel {
    Owned<cl_kernel> handle;
    KernelShape shape;
  };

  OpenclResource() = default;
  ~OpenclResource();
  bool find_device();
  bool create_context_and_queue();
  bool build_program();
  Kernel create_kernel(const std::string& name) const;
  void discard();

  std::optional<bool> device_found_;  // by the last start_driver()
  cl_device_id device_ = nullptr;
  bool runs_on_cpu_ = false;
  Owned<cl_context> context_;
  Owned<cl_command_queue> queue_;
  Owned<cl_program> program_;
  std::mutex kernels_mutex_;
  std::map<std::string, Kernel, std::less<>> kernels_;
  GpuBufferPool pool_;
  std::atomic<bool> ready_ = false;
  std::atomic<bool> driver_settled_ = false;
  std::atomic<bool> had_error_ = false;
};

// Throws cv::Exception ("status == 0") unless the OpenCL call `what` succeeded.
void check_cl(cl_int status, std::string_view what,
              std::source_location where = std::source_location::current());

// Waits for everything that has been queued. Mapping and downloading wait by themselves.
void ocl_finish();

}  // namespace qohdr
