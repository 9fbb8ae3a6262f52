#include "vexa/runtimes/opencl/core/build_options.h"

#include "vexa/utils/check.h"

namespace vexa {

std::string DataTypeToCLType(DataType dt) {
  switch (dt) {
    case DT_FLOAT:
      return "float";
    case DT_UINT8:
      return "uchar";
    case DT_HALF:
      return "half";
    case DT_RESERVED_9:
      return "ushort";
    default:
      VEXA_REFUSE("Unsupported data type: ", dt);
  }
}

std::string DataTypeToCLCmdType(DataType dt) {
  if (dt == DT_FLOAT) return "f";
  if (dt == DT_HALF) return "h";
  VEXA_REFUSE("Not supported data type for opencl cmd data type");
}

BuildOptions::BuildOptions(DataType dt) {
  Define("DATA_TYPE", DataTypeToCLType(dt));
  Define("CMD_DATA_TYPE", DataTypeToCLCmdType(dt));
}

BuildOptions::BuildOptions(DataType input, DataType output) {
  Define("IN_DATA_TYPE", DataTypeToCLType(input));
  Define("DATA_TYPE", DataTypeToCLType(output));
}

BuildOptions& BuildOptions::Define(std::string_view name) {
  list_.insert(std::string("-D").append(name));
  return *this;
}

BuildOptions& BuildOptions::Define(std::string_view name, std::string_view value) {
  return Define(std::string(name).append("=").append(value));
}

BuildOptions& BuildOptions::Define(std::string_view name, index_t value) {
  return Define(name, std::to_string(value));
}

}  // namespace vexa
