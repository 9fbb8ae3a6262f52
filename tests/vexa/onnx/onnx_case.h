// Reads the operator test vectors that ONNX publishes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/vexa/support/test_tensor.h"

namespace vexa::test {

// A model of one node, with its inputs and the outputs that they must give. Doubles are read as
// floats, 64-bit integers as 32-bit ones and booleans as bytes. A tensor of a type that the engine
// lacks, like an omitted input, is DT_INVALID.
struct OnnxCase {
  std::vector<TestTensor> inputs;
  std::vector<TestTensor> outputs;

  // The attributes. A single integer is a list of one, and a tensor stands for its first float.
  std::map<std::string, Shape> ints;
  std::map<std::string, float> floats;
  std::map<std::string, std::string> texts;

  Shape List(const std::string& name, const Shape& fallback = {}) const;
  index_t Int(const std::string& name, index_t fallback) const { return List(name, {fallback})[0]; }
  float Float(const std::string& name, float fallback) const;
  std::string Text(const std::string& name, const std::string& fallback) const;

  bool HasInput(size_t index) const {
    return index < inputs.size() && inputs[index].dtype != DT_INVALID;
  }
  // Newer versions of an operator take as an input what older ones have as an attribute.
  Shape ListOrInput(const std::string& name, size_t index) const {
    return HasInput(index) ? inputs[index].values<index_t>() : List(name);
  }
  float FloatOrInput(const std::string& name, size_t index, float fallback) const {
    return HasInput(index) ? inputs[index].values().at(0) : Float(name, fallback);
  }
};

// The names of the cases of one node, such as "node/test_add", by the node's operator.
std::map<std::string, std::vector<std::string>> ListOnnxCases();

OnnxCase ReadOnnxCase(const std::string& name);

}  // namespace vexa::test
