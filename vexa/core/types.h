// The element types of tensors.
#pragma once

#include <string>

#include "vexa/core/enums.h"
#include "vexa/proto/vexa.pb.h"
#include "vexa/utils/half.h"
#include "vexa/utils/math.h"

namespace vexa {

// Empty for a code without a name.
std::string DataTypeToString(DataType dt);

// Bytes per element.
index_t GetEnumTypeSize(DataType dt);

bool DataTypeCanUseMemcpy(DataType dt);

// The code of a C++ type. DT_FLOAT16 is stored as `half` too.
template <typename T>
inline constexpr DataType kDataTypeOf = DT_INVALID;
template <>
inline constexpr DataType kDataTypeOf<float> = DT_FLOAT;
template <>
inline constexpr DataType kDataTypeOf<uint8_t> = DT_UINT8;
template <>
inline constexpr DataType kDataTypeOf<half> = DT_HALF;
template <>
inline constexpr DataType kDataTypeOf<int32_t> = DT_INT32;

}  // namespace vexa
