// Values that code tends to get wrong.
#pragma once

#include <iterator>

#include "tests/fuzz/fuzz_target.h"

namespace fuzz {

// From 0 to count - 1.
inline int below(size_t count, Random& random) { return static_cast<int>(random() % count); }

template <typename Range>
auto& any_of(Range& choices, Random& random) {
  return *std::next(std::begin(choices), below(std::size(choices), random));
}

// Small, near `old`, or at the edge of a type.
int64_t awkward_integer(int64_t old, Random& random);
float awkward_float(float old, Random& random);

// Replaces the four bytes at `offset`, if there are that many, by one or the other.
void put_awkward_word(Bytes& bytes, size_t offset, Random& random);

}  // namespace fuzz
