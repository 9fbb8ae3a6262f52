// Expected tensors, written as a rule for each element, and tables of them.
#pragma once

#include <functional>

#include "tests/vexa/support/expect_refused.h"

namespace vexa::test {

inline const Arg kNhwcModel = {"has_data_format", 1};

// Reads a tensor by its indices.
class Indexed {
 public:
  explicit Indexed(const TestTensor& tensor) : shape_(tensor.shape), values_(tensor.AsDoubles()) {}

  double operator()(const Shape& index) const;
  template <std::integral... Index>
  double operator()(Index... index) const {
    return (*this)(Shape{static_cast<index_t>(index)...});
  }

 private:
  Shape shape_;
  std::vector<double> values_;
};

// In row-major order.
std::vector<Shape> IndicesOf(const Shape& shape);

// The float tensor whose elements follow the rule.
TestTensor Tabulate(const Shape& shape, const std::function<double(const Shape& index)>& rule);

TestTensor IntList(const std::vector<int32_t>& values);

struct Expectation {
  std::string type;
  std::vector<TestTensor> inputs;
  Args args;
  TestTensor output;  // the operator's output gets this type
};

void ExpectOutputs(const std::vector<Expectation>& table, OpOptions options = {});

}  // namespace vexa::test
