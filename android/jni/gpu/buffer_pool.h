// The GPU buffers of a capture, made up front in the sizes that its kind of capture asks for. They
// stay for the next capture of the same size and kind, since fresh memory is dear.
#pragma once

#include <CL/cl.h>
#include <qohdr/qohdr.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qohdr {

// Safe to use from any thread.
class GpuBufferPool {
 public:
  // Keeps the buffers that it holds if they are the ones asked for, else makes them anew. False if
  // a buffer could not be created; throws if the memory ran short.
  bool fill(cl_context context, int width, int height, const HDRMetaData& meta);
  // Logs the buffers that the capture left unused or did not give back, and keeps them all.
  void end_capture();
  // Frees all buffers but those still taken, which are freed when they come back.
  void release();

  // A buffer of at least `size` bytes: from the pool if one fits closely, else a new one. Null if
  // that cannot be created.
  cl_mem get_gpu_mem(size_t size);
  // `size` is what was asked for.
  void return_gpu_mem(cl_mem buffer, size_t size);

  // How many buffers have been handed out and not returned, pooled or new.
  // No capture calls this; its tests do.
  int taken_count() const;

  // How many buffers of each size are taken, on standard output.
  void print(const std::string& title) const;

 private:
  struct GpuMemNode {
    cl_mem buffer;
    bool available = true;
    bool used = false;  // at any time during this capture
  };

  // Makes the buffers that layout_ asks for, as fill() says.
  bool create_buffers();
  template <typename Predicate>
  GpuMemNode* find_node(size_t size, Predicate matches);
  void release_all();

  mutable std::mutex mutex_;
  cl_context context_ = nullptr;
  int taken_count_ = 0;
  std::map<size_t, int> layout_;                       // buffer counts by size, as asked for
  std::map<size_t, std::vector<GpuMemNode>> classes_;  // by size in bytes
};

}  // namespace qohdr
