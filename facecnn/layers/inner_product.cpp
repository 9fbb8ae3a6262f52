#include "facecnn/layers/inner_product.h"

#include "facecnn/math/fixed_point.h"
#include "facecnn/math/matrix.h"
#include "facecnn/opencl/launch.h"

namespace facecnn {

bool CFixedInnerProductLayer::ReadRest(ByteReader& chunk) {
  const std::optional<int> weight_count = CheckedCount({record_.inputs, record_.outputs});
  return weight_count && IsValidShift(record_.shift) && chunk.Read(weights_, *weight_count) &&
         chunk.Read(biases_, record_.outputs);
}

bool CFixedInnerProductLayer::Reshape(CFixedCNNBlob& blob) const {
  return blob.input().shape.count == record_.inputs &&
         blob.SetOutputShape({1, record_.outputs, 1, 1});
}

bool CFixedInnerProductLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  std::vector<int32_t> sums(record_.outputs);
  MatMulS16ToS32(blob.input().cpu_data().data(), 1, record_.inputs, weights_.data(), record_.inputs,
                 record_.outputs, sums.data());
  for (int o = 0; o < record_.outputs; ++o) {
    blob.cpu_data[o] = WrapToS16(WrapToS32(int64_t{sums[o]} + biases_[o]) >> record_.shift);
  }
  return true;
}

bool CFixedInnerProductLayer::PrepareOpenCL() {
  weight_buffer_ = Upload(weights_);
  bias_buffer_ = Upload(biases_);
  return weight_buffer_ && bias_buffer_;
}

bool CFixedInnerProductLayer::ForwardOpenCL(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  return Launch(Kernel::kInnerProduct, {record_.outputs}, in.c, in.w, in.h,
                blob.input().opencl_data(), weight_buffer_, bias_buffer_, record_.shift,
                blob.opencl_data);
}

}  // namespace facecnn
