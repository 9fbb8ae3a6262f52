/*
 * Answers questions about a graph by scanning its weight records or reading an argument, without
 * touching the weight data.
 */
#include "vexa/core/proto/net_def_helper.h"

#include <algorithm>
#include <limits>

#include "vexa/core/proto/arg_helper.h"
#include "vexa/utils/check.h"

namespace vexa {

// Takes the furthest end, not the sum, so gaps count: 16 bytes at offset 0 and 8 at offset 64 give
// 72. A graph without weights gives 0.
index_t GetModelValidSize(const NetDef& net_def) {
  index_t valid_size = 0;
  for (const ConstTensor& tensor : net_def.tensors()) {
    VEXA_REQUIRE(ElementCount(ToShape(tensor.dims())) == tensor.data_size(),
                 "Tensor's data_size not equal with the shape");
    const index_t bytes = tensor.data_size() * GetEnumTypeSize(tensor.data_type());
    // Comparing against the maximum less `bytes` keeps the addition below from overflowing.
    VEXA_REQUIRE(
        tensor.offset() >= 0 && tensor.offset() <= std::numeric_limits<index_t>::max() - bytes,
        tensor.name());
    valid_size = std::max(valid_size, tensor.offset() + bytes);
  }
  return valid_size;
}

bool HasHalfTensor(const NetDef& net_def) {
  return std::ranges::count(net_def.tensors(), DT_HALF, &ConstTensor::data_type) > 0;
}

bool HasQuantizedTensor(const NetDef& net_def) {
  return std::ranges::any_of(net_def.tensors(), &ConstTensor::quantized);
}

bool IsQuantizedModel(const NetDef& net_def) {
  return ProtoArgHelper::GetOptionalArg(net_def, "quantize_flag", 0) == 1;
}

}  // namespace vexa
