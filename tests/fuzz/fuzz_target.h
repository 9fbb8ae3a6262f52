// What each file of targets/ defines, for libFuzzer and for the replay alike.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;
using Random = std::minstd_rand;

struct Seed {
  std::string name;
  Bytes bytes;
};

// Feeds the input to the library. True if that accepted it and did all the work that it asks for.
bool run(std::span<const uint8_t> input);

// Sound inputs: `run` must be true for each.
std::vector<Seed> seeds();

// One change that keeps the input's format, which flipping bytes seldom does.
void mutate(Bytes& input, Random& random);

// Ends the process with a finding, unless the library kept the promise.
void expect(bool kept, const char* promise);

// While one lives, the library's larger requests for memory fail, as they would on a phone.
class AllocationLimit {
 public:
  explicit AllocationLimit(size_t bytes);
  AllocationLimit(const AllocationLimit&) = delete;
  ~AllocationLimit();
};

}  // namespace fuzz
