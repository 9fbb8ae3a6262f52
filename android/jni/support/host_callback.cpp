/*
 * Checks the calling thread's own callback depth, so calls from other threads pass even while a
 * callback runs.
 */
#include "support/host_callback.h"

#include "support/log.h"

namespace qohdr {

bool refuses_call_from_host_callback(const char* entry) {
  if (!HostCallbackScope::active()) return false;
  HDR_LOGE_ALWAYS("qohdr, %s refused: it was called from a callback of the running capture\n",
                  entry);
  return true;
}

}  // namespace qohdr
