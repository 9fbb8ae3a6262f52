/*
 * Reads and sets properties through Android's own calls on a phone, and elsewhere through a map of
 * overrides backed by an environment variable. There get_property asks the map first and parses
 * the variable only if the name is absent.
 */
#include "platform/properties.h"

#ifdef __ANDROID__
#include <sys/system_properties.h>
#else
#include <map>
#include <mutex>
#include <string_view>

#include "platform/environment.h"
#endif

namespace platform {

#ifdef __ANDROID__

std::string get_property(const char* name) {
  // Zeroed, so that an unset property reads as empty text.
  char value[PROP_VALUE_MAX] = {};
  __system_property_get(name, value);
  return value;
}

bool set_property(const char* name, const char* value) {
  return __system_property_set(name, value) == 0;
}

#else

namespace {

// Initialised before every other static object, and so destroyed after those that log as they go.
struct {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<> > values;
} overrides __attribute__((init_priority(101)));

std::string from_environment(std::string_view name) {
  const std::string variable = environment_variable("QOHDR_PROPERTIES");
  for (std::string_view rest = variable; !rest.empty();) {
    const std::string_view entry = rest.substr(0, rest.find(';'));
    // The equals sign must follow the name at once, so "log" does not match "log.tag=V". The first
    // matching entry wins.
    if (entry.starts_with(name) && entry.substr(name.size()).starts_with('=')) {
      return std::string(entry.substr(name.size() + 1));
    }
    // The extra 1 skips the semicolon. The last entry may have none, and the minimum keeps the
    // view from being cut past its end.
    rest.remove_prefix(std::min(entry.size() + 1, rest.size()));
  }
  return {};
}

}  // namespace

std::string get_property(const char* name) {
  const std::lock_guard lock(overrides.mutex);
  const auto found = overrides.values.find(name);
  return found != overrides.values.end() ? found->second : from_environment(name);
}

bool set_property(const char* name, const char* value) {
  const std::lock_guard lock(overrides.mutex);
  if (*value) {
    overrides.values[name] = value;
  } else {
    overrides.values.erase(name);
  }
  return true;
}

#endif

}  // namespace platform
