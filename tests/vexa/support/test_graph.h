#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/vexa/support/test_tensor.h"

namespace vexa::test {

using Names = std::vector<std::string>;
using TestTensors = std::map<std::string, TestTensor>;

// An argument: {"axis", 1}, {"alpha", 0.5f}, {"mode", "floor"}, {"strides", {2, 2}},
// {"coeff", std::vector<float>{1, 2}} or {"T", DT_INT32}.
struct Arg {
  template <typename T>
  requires std::is_integral_v<T> || std::is_enum_v<T> Arg(const std::string& name, T value) {
    def.set_name(name);
    def.set_i(static_cast<int64_t>(value));
  }
  Arg(const std::string& name, float value);
  Arg(const std::string& name, const std::string& value);
  Arg(const std::string& name, std::initializer_list<int64_t> values);
  Arg(const std::string& name, const std::vector<int>& values);
  Arg(const std::string& name, const std::vector<int64_t>& values);
  Arg(const std::string& name, const std::vector<float>& values);

  Argument def;
};
using Args = std::vector<Arg>;

// A graph named "default_graph" with its weight blob and the values of its inputs.
struct TestGraph {
  TestGraph() { net.set_name("default_graph"); }

  InputOutputInfo& Input(const std::string& name, TestTensor value,
                         DataFormat format = DataFormat::NONE);
  ConstTensor& Weight(const std::string& name, const TestTensor& value);
  // Named after its first output. Without `output_shapes` the outputs get private memory.
  OperatorDef& Op(const std::string& type, const Names& inputs, const Names& outputs,
                  const Args& args = {}, const std::vector<Shape>& output_shapes = {});
  // Only an engine needs more than the name.
  InputOutputInfo& Output(const std::string& name, const Shape& shape = {},
                          DataFormat format = DataFormat::NONE, DataType dtype = DT_FLOAT);

  NetDef net;
  std::vector<unsigned char> weights;
  TestTensors inputs;
};

}  // namespace vexa::test
