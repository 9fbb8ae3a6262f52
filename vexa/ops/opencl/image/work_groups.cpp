/*
 * Picks local work sizes from a device's limits and the global grid. A WorkGroup starts at one
 * item, takes its columns on construction, and then grows by calls of Take, each limited to the
 * items still left, so the order of the calls is the order of priority. The convolution rules take
 * rows last, because the rows that the cache can feed depend on the size the group has by then.
 */
#include "vexa/ops/opencl/image/work_groups.h"

#include <algorithm>

namespace vexa::ops::opencl::image {
namespace {

constexpr int kBlocks = 0, kColumns = 1, kRows = 2;

// The bytes that one work item has in flight; for the general convolution, per filter tap.
constexpr index_t kConvItemBytes = 192;
constexpr index_t kConv3x3ItemBytes = 224;
constexpr index_t kDepthwiseItemBytes = 144;

// A work group that grows axis by axis, as far as the kernel allows.
class WorkGroup {
 public:
  // The limit must be at least 1, or the clamp in Take has an upper bound below its lower one.
  WorkGroup(const GroupLimits& limits, const WorkSize& gws) : limit_(limits.max_items) {
    Take(kColumns, gws[kColumns]);
  }

  // The quotient keeps the product of the axes within the limit. With 256 items and 60 columns,
  // 256 / 60 leaves at most 4 blocks, and then 256 / 240 leaves 1 row. Take each axis once: size()
  // counts what the axis already holds. A wanted 0 becomes 1.
  WorkGroup& Take(int axis, index_t wanted) {
    lws_[axis] = std::clamp<index_t>(wanted, 1, limit_ / size());
    return *this;
  }

  index_t columns() const { return lws_[kColumns]; }
  index_t size() const { return lws_[0] * lws_[1] * lws_[2]; }
  const WorkSize& lws() const { return lws_; }

