/*
 * Sets up and tears down what a launch needs, in stages that build on each other: device, context
 * and queue, program, then the pool's buffers. initialize() runs only the stages that are missing,
 * and kernels are created later, when lock_kernel() is first asked for them. A failed call that
 * goes through check_cl() raises had_error_ before it throws, and the next release() reads that
 * flag and discards everything but the device. So recovery happens between captures and not at the
 * point of failure.
 */
#include "gpu/opencl_resource.h"

#include <opencv2/core.hpp>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/device.h"
#include "platform/embedded_file.h"
#include "platform/environment.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {

std::span<const platform::EmbeddedFile> hdr_kernel_files();

namespace {

constexpr char kBuildOptions[] = "-cl-fast-relaxed-math";

// Lets the viewfinder have the GPU first, where the driver offers that: the extension's context
// property, and its value for the lowest priority.
constexpr char kPriorityExtension[] = "cl_qcom_priority_hint";
constexpr cl_context_properties kContextPriorityHint = 0x40C9;
constexpr cl_context_properties kLowPriorityHint = 0x40CC;
constexpr cl_context_properties kLowPriority[] = {kContextPriorityHint, kLowPriorityHint, 0};

bool succeeded(cl_int status, const char* call) {
  if (status != CL_SUCCESS) HDR_LOGD("%s status = %d", call, status);
  return status == CL_SUCCESS;
}

// The text of a clGet*Info query, given as a function of its last three arguments, without the
// terminating zero.
template <typename Query>
std::string query_text(Query query) {
  // The first call asks only for the size, which counts the terminating zero. c_str() then cuts
  // the text at that zero; returning `text` itself would leave the zero inside the string.
  size_t size = 0;
  if (query(0, nullptr, &size) != CL_SUCCESS) return {};
  std::string text(size, '\0');
  return query(size, text.data(), nullptr) == CL_SUCCESS ? std::string(text.c_str())
                                                         : std::string();
}

std::string build_log_of(cl_program program, cl_device_id device) {
  return query_text([&](size_t size, void* text, size_t* needed) {
    return clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, text, needed);
  });
}

std::string program_source() {
  std::string source;
  for (const platform::EmbeddedFile& file : hdr_kernel_files()) {
    // All files are compiled as one source, so the #line directive restarts the count and makes
    // the compiler's messages name the file and the line within it.
    source.append("#line 1 \"").append(file.name).append("\"\n").append(file.contents);
  }
  return source;
}

}  // namespace

OpenclResource& OpenclResource::instance() {
  static OpenclResource resource;
  return resource;
}

// At exit the OpenCL library may have shut down before us, so what shut_down() has not released is
// left to the process.
OpenclResource::~OpenclResource() {
  // release() of a unique_ptr gives up the handle without running Releaser, so these lines make no
  // OpenCL call.
  for (auto& [name, kernel] : kernels_) std::ignore = kernel.handle.release();
  std::ignore = program_.release();
  std::ignore = queue_.release();
  std::ignore = context_.release();
}

bool OpenclResource::initialize(int width, int height, const HDRMetaData* meta) {
  QO_ASSERT(meta != nullptr);
  // Must come before the look at program_: after an error it discards the program, and that is
  // what makes the line below build everything again.
  release();
  const bool has_device = device_found_ ? *device_found_ : start_driver();
  // program_ is set last and only after a successful build, so if it is there, the context and the
  // queue are too, and all three are reused.
  if (!program_ && !(has_device && create_context_and_queue() && build_program())) {
    discard();
    return false;
  }
  // If the pool cannot be filled the capture is refused, but the context and the program stay for
  // the next attempt.
  ready_ = pool_.fill(context(), width, height, *meta);
  if (ready_) driver_settled_ = true;
  return ready_;
}

void OpenclResource::release() {
  ready_ = false;
  // Queued kernels may still use the pool's buffers, so the queue is drained before the pool takes
  // them back. Without a queue there is nothing to wait for.
  const bool drained = !queue_ || clFinish(queue()) == CL_SUCCESS;
  pool_.end_capture();
  // The exchange stands first so that the flag is cleared even when draining failed too; otherwise
  // it would linger and discard the next environment as well.
  if (had_error_.exchange(false) || !drained) discard();
}

void OpenclResource::shut_down() {
  release();
  discard();
  device_found_.reset();
}

bool OpenclResource::start_driver() {
  // Searches if no search was made or the last one failed; a device once found is not looked for
  // again.
  if (!device_found_.value_or(false)) device_found_ = find_device();
  return *device_found_;
}

OpenclResource::LockedKernel OpenclResource::lock_kernel(std::string_view name) {
  QO_ASSERT(ready());
  // The lock moves into the returned LockedKernel, so it is held until the caller drops that. The
  // mutex is not recursive: a thread that holds one LockedKernel must not ask for another.
  std::unique_lock lock(kernels_mutex_);
  auto found = kernels_.find(name);
  if (found == kernels_.end()) {
    std::string key(name);
    // create_kernel() throws before anything is stored, so a name that failed is not cached and
    // the next launch tries it again.
    Kernel kernel = create_kernel(key);
    found = kernels_.emplace(std::move(key), std::move(kernel)).first;
  }
  return {std::move(lock), found->second.handle.get(), found->second.shape};
}

