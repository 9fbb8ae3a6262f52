#include "facecnn/layers/input.h"

#include "facecnn/math/fixed_point.h"
#include "facecnn/opencl/launch.h"

namespace facecnn {

bool CFixedInputLayer::SetInput(CFixedCNNBlob& blob, const NetworkInput& image) const {
  const FixedBlobShape& shape = blob.output_shape();
  if (std::ssize(image.pixels) != shape.count || std::ssize(image.means) != shape.c ||
      std::ssize(image.rates) != shape.c) {
    return false;
  }
  if (wiring.backend == Backend::kOpenCL) return SetInputOpenCL(blob, image);
  SetInputCpu(blob, image);
  return true;
}

void CFixedInputLayer::SetInputCpu(CFixedCNNBlob& blob, const NetworkInput& image) const {
  const float units = 1.0f / output_scale();
  const int plane = blob.output_shape().plane();
  for (int c = 0; c < blob.output_shape().c; ++c) {
    std::array<int16_t, 256> table;
    for (int level = 0; level < 256; ++level) {
      const float value = (static_cast<float>(level) - image.means[c]) * image.rates[c];
      table[level] = WrapToS16(RoundHalfAway(units * value));
    }
    for (int i = c * plane; i < (c + 1) * plane; ++i) blob.cpu_data[i] = table[image.pixels[i]];
  }
}

bool CFixedInputLayer::SetInputOpenCL(CFixedCNNBlob& blob, const NetworkInput& image) const {
  const float units = 1.0f / output_scale();
  const FixedBlobShape& shape = blob.output_shape();
  if (shape.c == 1) {
    return Launch(Kernel::kInputChannel1, {shape.count}, shape.count, image.means[0],
                  image.rates[0], units, Upload(image.pixels), blob.opencl_data);
  }
  return Launch(Kernel::kInputChannel3, {shape.count}, shape.c, shape.h, shape.w,
                Upload(image.means), Upload(image.rates), units, Upload(image.pixels),
                blob.opencl_data);
}

}  // namespace facecnn