 private:
  index_t limit_;
  WorkSize lws_ = {1, 1, 1};
};

// A fraction of the items, or all of them where they are too few for that.
index_t Share(index_t items, index_t parts) { return items >= parts ? items / parts : items; }

// Few columns leave room for many channel blocks.
index_t BlocksBesideFewColumns(index_t blocks, index_t cache_base) {
  // With a cache base of 4, 64 blocks give 8, while 24 blocks give max(6, 4) = 6, since 24 / 8 is
  // below the base.
  return blocks / 8 >= cache_base ? blocks / 8 : std::max(blocks / 4, cache_base);
}

// The rows that the cache holds, or `fallback` if it holds none.
index_t CachedRows(const WorkSize& gws, index_t cached, index_t fallback) {
  return cached > 0 ? std::min(gws[kRows], cached) : fallback;
}

}  // namespace

GroupLimits LimitsOf(const OpenclKernel& kernel) {
  // The convolution rules divide by the compute units, so a reported 0 is raised to 1.
  return {kernel.max_work_group_size(), kernel.cache_size(), kernel.cache_base(),
          std::max<index_t>(kernel.compute_units(), 1)};
}

WorkSize Conv2dLocalWS(const GroupLimits& limits, const WorkSize& gws, index_t filter_taps) {
  constexpr index_t kFewRows = 20;
  WorkGroup group(limits, gws);
  group.Take(kBlocks, Share(gws[kBlocks], 4));
  // With 128 KiB, 9 taps, a group of 16 and 4 units: 131072 / 192 = 682, then 75, 4 and 1, so up
  // to 8 rows are wanted. A small cache or a large filter ends at 0, which selects the fallback.
  const index_t cached =
      limits.cache_size / kConvItemBytes / filter_taps / group.size() / limits.compute_units;
  const index_t fallback = gws[kRows] < kFewRows ? gws[kRows] : limits.cache_base;
  return group.Take(kRows, CachedRows(gws, 8 * cached, fallback)).lws();
}

WorkSize Conv2d1x1LocalWS(const GroupLimits& limits, const WorkSize& gws) {
  constexpr index_t kManyBlocks = 128;
  const index_t base = limits.cache_base, blocks = gws[kBlocks];
  WorkGroup group(limits, gws);
  // Tests the columns the group really got, not those of the grid. A single column counts as
  // narrow however many blocks there are, but only if the base is above 1.
  const bool narrow = group.columns() < base && (group.columns() < 2 || blocks < kManyBlocks);
  group.Take(kBlocks, narrow ? BlocksBesideFewColumns(blocks, base) : std::min(base, blocks));
  const index_t cached = limits.cache_size / kConvItemBytes / group.size() / limits.compute_units;
  return group.Take(kRows, CachedRows(gws, 8 * cached, std::min(base, gws[kRows]))).lws();
}

WorkSize Conv2d3x3LocalWS(const GroupLimits& limits, const WorkSize& gws) {
  const index_t base = std::min<index_t>(limits.cache_base, 4);
  WorkGroup group(limits, gws);
  group.Take(kBlocks, std::min(base, gws[kBlocks]));
  // Halving a single unit would give 0, hence the lower bound of 1 on the divisor.
  const index_t cached = limits.cache_size / kConv3x3ItemBytes / group.size() /
                         std::max<index_t>(limits.compute_units / 2, 1);
  // Rounding up keeps 0 at 0, so the fallback still applies. With a base of 4, 5 cached rows
  // become 8, unless the grid or the item limit allows fewer.
  return group.Take(kRows, CachedRows(gws, RoundUp(cached, base), std::min(base, gws[kRows])))
      .lws();
}

WorkSize DepthwiseLocalWS(const GroupLimits& limits, const WorkSize& gws) {
  const index_t base = limits.cache_base, blocks = gws[kBlocks];
  WorkGroup group(limits, gws);
  const bool narrow = group.columns() < base;
  group.Take(kBlocks, narrow ? BlocksBesideFewColumns(blocks, base) : std::min(base, blocks));
  // Unlike the other convolution rules, this does not divide the cache among the compute units.
  const index_t cached = limits.cache_size / kDepthwiseItemBytes / group.size();
  return group.Take(kRows, CachedRows(gws, 4 * cached, gws[kRows])).lws();
}

WorkSize ConcatLocalWS(const GroupLimits& limits, const WorkSize& gws) {
  const index_t base = limits.cache_base;
  return WorkGroup(limits, gws).Take(kBlocks, base).Take(kRows, base).lws();
}

// Rows come before blocks here, so they have first claim on the items that the columns leave.
WorkSize PoolingLocalWS(const GroupLimits& limits, const WorkSize& gws) {
  return WorkGroup(limits, gws)
      .Take(kRows, std::min(limits.cache_base, gws[kRows]))
      .Take(kBlocks, Share(gws[kBlocks], 4))
      .lws();
}

WorkSize ResizeLocalWS(const GroupLimits& limits, const WorkSize& gws) {
  const index_t base = limits.cache_base, blocks = gws[kBlocks];
  WorkGroup group(limits, gws);
  group.Take(kBlocks, group.columns() < base ? Share(blocks, 8) : std::min(base, blocks));
  return group.Take(kRows, Share(gws[kRows], 8)).lws();
}

WorkSize SoftmaxLocalWS(const GroupLimits& limits, const WorkSize& gws) {
  return WorkGroup(limits, gws)
      .Take(kBlocks, Share(gws[kBlocks], limits.cache_base))
      .Take(kRows, gws[kRows])
      .lws();
}

// A limit of 256 and a height of 16 give {16, 16}; a limit of 8 gives {1, 8}. The height must not
// be 0.
WorkSize WidestLocalWS(const GroupLimits& limits, index_t height) {
  const index_t limit = limits.max_items;
  return {std::max<index_t>(limit / height, 1), std::min(height, limit)};
}

}  // namespace vexa::ops::opencl::image
