// Distinct pieces of work run side by side, each writing only what is its own.
#pragma once

#include <array>
#include <functional>

#include "support/thread_pool.h"

namespace qohdr {

// Runs each of `tasks` side by side: the pool takes all but the first, which the caller runs before
// it helps with the rest.
template <typename... Tasks>
void run_each_side_by_side(const Tasks&... tasks) {
  const std::array<std::function<void()>, sizeof...(Tasks)> each{tasks...};
  run_side_by_side(static_cast<int>(each.size()), [&each](int k) { each[k](); });
}

}  // namespace qohdr