// With the count of its arguments and its work group, which the launches check theirs against.
OpenclResource::Kernel OpenclResource::create_kernel(const std::string& name) const {
  cl_int status = CL_SUCCESS;
  Owned<cl_kernel> kernel(clCreateKernel(program_.get(), name.c_str(), &status));
  if (status != CL_SUCCESS) {
    HDR_LOGW(2, "%s", name.c_str());
    HDR_LOGW(2, "clCreateKernel status = %d", status);
  }
  check_cl(status, name);
  KernelShape shape{};
  check_cl(clGetKernelInfo(kernel.get(), CL_KERNEL_NUM_ARGS, sizeof(shape.arguments),
                           &shape.arguments, nullptr),
           "clGetKernelInfo");
  std::array<size_t, 3> required{};
  check_cl(clGetKernelWorkGroupInfo(kernel.get(), device_, CL_KERNEL_COMPILE_WORK_GROUP_SIZE,
                                    sizeof(required), required.data(), nullptr),
           "clGetKernelWorkGroupInfo");
  // The three sizes are 0 for a kernel without the attribute; with it the third is at least 1, and
  // more than 1 would need a third dimension.
  QO_ASSERT(required[2] <= 1);  // launches are two-dimensional
  shape.required_group = {required[0], required[1]};
  check_cl(clGetKernelWorkGroupInfo(kernel.get(), device_, CL_KERNEL_WORK_GROUP_SIZE,
                                    sizeof(shape.largest_group), &shape.largest_group, nullptr),
           "clGetKernelWorkGroupInfo");
  return {std::move(kernel), shape};
}

// The first platform's GPU, or failing that any device of it. The lock holds back the reads of
// threads that the host or a library started.
bool OpenclResource::find_device() {
  const ::platform::EnvironmentChange driver_start;
  cl_platform_id platform = nullptr;
  if (!succeeded(clGetPlatformIDs(1, &platform, nullptr), "clGetPlatformIDs")) {
    driver_settled_ = true;
    return false;
  }
  cl_int status = clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device_, nullptr);
  // Set for whatever device the fallback below finds, and it makes launches use the work group
  // sizes meant for a CPU.
  runs_on_cpu_ = status != CL_SUCCESS;
  if (runs_on_cpu_) status = clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device_, nullptr);
  return succeeded(status, "clGetDeviceIDs");
}

bool OpenclResource::create_context_and_queue() {
  const std::string extensions = query_text([&](size_t size, void* text, size_t* needed) {
    return clGetDeviceInfo(device_, CL_DEVICE_EXTENSIONS, size, text, needed);
  });
  const bool has_priority = extensions.find(kPriorityExtension) != std::string::npos;
  cl_int status = CL_SUCCESS;
  // The properties are passed only where the extension is listed, since a driver that does not
  // know a property refuses to create the context.
  context_.reset(clCreateContext(has_priority ? kLowPriority : nullptr, 1, &device_, nullptr,
                                 nullptr, &status));
  if (!succeeded(status, "clCreateContext")) return false;

  // Out-of-order execution is not requested, so commands run in the order of their queueing, and a
  // launch can read what the one before it wrote without any events.
  const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
  queue_.reset(clCreateCommandQueueWithProperties(context(), device_, properties, &status));
  return succeeded(status, "clCreateCommandQueue");
}

bool OpenclResource::build_program() {
  const std::string source = program_source();
  const char* text = source.c_str();
  cl_int status = CL_SUCCESS;
  // Held locally until it is built, because initialize() takes a program_ that is set as proof of
  // a complete environment.
  Owned<cl_program> program(clCreateProgramWithSource(context(), 1, &text, nullptr, &status));
  if (!succeeded(status, "clCreateProgramWithSource")) return false;

  const std::string options = std::string(kBuildOptions) +
                              (platform::portable_kernels() ? " -D QOHDR_PORTABLE_KERNELS" : "");
  status = clBuildProgram(program.get(), 1, &device_, options.c_str(), nullptr, nullptr);
  if (status != CL_SUCCESS) {
    const std::string log = build_log_of(program.get(), device_);
    HDR_LOGW(4, "%s", log.c_str());
    // This throws out of initialize() with the context and the queue still in place; the flag that
    // check_cl() raises makes the next release() discard them.
    check_cl(status, "clBuildProgram\n" + log);
  }
  program_ = std::move(program);
  return true;
}

std::string OpenclResource::build_log() const {
  return program_ ? build_log_of(program_.get(), device_) : std::string();
}

void OpenclResource::discard() {
  pool_.release();
  // A launch holds this mutex from its first argument until it is queued, so no kernel is released
  // while one is being set up.
  const std::lock_guard lock(kernels_mutex_);
  kernels_.clear();
  program_.reset();
  queue_.reset();
  context_.reset();
}

void check_cl(cl_int status, std::string_view what, std::source_location where) {
  if (status == CL_SUCCESS) return;
  OpenclResource::instance().had_error_ = true;
  const std::string call = std::string(what) + ", which gave " + std::to_string(status);
  cv::error(cv::Error::StsAssert, "status == 0", call.c_str(), where.file_name(),
            static_cast<int>(where.line()));
}

void ocl_finish() { check_cl(clFinish(OpenclResource::instance().queue()), "clFinish"); }

}  // namespace qohdr
