#include "facecnn/layers/routing.h"

#include "facecnn/math/fixed_point.h"

namespace facecnn {

bool CFixedSplitLayer::ForwardOpenCL(CFixedCNNBlob& blob) const {
  return CopyActivations(blob.input().opencl_data().get(), blob.opencl_data, blob.output_count);
}

bool CFixedSliceLayer::ReadRest(ByteReader& chunk) {
  return record_.slices >= wiring.top_count && chunk.Read(channel_counts_, record_.slices);
}

bool CFixedSliceLayer::Reshape(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  if (in.n != 1) return false;
  blob.output_count = in.count;
  int first = 0;
  for (int top = 0; top < wiring.top_count; ++top) {
    const int channels = channel_counts_[top];
    if (channels < 1 || channels > in.c - first) return false;
    blob.output_shapes[top] = {1, channels, in.h, in.w, channels * in.plane(), first * in.plane()};
    first += channels;
  }
  return true;
}

bool CFixedReshapeLayer::Reshape(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  FixedBlobShape::Dimensions out = in.dimensions();
  for (int axis = 0; axis < 4; ++axis) {
    if (record_.targets[axis] >= 1) out[axis] = record_.targets[axis];
  }
  const auto open = std::ranges::find_if(record_.targets, [](int target) { return target < 0; });
  if (open != record_.targets.end()) {
    int& inferred = out[open - record_.targets.begin()];
    inferred = 1;
    const std::optional<int> others = CheckedCount({out[0], out[1], out[2], out[3]});
    if (!others) return false;
    inferred = in.count / *others;
  }
  return blob.SetOutputShape(out) && blob.output_count == in.count;
}

bool CFixedConcatLayer::Reshape(CFixedCNNBlob& blob) const {
  const int axis = record_.axis;
  FixedBlobShape::Dimensions out = blob.input().shape.dimensions();
  out[axis] = 0;
  for (const BlobInput& input : blob.inputs) {
    FixedBlobShape::Dimensions joined = input.shape.dimensions();
    joined[axis] += out[axis];
    out[axis] = joined[axis];
    if (joined != out || out[axis] > kMaxElements) return false;
  }
  return blob.inputs.size() >= 2 && blob.SetOutputShape(out);
}

bool CFixedConcatLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  const int blocks = blob.output_shape().CountBefore(record_.axis);
  int16_t* output = blob.cpu_data;
  for (int block = 0; block < blocks; ++block) {
    for (const BlobInput& input : blob.inputs) {
      const int length = input.shape.count / blocks;
      const float scale = input.producer->output_scale;
      const int32_t multiplier = ToQ15(scale == output_scale() ? 1 : scale / output_scale());
      const auto rescale = [multiplier](int16_t x) { return WrapToS16(ApplyQ15(x, multiplier)); };
      std::ranges::transform(input.cpu_data().subspan(block * length, length), output, rescale);
      output += length;
    }
  }
  return true;
}

bool CFixedShuffleChannelLayer::Reshape(CFixedCNNBlob& blob) const {
  return blob.input().shape.c % record_.group == 0 && CFixedCNNLayer::Reshape(blob);
}

bool CFixedShuffleChannelLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  const FixedBlobShape& shape = blob.output_shape();
  const int group_channels = shape.c / record_.group;
  int16_t* output = blob.cpu_data;
  for (int image = 0; image < shape.n; ++image) {
    for (int c = 0; c < shape.c; ++c) {
      const int source = image * shape.c + c % record_.group * group_channels + c / record_.group;
      output = std::copy_n(&blob.input().cpu_data()[source * shape.plane()], shape.plane(), output);
    }
  }
  return true;
}

bool CFixedTilingLayer::ReadRest(ByteReader&) {
  return CheckedCount({record_.factor, record_.factor}).has_value();
}

bool CFixedTilingLayer::Reshape(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const int t = record_.factor;
  return in.c % (t * t) == 0 && blob.SetOutputShape({in.n, in.c / (t * t), in.h * t, in.w * t});
}

bool CFixedTilingLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const FixedBlobShape& out = blob.output_shape();
  const std::span<const int16_t> input = blob.input().cpu_data();
  const int t = record_.factor;
  int16_t* output = blob.cpu_data;
  for (int plane = 0; plane < out.n * out.c; ++plane) {
    for (int y = 0; y < out.h; ++y) {
      for (int x = 0; x < out.w; ++x) {
        const int source = (plane * t + y % t) * t + x % t;
        *output++ = input[(source * in.h + y / t) * in.w + x / t];
      }
    }
  }
  return true;
}

}  // namespace facecnn
