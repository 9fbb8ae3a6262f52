#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "vexa/core/types.h"

namespace vexa {

// For how long memory is taken. Each kind has a pool of its own.
enum BufRentType : int32_t {
  RENT_PRIVATE = 0,  // by one tensor, for good
  RENT_SHARE = 1,    // by the planned tensors of a net, in turns
  RENT_SCRATCH = 2,  // until the next operator starts
  RENT_SLICE = 3,    // not taken at all: a view into another buffer
};

struct MemInfo {
  MemoryType mem_type = CPU_BUFFER;
  DataType data_type = DT_FLOAT;
  Shape dims;  // a buffer's element count, or an image's width and height

  index_t size() const { return ElementCount(dims); }
  index_t bytes() const { return size() * GetEnumTypeSize(data_type); }
};

// A description and the memory that it describes. The memory belongs to whoever handed it out.
class Buffer : public MemInfo {
 public:
  explicit Buffer(MemInfo info, void* memory = nullptr) : Buffer(std::move(info), memory, 0) {}

  // A view of exactly `info`, `offset` bytes into memory that may be anybody's.
  static Buffer Slice(MemInfo info, void* memory, index_t offset) {
    Buffer slice(std::move(info), memory, offset);
    slice.slice_bytes_ = slice.bytes();
    return slice;
  }

  // The host block or the device's memory object.
  template <typename T = void>
  T* memory() const {
    return static_cast<T*>(memory_);
  }
  index_t offset() const { return offset_; }
  // How far a slice may grow. For other buffers the memory manager knows.
  std::optional<index_t> slice_bytes() const { return slice_bytes_; }

  // The first element in host memory. Device memory has one only while it is mapped.
  template <typename T = void>
  T* data() const {
    return static_cast<T*>(data_);
  }
  void SetData(void* data) { data_ = data; }

  void SetDims(Shape new_dims) { dims = std::move(new_dims); }

 private:
  friend class Tensor;

  Buffer(MemInfo info, void* memory, index_t offset)
      : MemInfo(std::move(info)), memory_(memory), offset_(offset) {
    if (mem_type == CPU_BUFFER && memory != nullptr)
      data_ = static_cast<std::byte*>(memory) + offset;
  }

  void* memory_;
  index_t offset_;
  std::optional<index_t> slice_bytes_;
  void* data_ = nullptr;
  int open_mappings_ = 0;
};

}  // namespace vexa
