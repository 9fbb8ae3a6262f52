#include "vexa/parallel/cpu_affinity.h"

#include <algorithm>
#include <functional>

#include "platform/arm_arithmetic.h"
#include "vexa/port/env.h"
#include "vexa/utils/check.h"

namespace vexa::utils {
namespace {

struct CoreFrequency {
  size_t core;
  float frequency;  // kHz; 0 for an isolated core
};

bool PrefersFast(CPUAffinityPolicy policy) {
  return policy == AFFINITY_FAST_CORES || policy == AFFINITY_FASTEST_FIRST;
}

std::vector<CoreFrequency> RankCores(const std::vector<float>& max_freqs,
                                     CPUAffinityPolicy policy) {
  std::vector<CoreFrequency> ranked;
  for (size_t core = 0; core < max_freqs.size(); ++core) ranked.push_back({core, max_freqs[core]});
  if (PrefersFast(policy)) {
    std::ranges::stable_sort(ranked, std::greater(), &CoreFrequency::frequency);
  } else if (policy == AFFINITY_SLOW_CORES || policy == AFFINITY_SLOWEST_FIRST) {
    std::ranges::stable_sort(ranked, std::less(), &CoreFrequency::frequency);
  }
  return ranked;
}

// How many of the ranked cores make up the fast or the slow cluster.
int ClusterSize(const std::vector<CoreFrequency>& ranked, bool fast) {
  constexpr int kAlwaysTaken = 3;
  constexpr int kMostTaken = 5;
  // The sum is a 32-bit integer, to which each frequency is added in single precision.
  int32_t sum = 0;
  int usable = 0;
  for (const CoreFrequency& core : ranked) {
    sum = platform::arm_cast<int32_t>(static_cast<float>(sum) + core.frequency);
    usable += core.frequency != 0;
  }
  const float average = static_cast<float>(sum) / static_cast<float>(std::max(usable, 1));

  int size = 0;
  for (const CoreFrequency& core : ranked) {
    const bool belongs = fast ? core.frequency >= average : core.frequency <= average;
    size += size < kAlwaysTaken || (size < kMostTaken && belongs);
  }
  return size;
}

}  // namespace

ScopedAffinity::ScopedAffinity() {
  if (!Env::Default()->SchedGetAffinity(&saved_).ok()) saved_.clear();
}

// A thread whose cores cannot be read is not pinned, since they could not be given back.
ScopedAffinity::ScopedAffinity(const std::vector<size_t>& cores) {
  if (cores.empty() || !Env::Default()->SchedGetAffinity(&saved_).ok()) {
    saved_.clear();
    return;
  }
  static_cast<void>(Env::Default()->SchedSetAffinity(cores));  // a failure is logged
}

ScopedAffinity::~ScopedAffinity() {
  if (!saved_.empty()) static_cast<void>(Env::Default()->SchedSetAffinity(saved_));
}

VexaStatus GetCPUCoresToUse(const std::vector<float>& max_freqs, CPUAffinityPolicy policy,
                            int* thread_count, std::vector<size_t>* cores) {
  if (max_freqs.empty()) {
    *thread_count = 1;
    VEXA_LOG(ERROR) << "CPU core is empty";
    return VEXA_RUNTIME_ERROR;
  }
  const int core_count = static_cast<int>(max_freqs.size());
  if (*thread_count < 1 || *thread_count > core_count) *thread_count = core_count;
  if (policy == AFFINITY_NONE) return VEXA_SUCCESS;
  if (PrefersFast(policy) && std::ranges::count(max_freqs, 0.f) > 0) {
    VEXA_LOG(WARNING) << "CPU maybe isolated, don't set CPU affinity";
    return VEXA_SUCCESS;
  }

  const std::vector<CoreFrequency> ranked = RankCores(max_freqs, policy);
  const bool by_cluster = policy == AFFINITY_FAST_CORES || policy == AFFINITY_SLOW_CORES;
  const int cores_to_use = by_cluster ? ClusterSize(ranked, PrefersFast(policy)) : *thread_count;
  VEXA_CHECK(cores_to_use > 0, "number of cores to use should > 0");
  *thread_count = std::min(*thread_count, cores_to_use);

  // Where the cores cannot be told apart, the scheduler chooses better than we could.
  if (max_freqs.front() == kUnknownCoreFrequency) return VEXA_SUCCESS;
  cores->clear();
  for (int i = 0; i < cores_to_use; ++i) {
    VEXA_VLOG(2) << "Bind thread to core: " << ranked[i].core << " with freq "
                 << ranked[i].frequency;
    cores->push_back(ranked[i].core);
  }
  return VEXA_SUCCESS;
}

}  // namespace vexa::utils
