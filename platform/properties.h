// System properties. Away from a phone they come from QOHDR_PROPERTIES, as "name=value;name=value".
#pragma once

#include <string>

namespace platform {

// Empty if the property is not set.
std::string get_property(const char* name);

// Away from a phone the value holds for this process, over that of QOHDR_PROPERTIES; an empty one
// takes the setting back.
bool set_property(const char* name, const char* value);

}  // namespace platform
