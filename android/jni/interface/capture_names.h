#pragma once

#include <cstdint>
#include <string>

namespace qohdr {

std::string camera_id_name(uint8_t id);
std::string hdr_type_name(uint8_t type);

// As the run summary stamps it.
std::string camera_summary_name(uint8_t id);

}  // namespace qohdr
