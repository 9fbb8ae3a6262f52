/*
 * Wraps a caller's memory block without copying it, checks that its description makes sense, and
 * lets the shape change within the capacity it was built with.
 */
#include "vexa/core/vexa_tensor.h"

#include <utility>

#include "vexa/utils/check.h"
#include "vexa/utils/math.h"

namespace vexa {

VexaTensor::VexaTensor(Shape shape, std::shared_ptr<void> data, DataFormat format,
                       IDataType data_type, MemoryType memory_type)
    : shape_(std::move(shape)),
      buffer_shape_(shape_),
      data_(std::move(data)),
      format_(format),
      data_type_(data_type),
      memory_type_(memory_type) {}

void VexaTensor::Validate() const {
  if (data_ == nullptr) VEXA_REFUSE("'data.get()' Must not be NULL");
  const DataFormat format = format_;
  VEXA_REQUIRE(format == DataFormat::NONE || format == DataFormat::NHWC ||
                   format == DataFormat::NCHW || format == DataFormat::OIHW,
               "An input's data format is NONE, NHWC, NCHW or OIHW.");
  const IDataType data_type = data_type_;
  // Both ends are exclusive, so the codes 1 to 8 pass.
  VEXA_REQUIRE(data_type > IDT_INVALID && data_type < IDT_END, "Invalid data type");
}

void VexaTensor::Reshape(const Shape& shape) {
  const index_t buffer_size = ElementCount(buffer_shape_);
  // Capacity comes from the shape as built, not the current one: a tensor built as {2, 3} can
  // shrink to {1, 3} and later become {3, 2}, but {7} is refused.
  VEXA_REQUIRE(ElementCount(shape) <= buffer_size, "Output size exceeds buffer size: shape", shape,
               " vs buffer size ", buffer_size);
  shape_ = shape;
}

}  // namespace vexa
