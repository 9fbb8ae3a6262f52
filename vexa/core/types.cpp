/*
 * Turns element type codes into names and byte widths, and tells which of them qualify for memcpy;
 * the first two refuse DT_INVALID.
 */
#include "vexa/core/types.h"

#include "vexa/utils/check.h"

namespace vexa {

std::string DataTypeToString(DataType dt) {
  VEXA_REQUIRE(dt != DT_INVALID, "Not support Invalid data type");
  // A code above DT_BFLOAT16 yields an empty string, not a failure.
  return dt <= DT_BFLOAT16 ? DataType_Name(dt) : "";
}

index_t GetEnumTypeSize(DataType dt) {
  switch (dt) {
    case DT_UINT8:
      return 1;
    case DT_HALF:
    case DT_FLOAT16:
    case DT_RESERVED_7:
    case DT_RESERVED_9:
      return 2;
    case DT_FLOAT:
    case DT_INT32:
      return 4;
    default:
      VEXA_REFUSE("Unsupported data type: ", dt);
  }
}

bool DataTypeCanUseMemcpy(DataType dt) {
  return dt == DT_FLOAT || dt == DT_UINT8 || dt == DT_INT32 || dt == DT_FLOAT16 ||
         dt == DT_BFLOAT16;
}

}  // namespace vexa
