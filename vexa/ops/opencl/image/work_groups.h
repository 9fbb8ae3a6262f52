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

// What a built kernel and its device allow.
struct GroupLimits {
  index_t max_items;
  index_t cache_size;  // bytes
  index_t cache_base;  // the same in units of 16 KiB, and at least 1
  index_t compute_units;
};
GroupLimits LimitsOf(const OpenclKernel& kernel);

WorkSize Conv2dLocalWS(const GroupLimits& limits, const WorkSize& gws, index_t filter_taps);
WorkSize Conv2d1x1LocalWS(const GroupLimits& limits, const WorkSize& gws);
WorkSize Conv2d3x3LocalWS(const GroupLimits& limits, const WorkSize& gws);
WorkSize DepthwiseLocalWS(const GroupLimits& limits, const WorkSize& gws);
WorkSize ConcatLocalWS(const GroupLimits& limits, const WorkSize& gws);
WorkSize PoolingLocalWS(const GroupLimits& limits, const WorkSize& gws);
WorkSize ResizeLocalWS(const GroupLimits& limits, const WorkSize& gws);
// Whole rows, and the fewer channel blocks the larger the cache is.
WorkSize SoftmaxLocalWS(const GroupLimits& limits, const WorkSize& gws);

// For a grid of two axes: `height` items along the second, and as many as fit along the first.
WorkSize WidestLocalWS(const GroupLimits& limits, index_t height);

}  // namespace vexa::ops::opencl::image
