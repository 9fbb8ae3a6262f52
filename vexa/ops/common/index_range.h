#pragma once

#include <algorithm>

#include "vexa/utils/math.h"

namespace vexa::ops {

struct IndexRange {
  index_t begin, end;  // begin <= end

  index_t size() const { return end - begin; }
};

// The i below `count` for which sample `first + i * step` exists among `size` samples: the taps of
// a window that miss the padding, or the outputs for which one tap does.
inline IndexRange IndicesInside(index_t first, index_t step, index_t count, index_t size) {
  const auto steps_to = [&](index_t target) {
    return target <= first ? 0 : std::min(count, RoundUpDiv(target - first, step));
  };
  return {steps_to(0), steps_to(std::max<index_t>(size, 0))};
}

}  // namespace vexa::ops
