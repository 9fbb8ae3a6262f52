#pragma once

#include <array>
#include <memory>

#include "vexa/parallel/cpu_affinity.h"
#include "vexa/utils/function_ref.h"
#include "vexa/utils/math.h"

namespace vexa {
class Env;
}

namespace vexa::utils {

class WorkerTeam;

// The indices start, start + step, ... below end. The step is positive.
struct Range {
  index_t start = 0;
  index_t end = 0;
  index_t step = 1;

  index_t items() const { return end > start ? RoundUpDiv(end - start, step) : 0; }
  bool operator==(const Range&) const = default;
};

// Cuts loops into tiles and spreads them over a fixed set of threads, the caller's among them.
//
// A loop returns when all its tiles have run, and rethrows what one of them threw. Loops of several
// callers take turns; a tile must not start another loop on the same pool.
//
// The pool pins its workers to the cores that it chooses, but not the threads that call it, which
// belong to the host. An owner that wants a caller on those cores pins it for the time of its loops
// with `ScopedAffinity(cpu_cores())`.
class ThreadPool {
 public:
  static constexpr int kUnknownCost = -1;

  // Chooses the cores from the frequencies that `env` reports, the process's by default.
  ThreadPool(int num_threads_hint, CPUAffinityPolicy policy, Env* env = nullptr);
  ~ThreadPool();

  // Starts the workers. Until then loops run on the caller.
  void Init();

  int thread_count() const { return thread_count_; }
  // Empty when nothing is pinned.
  const std::vector<size_t>& cpu_cores() const { return cpu_cores_; }

  // Call `body` once per tile. Tile sizes count items, and 0 leaves the choice to the pool. A loop
  // whose items cost under 100 in all runs on the caller.
  void Compute1D(FunctionRef<void(Range)> body, Range range, index_t tile = 0,
                 int cost_per_item = kUnknownCost);
  void Compute2D(FunctionRef<void(Range, Range)> body, Range range0, Range range1,
                 std::array<index_t, 2> tile = {}, int cost_per_item = kUnknownCost);
  void Compute3D(FunctionRef<void(Range, Range, Range)> body, Range range0, Range range1,
                 Range range2, std::array<index_t, 3> tile = {}, int cost_per_item = kUnknownCost);

  // Calls body(i) for every i below `count`.
  template <typename Body>
  void ParallelFor(index_t count, const Body& body) {
    Compute1D(
        [&](Range range) {
          for (index_t i = range.start; i < range.end; ++i) body(i);
        },
        {0, count});
  }

  // Calls body(i, j) for every i below `count0` and j below `count1`.
  template <typename Body>
  void ParallelFor(index_t count0, index_t count1, const Body& body) {
    Compute2D(
        [&](Range range0, Range range1) {
          for (index_t i = range0.start; i < range0.end; ++i) {
            for (index_t j = range1.start; j < range1.end; ++j) body(i, j);
          }
        },
        {0, count0}, {0, count1});
  }

 private:
  std::vector<size_t> cpu_cores_;
  int thread_count_;
  std::unique_ptr<WorkerTeam> team_;  // null while the caller is the only thread
};

}  // namespace vexa::utils
