// The debug record that the exported API keeps from one capture to the next. Each capture starts
// its own record from it and stores that back when its branch is done; it is never reset.
#pragma once

#include <qohdr/qohdr.h>

namespace qohdr {

exif_needed_info* get_hdr_debug_info();

}  // namespace qohdr
