/*
 * Settles a thread count and the cores to pin, then turns loops of one to three dimensions into
 * numbered tiles for the worker team. The smaller forms fill their missing dimensions with a
 * single item and go through Compute3D, which makes one direct call on the caller when there is no
 * team or the loop is cheap. Init writes team_ without a lock, so it has to finish before other
 * threads start loops.
 */
#include "vexa/parallel/thread_pool.h"

#include <algorithm>

#include "vexa/parallel/worker_team.h"
#include "vexa/port/env.h"
#include "vexa/utils/check.h"

namespace vexa::utils {
namespace {

using Extents = std::array<index_t, 3>;

constexpr index_t kMinParallelCost = 100;
constexpr index_t kTilesPerThread = 2;  // leaves a fast thread something to steal
constexpr Range kOneItem = {0, 1};

// Cuts the outermost dimension that yields `tile_count` tiles, and leaves those inside it whole.
Extents DefaultTile(const Extents& items, index_t tile_count) {
  Extents tile = items;
  index_t outer_items = 1;
  for (size_t axis = 0; axis < items.size(); ++axis) {
    outer_items *= items[axis];
    // Axes before the cut get tiles of 1 item, so this size makes up the rest. Items {4, 100, 1}
    // for 8 tiles: axis 0 gets 1, axis 1 gets 400 / 8 = 50, which makes 4 * 2 tiles.
    tile[axis] = RoundUpDiv(outer_items, tile_count);
    if (outer_items >= tile_count) break;
  }
  return tile;
}

Range TileOf(Range range, index_t tile_items, index_t index) {
  const index_t length = tile_items * range.step;
  const index_t start = range.start + index * length;
  // The last tile may be short. Range {0, 10, 4} in tiles of 2 items gives [0, 8) and [8, 10).
  return {start, std::min(start + length, range.end), range.step};
}

}  // namespace

ThreadPool::ThreadPool(int num_threads_hint, CPUAffinityPolicy policy, Env* env) {
  std::vector<float> cpu_max_freqs;
  if (!(env != nullptr ? env : Env::Default())->GetCPUMaxFreq(&cpu_max_freqs).ok()) {
    VEXA_LOG(ERROR) << "Fail to get cpu max frequencies";
  }
  // Goes in as the hint and comes back as the settled count.
  int thread_count = num_threads_hint;
  // A failure leaves one unpinned thread, which will do.
  static_cast<void>(GetCPUCoresToUse(cpu_max_freqs, policy, &thread_count, &cpu_cores_));
  VEXA_CHECK(thread_count > 0);
  VEXA_VLOG(2) << "Use " << thread_count << " threads";
  thread_count_ = thread_count;
}

ThreadPool::~ThreadPool() { VEXA_VLOG(2) << "Destroy thread pool"; }

void ThreadPool::Init() {
  VEXA_VLOG(2) << "Init thread pool";
  if (thread_count_ > 1) team_ = std::make_unique<WorkerTeam>(thread_count_, cpu_cores_);
}

void ThreadPool::Compute1D(FunctionRef<void(Range)> body, Range range, index_t tile,
                           int cost_per_item) {
  Compute3D([&](Range part, Range, Range) { body(part); }, range, kOneItem, kOneItem, {tile, 1, 1},
            cost_per_item);
}

void ThreadPool::Compute2D(FunctionRef<void(Range, Range)> body, Range range0, Range range1,
                           std::array<index_t, 2> tile, int cost_per_item) {
  Compute3D([&](Range part0, Range part1, Range) { body(part0, part1); }, range0, range1, kOneItem,
            {tile[0], tile[1], 1}, cost_per_item);
}

void ThreadPool::Compute3D(FunctionRef<void(Range, Range, Range)> body, Range range0, Range range1,
                           Range range2, Extents tile, int cost_per_item) {
  const Extents items = {range0.items(), range1.items(), range2.items()};
  const index_t total = items[0] * items[1] * items[2];
  // Besides saving work, this keeps DefaultTile from choosing a size of 0, by which the tile
  // counts below would divide.
  if (total == 0) return;
  // A negative cost means unknown and goes to the team. At a cost of 4, 24 items make 96 and stay
  // here, while 25 make 100 and are shared.
  if (team_ == nullptr || (cost_per_item >= 0 && total * cost_per_item < kMinParallelCost)) {
    body(range0, range1, range2);
    return;
  }

  // One zero is enough to replace the sizes of all three dimensions, including those that the
  // caller did set.
  if (std::ranges::count(tile, 0) > 0) tile = DefaultTile(items, kTilesPerThread * thread_count_);
  Extents count;
  std::ranges::transform(items, tile, count.begin(), RoundUpDiv);
  team_->Run(count[0] * count[1] * count[2], [&](index_t task) {
    // The last dimension varies fastest. With counts {2, 3, 4}, task 18 is tile 18 / 12 = 1, 18 /
    // 4 % 3 = 1 and 18 % 4 = 2.
    body(TileOf(range0, tile[0], task / (count[1] * count[2])),
         TileOf(range1, tile[1], task / count[2] % count[1]),
         TileOf(range2, tile[2], task % count[2]));
  });
}

}  // namespace vexa::utils
