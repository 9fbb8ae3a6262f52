#include "facecnn/layers/elementwise.h"

#include <algorithm>

#include "facecnn/math/fixed_point.h"
#include "facecnn/opencl/launch.h"

namespace facecnn {
namespace {

template <class Combine>
void FoldInputs(CFixedCNNBlob& blob, Combine combine) {
  const std::span output(blob.cpu_data, blob.output_count);
  std::ranges::copy(blob.input().cpu_data(), output.begin());
  for (const BlobInput& input : std::span(blob.inputs).subspan(1)) {
    std::ranges::transform(output, input.cpu_data(), output.begin(), combine);
  }
}

}  // namespace

bool CFixedReluLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  const std::span<const int16_t> input = blob.input().cpu_data();
  if (is_plain()) {
    std::ranges::transform(input, blob.cpu_data, [](int16_t x) { return std::max<int16_t>(x, 0); });
  } else {
    std::ranges::transform(input, blob.cpu_data, [slope = record_.negative_slope](int16_t x) {
      return x >= 0 ? x : WrapToS16(Truncate(slope * x));
    });
  }
  return true;
}

bool CFixedReluLayer::ForwardOpenCL(CFixedCNNBlob& blob) const {
  return Launch(Kernel::kRelu, {blob.output_count}, blob.input().opencl_data(), blob.opencl_data,
                record_.negative_slope);
}

bool CFixedDropoutLayer::ReadRest(ByteReader&) { return IsValidShift(record_.shift); }

bool CFixedDropoutLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  std::ranges::transform(blob.input().cpu_data(), blob.cpu_data, [record = record_](int16_t x) {
    return WrapToS16(MulAdd(x, record.multiplier, RoundingTerm(record.shift)) >> record.shift);
  });
  return true;
}

bool CFixedEltwiseLayer::ReadRest(ByteReader& chunk) {
  using enum EltwiseOperation;
  const EltwiseOperation operation = record_.operation;
  return (operation == kProduct || operation == kWeightedSum || operation == kMax) &&
         chunk.Read(coefficients_, std::ssize(wiring.bottoms));
}

bool CFixedEltwiseLayer::Reshape(CFixedCNNBlob& blob) const {
  const FixedBlobShape::Dimensions dimensions = blob.input().shape.dimensions();
  const auto fits = [&](const BlobInput& input) { return input.shape.dimensions() == dimensions; };
  return blob.inputs.size() >= 2 && std::ranges::all_of(blob.inputs, fits) &&
         blob.SetOutputShape(dimensions);
}

bool CFixedEltwiseLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  if (record_.coefficient_shift != kCoefficientShift) return false;
  switch (record_.operation) {
    case EltwiseOperation::kProduct:
      FoldInputs(blob, [](int16_t a, int16_t b) { return WrapToS16(a * b); });
      break;
    case EltwiseOperation::kWeightedSum:
      WeightedSum(blob);
      break;
    case EltwiseOperation::kMax:
      FoldInputs(blob, [](int16_t a, int16_t b) { return std::max(a, b); });
      break;
  }
  return true;
}

void CFixedEltwiseLayer::WeightedSum(CFixedCNNBlob& blob) const {
  std::vector<int32_t> sums(blob.output_count, RoundingTerm(kCoefficientShift));
  for (size_t i = 0; i < blob.inputs.size(); ++i) {
    std::ranges::transform(
        sums, blob.inputs[i].cpu_data(), sums.begin(),
        [weight = coefficients_[i]](int32_t sum, int16_t x) { return MulAdd(weight, x, sum); });
  }
  std::ranges::transform(sums, blob.cpu_data,
                         [](int32_t sum) { return WrapToS16(sum >> kCoefficientShift); });
}

}  // namespace facecnn
