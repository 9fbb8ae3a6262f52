/*
 * Runs the general and the fixed-size deconvolution kernels on random images and compares them
 * with a plain reference computation. AllKernels supplies the keys, filter sizes and strides to
 * both tests. One test checks the values for several image sizes and paddings, the other that a
 * fixed kernel throws when its filter or stride does not fit. Both run on one thread and on eight.
 */
#include "vexa/ops/delegator/deconv_2d.h"

#include "tests/vexa/kernels/kernel_test.h"
#include "tests/vexa/support/plain_convolution.h"

namespace vexa::test {
namespace {

using ops::HeightWidth;
using ops::delegator::Deconv2d;
using ops::delegator::Deconv2dParam;

ON_ONE_AND_EIGHT_THREADS(Deconvolution);

struct Case {
  DelegatorInfo key;
  HeightWidth kernel, strides;
};

std::vector<Case> AllKernels() {
  std::vector<Case> cases;
  for (const std::string name : {"Deconv2d", "DepthwiseDeconv2d", "GroupDeconv2d"}) {
    // The general kernels get unequal heights and widths, so that swapping the two changes the
    // result.
    cases.push_back({{name}, {5, 2}, {2, 3}});
    if (name != "GroupDeconv2d") cases.push_back({{name, ImplType::REF}, {2, 5}, {3, 1}});
    for (index_t size = name == "Deconv2d" ? 2 : 3; size <= 4; ++size) {
      for (const index_t stride : {1, 2}) {
        // The tag spells out size and stride, for example K3x3S2. It must name a registered
        // kernel, or Kernel fails the test.
        cases.push_back({{name, ImplType::NEON, MakeString("K", size, "x", size, "S", stride)},
                         {size, size},
                         {stride, stride}});
      }
    }
  }
  return cases;
}

// The widths give vector steps with a rest, steps that end with the row, and no step at all.
TEST_P(Deconvolution, EveryKernelMatchesTheDefinition) {
  constexpr index_t kChannels = 6;
  const std::pair<HeightWidth, HeightWidth> sizes_and_paddings[] = {
      {{5, 11}, {3, 2}}, {{3, 8}, {0, 0}}, {{1, 1}, {0, 1}}};
  for (const auto& [key, kernel, strides] : AllKernels()) {
    for (const auto& [size, padding] : sizes_and_paddings) {
      SCOPED_TRACE(MakeString(key.ToString(), " at ", size.height, "x", size.width));
      const bool depthwise = key.name == "DepthwiseDeconv2d";
      const index_t group = key.name == "GroupDeconv2d" ? 2 : 1;  // a depthwise kernel ignores it
      const TestTensor input = RandomFloats({2, kChannels, size.height, size.width});
      const TestTensor filter =
          RandomFloats({depthwise ? 1 : 3, kChannels, kernel.height, kernel.width}, 2);

      Tensor* output = rig_.NewOutput();
      const Deconv2dParam param({.strides = strides, .paddings = padding, .group = group});
      ASSERT_EQ(
          Kernel<Deconv2d>(key, param)
              ->Compute(rig_.context(), rig_.NewTensor(input), rig_.NewTensor(filter), {}, output),
          VEXA_SUCCESS);
      // In a depthwise deconvolution each channel is a group of its own, so the reference gets six
      // groups although the kernel's parameter says 1.
      EXPECT_TRUE(Near(ValueOf(*output),
                       PlainDeconvolution(input, filter, {.strides = strides, .padding = padding},
                                          depthwise ? kChannels : group)));
    }
  }
}

// A fixed kernel writes where its own size and stride put the values, whatever the output's size.
TEST_P(Deconvolution, AKernelRefusesAFilterOrAStrideOfAnotherSize) {
  for (const auto& [key, kernel, strides] : AllKernels()) {
    // General kernels are not tied to one size. Skipping them also leaves only strides of 1 and 2,
    // which the next line swaps: 3 - 1 = 2 and 3 - 2 = 1.
    if (key.tag == DelegatorInfo::kGeneral) continue;
    const HeightWidth other_stride = {3 - strides.height, 3 - strides.width};
    const HeightWidth other_kernel = {kernel.height + 1, kernel.width + 1};
    // Only one thing is wrong at a time, so a kernel has to check both the stride and the filter.
    for (const auto& [size, stride] : {std::pair{kernel, other_stride}, {other_kernel, strides}}) {
      const auto deconvolution = Kernel<Deconv2d>(key, Deconv2dParam({.strides = stride}));
      EXPECT_THROW(
          static_cast<void>(deconvolution->Compute(
              rig_.context(), rig_.NewTensor(Counting({1, 1, 6, 6})),
              rig_.NewTensor(Counting({1, 1, size.height, size.width})), {}, rig_.NewOutput())),
          StatusError)
          << key.ToString() << " with a " << size.height << "x" << size.width << " filter";
    }
  }
}

}  // namespace
}  // namespace vexa::test
