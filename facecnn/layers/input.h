#pragma once

#include "facecnn/layers/layer.h"

namespace facecnn {

// An 8-bit planar image, which the network sees as (pixel - mean)·rate.
struct NetworkInput {
  std::span<const uint8_t> pixels;
  std::span<const float> means;  // by channel
  std::span<const float> rates;
};

// The first layer of every network. Its blob's one input has the image's shape and no producer.
class CFixedInputLayer : public LayerWithRecord<InputRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  // Writes the layer's output, which leaves nothing for Forward to do. Fails unless the image has
  // the blob's shape.
  bool SetInput(CFixedCNNBlob& blob, const NetworkInput& image) const;

 private:
  void SetInputCpu(CFixedCNNBlob& blob, const NetworkInput& image) const;
  bool SetInputOpenCL(CFixedCNNBlob& blob, const NetworkInput& image) const;

  bool ForwardCpu(CFixedCNNBlob&) const override { return true; }
  bool PrepareOpenCL() override { return true; }
  bool ForwardOpenCL(CFixedCNNBlob&) const override { return true; }
};

}  // namespace facecnn
