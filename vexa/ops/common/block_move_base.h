// The arguments and output shapes of the operators that move elements between the space, channel
// and batch axes. Their CPU and GPU classes share them.
#pragma once

#include <string>

#include "vexa/core/ops/operator.h"
#include "vexa/ops/common/conv_pool_2d_util.h"

namespace vexa::ops {

// Square blocks of pixels and channels.
class DepthSpaceOpBase : public Operation {
 public:
  explicit DepthSpaceOpBase(OpConstructContext* context);

 protected:
  Shape DepthToSpaceShape(const Tensor& input, DataFormat format) const;
  Shape SpaceToDepthShape(const Tensor& input, DataFormat format) const;

  const index_t block_size_;
  // Channels count by (row in the block, column, depth) if set, else by (depth, row, column). Only
  // "DepthToSpace" has the choice.
  const bool depth_varies_fastest_;
};

// An image with margins is dealt out into interleaved tiles, which follow each other in the batch.
class BatchSpaceOpBase : public Operation {
 public:
  // The margins are the argument "paddings" on the way to the batch, and "crops" on the way back.
  BatchSpaceOpBase(OpConstructContext* context, const char* margins_name);

 protected:
  struct Margins {
    index_t top, bottom, left, right;
  };

  Shape BatchToSpaceShape(const Tensor& input, DataFormat format) const;
  Shape SpaceToBatchShape(const Tensor& input, DataFormat format) const;

  HeightWidth block_shape_;
  Margins paddings_;
};

}  // namespace vexa::ops
