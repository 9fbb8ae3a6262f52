#pragma once

#include "tests/vexa/support/cpu_rig.h"

namespace vexa::test {

// The parameter is the number of threads.
class KernelTest : public testing::TestWithParam<int> {
 protected:
  // The kernel of exactly this key. One that the registry would only fall back from fails the test.
  template <typename Family>
  std::unique_ptr<Family> Kernel(const DelegatorInfo& key, const DelegatorParam& param = {}) {
    if (key.tag != DelegatorInfo::kGeneral) {
      EXPECT_NE(&rig_.delegators().GetCreator(key), &rig_.delegators().GetCreator({key.name}));
    }
    rig_.runtime()->ReleaseAllBuffer(RENT_SCRATCH, true);  // so that scratch memory holds NaNs
    return rig_.delegators().Create<Family>(key, param);
  }

  CpuRig rig_{GetParam()};
};

}  // namespace vexa::test

#define ON_ONE_AND_EIGHT_THREADS(suite) \
  using suite = KernelTest;             \
  INSTANTIATE_TEST_SUITE_P(Threads, suite, testing::Values(1, 8))
