// System properties, each read once and then remembered.
#pragma once

#include <string>

namespace qohdr {

// `fallback` stands in for an absent or empty property, and is remembered like a value.
std::string property_get(const char* key, const char* fallback);

// The number that the property starts with; 0 if there is none.
int property_get_int(const char* key);

// For tests, which change properties within one process.
// No capture calls this; its tests do.
void forget_properties();

}  // namespace qohdr
