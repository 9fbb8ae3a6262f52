// The branch and fusion codes that a capture notes in its debug record, which the driver hands to
// the host.
#pragma once

#include <qohdr/qohdr.h>

#include <string_view>

namespace qohdr {

// Note which branch and which fusion pipeline ran.
void record_implement_branch(exif_needed_info& debug_info, std::string_view code);
void record_normalize_branch(exif_needed_info& debug_info, std::string_view code);

}  // namespace qohdr
