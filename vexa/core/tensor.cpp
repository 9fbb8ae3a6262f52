/*
 * Keeps a tensor's shape in step with the memory behind it, and gives host access to its elements.
 * The element type, memory type and mapping count sit in the Buffer, so a change there is seen by
 * each tensor that shares it. Device memory is first mapped, usually through a MappingGuard, and
 * then read or written through HostData, which refuses a buffer without a host pointer.
 */
#include "vexa/core/tensor.h"

#include <algorithm>
#include <cstring>

#include "vexa/core/runtime/runtime.h"

namespace vexa {
namespace {

// One line per run of the innermost axis.
template <typename Stored, typename Shown>
void PrintElements(const Tensor& tensor, std::ostream& stream) {
  const Stored* elements = tensor.data<Stored>();
  for (index_t i = 0, size = tensor.size(); i < size; ++i) {
    if (i > 0 && i % tensor.shape().back() == 0) stream << '\n';
    stream << static_cast<Shown>(elements[i]) << ", ";
  }
}

}  // namespace

Tensor::MappingGuard::MappingGuard(const Tensor* tensor, bool wait) {
  if (tensor == nullptr) return;
  // Mapping comes first: if it throws, the destructor does not run and there is no mapping to
  // undo.
  VEXA_THROW_IF_ERROR(tensor->Map(wait));
  runtime_ = tensor->runtime_;
  buffer_ = tensor->buffer_;
}

Tensor::MappingGuard::~MappingGuard() {
  // A moved-from guard has a null buffer_, so a mapping is undone only once.
  if (buffer_ != nullptr) UnMap(runtime_, *buffer_);
}

Tensor::Tensor(Runtime* runtime, DataType dtype, MemoryType memory_type, Shape shape,
               bool is_weight, std::string name, BufferContentType content_type)
    : shape_(std::move(shape)),
      runtime_(runtime),
      buffer_(std::make_shared<Buffer>(MemInfo{memory_type, dtype, {}})),
      name_(std::move(name)),
      is_weight_(is_weight),
      content_type_(content_type) {
  SetDtype(dtype);
}

Tensor::Tensor(Runtime* runtime, DataType dtype, Shape shape, bool is_weight, std::string name,
               BufferContentType content_type)
    : Tensor(runtime, dtype, runtime->GetUsedMemoryType(), std::move(shape), is_weight,
             std::move(name), content_type) {}

void Tensor::SetDtype(DataType dtype) {
  VEXA_REQUIRE(dtype != DataType::DT_INVALID);
  buffer_->data_type = dtype;
}

index_t Tensor::element_size() const {
  if (dtype() > DT_FLOAT16 && dtype() != DT_RESERVED_9) VEXA_REFUSE("Unknown type: ", dtype());
  return GetEnumTypeSize(dtype());
}

Shape Tensor::max_shape() const {
  if (shape_configured_.empty()) return shape_;
  VEXA_REQUIRE(shape_.size() == shape_configured_.size());
  // Taken axis by axis: {1, 8} with a declared {4, 2} gives {4, 8}.
  Shape larger(shape_.size());
  std::ranges::transform(shape_, shape_configured_, larger.begin(), std::ranges::max);
  return larger;
}

VexaStatus Tensor::Resize(const Shape& shape) {
  if (buffer_->memory() != nullptr && !buffer_->dims.empty() &&
      runtime_->CanReuseBuffer(*buffer_, shape, content_type_, content_param_)) {
    buffer_->SetDims(runtime_->ComputeBufDimFromTensorShape(memory_type(), shape, content_type_,
                                                            content_param_));
    shape_ = shape;
    return VEXA_SUCCESS;
  }

  VEXA_LOG(WARNING) << "Tensor::Resize, allocate private mem, name: " << name_
                    << ", new shape: " << MakeString(shape);
  // Should the allocation fail, the tensor must not claim more elements than its memory holds.
  Shape previous = std::exchange(shape_, Shape(shape));
  // The new shape must already be in place, since the allocation is sized from the tensor.
  // CatchAsStatus turns a throw into a status, so the rollback below still runs.
  VexaStatus status =
      CatchAsStatus([this] { return runtime_->AllocateBufferForTensor(this, RENT_PRIVATE); });
  if (!status.ok()) shape_ = std::move(previous);
  return status;
}

void Tensor::ReuseTensorBuffer(const Tensor& other) {
  // The runtime comes along because it is the one that has to map and unmap this buffer.
  runtime_ = other.runtime_;
  buffer_ = other.buffer_;
}

void* Tensor::HostData(index_t element_bytes) const {
  // Only widths are compared, so a DT_INT32 tensor can also be read as float.
  VEXA_REQUIRE(element_bytes == element_size(), name_, " has the type ", DataTypeToString(dtype()));
  VEXA_REQUIRE(buffer_->data() != nullptr, name_, " has no elements in host memory");
  return buffer_->data();
}

void Tensor::CopyBytes(const void* source, size_t bytes) {
  // With zero bytes, neither the source nor the host pointer is looked at, so both may be null.
  if (bytes == 0) return;
  VEXA_CHECK(static_cast<index_t>(bytes) <= buffer_->bytes());
  const MappingGuard guard(this);
  std::memcpy(raw_mutable_data(), source, bytes);
}

VexaStatus Tensor::Copy(const Tensor& other) {
  VEXA_CHECK(memory_type() == CPU_BUFFER || other.memory_type() == CPU_BUFFER,
             "If there is no CPU buffer, you should use Opencl Transform.");
  // The type goes first because Resize sizes the memory by it: going from DT_HALF to DT_FLOAT
  // doubles the bytes of the same shape. The scale and zero point are not taken over.
  SetDtype(other.dtype());
  VEXA_RETURN_IF_ERROR(ResizeLike(other));
  const MappingGuard guard(&other);
  CopyBytes(other.raw_data(), other.raw_size());
  return VEXA_SUCCESS;
}

// Unlike CopyBytes, this maps nothing itself, so device memory must already be mapped by the
// caller.
void Tensor::Clear() { std::memset(raw_mutable_data(), 0, buffer_->bytes()); }

VexaStatus Tensor::Map(Runtime* runtime, Buffer& buffer, bool wait) {
  if (buffer.mem_type == CPU_BUFFER || buffer.memory() == nullptr) return VEXA_SUCCESS;
  // Only the outermost mapping reaches the runtime, and the count rises only after it succeeds.
  if (buffer.open_mappings_ == 0) VEXA_RETURN_IF_ERROR(runtime->MapBuffer(&buffer, wait));
  ++buffer.open_mappings_;
  return VEXA_SUCCESS;
}

void Tensor::UnMap(Runtime* runtime, Buffer& buffer) {
  // The count is also zero for buffers that Map passed over, those in host memory or without
  // memory.
  if (buffer.open_mappings_ == 0 || --buffer.open_mappings_ > 0) return;
  // The runtime logs a failure, and there is nothing left to undo.
  static_cast<void>(runtime->UnMapBuffer(&buffer));
}

void Tensor::DebugPrint() const {
  std::ostringstream text;
  text << "Tensor " << name_ << " size: [";
  for (const index_t extent : shape_) text << extent << ", ";
  text << "], content:\n";
  const MappingGuard guard(this);
  switch (dtype()) {
    case DT_FLOAT:
      PrintElements<float, float>(*this, text);
      break;
    case DT_UINT8:
      PrintElements<uint8_t, int>(*this, text);
      break;
    case DT_HALF:
    case DT_FLOAT16:
      PrintElements<half, float>(*this, text);
      break;
    case DT_INT32:
      PrintElements<int32_t, int>(*this, text);
      break;
    // Other types are shown as 16-bit codes, and HostData refuses them if an element is not two
    // bytes wide.
    default:
      PrintElements<uint16_t, int>(*this, text);
  }
  VEXA_LOG(INFO) << text.str();
}

}  // namespace vexa
