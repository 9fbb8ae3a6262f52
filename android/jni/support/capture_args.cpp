/*
 * Runs the host's callbacks inside a HostCallbackScope, so that library entries called from them
 * can tell.
 */
#include "support/capture_args.h"

#include "support/host_callback.h"
#include "support/log.h"

namespace qohdr {

bool HdrImplementArgs::host_wants_output() const {
  const HostCallbackScope calling_host;
  const long flush_order = callback ? callback(0, 0, callback_ctx) : 0;
  if (flush_order != 0) {
    HDR_LOGE("get flush order from pipeline, the return value is %ld\n", flush_order);
  }
  return flush_order == 0;
}

void HdrImplementArgs::notify_host() const {
  const HostCallbackScope calling_host;
  // Calling an empty std::function would throw std::bad_function_call.
  if (host_function) host_function();
}

}  // namespace qohdr
