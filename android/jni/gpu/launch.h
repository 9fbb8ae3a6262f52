// The one way in which kernels are launched. A wrapper checks its images and then says
//
//   launch("kernel_fade", spans(dst), src, gain, dst, dst.dims());
//
// The kernel is any of kernels/*.cl; kernels/common.h shows how one is written.
#pragma once

#include <ranges>
#include <string_view>

#include "gpu/cl_image.h"
#include "gpu/opencl_resource.h"
#include "support/check.h"

namespace qohdr {

class Image2d;

// The work items of a launch. Up to a work group more are started, which the kernel turns away.
struct Grid {
  int x;
  int y;
  bool long_running = false;
  // Whether x and y count work groups of the size that the kernel requires, and not work items.
  // Exactly those are started.
  bool in_groups = false;
};

// The pixels of a row that a work item of spans() or strips() takes: SPAN_LENGTH and STRIP_LENGTH
// of kernels/common.h.
constexpr int kSpanLength = 8;
constexpr int kStripLength = 32;

// The work items of `length` pixels each that cover `count` pixels.
constexpr int covering(int count, int length) { return (count + length - 1) / length; }

// One work item for each span of a row: the shape for anything that must be fast.
inline Grid spans(cv::Size dims) { return {covering(dims.width, kSpanLength), dims.height}; }
inline Grid spans(const ClImage& image) { return spans(image.dims()); }
// One work item for each strip of a row, for the kernels that are fastest a strip at a time.
inline Grid strips(cv::Size dims) { return {covering(dims.width, kStripLength), dims.height}; }
inline Grid strips(const ClImage& image) { return strips(image.dims()); }
// One work item for each strip of two rows.
inline Grid strip_pairs(cv::Size dims) {
  return {covering(dims.width, kStripLength), covering(dims.height, 2)};
}
// One work item for each pixel.
inline Grid pixels(cv::Size dims) { return {dims.width, dims.height}; }
inline Grid pixels(const ClImage& image) { return pixels(image.dims()); }
// A few work items that each run long, such as one for each row.
inline Grid tasks(int count) { return {count, 1, true}; }
// A work group for each of `count` tasks, for a kernel whose work items share local memory. The
// kernel sets the group's size with __attribute__((reqd_work_group_size(X, Y, 1))), and only such
// a kernel is launched so.
inline Grid groups(int count) { return {count, 1, false, true}; }

// Marks an image that may be missing, in which case the kernel gets a null pointer.
struct OptionalImage {
  const ClImage* image;
};
inline OptionalImage or_null(const ClImage& image) { return {image.empty() ? nullptr : &image}; }
inline OptionalImage or_null(const ClImage* image) {
  return image ? or_null(*image) : OptionalImage{nullptr};
}
inline OptionalImage or_null(const SharedImage& image) { return or_null(image.get()); }

// Marks an 8-bit mask of any size that may be null or empty.
struct AnyMask {
  const ClImage* image;
};

// Marks an image for a kernel that serves several depths.
struct ImageWithDepth {
  const ClImage& image;
};
inline ImageWithDepth with_depth(const ClImage& image) { return {image}; }

// An image's size when each channel of a pixel counts as a column.
inline cv::Size elements(const ClImage& image) {
  return {image.width * image.channels(), image.height};
}

// Holds a kernel from its first argument until it is queued.
class KernelCall {
 public:
  explicit KernelCall(std::string_view name);

  // What the host passes, and what the kernel declares for it:
  void bind(const ClImage& image);             // a global pointer
  void bind(const SharedImage& image);         // a global pointer
  void bind(OptionalImage optional);           // a global pointer that may be null
  void bind(AnyMask mask);                     // the same, int width, int height
  void bind(ImageWithDepth typed);             // global void*, int depth
  void bind(const Image2d& image);             // image2d_t; no capture passes one, its tests do
  void bind(int value);                        // int; also for bool, uchar and plain enums
  void bind(float value);                      // float
  void bind(cv::Size dims);                    // int width, int height
  void bind(cv::Point point);                  // int x, int y
  void bind(const cv::Vec4f& values);          // float4
  void bind(const cv::Vec<float, 8>& values);  // float8
  void bind(double) = delete;
  template <typename T>
  void bind(T*) = delete;
  // A vector, array or span stands for its elements, one argument each.
  void bind(const std::ranges::range auto& values) {
    for (const auto& value : values) bind(value);
  }

  template <typename... Arguments>
  void bind_all(const Arguments&... arguments) {
    (bind(arguments), ...);
  }

  void enqueue(Grid grid);

 private:
  void bind_bytes(size_t size, const void* value);

  std::string_view name_;
  OpenclResource::LockedKernel kernel_;
  cl_uint next_index_ = 0;
};

// Queues a kernel without waiting for it; any thread may. Throws cv::Exception if an image is
// empty or mapped, the arguments are more or fewer than the kernel declares, the grid is in groups
// where the kernel requires none or the other way round, its group is larger than the device
// takes, or OpenCL refuses the launch.
template <typename... Arguments>
void launch(std::string_view kernel, Grid grid, const Arguments&... arguments) {
  KernelCall call(kernel);
  call.bind_all(arguments...);
  call.enqueue(grid);
}

}  // namespace qohdr
