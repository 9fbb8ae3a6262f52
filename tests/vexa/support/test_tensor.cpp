/*
 * Makes, converts and compares the tensors that tests use as inputs and expected values. A tensor
 * holds raw bytes with a type, and AsDoubles widens them to one common type for comparing and
 * printing. Values are built as floats or halves and packed into bytes, while Permuted moves whole
 * elements without looking at their type.
 */
#include "tests/vexa/support/test_tensor.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

#include "vexa/utils/string_util.h"

namespace vexa::test {
namespace {

template <typename T>
std::vector<double> Widen(const std::vector<unsigned char>& bytes) {
  std::vector<double> values;
  for (size_t offset = 0; offset < bytes.size(); offset += sizeof(T)) {
    T value;
    // The bytes carry no type of their own, so each element is copied out instead of being read
    // through a cast pointer. Their number has to be a multiple of sizeof(T).
    std::memcpy(&value, &bytes[offset], sizeof(T));
    values.push_back(static_cast<double>(value));
  }
  return values;
}

}  // namespace

std::vector<double> TestTensor::AsDoubles() const {
  if (dtype == DT_FLOAT) return Widen<float>(bytes);
  if (dtype == DT_INT32) return Widen<int32_t>(bytes);
  if (dtype == DT_UINT8) return Widen<uint8_t>(bytes);
  // Whatever is none of the three types above is read as halves, which covers both DT_HALF and
  // DT_FLOAT16.
  return Widen<half>(bytes);
}

TestTensor Halves(Shape shape, const std::vector<float>& values) {
  std::vector<half> halves;
  for (const float value : values) halves.push_back(static_cast<half>(value));
  return TestTensor::Of(std::move(shape), halves);
}

TestTensor Float16s(Shape shape, const std::vector<float>& values) {
  TestTensor halves = Halves(std::move(shape), values);
  // The bytes stay those of Halves and only the type label changes.
  halves.dtype = DT_FLOAT16;
  return halves;
}

TestTensor Counting(Shape shape) {
  std::vector<float> values(ElementCount(shape));
  std::iota(values.begin(), values.end(), 0.f);
  return Floats(std::move(shape), values);
}

TestTensor RandomFloats(Shape shape, unsigned seed, float low, float high) {
  // The generator is seeded anew on each call, so equal arguments give equal values within one
  // build.
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> distribution(low, high);
  std::vector<float> values(ElementCount(shape));
  for (float& value : values) value = distribution(generator);
  return Floats(std::move(shape), values);
}

TestTensor Permuted(const TestTensor& tensor, const Permutation& dims) {
  TestTensor result = {TransposeShape(tensor.shape, dims), tensor.dtype, tensor.bytes};
  const index_t width = GetEnumTypeSize(tensor.dtype);
  Shape index(dims.size());
  // Finds for each place in the result the element that belongs there. With {2, 3} and dims {1, 0}
  // the result is {3, 2}: to = 1 gives the source index {1, 0}, so from = 1 * 3 + 0 = 3. An empty
  // tensor never enters the loop, so no axis of 0 is divided by.
  for (index_t to = 0, count = ElementCount(tensor.shape); to < count; ++to) {
    for (index_t axis = std::ssize(dims) - 1, rest = to; axis >= 0; rest /= result.shape[axis--]) {
      index[dims[axis]] = rest % result.shape[axis];
    }
    index_t from = 0;
    for (size_t axis = 0; axis < dims.size(); ++axis)
      from = from * tensor.shape[axis] + index[axis];
    std::memcpy(&result.bytes[to * width], &tensor.bytes[from * width], width);
  }
  return result;
}

testing::AssertionResult Near(const TestTensor& actual, const TestTensor& expected,
                              double tolerance) {
  const std::vector<double> got = actual.AsDoubles();
  const std::vector<double> wanted = expected.AsDoubles();
  if (actual.shape != expected.shape || got.size() != wanted.size()) {
    return testing::AssertionFailure()
           << MakeString("the shape is ", actual.shape, " instead of ", expected.shape);
  }
  for (size_t i = 0; i < got.size(); ++i) {
    // Equal infinities have to pass here, because their difference is NaN and fails the comparison
    // below.
    const bool same = got[i] == wanted[i] || (std::isnan(got[i]) && std::isnan(wanted[i]));
    // The margin grows with the expected value: a tolerance of 0.01 allows a difference of 1
    // around 99. An infinite expectation is excluded, since its margin would be infinite and let
    // any finite value through.
    const bool close = std::isfinite(wanted[i]) &&
                       std::abs(got[i] - wanted[i]) <= tolerance * (1 + std::abs(wanted[i]));
    if (!same && !close) {
      return testing::AssertionFailure() << MakeString("element ", i, " of ", actual.shape, " is ",
                                                       got[i], " instead of ", wanted[i]);
    }
  }
  return testing::AssertionSuccess();
}

// GoogleTest finds this by its name and prints the elements as numbers when an expectation fails.
void PrintTo(const TestTensor& tensor, std::ostream* stream) {
  *stream << DataTypeToString(tensor.dtype) << MakeString(tensor.shape, " ")
          << testing::PrintToString(tensor.AsDoubles());
}

}  // namespace vexa::test
