/*
 * Looks a property up in a map shared by the process, and reads the system only on the first
 * request for a key. One mutex covers the map, and it stays held during the read, so two threads
 * cannot both read the same key.
 */
#include "support/properties.h"

#include <mutex>
#include <unordered_map>

#include "platform/properties.h"
#include "support/log.h"
#include "support/text.h"

namespace qohdr {
namespace {

std::mutex cache_mutex;

std::unordered_map<std::string, std::string>& cache() {
  static std::unordered_map<std::string, std::string> values;
  return values;
}

std::string read_property(const char* key, const char* fallback) {
  std::string value = platform::get_property(key);
  const int length = static_cast<int>(value.size());
  if (value.empty()) {
    // Logging under cache_mutex does not come back here: get_log_level asks the platform directly.
    HDR_LOGE("property_get %s false, use default=%s, result=%d", key, fallback, length);
    return fallback;
  }
  HDR_LOGW(8, "property_get %s=%s, result=%d", key, value.c_str(), length);
  return value;
}

}  // namespace

std::string property_get(const char* key, const char* fallback) {
  const std::lock_guard lock(cache_mutex);
  auto entry = cache().find(key);
  if (entry == cache().end()) entry = cache().emplace(key, read_property(key, fallback)).first;
  // The copy is made before the lock is released, so forget_properties cannot pull the string
  // away.
  return entry->second;
}

int property_get_int(const char* key) { return leading_integer(property_get(key, "0")); }

void forget_properties() {
  const std::lock_guard lock(cache_mutex);
  cache().clear();
}

}  // namespace qohdr
