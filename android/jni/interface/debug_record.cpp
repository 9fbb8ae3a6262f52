#include "interface/debug_record.h"

namespace qohdr {

exif_needed_info* get_hdr_debug_info() {
  static exif_needed_info record;
  return &record;
}

}  // namespace qohdr
