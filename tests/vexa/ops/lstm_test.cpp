/*
 * Checks LSTMNonlinear and DynamicLSTM against a cell and an affine layer written as plain loops
 * over doubles. PlainCell turns one row of gate inputs and a state into an output, and updates the
 * state in place. The layer test feeds it from PlainAffine, passes its output through a second
 * PlainAffine and keeps the delayed outputs in a queue. The DynamicLSTM tests share a fixture
 * whose inputs and arguments they alter before calling Run.
 */
#include <cmath>
#include <deque>

#include "tests/vexa/ops/plain_loops.h"

namespace vexa::test {
namespace {

using Row = std::vector<double>;

constexpr index_t kCells = 3;
const TestTensor kPeepholes = RandomFloats({3, kCells}, 2);

// The tensor counts as a list of rows as wide as its last axis, whatever its rank. In chunks_ of
// shape {2, 6, 5}, frame 2 of batch entry 1 is row 6 + 2 = 8.
Row RowOf(const TestTensor& tensor, index_t row) {
  const Row all = tensor.AsDoubles();
  const index_t width = tensor.shape.back();
  return {all.begin() + row * width, all.begin() + (row + 1) * width};
}

Row Joined(Row first, const Row& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TestTensor ToTensor(const Shape& shape, const Row& values) {
  return Floats(shape, {values.begin(), values.end()});
}

// Updates the state and returns the output.
Row PlainCell(const Row& gates, Row& state, const Row& scales = {1, 1, 1}) {
  // The gate inputs lie in four runs of kCells: input gate, forget gate, candidate, output gate.
  // Whatever follows them in the row is ignored.
  const Indexed w(kPeepholes);
  const auto sigmoid = [](double x) { return 1 / (1 + std::exp(-x)); };
  Row output;
  for (index_t k = 0; k < kCells; ++k) {
    const double i = scales[0] * sigmoid(gates[k] + w(0, k) * state[k]);
    const double f = scales[1] * sigmoid(gates[kCells + k] + w(1, k) * state[k]);
    // Both gates above look at the old state and the output gate below looks at the new one, so
    // this update has to stay between them.
    state[k] = f * state[k] + i * std::tanh(gates[2 * kCells + k]);
    const double o = scales[2] * sigmoid(gates[3 * kCells + k] + w(2, k) * state[k]);
    output.push_back(o * std::tanh(state[k]));
  }
  return output;
}

// The bias is taken by value and serves as the accumulator, so the caller's row stays as it was.
Row PlainAffine(const TestTensor& weights, const Row& vector, Row bias) {
  const Indexed w(weights);
  for (const Shape& i : IndicesOf(weights.shape)) bias[i[0]] += w(i) * vector[i[1]];
  return bias;
}

TEST(LSTMNonlinear, MatchesAPlainCell) {
  for (const index_t scale_count : {0, 3}) {
    const TestTensor input = RandomFloats({2, 2, 5 * kCells + scale_count}, 1, -3, 3);
    Row expected;
    for (index_t row = 0; row < 4; ++row) {
      // The ones stand in for absent scales. A row of 15 values gets its scales from them at 15 to
      // 17; a row of 18 has its own there, and the ones end up behind, where PlainCell does not
      // look. They also make values[15] exist for the pointer below.
      const Row values = Joined(RowOf(input, row), {1, 1, 1});
      Row state(&values[4 * kCells], &values[5 * kCells]);
      const Row output = PlainCell(values, state, {values.begin() + 5 * kCells, values.end()});
      // The operator's row is the new state followed by the output.
      expected = Joined(expected, Joined(state, output));
    }
    ExpectOutputs(
        {{"LSTMNonlinear", {input, kPeepholes}, {}, ToTensor({2, 2, 2 * kCells}, expected)}},
        {.threads = 3});
  }
}

// Two batch entries. Features 1 and 2 of the output come back after two steps, and the state after
// one.
class DynamicLSTM : public testing::Test {
 protected:
  OpResult Run() const { return TryOp("DynamicLSTM", inputs_, args_, {.output_count = 3}); }

  // Positions within the six frames of a chunk, in the order in which the layer runs them; they
  // need not ascend.
  const Shape frames_ = {0, 2, 5, 4};
  const TestTensor chunks_ = RandomFloats({2, 6, 5}, 3);
  const TestTensor old_outputs_ = RandomFloats({2, 2, 2}, 4);
  const TestTensor old_states_ = RandomFloats({2, 1, kCells}, 5);
  const TestTensor to_gates_ = RandomFloats({4 * kCells, 5 + 2}, 6);
  const TestTensor to_output_ = RandomFloats({4, kCells}, 7);
  const TestTensor gate_bias_ = RandomFloats({4 * kCells}, 8);
  const TestTensor output_bias_ = RandomFloats({4}, 9);
  // The tests reach into this by position: entry 6 is the gate bias. The tensors must be declared
  // above it, because members are initialized in order of declaration.
  std::vector<TestTensor> inputs_ = {chunks_,    old_outputs_, old_states_, to_gates_,
                                     kPeepholes, to_output_,   gate_bias_,  output_bias_};
  // Delays count frames, and a step spans two of them: -4 is two steps, as old_outputs_ has two
  // rows for each entry, and -2 is one. The cache indexes count steps. Keep cell_cache_indexes
  // last, since a test drops it with pop_back.
  Args args_ = {{"prev_out_delay", -4},        {"prev_cell_delay", -2},
                {"subsample_factor", 2},       {"prev_out_offset", 1},
                {"prev_out_dim", 2},           {"prev_cell_dim", kCells},
                {"forward_indexes", frames_},  {"scale", 0.5f},
                {"out_cache_indexes", {2, 3}}, {"cell_cache_indexes", Shape{3}}};
};

TEST_F(DynamicLSTM, MatchesAPlainLayerAndHandsOnItsDelayLines) {
  Row outputs, out_cache, cell_cache;
  for (index_t b = 0; b < 2; ++b) {
    // The front is the oldest, so the output of step 0 is fed back in step 2.
    std::deque<Row> fed_back = {RowOf(old_outputs_, 2 * b), RowOf(old_outputs_, 2 * b + 1)};
    Row state = RowOf(old_states_, b);
    for (const index_t frame : frames_) {
      const Row joined = Joined(RowOf(chunks_, 6 * b + frame), fed_back.front());
      const Row gates = PlainAffine(to_gates_, joined, gate_bias_.AsDoubles());
      const Row output = PlainAffine(to_output_, PlainCell(gates, state), output_bias_.AsDoubles());
      outputs = Joined(outputs, output);
      // The scale of 0.5 applies to what is carried on, not to the output, which has already been
      // computed from the unscaled state.
      for (double& value : state) value /= 2;
      fed_back.pop_front();
      fed_back.push_back({output[1] / 2, output[2] / 2});
    }
    // After four steps the queue holds the features of steps 2 and 3, the ones that
    // out_cache_indexes names.
    out_cache = Joined(out_cache, Joined(fed_back[0], fed_back[1]));
    cell_cache = Joined(cell_cache, state);
  }
  const OpResult result = Run();
  ASSERT_EQ(result.status, VexaStatus());
  EXPECT_TRUE(Near(result.outputs[0], ToTensor({2, 4, 4}, outputs)));
  EXPECT_TRUE(Near(result.outputs[1], ToTensor({2, 2, 2}, out_cache)));
  EXPECT_TRUE(Near(result.outputs[2], ToTensor({2, 1, kCells}, cell_cache)));
}

TEST_F(DynamicLSTM, TakesAMissingBiasAndAnUnclaimedCacheRowAsZero) {
  // This removes cell_cache_indexes, so no step fills the third output.
  args_.pop_back();
  inputs_[6] = Floats({4 * kCells}, std::vector<float>(4 * kCells));
  const OpResult with_zeros = Run();
  ASSERT_EQ(with_zeros.status, VexaStatus());
  EXPECT_EQ(with_zeros.outputs[2].values(), std::vector<float>(2 * kCells));

  inputs_.erase(inputs_.begin() + 6);
  args_.emplace_back("bias_a", 0);
  EXPECT_EQ(Run().outputs, with_zeros.outputs);
}

TEST_F(DynamicLSTM, RefusesAnyInputThatIsTooSmallAndArgumentsOutOfRange) {
  for (TestTensor& input : inputs_) {
    Shape smaller = input.shape;
    --smaller.back();
    // The sound tensor is put back at the end of the pass, so only one input is wrong at a time.
    const TestTensor sound = std::exchange(input, Counting(smaller));
    EXPECT_EQ(Run().status, VEXA_INVALID_ARGS) << MakeString(sound.shape);
    input = sound;
  }
  // Offset 3 with two features runs past the four outputs, frame 6 is past the end of the chunk,
  // and three cache rows do not fit a delay of two steps.
  for (const Arg& wrong : Args{{"prev_out_delay", 0},
                               {"subsample_factor", 0},
                               {"subsample_factor", 4},
                               {"prev_out_offset", -1},
                               {"prev_out_offset", 3},
                               {"forward_indexes", Shape{6}},
                               {"out_cache_indexes", {1, 2, 3}}}) {
    args_.push_back(wrong);  // of two, the last counts
    EXPECT_EQ(Run().status, VEXA_INVALID_ARGS) << wrong.def.name();
    args_.pop_back();
  }
}

}  // namespace
}  // namespace vexa::test
