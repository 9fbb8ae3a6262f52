#include "interface/gpu_driver_start.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "gpu/opencl_resource.h"

namespace qohdr {
namespace {

// What a driver that runs on the CPU takes when it starts, beside the stacks of its threads: its
// compiler's libraries, and for the thread on each core an allocator arena and scratch of its own.
// Measured on PoCL 3.1, with some room to spare.
constexpr size_t kDriverLibraryBytes = size_t{256} << 20;
constexpr size_t kDriverThreadBytes = size_t{96} << 20;

size_t limit_of(int resource) {
  rlimit limit = {};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<size_t>::max();
  }
  return limit.rlim_cur;
}

// The address space and the data that the process may still map, whichever is less, in bytes.
size_t memory_left() {
  size_t total_pages = 0, data_pages = 0, ignored = 0;
  std::ifstream("/proc/self/statm") >> total_pages >> ignored >> ignored >> ignored >> ignored >>
      data_pages;
  const size_t page = sysconf(_SC_PAGESIZE);
  const auto left = [](size_t limit, size_t used) { return limit > used ? limit - used : 0; };
  return std::min(left(limit_of(RLIMIT_AS), total_pages * page),
                  left(limit_of(RLIMIT_DATA), data_pages * page));
}

// The threads wait for each other, so that they all hold their stacks at once.
bool threads_can_start(unsigned count) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  std::promise<void> all_made;
  const std::shared_future<void> go = all_made.get_future().share();
  bool started = true;
  try {
    for (unsigned i = 0; i < count; ++i) threads.emplace_back([go] { go.wait(); });
  } catch (const std::system_error&) {
    started = false;
  }
  all_made.set_value();
  for (std::thread& thread : threads) thread.join();
  return started;
}

}  // namespace

void check_room_for_gpu_driver() {
  if (OpenclResource::instance().driver_settled()) return;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t needed = kDriverLibraryBytes + cores * (kDriverThreadBytes + limit_of(RLIMIT_STACK));
  if (memory_left() < needed || !threads_can_start(cores)) {
    throw std::runtime_error("too little memory or too few threads are left to start the GPU");
  }
}

}  // namespace qohdr
