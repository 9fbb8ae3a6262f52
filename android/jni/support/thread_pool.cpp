/*
 * Holds the process's one pool, and ties tasks to a scope by collecting their ids in a TaskGroup.
 */
#include "support/thread_pool.h"

#include <utility>

#include "support/log.h"
#include "support/thread_pool_impl.h"

namespace qohdr {

ThreadPool& ThreadPool::instance() {
  constexpr int kWorkers = 7;
  static ThreadPoolImpl pool(kWorkers, /*allow_busy_mode=*/false);
  return pool;
}

TaskGroup::~TaskGroup() {
  try {
    wait();
  } catch (const std::exception& error) {
    HDR_LOGE("a task failed and nobody waited for it: %s\n", error.what());
  } catch (...) {
    HDR_LOGE("a task failed and nobody waited for it\n");
  }
}

void TaskGroup::run(Task task) {
  // Once the pool has the task, push_back must not throw, or its id would be missing from the
  // wait.
  ids_.reserve(ids_.size() + 1);  // so that no running task can be lost
  ids_.push_back(pool_.run(std::move(task)));
}

void TaskGroup::wait(bool help) {
  // The group is emptied first, so after a rethrow the destructor does not wait for the same ids
  // again.
  if (!ids_.empty()) pool_.wait(std::exchange(ids_, {}), help);
}

}  // namespace qohdr
