/*
 * Draws numbers that lean towards the edges of types and writes them over four bytes of an input.
 * The draws come from the caller's Random in a fixed order, so the same generator state gives the
 * same value.
 */
#include "tests/fuzz/awkward_values.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace fuzz {

int64_t awkward_integer(int64_t old, Random& random) {
  // 31 stands three times to be drawn more often: 2^31 with a nudge of -1 is the largest int32_t.
  static constexpr int kBitsOfEdges[] = {7, 8, 15, 16, 24, 30, 31, 31, 31, 32, 62, 63};
  const uint64_t nudge = below(5, random) - 2;  // unsigned, so that sums wrap
  const uint64_t edge = uint64_t{1} << any_of(kBitsOfEdges, random);
  const uint64_t choices[] = {nudge,
                              static_cast<uint64_t>(below(16, random)),
                              static_cast<uint64_t>(below(800, random)),
                              old + nudge,
                              old * nudge,
                              edge + nudge,
                              nudge - edge};
  return static_cast<int64_t>(any_of(choices, random));
}

float awkward_float(float old, Random& random) {
  static constexpr float kEdges[] = {0, FLT_TRUE_MIN, 1e-9, 1, 256, 3e9, FLT_MAX, INFINITY, NAN};
  // From 1/16 to 16, as the exponent runs from -4 to 4 in quarters.
  const float factor = std::exp2(static_cast<float>(below(33, random) - 16) / 4);
  const float edge = any_of(kEdges, random);
  const float choices[] = {edge, -edge, factor, old * factor};
  return any_of(choices, random);
}

void put_awkward_word(Bytes& bytes, size_t offset, Random& random) {
  int32_t word = 0;
  if (offset + sizeof word > bytes.size()) return;
  std::memcpy(&word, &bytes[offset], sizeof word);
  const float as_float = std::bit_cast<float>(word);
  // Small integers read as subnormal floats, so a normal one is more likely a real float. One in
  // eight of the other words is treated as a float regardless.
  const bool is_float = below(8, random) == 0 || std::isnormal(as_float);
  word = is_float ? std::bit_cast<int32_t>(awkward_float(as_float, random))
                  : static_cast<int32_t>(awkward_integer(word, random));
  std::memcpy(&bytes[offset], &word, sizeof word);
}

}  // namespace fuzz
