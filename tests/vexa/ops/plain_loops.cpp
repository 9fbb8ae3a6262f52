/*
 * Turns rules for single elements into whole expected tensors and runs tables of operator calls
 * against them. IndicesOf lists the indices in storage order, Tabulate appends one value for each,
 * and Indexed maps an index back to its element.
 */
#include "tests/vexa/ops/plain_loops.h"

namespace vexa::test {

double Indexed::operator()(const Shape& index) const {
  VEXA_CHECK(index.size() == shape_.size());
  index_t offset = 0;
  for (size_t axis = 0; axis < index.size(); ++axis) {
    VEXA_CHECK(index[axis] >= 0 && index[axis] < shape_[axis], index, " is outside ", shape_);
    // For shape {2, 6, 5, 7}, index {1, 2, 3, 4} gives 1, 8, 43 and then 305.
    offset = offset * shape_[axis] + index[axis];
  }
  return values_[offset];
}

std::vector<Shape> IndicesOf(const Shape& shape) {
  std::vector<Shape> indices(ElementCount(shape), shape);
  for (index_t i = 0; i < std::ssize(indices); ++i) {
    // Peels the index off from the last axis: in shape {2, 3}, element 4 gives 4 % 3 = 1, then 1 %
    // 2 = 1.
    for (index_t axis = std::ssize(shape) - 1, rest = i; axis >= 0; rest /= shape[axis--]) {
      indices[i][axis] = rest % shape[axis];
    }
  }
  return indices;
}

TestTensor Tabulate(const Shape& shape, const std::function<double(const Shape&)>& rule) {
  std::vector<float> values;
  for (const Shape& index : IndicesOf(shape)) values.push_back(static_cast<float>(rule(index)));
  return Floats(shape, values);
}

TestTensor IntList(const std::vector<int32_t>& values) {
  return Ints({std::ssize(values)}, values);
}

void ExpectOutputs(const std::vector<Expectation>& table, OpOptions options) {
  for (int row = 0; const auto& [type, inputs, args, output] : table) {
    SCOPED_TRACE(MakeString(type, " in row ", row++));
    options.output_types = {output.dtype};
    EXPECT_TRUE(Near(RunOp(type, inputs, args, options), output));
  }
}

}  // namespace vexa::test
