#pragma once

#include <memory>
#include <string>

#include "vexa/core/memory/buffer.h"
#include "vexa/utils/check.h"

namespace vexa {

class Runtime;

// A name, a shape and a layout over a `Buffer`, which has the element type and the memory. A new
// tensor has no memory: it comes from the planner, from `Resize` or from `ReuseTensorBuffer`.
class Tensor {
 public:
  // Keeps device memory mapped for its life, and throws if it cannot. Mappings may nest.
  class MappingGuard {
   public:
    explicit MappingGuard(const Tensor* tensor, bool wait = true);  // the tensor may be null
    MappingGuard(MappingGuard&&) = default;
    ~MappingGuard();

   private:
    // Not the tensor, which may be given another buffer meanwhile.
    Runtime* runtime_ = nullptr;
    std::shared_ptr<Buffer> buffer_;
  };

  Tensor(Runtime* runtime, DataType dtype, MemoryType memory_type, Shape shape = {},
         bool is_weight = false, std::string name = "",
         BufferContentType content_type = IN_OUT_CHANNEL);
  // In the memory type that the runtime's operators use.
  Tensor(Runtime* runtime, DataType dtype, Shape shape = {}, bool is_weight = false,
         std::string name = "", BufferContentType content_type = IN_OUT_CHANNEL);
  Tensor(const Tensor&) = delete;
  Tensor& operator=(const Tensor&) = delete;

  const std::string& name() const { return name_; }
  Runtime* runtime() const { return runtime_; }
  DataType dtype() const { return buffer_->data_type; }
  void SetDtype(DataType dtype);
  MemoryType memory_type() const { return buffer_->mem_type; }

  // Shape.

  const Shape& shape() const { return shape_; }
  index_t dim_size() const { return static_cast<index_t>(shape_.size()); }
  index_t dim(size_t index) const {
    VEXA_REQUIRE(index < shape_.size(), name_, ": Dim out of range: ", index, " >= ", dim_size());
    return shape_[index];
  }
  index_t size() const { return ElementCount(shape_); }
  index_t raw_size() const { return size() * element_size(); }  // bytes

  // Sets the shape and leaves the memory alone: before there is any, or after `ReuseTensorBuffer`.
  void SetShape(Shape shape) { shape_ = std::move(shape); }
  // Sets the shape that the operator's definition declares.
  void SetShapeConfigured(const Shape& shape) { shape_ = shape_configured_ = shape; }
  // The larger of the current and the declared extent on each axis.
  Shape max_shape() const;
  index_t max_size() const { return ElementCount(max_shape()); }
  index_t raw_max_size() const { return max_size() * element_size(); }

  // Memory.

  // Keeps the memory if the shape fits into it, and takes private memory otherwise. The contents
  // are then lost.
  VexaStatus Resize(const Shape& shape);
  VexaStatus ResizeLike(const Tensor& other) { return Resize(other.shape()); }
  VexaStatus ResizeLike(const Tensor* other) { return Resize(other->shape()); }
  // Shares the other's buffer from now on. The shape stays. An operator that does this to its
  // output must say so in `Operation::InPlaceInputIndex`.
  void ReuseTensorBuffer(const Tensor& other);

  Buffer* buffer() const { return buffer_.get(); }
  const Shape& buffer_shape() const { return buffer_->dims; }
  index_t buffer_offset() const { return buffer_->offset(); }

  // The elements in host memory. Refused if there are none, as for device memory that is not
  // mapped, or if T is not as wide as an element.
  template <typename T>
  const T* data() const {
    return static_cast<const T*>(HostData(sizeof(T)));
  }
  template <typename T>
  T* mutable_data() {
    return static_cast<T*>(HostData(sizeof(T)));
  }
  const void* raw_data() const { return HostData(element_size()); }
  void* raw_mutable_data() { return HostData(element_size()); }

  void CopyBytes(const void* source, size_t bytes);
  // Takes over the other's type, shape and elements. One of the two must be in host memory.
  VexaStatus Copy(const Tensor& other);
  // Zeroes the whole buffer.
  void Clear();

  VexaStatus Map(bool wait) const { return Map(runtime_, *buffer_, wait); }
  void UnMap() const { UnMap(runtime_, *buffer_); }

  // Layout and role.

  DataFormat data_format() const { return data_format_; }
  void SetDataFormat(DataFormat format) { data_format_ = format; }
  BufferContentType content_type() const { return content_type_; }
  uint32_t content_param() const { return content_param_; }  // a Winograd filter's block size
  void SetContentType(BufferContentType type, uint32_t param = 0) {
    content_type_ = type;
    content_param_ = param;
  }
  bool is_weight() const { return is_weight_; }
  void SetIsWeight(bool is_weight) { is_weight_ = is_weight; }
  // A weight is unused when a converted copy has taken its place.
  bool unused() const { return unused_; }
  void MarkUnused() { unused_ = true; }

  // Quantization.

  float scale() const { return scale_; }
  void SetScale(float scale) { scale_ = scale; }
  int32_t zero_point() const { return zero_point_; }
  void SetZeroPoint(int32_t zero_point) { zero_point_ = zero_point; }
  float minval() const { return minval_; }
  void SetMinVal(float minval) { minval_ = minval; }
  float maxval() const { return maxval_; }
  void SetMaxVal(float maxval) { maxval_ = maxval; }

  // Logs every element.
  void DebugPrint() const;

 private:
  friend class Runtime;

  static VexaStatus Map(Runtime* runtime, Buffer& buffer, bool wait);
  static void UnMap(Runtime* runtime, Buffer& buffer);

  index_t element_size() const;
  void* HostData(index_t element_bytes) const;

  Shape shape_;
  Runtime* runtime_;
  Shape shape_configured_;
  std::shared_ptr<Buffer> buffer_;  // never null
  bool unused_ = false;
  std::string name_;
  bool is_weight_;
  float scale_ = 0;
  int32_t zero_point_ = 0;
  float minval_ = 0;
  float maxval_ = 0;
  DataFormat data_format_ = DataFormat::NONE;
  BufferContentType content_type_;
  uint32_t content_param_ = 0;
};

}  // namespace vexa
