/*
 * Compares one step of the GPU's LSTM cell with the same step worked out by plain loops over the
 * fixture's fixed random tensors. The loops build each gate from its columns of the weight matrix,
 * then the new cell, and from that the output. The tests feed the state as input or weight, place
 * the cell behind a reshape, and try states and memory that it must refuse.
 */
#include <cmath>

#include "tests/vexa/opencl/cpu_twin.h"
#include "tests/vexa/opencl/gpu_rig.h"

namespace vexa::test {
namespace {

constexpr index_t kBatch = 2, kWidth = 7, kUnits = 8;
constexpr float kForgetBias = 0.75f;

double Sigmoid(double x) { return 1 / (1 + std::exp(-x)); }

class GpuLstmCell : public testing::Test {
 protected:
  // The two outputs are the new cell and the new output, in this order.
  OpCase Step(const OpInput& pre_output, const OpInput& pre_cell) const {
    return {"LSTMCell",
            {input_, pre_output, Weight(weight_), Weight(bias_), pre_cell},
            {{"scalar_input", kForgetBias}},
            2};
  }

  // The weighted sum of one gate before its activation. The rows of the weight run over the input
  // features and then the previous output, and its columns over the units of gate 0, then gate 1
  // and so on. For gate 2 and unit 3 the column is 2 * 8 + 3 = 19; row 9 then pairs h[entry * 8 +
  // 2] with w[9 * 32 + 19].
  double Gate(index_t gate, index_t entry, index_t unit) const {
    const std::vector<float> x = input_.values(), h = pre_output_.values(), w = weight_.values();
    const index_t column = gate * kUnits + unit;
    double sum = bias_.values()[column];
    for (index_t k = 0; k < kWidth + kUnits; ++k) {
      const float feature = k < kWidth ? x[entry * kWidth + k] : h[entry * kUnits + k - kWidth];
      sum += feature * w[k * 4 * kUnits + column];
    }
    return sum;
  }

  // The cell and the output.
  std::vector<TestTensor> Expected() const {
    std::vector<float> cell = pre_cell_.values(), output(cell.size());
    for (index_t i = 0; i < kBatch * kUnits; ++i) {
      const auto gate = [&](index_t index) { return Gate(index, i / kUnits, i % kUnits); };
      // Gate 0 admits the candidate from gate 1, and gate 2 keeps the old cell, with the forget
      // bias added before the sigmoid. At this point cell[i] still holds the previous state.
      cell[i] = Sigmoid(gate(2) + kForgetBias) * cell[i] + Sigmoid(gate(0)) * std::tanh(gate(1));
      // The output needs the updated cell, so this must follow the assignment above.
      output[i] = Sigmoid(gate(3)) * std::tanh(cell[i]);
    }
    return {Floats(state_, cell), Floats(state_, output)};
  }

  // Has to stay ahead of the tensors that use it, because members are initialised in the order of
  // their declaration.
  const Shape state_ = {kBatch, kUnits};
  const TestTensor input_ = RandomFloats({kBatch, kWidth}, 1);
  const TestTensor pre_output_ = RandomFloats(state_, 2);
  const TestTensor weight_ = RandomFloats({kWidth + kUnits, 4 * kUnits}, 3);
  const TestTensor bias_ = RandomFloats({4 * kUnits}, 4);
  const TestTensor pre_cell_ = RandomFloats(state_, 5);
};

TEST_F(GpuLstmCell, StepsFromAComputedOrAConstantState) {
  const std::vector<TestTensor> expected = Expected();
  for (const OpCase& op :
       {Step(pre_output_, pre_cell_), Step(Weight(pre_output_), Weight(pre_cell_))}) {
    for (const auto& [dtype, tolerance] : {std::pair{DT_FLOAT, 1e-4}, {DT_HALF, 1e-2}}) {
      const GpuResult result = TryOnGpu(op, {state_, state_}, GPU_IMAGE, dtype);
      ASSERT_EQ(result.status, VEXA_SUCCESS);
      for (const int i : {0, 1}) EXPECT_TRUE(Near(result.outputs[i], expected[i], tolerance));
    }
  }
}

TEST_F(GpuLstmCell, RunsOnTheGpuEvenIfItsInputComesFromTheCpu) {
  TestGraph graph;
  graph.Input("flat", Floats({kBatch * kWidth}, input_.values()));
  graph.Weight("h", pre_output_);
  graph.Weight("w", weight_);
  graph.Weight("b", bias_);
  graph.Weight("c", pre_cell_);
  graph.Op("Reshape", {"flat"}, {"x"}, {{"dim", input_.shape}}, {input_.shape});
  graph.Op("LSTMCell", {"x", "h", "w", "b", "c"}, {"cell", "output"},
           {{"scalar_input", kForgetBias}}, {state_, state_});
  graph.Output("output");
  // The rig gives access to the flow's workspace, from which the output tensor is read below.
  GpuRig rig;
  ASSERT_EQ(rig.Load(graph), VEXA_SUCCESS);
  ASSERT_EQ(rig.Run(graph.inputs), VEXA_SUCCESS);
  EXPECT_TRUE(Near(ValueOf(*rig.workspace().GetTensor("output")), Expected()[1], 1e-4));
}

TEST_F(GpuLstmCell, RefusesAStateThatDoesNotSuitAndBuffers) {
  // Six units do not fill blocks of four, four units do not match a weight with 4 * 8 columns, and
  // one entry does not match an input of two.
  for (const Shape& shape : {Shape{kBatch, 6}, {kBatch, 4}, {1, kUnits}}) {
    const OpCase op = Step(RandomFloats(shape), RandomFloats(shape));
    EXPECT_EQ(TryOnGpu(op, {shape, shape}).status, VEXA_INVALID_ARGS) << MakeString(shape);
  }
  // The same step succeeds on images, so the memory type alone is the reason here.
  EXPECT_EQ(TryOnGpu(Step(pre_output_, pre_cell_), {state_, state_}, GPU_BUFFER).status,
            VEXA_INVALID_ARGS);
}

}  // namespace
}  // namespace vexa::test
