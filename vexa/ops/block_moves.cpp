// The operators that move the elements of images between the space, channel and batch axes.
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/block_move_base.h"
#include "vexa/ops/common/index_range.h"
#include "vexa/ops/common/planes.h"

namespace vexa::ops {
namespace {

// Calls visit(deep, wide) with the two offsets that each element has: in the NCHW array of many
// channels, and in that of large images.
template <typename Visit>
void MatchDepthAndSpace(const Shape& wide_shape, index_t block, bool depth_varies_fastest,
                        const Visit& visit) {
  const index_t depth = wide_shape[1];
  // The small images' extents. The division must leave no remainder, since wide advances by width
  // * block per row and would otherwise drift off the rows. The shape methods of DepthSpaceOpBase
  // guarantee that.
  const index_t height = wide_shape[2] / block;
  const index_t width = wide_shape[3] / block;
  index_t wide = 0;
  for (index_t b = 0; b < wide_shape[0]; ++b) {
    for (index_t d = 0; d < depth; ++d) {
      // wide is the offset of the current large row. A running sum is enough because b, d and y
      // are nested in NCHW order, so reordering these loops would break it.
      for (index_t y = 0; y < height * block; ++y, wide += width * block) {
        for (index_t column = 0; column < block; ++column) {
          // Numbers the pixel within its block, row by row: with block 2, y = 5 and column = 1 it
          // is 1 * 2 + 1 = 3.
          const index_t place = y % block * block + column;
          // With block 2, depth 3, d = 1 and place = 3, the channel is 3 * 3 + 1 = 10 if the depth
          // varies fastest, else 1 * 4 + 3 = 7.
          const index_t channel =
              depth_varies_fastest ? place * depth + d : d * block * block + place;
          const index_t deep = ((b * depth * block * block + channel) * height + y / block) * width;
          // Neighbours in a deep row are block pixels apart in the large row.
          for (index_t x = 0; x < width; ++x) visit(deep + x, wide + x * block + column);
        }
      }
    }
  }
}

class DepthToSpaceOp : public DepthSpaceOpBase {
 public:
  using DepthSpaceOpBase::DepthSpaceOpBase;

  VexaStatus Run(OpContext*) override {
    Tensor* output = Output(0);
    // The resize comes first because it fixes the shape that MatchDepthAndSpace walks: here the
    // output holds the large images.
    VEXA_RETURN_IF_ERROR(output->Resize(DepthToSpaceShape(*Input(0), DataFormat::NCHW)));
    const float* in = Input(0)->data<float>();
    float* out = output->mutable_data<float>();
    MatchDepthAndSpace(output->shape(), block_size_, depth_varies_fastest_,
                       [=](index_t deep, index_t wide) { out[wide] = in[deep]; });
    return VEXA_SUCCESS;
  }
};

class SpaceToDepthOp : public DepthSpaceOpBase {
 public:
  using DepthSpaceOpBase::DepthSpaceOpBase;

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    VEXA_RETURN_IF_ERROR(Output(0)->Resize(SpaceToDepthShape(*input, DataFormat::NCHW)));
    const float* in = input->data<float>();
    float* out = Output(0)->mutable_data<float>();
    // The input holds the large images here, so the copy runs the other way. The channel order is
    // fixed, whatever "mode" says.
    MatchDepthAndSpace(input->shape(), block_size_, true,
                       [=](index_t deep, index_t wide) { out[deep] = in[wide]; });
    return VEXA_SUCCESS;
  }
};

class CpuBatchSpaceOp : public BatchSpaceOpBase {
 public:
  using BatchSpaceOpBase::BatchSpaceOpBase;

 protected:
  // Calls visit(tiled, whole) with the two pixel offsets of everything but the margins. `planes`
  // counts the whole images: each channel has its own in NCHW, and all share one in NHWC.
  template <typename Visit>
  void MatchTilesAndImages(index_t planes, HeightWidth tile, HeightWidth image,
                           const Visit& visit) const {
    const auto [block_height, block_width] = block_shape_;
    for (index_t plane = 0; plane < planes; ++plane) {
      for (index_t place = 0; place < block_shape_.area(); ++place) {
        // Where the tile's first pixel lies in the whole image. A margin can make it negative:
        // with a 2x2 block and a top margin of 1, place 0 gives top = -1 and place 2 gives top =
        // 0.
        const index_t top = place / block_width - paddings_.top;
        const index_t left = place % block_width - paddings_.left;
        const IndexRange rows = IndicesInside(top, block_height, tile.height, image.height);
        const IndexRange columns = IndicesInside(left, block_width, tile.width, image.width);
        for (index_t y = rows.begin; y < rows.end; ++y) {
          // The tiles of one place follow each other for all planes, then comes the next place. In
          // NCHW, planes is batch * channels, so this is the plane of channel c in the tile image
          // place * batch + b.
          const index_t tiled = ((place * planes + plane) * tile.height + y) * tile.width;
          // left may be negative, so whole can point before the row's first pixel until x *
          // block_width is added. The column range has to keep that sum inside the row.
          const index_t whole =
              (plane * image.height + y * block_height + top) * image.width + left;
          for (index_t x = columns.begin; x < columns.end; ++x) {
            visit(tiled + x, whole + x * block_width);
          }
        }
      }
    }
  }
};

class SpaceToBatchNDOp : public CpuBatchSpaceOp {
 public:
  explicit SpaceToBatchNDOp(OpConstructContext* context) : CpuBatchSpaceOp(context, "paddings") {}

