/*
 * Builds the protobuf net of a TestGraph piece by piece. Input keeps the value beside its
 * declaration, Weight appends bytes to one blob and records where they lie, and Op links operators
 * by the names of their tensors. The methods return references to the new messages, so that a test
 * can set further fields.
 */
#include "tests/vexa/support/test_graph.h"

#include <cstdlib>

namespace vexa::test {
namespace {

// Test graphs seldom declare their shapes, and each output without one draws a warning.
const bool kLogsErrorsOnly = setenv("VEXA_CPP_MIN_LOG_LEVEL", "ERROR", /*replace=*/0) == 0;

// Shared by Input and Output, so that both declare their tensors in the same way.
InputOutputInfo& Describe(InputOutputInfo& info, const std::string& name, const Shape& shape,
                          DataFormat format, DataType dtype) {
  info.set_name(name);
  info.mutable_dims()->Assign(shape.begin(), shape.end());
  info.set_data_format(static_cast<int>(format));
  info.set_data_type(dtype);
  return info;
}

}  // namespace

Arg::Arg(const std::string& name, float value) {
  def.set_name(name);
  def.set_f(value);
}

Arg::Arg(const std::string& name, const std::string& value) {
  def.set_name(name);
  def.set_s(value);
}

// Lets a braced list such as {1, 0} be written in place. It goes on to the int64 vector
// constructor, as the int one does, so all three fill the same field.
Arg::Arg(const std::string& name, std::initializer_list<int64_t> values)
    : Arg(name, std::vector<int64_t>(values)) {}

Arg::Arg(const std::string& name, const std::vector<int>& values) : Arg(name, ToShape(values)) {}

Arg::Arg(const std::string& name, const std::vector<int64_t>& values) {
  def.set_name(name);
  def.mutable_ints()->Assign(values.begin(), values.end());
}

Arg::Arg(const std::string& name, const std::vector<float>& values) {
  def.set_name(name);
  def.mutable_floats()->Assign(values.begin(), values.end());
}

InputOutputInfo& TestGraph::Input(const std::string& name, TestTensor value, DataFormat format) {
  // The value is moved into the map first, so the shape and type are read from the stored tensor
  // and not from the emptied parameter.
  const TestTensor& input = inputs[name] = std::move(value);
  return Describe(*net.add_input_info(), name, input.shape, format, input.dtype);
}

ConstTensor& TestGraph::Weight(const std::string& name, const TestTensor& value) {
  // Starts each weight at a multiple of 4 bytes. After 5 bytes of uint8 data the blob grows to 8,
  // and the next weight has offset 8.
  weights.resize(RoundUp(std::ssize(weights), sizeof(float)));
  ConstTensor& weight = *net.add_tensors();
  weight.set_name(name);
  weight.mutable_dims()->Assign(value.shape.begin(), value.shape.end());
  weight.set_data_type(value.dtype);
  // The size counts elements while the offset counts bytes. The offset has to be taken after the
  // rounding and before the insertion.
  weight.set_data_size(ElementCount(value.shape));
  weight.set_offset(std::ssize(weights));
  weights.insert(weights.end(), value.bytes.begin(), value.bytes.end());
  return weight;
}

OperatorDef& TestGraph::Op(const std::string& type, const Names& inputs, const Names& outputs,
                           const Args& args, const std::vector<Shape>& output_shapes) {
  OperatorDef& op = *net.add_op();
  // An operator needs at least one output, as at(0) throws on an empty list.
  op.set_name(outputs.at(0));
  op.set_type(type);
  for (const std::string& input : inputs) op.add_input(input);
  for (const std::string& output : outputs) op.add_output(output);
  for (const Arg& arg : args) *op.add_arg() = arg.def;
  // With no shapes given, the operator's output_shape field stays empty.
  for (const Shape& shape : output_shapes) {
    op.add_output_shape()->mutable_dims()->Assign(shape.begin(), shape.end());
  }
  return op;
}

InputOutputInfo& TestGraph::Output(const std::string& name, const Shape& shape, DataFormat format,
                                   DataType dtype) {
  return Describe(*net.add_output_info(), name, shape, format, dtype);
}

}  // namespace vexa::test
