/*
 * Decides at random whether a call should pretend to fail, at a ratio that is read from the
 * environment once per process.
 */
#include "vexa/core/memory/allocator.h"

#include <cstdlib>
#include <random>

#include "vexa/utils/environment.h"
#include "vexa/utils/logging.h"

namespace vexa {

bool ShouldMockRuntimeFailure() {
  constexpr double kNegligibleRatio = 1e-6;
  static const float ratio =
      std::strtof(ReadEnvVariable("VEXA_RUNTIME_FAILURE_RATIO").c_str(), nullptr);
  // The negated test also turns the mock off for NaN, which `strtof` can return.
  if (!(ratio > kNegligibleRatio)) return false;

  std::mt19937 generator(std::random_device("/dev/urandom")());
  // Draws lie in [0, 1), so a ratio of 0.25 fails about one call in four.
  if (std::uniform_real_distribution<float>()(generator) >= ratio) return false;
  VEXA_VLOG(0) << "Mock runtime failure.";
  return true;
}

}  // namespace vexa
