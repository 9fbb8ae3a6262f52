/*
 * Tests how a workspace turns the weight records of a model into tensors. A record names a type, a
 * shape and an offset into one blob; its tensor is either a view of those bytes or a copy,
 * converted where the runtime needs another type. diffused_buffer() tells the two outcomes apart.
 * For a GPU graph, later steps drop unused weights, move the rest off the blob, and prepare
 * constants for CPU operators.
 */
#include <gmock/gmock.h>

#include <functional>

#include "tests/vexa/core/fake_gpu_runtime.h"
#include "tests/vexa/support/cpu_rig.h"
#include "vexa/flows/cpu/transpose_const.h"

namespace vexa::test {
namespace {

class WeightsTest : public testing::Test {
 protected:
  VexaStatus Load(Runtime* runtime = nullptr) {
    // Bad records may be reported by a throw, which becomes a status here so that tests can
    // compare it.
    return CatchAsStatus([&] {
      return ws_.LoadModelTensor(graph_.net, runtime != nullptr ? runtime : rig_.runtime(),
                                 graph_.weights.data(), std::ssize(graph_.weights));
    });
  }

  // A code stands for (code - 10) * 0.5, so 0, 10 and 255 mean -5, 0 and 122.5.
  void AddCodes() {
    ConstTensor& codes = graph_.Weight("codes", TestTensor::Of<uint8_t>({3}, {0, 10, 255}));
    codes.set_quantized(true);
    codes.set_scale(0.5f);
    codes.set_zero_point(10);
  }

  // Outlives rig_, whose workspace may hold tensors of this runtime.
  FakeGpuRuntime gpu_;
  CpuRig rig_;
  Workspace& ws_ = rig_.workspace();
  TestGraph graph_;
};

TEST_F(WeightsTest, ThoseThatNeedNoConversionAreViewsOfTheBlob) {
  graph_.Weight("w", Counting({2}));
  AddCodes();
  ProtoArgHelper::SetProtoArg(&graph_.net, "quantize_flag", 1);
  ASSERT_TRUE(Load().ok());
  EXPECT_FALSE(ws_.diffused_buffer());
  // The two floats before it take 8 bytes. An equal address shows that the codes were not copied;
  // the quantize flag is what keeps them as codes.
  EXPECT_EQ(ws_.GetTensor("codes")->data<uint8_t>(), &graph_.weights[8]);
  EXPECT_EQ(ws_.GetTensor("codes")->scale(), 0.5f);
}

TEST_F(WeightsTest, HalvesAndCodesBecomeFloats) {
  graph_.Weight("halves", Halves({2}, {0.25f, -3}));
  graph_.Weight("ints", Ints({1}, {7}));
  AddCodes();
  ASSERT_TRUE(Load().ok());
  EXPECT_TRUE(ws_.diffused_buffer());
  // Emptied before the values are read: once one weight is converted, the others must not lean on
  // the blob either, not even the ints, which keep their type.
  graph_.weights = {};
  EXPECT_EQ(rig_.Get("halves"), Floats({2}, {0.25f, -3}));
  EXPECT_EQ(rig_.Get("ints"), Ints({1}, {7}));
  EXPECT_EQ(rig_.Get("codes"), Floats({3}, {-5, 0, 122.5f}));
}

TEST_F(WeightsTest, AMisalignedOneIsCopied) {
  graph_.Weight("w", Counting({2})).set_offset(1);
  // A byte in front moves the floats to offset 1, matching the record but not the alignment of a
  // float.
  graph_.weights.insert(graph_.weights.begin(), 0);
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(ws_.GetTensor("w")->data<float>()[1], 1);
  EXPECT_TRUE(ws_.diffused_buffer());
}

TEST_F(WeightsTest, ARecordThatReachesOutsideTheBlobIsRefused) {
  // The blob has 8 bytes. Offset 4 would end at 12, as would three floats from 0, and INT64_MAX
  // overflows if the size is simply added. The last record would fit, at two bytes a value, and is
  // refused for its type.
  const std::function<void(ConstTensor&)> faults[] = {
      [](ConstTensor& w) { w.set_offset(4); },
      [](ConstTensor& w) { w.set_offset(-4); },
      [](ConstTensor& w) { w.set_offset(INT64_MAX); },
      [](ConstTensor& w) { w.set_dims(0, 3); },
      [](ConstTensor& w) { w.set_data_type(DT_BFLOAT16); },
  };
  for (const auto& fault : faults) {
    graph_ = {};
    fault(graph_.Weight("w", Counting({2})));
    EXPECT_EQ(Load(), VEXA_INVALID_ARGS) << &fault - faults;
  }
}

TEST_F(WeightsTest, AGpuGraphLetsGoOfTheBlob) {
  for (const char* name : {"replaced", "replaced_for_one", "for_gpu", "for_cpu"}) {
    graph_.Weight(name, Halves({2}, {1, 2}));
  }
  graph_.Op("Any", {"for_gpu", "replaced_for_one"}, {"a"}).set_device_type(RT_OPENCL);
  graph_.Op("Any", {"a", "for_cpu"}, {"b"});
  ASSERT_TRUE(Load(&gpu_).ok());
  ws_.GetTensor("replaced")->MarkUnused();
  // Marked unused like the one above, but the GPU operator still names it as an input, so it has
  // to stay.
  ws_.GetTensor("replaced_for_one")->MarkUnused();

  ASSERT_TRUE(ws_.RemoveAndReloadBuffer(graph_.net, graph_.weights.data(), &gpu_).ok());
  // A tensor that was still a view of the blob would now read zeros.
  std::ranges::fill(graph_.weights, 0);
  EXPECT_FALSE(ws_.HasTensor("replaced"));
  EXPECT_EQ(rig_.Get("replaced_for_one"), Halves({2}, {1, 2}));
  EXPECT_EQ(rig_.Get("for_gpu"), Halves({2}, {1, 2}));
  EXPECT_EQ(rig_.Get("for_cpu"), Floats({2}, {1, 2}));
}

TEST_F(WeightsTest, ConstantActivationsTakeTheCpuOperatorsLayoutAndType) {
  const TestTensor image = Counting({2, 3, 2, 4});
  const TestTensor ints = Ints({1, 1, 2, 2}, {1, 2, 3, 4});
  graph_.Weight("image", Halves(image.shape, image.values()));
  graph_.Weight("ints", ints);
  graph_.Weight("filter", image);
  const Args nchw = {{"data_format", DataFormat::NCHW}};
  const OperatorDef& sum = graph_.Op("Eltwise", {"ints", "image"}, {"a"}, nchw);
  const OperatorDef& conv = graph_.Op("Conv2D", {"image", "filter"}, {"b"}, nchw);
  ASSERT_TRUE(Load(&gpu_).ok());

  ASSERT_TRUE(TransposeConstForCPU(&ws_, rig_.runtime(), &graph_.net).ok());
  // The activation is replaced by a copy under a new name, while the filter in second place keeps
  // its own.
  EXPECT_THAT(conv.input(), testing::ElementsAre("image_const_used_by_cpu", "filter"));
  // Integers keep shape and order; the half floats of the image become floats in NCHW. With both
  // readers moved to copies, the original counts as unused.
  EXPECT_EQ(rig_.Get(sum.input(0)), ints);
  EXPECT_EQ(rig_.Get(sum.input(1)), Permuted(image, kNhwcToNchw));
  EXPECT_EQ(ws_.GetTensor(sum.input(1))->memory_type(), CPU_BUFFER);
  EXPECT_TRUE(ws_.GetTensor("image")->unused());
}

}  // namespace
}  // namespace vexa::test
