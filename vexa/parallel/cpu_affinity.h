#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vexa/utils/status.h"

namespace vexa {
namespace utils {

enum CPUAffinityPolicy : int32_t {
  AFFINITY_NONE = 0,           // no pinning
  AFFINITY_FAST_CORES = 1,     // the three fastest, and up to two more of at least average speed
  AFFINITY_SLOW_CORES = 2,     // the three slowest, and up to two more of at most average speed
  AFFINITY_FASTEST_FIRST = 3,  // one core per thread
  AFFINITY_SLOWEST_FIRST = 4,  // one core per thread
};

// Settles the number of threads, which comes in as a hint (below 1: one per core), and lists the
// cores to pin them to. No cores means no pinning.
VexaStatus GetCPUCoresToUse(const std::vector<float>& max_freqs, CPUAffinityPolicy policy,
                            int* thread_count, std::vector<size_t>* cores);

// Gives the calling thread back the cores that it may run on when the scope ends. The engine runs
// on its host's threads, and leaves them as it found them.
class ScopedAffinity {
 public:
  // Meanwhile the thread may be pinned elsewhere.
  ScopedAffinity();
  // Confines the thread to `cores` meanwhile. With none, it changes nothing and restores nothing.
  explicit ScopedAffinity(const std::vector<size_t>& cores);
  ~ScopedAffinity();
  ScopedAffinity(const ScopedAffinity&) = delete;
  ScopedAffinity& operator=(const ScopedAffinity&) = delete;

 private:
  std::vector<size_t> saved_;  // empty: nothing to give back
};

}  // namespace utils

using enum utils::CPUAffinityPolicy;

}  // namespace vexa
