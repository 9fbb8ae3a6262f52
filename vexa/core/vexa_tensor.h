#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexa/core/enums.h"

namespace vexa {

// A caller's element type. The values between the named ones are valid, but no flow takes them.
enum IDataType : int32_t { IDT_INVALID = 0, IDT_FLOAT = 1, IDT_INT32 = 4, IDT_END = 9 };

// Describes a dense block of the caller's memory, and shares it. It never allocates or copies
// elements. An engine that is handed a tensor that makes no sense answers VEXA_INVALID_ARGS.
class VexaTensor {
 public:
  VexaTensor() = default;
  // `data` holds at least the shape's elements; for GPU memory it is the device's memory object.
  VexaTensor(std::vector<int64_t> shape, std::shared_ptr<void> data,
             DataFormat format = DataFormat::NHWC, IDataType data_type = IDT_FLOAT,
             MemoryType memory_type = CPU_BUFFER);

  // After a run, an output tensor has the shape of the result.
  const std::vector<int64_t>& shape() const { return shape_; }

  template <typename T = void>
  std::shared_ptr<T> data() const {
    return std::static_pointer_cast<T>(data_);
  }

  DataFormat data_format() const { return format_; }
  IDataType data_type() const { return data_type_; }
  MemoryType memory_type() const { return memory_type_; }

 private:
  friend class BaseFlow;

  // Refuses a tensor without data, or with an unknown format or type.
  void Validate() const;
  // Refuses more elements than the tensor was built for.
  void Reshape(const std::vector<int64_t>& shape);

  std::vector<int64_t> shape_;
  std::vector<int64_t> buffer_shape_;  // as built
  std::shared_ptr<void> data_;
  DataFormat format_ = DataFormat::NONE;
  IDataType data_type_ = IDT_INVALID;
  MemoryType memory_type_ = CPU_BUFFER;
};

using VexaTensorMap = std::map<std::string, VexaTensor>;

}  // namespace vexa
