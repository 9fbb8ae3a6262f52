#include "tests/vexa/opencl/cpu_twin.h"

#include <algorithm>
#include <cmath>

#include "tests/vexa/opencl/gpu_rig.h"
#include "vexa/runtimes/opencl/core/opencl_util.h"

namespace vexa::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;
using Outputs = std::vector<TestTensor>;

std::string OutputName(int index) { return MakeString("output", index, ":"); }

DataFormat FormatFor(const Shape& shape) {
  return shape.size() == 4 ? DataFormat::NHWC : DataFormat::NONE;
}

// With values that a half holds exactly, so that the twins start from the same numbers.
OpCase RoundedToHalf(OpCase op) {
  for (OpInput& input : op.inputs) {
    TestTensor& value = input.value;
    if (value.dtype != DT_FLOAT) continue;
    value = Floats(value.shape, Halves(value.shape, value.values()).values());
  }
  return op;
}

// Other activations from the same range.
TestTensors Reversed(TestTensors inputs) {
  for (auto& [name, value] : inputs) {
    if (value.dtype != DT_FLOAT) continue;
    std::vector<float> values = value.values();
    std::ranges::reverse(values);
    value = Floats(value.shape, values);
  }
  return inputs;
}

TestGraph GraphOf(const OpCase& op, DataType dtype, const std::vector<Shape>& output_shapes) {
  TestGraph graph;
  graph.net.set_data_type(dtype);
  Args args = op.args;
  const auto add_default = [&args](const Arg& arg) {
    const auto name = [](const Arg& given) { return given.def.name(); };
    if (std::ranges::count(args, name(arg), name) == 0) args.push_back(arg);
  };
  add_default({"T", dtype});

  Names inputs;
  for (const auto& [value, is_weight] : op.inputs) {
    const std::string& name = inputs.emplace_back(MakeString("input", inputs.size()));
    if (is_weight) {
      const bool narrow = dtype == DT_HALF && value.dtype == DT_FLOAT;
      graph.Weight(name, narrow ? Halves(value.shape, value.values()) : value);
      continue;
    }
    graph.Input(name, value, FormatFor(value.shape));
    if (value.shape.size() == 4) {
      add_default({"data_format", DataFormat::AUTO});
      add_default({"has_data_format", 1});
    }
  }

  Names outputs;
  for (int i = 0; i < op.output_count; ++i) graph.Output(outputs.emplace_back(OutputName(i)));
  graph.Op(op.type, inputs, outputs, args, output_shapes);
  return graph;
}

// In NHWC, wherever they were computed.
Outputs OutputsOf(GpuRig& rig, int count) {
  Outputs outputs;
  for (int i = 0; i < count; ++i) {
    const Tensor& tensor = *rig.workspace().GetTensor(OutputName(i));
    const bool planar = tensor.data_format() == DataFormat::NCHW && tensor.dim_size() == 4;
    outputs.push_back(planar ? Permuted(ValueOf(tensor), kNchwToNhwc) : ValueOf(tensor));
  }
  return outputs;
}

// The outputs, also as the operator left them before any conversion.
std::vector<const Tensor*> WrittenTensors(GpuRig& rig) {
  std::vector<const Tensor*> tensors;
  for (const std::string& name : rig.workspace().Tensors()) {
    if (name.starts_with("output")) tensors.push_back(rig.workspace().GetTensor(name));
  }
  return tensors;
}

bool PaddingIsFinite(const Tensor& image) {
  const Nhwc shape(image.shape());
  const std::vector<float> lanes = PixelsOf(image).values();
  const index_t row_pixels = image.buffer_shape()[0];
  for (index_t i = 0; i < std::ssize(lanes); ++i) {
    const index_t channel = i / 4 % row_pixels / shape.width * 4 + i % 4;
    if (channel >= shape.channels && !std::isfinite(lanes[i])) return false;
  }
  return true;
}

