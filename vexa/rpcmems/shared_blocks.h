#pragma once

#include <cstdint>
#include <map>

#include "vexa/utils/check.h"

namespace vexa {

struct SharedBlock {
  int fd;
  int length;  // bytes
};

// The blocks that an `Rpcmem` has handed out.
class SharedBlocks {
 public:
  void* Add(void* address, SharedBlock block) {
    blocks_[Key(address)] = block;
    return address;
  }

  // The block that starts at `data`, which must exist.
  SharedBlock At(const void* data) const {
    VEXA_CHECK(blocks_.contains(Key(data)), "data: ", data);
    return blocks_.at(Key(data));
  }

  SharedBlock Remove(const void* data) {
    const SharedBlock block = At(data);
    blocks_.erase(Key(data));
    return block;
  }

  // The descriptor of the block that contains `data`, or -1.
  int FdAround(const void* data) const {
    const auto after = blocks_.upper_bound(Key(data));
    if (after == blocks_.begin()) return -1;
    const auto& [start, block] = *std::prev(after);
    return Key(data) < start + block.length ? block.fd : -1;
  }

 private:
  static uintptr_t Key(const void* address) { return reinterpret_cast<uintptr_t>(address); }

  std::map<uintptr_t, SharedBlock> blocks_;
};

}  // namespace vexa