  VexaStatus Run(OpContext*) override {
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(SpaceToBatchShape(*Input(0), DataFormat::NCHW)));
    const Planes<const float> in = PlanesOf(*Input(0));
    const Planes<float> out = MutablePlanesOf(*output);
    // The margins are not visited below, so they keep this zero.
    std::fill_n(out.data, output->size(), 0.0f);
    MatchTilesAndImages(in.plane_count(), out.size(), in.size(),
                        [=](index_t tiled, index_t whole) { out.data[tiled] = in.data[whole]; });
    return VEXA_SUCCESS;
  }
};

class BatchToSpaceNDOp : public CpuBatchSpaceOp {
 public:
  explicit BatchToSpaceNDOp(OpConstructContext* context) : CpuBatchSpaceOp(context, "crops") {}

  VexaStatus Run(OpContext*) override {
    VEXA_RETURN_IF_ERROR(Output(0)->Resize(BatchToSpaceShape(*Input(0), DataFormat::NCHW)));
    const Planes<const float> in = PlanesOf(*Input(0));
    const Planes<float> out = MutablePlanesOf(*Output(0));
    // No fill is needed: each output pixel comes from one tile pixel, and only the cropped input
    // pixels go unvisited.
    MatchTilesAndImages(out.plane_count(), in.size(), out.size(),
                        [=](index_t tiled, index_t whole) { out.data[whole] = in.data[tiled]; });
    return VEXA_SUCCESS;
  }
};

// Quantized tensors are NHWC.
class QuantizedBatchToSpaceNDOp : public CpuBatchSpaceOp {
 public:
  explicit QuantizedBatchToSpaceNDOp(OpConstructContext* context)
      : CpuBatchSpaceOp(context, "crops") {}

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(BatchToSpaceShape(*input, DataFormat::NHWC)));
    // The bytes move unchanged, so they need the input's scale and zero point to keep their
    // meaning.
    output->SetScale(input->scale());
    output->SetZeroPoint(input->zero_point());

    const index_t channels = input->dim(3);
    const uint8_t* in = input->data<uint8_t>();
    uint8_t* out = output->mutable_data<uint8_t>();
    MatchTilesAndImages(output->dim(0), ImageSize(input->shape(), DataFormat::NHWC),
                        ImageSize(output->shape(), DataFormat::NHWC),
                        [=](index_t tiled, index_t whole) {
                          // The offsets count pixels, and an NHWC pixel is a run of channels
                          // adjacent bytes.
                          std::copy_n(in + tiled * channels, channels, out + whole * channels);
                        });
    return VEXA_SUCCESS;
  }
};

// Takes a channel from each group in turn.
class ChannelShuffleOp : public Operation {
 public:
  explicit ChannelShuffleOp(OpConstructContext* context)
      : Operation(context), groups_(GetOptionalArg("group", 1)) {}

  VexaStatus Run(OpContext*) override {
    const Planes<const float> in = PlanesOf(*Input(0));
    // groups_ is tested first, since a remainder by zero is undefined.
    VEXA_REQUIRE(groups_ > 0 && in.channels % groups_ == 0,
                 "input channels must be an integral multiple of group. ", in.channels);
    VEXA_RETURN_IF_ERROR(Output(0)->ResizeLike(Input(0)));
    const Planes<float> out = MutablePlanesOf(*Output(0));
    for (index_t b = 0; b < in.batch; ++b) {
      for (index_t c = 0; c < in.channels; ++c) {
        // With 6 channels in 2 groups, outputs 0 to 5 take inputs 0, 3, 1, 4, 2, 5. A single group
        // gives the identity.
        const index_t source = c % groups_ * (in.channels / groups_) + c / groups_;
        std::copy_n(in.plane(b, source), in.image_size(), out.plane(b, c));
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  const int groups_;
};

}  // namespace

void RegisterDepthToSpace(OpRegistry* registry) {
  registry->Register<DepthToSpaceOp>("DepthToSpace");
}

void RegisterSpaceToDepth(OpRegistry* registry) {
  registry->Register<SpaceToDepthOp>("SpaceToDepth");
}

void RegisterSpaceToBatchND(OpRegistry* registry) {
  registry->Register<SpaceToBatchNDOp>("SpaceToBatchND");
}

void RegisterBatchToSpaceND(OpRegistry* registry) {
  registry->Register<BatchToSpaceNDOp>("BatchToSpaceND");
  // The quantized class shares the operator's name and is told apart by its data type.
  registry->Register<QuantizedBatchToSpaceNDOp>("BatchToSpaceND", RT_CPU, DT_UINT8);
}

void RegisterChannelShuffle(OpRegistry* registry) {
  registry->Register<ChannelShuffleOp>("ChannelShuffle");
}

}  // namespace vexa::ops