AssertionResult RunsLike(GpuRig& rig, const TestTensors& inputs, const Outputs& expected,
                         double tolerance, RuntimeType place) {
  if (const VexaStatus status = rig.Run(inputs); !status.ok()) {
    return AssertionFailure() << status.information();
  }
  const std::vector<const Tensor*> written = WrittenTensors(rig);
  const bool on_cpu = std::ranges::count(written, CPU_BUFFER, &Tensor::memory_type) > 0;
  if (on_cpu != (place == RT_CPU))
    return AssertionFailure() << "ran on the " << (on_cpu ? "CPU" : "GPU");

  const Outputs actual = OutputsOf(rig, std::ssize(expected));
  for (size_t i = 0; i < expected.size(); ++i) {
    if (auto near = Near(actual[i], expected[i], tolerance); !near)
      return near << " in output " << i;
  }
  for (const Tensor* tensor : written) {
    if (tensor->memory_type() == GPU_IMAGE && !PaddingIsFinite(*tensor)) {
      return AssertionFailure() << "a padding lane is not finite";
    }
  }
  return AssertionSuccess();
}

AssertionResult MatchesInType(const OpCase& op, MemoryType mem_type, DataType dtype,
                              RuntimeType place) {
  const TestGraph twin = GraphOf(op, DT_FLOAT, {});
  const TestTensors inputs[] = {twin.inputs, Reversed(twin.inputs)};
  std::vector<Outputs> expected;
  for (const TestTensors& given : inputs) {
    GpuRig rig(mem_type);
    VexaStatus status = rig.Load(twin, RT_CPU);
    if (status.ok()) status = rig.Run(given);
    if (!status.ok()) return AssertionFailure() << "the CPU twin: " << status.information();
    expected.push_back(OutputsOf(rig, op.output_count));
  }

  std::vector<Shape> shapes;
  for (const TestTensor& output : expected[0]) shapes.push_back(output.shape);
  GpuRig rig(mem_type);
  if (const VexaStatus status = rig.Load(GraphOf(op, dtype, shapes)); !status.ok()) {
    return AssertionFailure() << status.information();
  }
  const double tolerance = dtype == DT_FLOAT ? 1e-4 : 1e-2;
  for (size_t run = 0; run < expected.size(); ++run) {
    AssertionResult result = RunsLike(rig, inputs[run], expected[run], tolerance, place);
    if (!result) return result << " of run " << run;
  }
  return AssertionSuccess();
}

AssertionResult Matches(const OpCase& op, MemoryType mem_type, RuntimeType place) {
  for (const DataType dtype : {DT_FLOAT, DT_HALF}) {
    AssertionResult result =
        MatchesInType(dtype == DT_HALF ? RoundedToHalf(op) : op, mem_type, dtype, place);
    if (result) continue;
    result << ": " << op.type << " in " << DataTypeToString(dtype)
           << (mem_type == GPU_IMAGE ? " images" : " buffers") << " on";
    for (const OpInput& input : op.inputs) result << MakeString(" ", input.value.shape);
    return result;
  }
  return AssertionSuccess();
}

}  // namespace

OpInput Weight(TestTensor value) {
  OpInput input(std::move(value));
  input.is_weight = true;
  return input;
}

AssertionResult MatchesCpuTwin(const OpCase& op, MemoryType mem_type) {
  return Matches(op, mem_type, RT_OPENCL);
}

AssertionResult FallsBackToCpu(const OpCase& op, MemoryType mem_type) {
  return Matches(op, mem_type, RT_CPU);
}

GpuResult TryOnGpu(const OpCase& op, const std::vector<Shape>& output_shapes, MemoryType mem_type,
                   DataType dtype) {
  const TestGraph graph = GraphOf(op, dtype, output_shapes);
  GpuRig rig(mem_type);
  GpuResult result = {rig.Load(graph), {}};
  if (result.status.ok()) result.status = rig.Run(graph.inputs);
  if (result.status.ok()) result.outputs = OutputsOf(rig, op.output_count);
  return result;
}

}  // namespace vexa::test
