// What the stages of the running capture note in its debug record, which the driver hands to the
// host. What else they share passes in their arguments.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>
#include <string_view>

namespace qohdr {

// Note which branch and which fusion pipeline ran.
void record_implement_branch(exif_needed_info& debug_info, std::string_view code);
void record_normalize_branch(exif_needed_info& debug_info, std::string_view code);

}  // namespace qohdr
