/*
 * Drives a VexaEngine with the values of a TestGraph. Init hands the engine the net, the names of
 * its inputs and outputs and the weight blob, and has to come before Run. Run builds fresh input
 * and output tensors from the graph's declarations, and Get then reads the outputs back as
 * TestTensors.
 */
#include "tests/vexa/support/engine_rig.h"

#include <algorithm>

namespace vexa::test {
namespace {

Names NamesOf(const google::protobuf::RepeatedPtrField<InputOutputInfo>& infos) {
  Names names;
  for (const InputOutputInfo& info : infos) names.push_back(info.name());
  return names;
}

DataFormat FormatOf(const InputOutputInfo& info) {
  return static_cast<DataFormat>(info.data_format());
}

}  // namespace

VexaTensor ToVexaTensor(const TestTensor& value, DataFormat format) {
  // The array is shared with the returned tensor, so the bytes live on after the TestTensor is
  // gone.
  const std::shared_ptr<unsigned char[]> data(new unsigned char[value.bytes.size()]);
  std::ranges::copy(value.bytes, data.get());
  return {value.shape, data, format, value.dtype == DT_INT32 ? IDT_INT32 : IDT_FLOAT};
}

TestTensor ValueOf(const VexaTensor& tensor) {
  const unsigned char* first = tensor.data<unsigned char>().get();
  // One element size serves both types, as a float and an int32 take four bytes each: a shape of
  // {2, 3} gives 24 bytes.
  return {tensor.shape(),
          tensor.data_type() == IDT_INT32 ? DT_INT32 : DT_FLOAT,
          {first, first + ElementCount(tensor.shape()) * sizeof(float)}};
}

VexaEngineConfig TestConfig(RuntimeType runtime, int threads) {
  VexaEngineConfig config(runtime);
  config.SetCPUThreadPolicy(threads, AFFINITY_NONE);
  return config;
}

VexaStatus EngineRig::Init(VexaEngine* tutor, bool fake_warmup) {
  MultiNetDef model;
  *model.add_net_def() = graph_.net;
  return engine_.Init(&model, NamesOf(graph_.net.input_info()), NamesOf(graph_.net.output_info()),
                      graph_.weights.empty() ? nullptr : graph_.weights.data(),
                      std::ssize(graph_.weights), nullptr, tutor, fake_warmup);
}

VexaStatus EngineRig::Run(RunMetadata* metadata) {
  VexaTensorMap inputs;
  for (const InputOutputInfo& info : graph_.net.input_info()) {
    inputs[info.name()] = ToVexaTensor(graph_.inputs.at(info.name()), FormatOf(info));
  }
  for (const InputOutputInfo& info : graph_.net.output_info()) {
    const Shape shape = ToShape(info.dims());
    // Outputs start as 0xFF bytes, NaN as floats, on each run. An element that the engine leaves
    // unwritten can then not pass for a result, nor for one of the previous run.
    const std::vector<unsigned char> nans(ElementCount(shape) * sizeof(float), 0xFF);
    outputs_[info.name()] = ToVexaTensor({shape, info.data_type(), nans}, FormatOf(info));
  }
  return engine_.Run(inputs, &outputs_, metadata);
}

TestTensor RunEngine(const TestGraph& graph, const VexaEngineConfig& config) {
  EngineRig rig(graph, config);
  VexaStatus status = rig.Init();
  if (status.ok()) status = rig.Run();
  EXPECT_EQ(status, VexaStatus());
  return status.ok() ? rig.Get(graph.net.output_info(0).name()) : TestTensor{{0}, DT_FLOAT, {}};
}

}  // namespace vexa::test
