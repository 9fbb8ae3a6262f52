// How tensors lie in GPU memory.
//
// An image's pixel holds four consecutive values, the lanes, of one axis. Below, `cb` is such a
// block of axis c, and c4(C) the number of its blocks. Filters are (O, I, H, W): output channels,
// input channels, height and width.
//
//   content type      tensor        lanes  x                          y
//   IN_OUT_CHANNEL    (N, H, W, C)  c      cb * W + w                 n * H + h
//   IN_OUT_HEIGHT     (N, H, W, C)  h      w * C + c                  n * c4(H) + hb
//   IN_OUT_WIDTH      (N, H, W, C)  w      c * c4(W) + wb             n * H + h
//   ARGUMENT          (C)           c      cb                         0
//   CONV2D_FILTER     (O, I, H, W)  o      i                          (ob * H + h) * W + w
//   DW_CONV2D_FILTER  (M, C, H, W)  c      (m * H + h) * W + w        cb
//   WEIGHT_HEIGHT     (O, I, H, W)  o      (h * W + w) * I + i        ob
//   WEIGHT_WIDTH      (O, I, H, W)  i      (h * W + w) * c4(I) + ib   o
//   WINOGRAD_FILTER   (O, I, 3, 3)  i      ib                         (row * T + column) * O + o
//
// An activation (N, C) counts as (N, 1, 1, C), and (N, H, W) as (N, H, W, 1). A Winograd filter of
// block size b holds the T x T tile G g G' of each 3 x 3 filter g, with T = b + 2 and the matrix G
// in programs/buffer_to_image.cl.
//
// Two rules follow from pooling images and from packing by four:
// - An image may be larger than its tensor, with anything at all in the rest. A kernel takes every
//   edge from its arguments. That includes a CONV2D_FILTER's width, which is not rounded up.
// - Lanes past the end of an axis are 0 as a transform leaves them. In an operator's output they
//   may be anything finite: a reader may multiply them by 0, but must not add them up.
//
// In a buffer an activation is plain NHWC, and weights are padded with zeros:
//
//   CONV2D_FILTER     [H][W][c4(O)][4 * c4(I)][4]    (o, i, h, w) at [h][w][o / 4][i][o % 4]
//   DW_CONV2D_FILTER  [M][c4(C)][H][W][4]            (m, c, h, w) at [m][c / 4][h][w][c % 4]
//   ARGUMENT          [4 * c4(C)]
#pragma once

#include <string>
#include <string_view>

#include "vexa/core/types.h"

namespace vexa {

// The pixels that so many values take.
constexpr index_t RoundUpDiv4(index_t values) { return RoundUpDiv(values, 4); }

// The four extents of a tensor whose layout gives them a meaning; any other shape as it is.
Shape PadShapeTo4D(const Shape& shape, BufferContentType type);

// An activation's extents. Refuses any rank but 2 and 4.
struct Nhwc {
  explicit Nhwc(const Shape& shape);

  index_t channel_blocks() const { return RoundUpDiv4(channels); }
  // One work item for each pixel of its image: (channel block, x, row).
  Shape pixel_grid() const { return {channel_blocks(), width, batch * height}; }

  index_t batch, height, width, channels;
};

namespace OpenclUtil {

// {width, height} in pixels. Refuses a shape that the layout cannot hold.
Shape CalcImage2DShape(const Shape& shape, BufferContentType type, uint32_t wino_blk_size = 0);

// The elements of a buffer that holds the tensor in this layout, axis by axis.
Shape CalcBufferShape(const Shape& shape, BufferContentType type);

// A cl_channel_type. Refuses a type that no image holds.
uint32_t ImageChannelTypeOf(DataType dt);

}  // namespace OpenclUtil

// A tuning key: the name and the numbers or texts, joined with "_".
template <typename... Parts>
std::string Concat(std::string_view name, const Parts&... parts) {
  std::string key(name);
  [[maybe_unused]] const auto append = [&key]<typename Part>(const Part& part) {
    key += '_';
    if constexpr (std::is_convertible_v<Part, std::string_view>) {
      key += part;
    } else {
      key += std::to_string(static_cast<int64_t>(part));
    }
  };
  (append(parts), ...);
  return key;
}

// The tuning key of a kernel on a tensor, such as "crop_opencl_kernel_1_6_6_8". A name that ends
// in '_' doubles the first separator, and its stored tunings are found only so.
inline std::string ShapeKey(std::string_view name, const Nhwc& shape) {
  return Concat(name, shape.batch, shape.height, shape.width, shape.channels);
}

}  // namespace vexa
