/*
 * Lets reads of the environment share a lock that an EnvironmentChange holds alone.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {
namespace {

std::shared_mutex& environment_mutex() {
  static std::shared_mutex mutex;
  return mutex;
}

thread_local bool this_thread_changes = false;  // holds an EnvironmentChange

}  // namespace

std::string environment_variable(const char* name) {
  std::shared_lock lock(environment_mutex(), std::defer_lock);
  // The thread that holds the lock exclusively must not lock it again, or it could wait for
  // itself.
  if (!this_thread_changes) lock.lock();
  const char* value = std::getenv(name);
  // The text is copied into the result before the lock is released.
  return value ? value : "";
}

EnvironmentChange::EnvironmentChange() : lock_(environment_mutex()) { this_thread_changes = true; }

EnvironmentChange::~EnvironmentChange() { this_thread_changes = false; }

}  // namespace platform
