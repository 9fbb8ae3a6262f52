// The work groups of the image kernels where no tuned one is stored. The grids are (channel blocks,
// columns, rows). Each rule takes as many columns as fit, and then as many channel blocks and rows
// as the device's cache can feed.
#pragma once

#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// The grid of a kernel whose work items each make so many neighbouring pixels of a row.
inline WorkSize ColumnRunGrid(const Nhwc& out, index_t columns) {
  return {out.channel_blocks(), RoundUpDiv(out.width, columns), out.batch * out.height};
}

WorkSize Conv2dLocalWS(const OpenclKernel& kernel, const WorkSize& gws, index_t filter_taps);
WorkSize Conv2d1x1LocalWS(const OpenclKernel& kernel, const WorkSize& gws);
WorkSize Conv2d3x3LocalWS(const OpenclKernel& kernel, const WorkSize& gws);
WorkSize DepthwiseLocalWS(const OpenclKernel& kernel, const WorkSize& gws);
WorkSize ConcatLocalWS(const OpenclKernel& kernel, const WorkSize& gws);
WorkSize PoolingLocalWS(const OpenclKernel& kernel, const WorkSize& gws);
WorkSize ResizeLocalWS(const OpenclKernel& kernel, const WorkSize& gws);

// For a grid of two axes: `height` items along the second, and as many as fit along the first.
WorkSize WidestLocalWS(const OpenclKernel& kernel, index_t height);

}  // namespace vexa::ops::opencl::image
