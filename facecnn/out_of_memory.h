#pragma once

#include <new>

namespace facecnn {

// The result of `work`, or an empty one (false, null, no elements) if memory runs out.
template <class Work>
auto UnlessOutOfMemory(Work work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace facecnn
