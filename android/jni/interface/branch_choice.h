#pragma once

#include <string>

#include "capture/capture.h"

namespace qohdr {

// The eye-aware driver has no selfie capture, and takes only some low-light bursts as four frames.
enum class Driver { kPlain, kEyeAware };

// `product` is the device's "ro.build.product".
Branch choose_branch(const HDRMetaData& meta, int frame_count, const std::string& product,
                     Driver driver);

}  // namespace qohdr
