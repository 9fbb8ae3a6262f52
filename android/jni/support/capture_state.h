// What the stages of the running capture share. Captures run one at a time, so none of it is
// locked.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>
#include <string_view>

namespace qohdr {

// ---- The capture's debug record, which the driver hands to the host. ----

// Note which branch and which fusion pipeline ran.
void record_implement_branch(exif_needed_info& debug_info, std::string_view code);
void record_normalize_branch(exif_needed_info& debug_info, std::string_view code);

}  // namespace qohdr
