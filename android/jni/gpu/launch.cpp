/*
 * Turns one launch() into OpenCL calls. The constructor borrows the kernel under a lock, the
 * bind() overloads set its arguments, and enqueue() checks their count and the grid before it
 * queues the work. The overloads defined here all end in bind_bytes(), which moves next_index_ on
 * by one, so arguments must come in the order in which the kernel declares them. Nothing here
 * waits for the kernel to finish.
 */
#include "gpu/launch.h"

#include <array>

#include "gpu/image2d.h"

namespace qohdr {
namespace {

using Range = std::array<size_t, 2>;

// A driver may compile a kernel anew for each local size, so there are very few. CPU cores want
// long runs of a row, and every long-running item to be a job of its own; a GPU wants tiles.
Range local_size(Grid grid, bool runs_on_cpu) {
  if (runs_on_cpu) return grid.long_running ? Range{1, 1} : Range{128, 1};
  return grid.long_running ? Range{16, 1} : Range{16, 4};
}

// Needs a multiple above zero. For example, 1000 rounded up to 128 is 1127 / 128 * 128 = 8 * 128 =
// 1024, while 1024 stays as it is.
size_t round_up(size_t value, size_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

KernelCall::KernelCall(std::string_view name)
    : name_(name), kernel_(OpenclResource::instance().lock_kernel(name)) {}

void KernelCall::bind(const ClImage& image) {
  QO_ASSERT(!image.empty());
  QO_ASSERT(!image.mapped());
  bind_bytes(sizeof(cl_mem), &image.buffer);
}

void KernelCall::bind(const SharedImage& image) {
  QO_ASSERT(image != nullptr);
  bind(*image);
}

void KernelCall::bind(OptionalImage optional) {
  if (optional.image) {
    bind(*optional.image);
  } else {
    // A null value with the size of a cl_mem is how OpenCL takes a null buffer. The argument still
    // uses up its index, so those after it keep theirs.
    bind_bytes(sizeof(cl_mem), nullptr);
  }
}

void KernelCall::bind(AnyMask mask) {
  const OptionalImage optional = or_null(mask.image);
  QO_ASSERT(!optional.image || optional.image->type == CV_8UC1);
  bind(optional);
  // A missing mask still fills three arguments, a null pointer and a size of 0 x 0, so the count
  // that enqueue() checks is the same with and without one.
  bind(optional.image ? optional.image->dims() : cv::Size());
}

void KernelCall::bind(ImageWithDepth typed) {
  bind(typed.image);
  bind(typed.image.depth());
}

void KernelCall::bind(const Image2d& image) {
  QO_ASSERT(image.image != nullptr);
  QO_ASSERT(!image.mapped());
  bind_bytes(sizeof(cl_mem), &image.image);
}

void KernelCall::bind(int value) { bind_bytes(sizeof(value), &value); }
void KernelCall::bind(float value) { bind_bytes(sizeof(value), &value); }
void KernelCall::bind(cv::Size dims) { bind(cv::Point(dims)); }
void KernelCall::bind(const cv::Vec4f& values) { bind_bytes(sizeof(values.val), values.val); }
void KernelCall::bind(const cv::Vec<float, 8>& values) {
  bind_bytes(sizeof(values.val), values.val);
}

void KernelCall::bind(cv::Point point) {
  bind(point.x);
  bind(point.y);
}

void KernelCall::bind_bytes(size_t size, const void* value) {
  QO_ASSERT(next_index_ < kernel_.shape.arguments);
  check_cl(clSetKernelArg(kernel_.handle, next_index_++, size, value), name_);
}

void KernelCall::enqueue(Grid grid) {
  QO_ASSERT(grid.x > 0 && grid.y > 0);
  // A kernel keeps the arguments of its last launch, so one left out would go unnoticed.
  QO_ASSERT(next_index_ == kernel_.shape.arguments);
  const OpenclResource& environment = OpenclResource::instance();
  const Range required = kernel_.shape.required_group;
  QO_ASSERT(grid.in_groups == (required[0] > 0));
  if (grid.in_groups) QO_ASSERT(required[0] * required[1] <= kernel_.shape.largest_group);
  const Range local = grid.in_groups ? required : local_size(grid, environment.runs_on_cpu());
  // The global size has to be a multiple of the local one. A grid of 100 x 50 with tiles of 16 x 4
  // starts 112 x 52 items, and 3 groups of 64 x 1 start exactly 192 x 1.
  const Range global = grid.in_groups
                           ? Range{grid.x * local[0], grid.y * local[1]}
                           : Range{round_up(grid.x, local[0]), round_up(grid.y, local[1])};
  check_cl(clEnqueueNDRangeKernel(environment.queue(), kernel_.handle, 2, nullptr, global.data(),
                                  local.data(), 0, nullptr, nullptr),
           name_);
}

}  // namespace qohdr
