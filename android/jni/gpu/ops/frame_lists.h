// Lists with one entry for each frame of a fusion, darkest first.
#pragma once

#include <functional>
#include <vector>

#include "gpu/cl_image.h"

namespace qohdr {

// The frames that a fusion kernel has arguments for. A launch with fewer binds nulls in the
// places of the rest.
constexpr size_t kMostFrames = 4;

// Half-float tables of weight by level, written as {lut0, lut1, lut2}. The list only refers to
// them.
using Tables = std::vector<std::reference_wrapper<const ClImage>>;

// An entry that may be missing: null if it is, or if the list is too short.
inline const ClImage* entry_or_null(const SharedImages& images, size_t index) {
  return index < images.size() && images[index] && !images[index]->empty() ? images[index].get()
                                                                           : nullptr;
}

}  // namespace qohdr
