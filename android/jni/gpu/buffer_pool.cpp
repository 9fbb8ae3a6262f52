#include "gpu/buffer_pool.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "gpu/opencl_resource.h"
#include "support/log.h"
#include "support/properties.h"

namespace qohdr {
namespace {

// A request may take a buffer of the smallest class that holds it, or of the next two.
constexpr int kClassesSearched = 3;

// A driver may take a plain buffer's memory only when the buffer is first used, and on a shortage
// end the process there. Memory that the host can reach is taken when the buffer is made, so that
// a shortage fails the call that makes it.
constexpr cl_mem_flags kBufferFlags = CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR;

// Buffer counts by size in bytes. Where two sizes of a table coincide, the first count holds.
using SizeClasses = std::map<size_t, int>;

bool is_low_memory_product() {
  const std::string product = property_get("ro.build.product", "");
  return strcasecmp(product.c_str(), "tqr") == 0 || strcasecmp(product.c_str(), "tarqi") == 0;
}

// `u` is the size of one full-resolution 8-bit plane.
SizeClasses size_classes(size_t u, const HDRMetaData& meta) {
  if (meta.is_selfie()) {
    return {{64, 12},     {128, 13},     {256, 3},     {512, 12},   {1024, 5},   {2048, 2},
            {u / 512, 2}, {u / 256, 11}, {u / 128, 4}, {u / 32, 7}, {u / 16, 3}, {u / 8, 6},
            {u / 4, 5},   {u / 2, 6},    {u, 6},       {2 * u, 2}};
  }
  if (meta.config.hdr_type != 0) {
    return {{64, 28},      {128, 1},     {512, 1},     {1024, 19},   {2048, 4},   {4096, 5},
            {u / 2048, 3}, {u / 512, 8}, {u / 256, 9}, {u / 128, 7}, {u / 64, 2}, {u / 32, 7},
            {u / 16, 4},   {u / 8, 5},   {u / 4, 4},   {u / 2, 10},  {u, 6}};
  }
  if (is_low_memory_product()) {
    return {{1024, 35},   {2048, 5},   {4096, 5},   {u / 2048, 5}, {u / 512, 10},
            {u / 128, 8}, {u / 64, 2}, {u / 32, 8}, {u / 16, 6},   {u / 8, 3},
            {u / 4, 4},   {u / 2, 4},  {u, 4}};
  }
  return {{64, 25},    {128, 10},   {256, 5},   {u / 2048, 32}, {u / 512, 10}, {u / 128, 10},
          {u / 32, 8}, {u / 16, 8}, {u / 8, 6}, {u / 4, 10},    {u / 2, 5},    {u, 6}};
}

bool is_shortage(cl_int status) {
  return status == CL_OUT_OF_HOST_MEMORY || status == CL_OUT_OF_RESOURCES ||
         status == CL_MEM_OBJECT_ALLOCATION_FAILURE;
}

void release_buffer(cl_mem buffer) {
  const cl_int status = clReleaseMemObject(buffer);
  if (status == CL_SUCCESS) return;
  HDR_LOGE(
      "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr--clReleaseMemObject fail, err = "
      "%d\n",
      status);
  HDR_LOGD("FILE:%s, LINE:%d", __FILE_NAME__, __LINE__);
}

}  // namespace

bool GpuBufferPool::fill(cl_context context, int width, int height, const HDRMetaData& meta) {
  const std::lock_guard lock(mutex_);
  const size_t unit = static_cast<size_t>(width) * height;
  HDR_LOGD("GPU mem size unit = %zu", unit);
  SizeClasses wanted = size_classes(unit, meta);
  if (context == context_ && wanted == layout_) return true;

  release_all();
  context_ = context;
  layout_ = std::move(wanted);
  return create_buffers();
}

bool GpuBufferPool::create_buffers() {
  size_t total = 0;
  for (const auto& [size, count] : layout_) {
    // The classes in fractions of a small capture's plane may come to nothing, and hold no buffer.
    for (int i = 0; size > 0 && i < count; ++i) {
      cl_int status = CL_SUCCESS;
      cl_mem buffer = clCreateBuffer(context_, kBufferFlags, size, nullptr, &status);
      if (status != CL_SUCCESS) {
        HDR_LOGE("clCreateBuffer wrong, status = %d, size = %zu\n", status, size);
        layout_.clear();
        // Without the memory the capture fails, and delivers a frame of its own.
        if (is_shortage(status)) check_cl(status, "clCreateBuffer");
        return false;
      }
      classes_[size].push_back({buffer});
      total += size;
    }
  }
  HDR_LOGW(8, " !!!!!!!!!!!!!!!!!!!!!! total gpu mem = %zu M\n", total >> 20);
  return true;
}

void GpuBufferPool::end_capture() {
  const std::lock_guard lock(mutex_);
  for (auto& [size, nodes] : classes_) {
    for (GpuMemNode& node : nodes) {
      if (!node.used) HDR_LOGD("!!!!!! GPU MEM size==%zu never been used!!! ", size);
      if (!node.available) HDR_LOGW(4, "there is gpu_mems not returned , size = %zu\n", size);
      node.used = false;
    }
  }
}

void GpuBufferPool::release() {
  const std::lock_guard lock(mutex_);
  release_all();
}

void GpuBufferPool::release_all() {
  for (const auto& [size, nodes] : classes_) {
    for (const GpuMemNode& node : nodes) {
      if (node.available) release_buffer(node.buffer);
    }
  }
  classes_.clear();
  layout_.clear();
  context_ = nullptr;
}

template <typename Predicate>
GpuBufferPool::GpuMemNode* GpuBufferPool::find_node(size_t size, Predicate matches) {
  auto size_class = classes_.lower_bound(size);
  for (int i = 0; i < kClassesSearched && size_class != classes_.end(); ++i, ++size_class) {
    const auto node = std::ranges::find_if(size_class->second, matches);
    if (node != size_class->second.end()) return &*node;
  }
  return nullptr;
}

cl_mem GpuBufferPool::get_gpu_mem(size_t size) {
  const std::lock_guard lock(mutex_);
  if (GpuMemNode* node = find_node(size, [](const GpuMemNode& n) { return n.available; })) {
    node->available = false;
    node->used = true;
    ++taken_count_;
    return node->buffer;
  }

  HDR_LOGW(8, "------------------------------------------||||||-----need new gpu mem : %zu\n",
           size);
  cl_int status = CL_SUCCESS;
  cl_mem buffer = clCreateBuffer(context_, kBufferFlags, size, nullptr, &status);
  if (status == CL_SUCCESS) {
    ++taken_count_;
    return buffer;
  }
  HDR_LOGE("cccccccccccccccccccccccccccccccccccccc------clCreateBuffer fail size = %zu, err = %d\n",
           size, status);
  return nullptr;
}

void GpuBufferPool::return_gpu_mem(cl_mem buffer, size_t size) {
  const std::lock_guard lock(mutex_);
  --taken_count_;
  if (GpuMemNode* node = find_node(size, [&](const GpuMemNode& n) { return n.buffer == buffer; })) {
    node->available = true;
  } else {
    release_buffer(buffer);
  }
}

int GpuBufferPool::taken_count() const {
  const std::lock_guard lock(mutex_);
  return taken_count_;
}

void GpuBufferPool::print(const std::string& title) const {
  const std::lock_guard lock(mutex_);
  HDR_PRINT("\nGPU memory pool snapshot === %s ===\n", title.c_str());
  for (const auto& [size, nodes] : classes_) {
    const auto taken = std::ranges::count(nodes, false, &GpuMemNode::available);
    HDR_PRINT("GPU memory pool snapshot === %zu: %td/%zu\n", size, taken, nodes.size());
  }
  HDR_PRINT("\n");
}

}  // namespace qohdr
