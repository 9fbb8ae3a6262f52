#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "vexa/core/types.h"
#include "vexa/utils/status.h"

namespace vexa::test {

// A tensor as a plain value.
struct TestTensor {
  Shape shape;
  DataType dtype = DT_FLOAT;
  std::vector<unsigned char> bytes;

  template <typename T>
  static TestTensor Of(Shape shape, const std::vector<T>& values, DataType dtype = kDataTypeOf<T>) {
    EXPECT_EQ(ElementCount(shape), std::ssize(values));
    const auto* first = reinterpret_cast<const unsigned char*>(values.data());
    return {std::move(shape), dtype, {first, first + values.size() * sizeof(T)}};
  }

  // The elements, converted from whatever type they have.
  template <typename T = float>
  std::vector<T> values() const {
    const std::vector<double> exact = AsDoubles();
    return std::vector<T>(exact.begin(), exact.end());
  }
  std::vector<double> AsDoubles() const;

  // Bit for bit.
  bool operator==(const TestTensor&) const = default;
};

inline TestTensor Floats(Shape shape, const std::vector<float>& values) {
  return TestTensor::Of(std::move(shape), values);
}
inline TestTensor Ints(Shape shape, const std::vector<int32_t>& values) {
  return TestTensor::Of(std::move(shape), values);
}
TestTensor Halves(Shape shape, const std::vector<float>& values);
// The same halves under their other type, DT_FLOAT16.
TestTensor Float16s(Shape shape, const std::vector<float>& values);

// 0, 1, 2, ...
TestTensor Counting(Shape shape);
// Uniform, and the same for the same seed.
TestTensor RandomFloats(Shape shape, unsigned seed = 1, float low = -1, float high = 1);

// Output axis i is input axis dims[i]. A plain loop, for any rank.
TestTensor Permuted(const TestTensor& tensor, const Permutation& dims);

// The same shape, and each element within tolerance * (1 + |expected|). NaN matches only NaN.
testing::AssertionResult Near(const TestTensor& actual, const TestTensor& expected,
                              double tolerance = 1e-5);

void PrintTo(const TestTensor& tensor, std::ostream* stream);

}  // namespace vexa::test

namespace vexa {
inline void PrintTo(const VexaStatus& status, std::ostream* stream) {
  *stream << status.information();
}
}  // namespace vexa
