#pragma once

#include "facecnn/layers/layer.h"

namespace facecnn {

// Probabilities along one axis, computed in float on the host on either back end.
class CFixedSoftmaxLayer : public LayerWithRecord<SoftmaxRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

 private:
  bool ReadRest(ByteReader&) override { return IsValidAxis(record_.axis); }
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
  bool PrepareOpenCL() override { return true; }
  bool ForwardOpenCL(CFixedCNNBlob& blob) const override;

  // `scores` and `probabilities` are planar, and may be the same memory.
  void Softmax(const BlobInput& input, const int16_t* scores, int16_t* probabilities) const;
};

}  // namespace facecnn
