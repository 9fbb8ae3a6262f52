// Layers that move or regroup activations. Only the split runs on OpenCL.
#pragma once

#include <algorithm>

#include "facecnn/layers/layer.h"

namespace facecnn {

// A layer whose buffer is a copy of its input, and whose outputs are ways to look at it.
template <class Record>
class CopyingLayer : public LayerWithRecord<Record> {
 public:
  using LayerWithRecord<Record>::LayerWithRecord;

 private:
  bool ForwardCpu(CFixedCNNBlob& blob) const final {
    std::ranges::copy(blob.input().cpu_data(), blob.cpu_data);
    return true;
  }
};

// Gives several consumers the same activation.
class CFixedSplitLayer : public CopyingLayer<SplitRecord> {
 public:
  using CopyingLayer::CopyingLayer;

 private:
  bool PrepareOpenCL() override { return true; }
  bool ForwardOpenCL(CFixedCNNBlob& blob) const override;
};

// Each output is the next range of the channels of a single image.
class CFixedSliceLayer : public CopyingLayer<SliceRecord> {
 public:
  using CopyingLayer::CopyingLayer;

  bool Reshape(CFixedCNNBlob& blob) const override;

 private:
  bool ReadRest(ByteReader& chunk) override;

  std::vector<int32_t> channel_counts_;  // by output
};

// The same elements under other dimensions.
class CFixedReshapeLayer : public CopyingLayer<ReshapeRecord> {
 public:
  using CopyingLayer::CopyingLayer;

  bool Reshape(CFixedCNNBlob& blob) const override;
};

// Joins two or more inputs along an axis, rescaled to the layer's output scale.
class CFixedConcatLayer : public LayerWithRecord<ConcatRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  bool Reshape(CFixedCNNBlob& blob) const override;

 private:
  bool ReadRest(ByteReader&) override { return IsValidAxis(record_.axis); }
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
};

// Interleaves groups of channels: channel j of group i becomes channel j·group + i.
class CFixedShuffleChannelLayer : public LayerWithRecord<ShuffleChannelRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  bool Reshape(CFixedCNNBlob& blob) const override;

 private:
  bool ReadRest(ByteReader&) override { return record_.group >= 1; }
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
};

// Trades channels for pixels: each run of factor² channels fills tiles of factor x factor pixels,
// row by row.
class CFixedTilingLayer : public LayerWithRecord<TilingRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  bool Reshape(CFixedCNNBlob& blob) const override;

 private:
  bool ReadRest(ByteReader& chunk) override;
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
};

}  // namespace facecnn
