// Says each ONNX operator that the engine has in the engine's terms, as a model converter would.
#pragma once

#include <functional>

#include "tests/vexa/onnx/onnx_case.h"
#include "tests/vexa/support/cpu_rig.h"

namespace vexa::test {

struct EngineCall {
  std::string type;
  std::vector<TestTensor> inputs;
  Args args = {};
  std::vector<DataType> output_types = {};
  double tolerance = 1e-5;
};

// Where the engine only takes images, an adapter gives the case's tensors four axes. It never
// changes an expected value.
using OnnxAdapter = std::function<EngineCall(OnnxCase&)>;

// By ONNX operator.
const std::map<std::string, OnnxAdapter>& OnnxAdapters();

}  // namespace vexa::test
