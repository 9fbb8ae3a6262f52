/*
 * Renders a graph as readable text, one brace-delimited block per operator in graph order.
 * DebugString streams each operator through Describe, which turns numeric codes into names with
 * NameOf; a code that is not in the table prints as "Unknown" instead of failing.
 */
#include <map>

#include "vexa/core/adapter/net_def_adapter.h"

namespace vexa {
namespace {

// The map is a temporary that dies with the call, but the pointers in it lead to string literals,
// so the result stays valid.
template <typename Code>
const char* NameOf(Code code, const std::map<Code, const char*>& names) {
  return names.contains(code) ? names.at(code) : "Unknown";
}

void Describe(const OperatorDef& op, std::ostream& text) {
  using enum DataFormat;
  const char* runtime = NameOf<int>(op.device_type(), {{RT_CPU, "CPU"}, {RT_OPENCL, "GPU"}});
  const char* format =
      NameOf(OpDataFormat(op),
             {{NONE, "NONE"}, {NHWC, "NHWC"}, {NCHW, "NCHW"}, {OIHW, "OIHW"}, {AUTO, "AUTO"}});
  const char* memory =
      NameOf(OpMemoryType(op),
             {{CPU_BUFFER, "CPU_BUFFER"}, {GPU_BUFFER, "GPU_BUFFER"}, {GPU_IMAGE, "GPU_IMAGE"}});

  text << "\n{\n  name: " << op.name() << "\n  type: " << op.type() << "\n  runtime: " << runtime
       << "\n  data type: " << DataTypeToString(OpDataType(op)) << "\n  data format: " << format
       << "\n  memory type: " << memory << "\n  inputs: [";
  for (const std::string& input : op.input()) text << input << ", ";
  text << "]\n  outputs: [";
  for (const std::string& output : op.output()) text << output << ", ";
  text << "]\n  output shapes: [";
  for (const OutputShape& shape : op.output_shape()) {
    text << "(";
    // Dimensions 2 and 3 print as "(2,3,) ".
    for (const index_t extent : shape.dims()) text << extent << ",";
    text << ") ";
  }
  text << "]\n}";
}

}  // namespace

std::string NetDefAdapter::DebugString(const NetDef& net_def) {
  std::ostringstream text;
  for (const OperatorDef& op : net_def.op()) Describe(op, text);
  return text.str();
}

}  // namespace vexa
