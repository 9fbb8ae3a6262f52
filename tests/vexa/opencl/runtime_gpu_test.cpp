#include <algorithm>
#include <filesystem>
#include <optional>

#include "tests/vexa/opencl/driver_stand_in.h"
#include "tests/vexa/opencl/gpu_engine.h"
#include "tests/vexa/support/vendor_memory_stand_in.h"
#include "vexa/runtimes/opencl/core/opencl_bindings.h"

namespace vexa::test {
namespace {

// GPU, CPU and GPU again: "Reverse" has no GPU kernel.
TestGraph RoundTripGraph(MemoryType mem_type, DataType dtype) {
  const Shape shape = {2, 5, 3, 6};
  TestGraph graph;
  graph.net.set_data_type(dtype);
  ProtoArgHelper::SetProtoArg(&graph.net, "opencl_mem_type", mem_type);
  graph.Input("x", RandomFloats(shape, 1, -3, 3), DataFormat::NHWC);
  graph.Weight("axis", Ints({1}, {0}));
  const TestTensor filter = RandomFloats({7, 6, 1, 1});
  // The weight has to be stored in the type that the operators declare, so a half graph needs it
  // converted.
  graph.Weight("filter", dtype == DT_HALF ? Halves(filter.shape, filter.values()) : filter);
  graph.Op("Softmax", {"x"}, {"a"}, NhwcOp(dtype), {shape});
  graph.Op("Reverse", {"a", "axis"}, {"b"}, NhwcOp(dtype), {shape});
  Args convolution = NhwcOp(dtype);
  convolution.insert(convolution.end(),
                     {{"strides", {1, 1}}, {"dilations", {1, 1}}, {"padding", 0}});
  graph.Op("Conv2D", {"b", "filter"}, {"y"}, convolution, {{2, 5, 3, 7}});
  graph.Output("y", {2, 5, 3, 7}, DataFormat::NHWC);
  return graph;
}

// What the driver says the GPU can import, and the vendor memory on the host side, if there is
// any. Either can be present without the other being usable.
struct Phone {
  const char* name;
  IONType ion_type;
  std::optional<RpcmemType> shared_memory;
};

// Gives each instance of the suite its name, so names must be unique and consist of letters,
// digits or underscores.
void PrintTo(const Phone& phone, std::ostream* stream) { *stream << phone.name; }

class RuntimeTest : public testing::TestWithParam<Phone> {
 protected:
  RuntimeTest() {
    driver_.ion_type = GetParam().ion_type;
    if (GetParam().shared_memory) vendor_.emplace(*GetParam().shared_memory);
  }

  // Every OpenCL object, descriptor and handle has been given back.
  void TearDown() override {
    // Engines are locals of the test bodies and already gone, while the driver and the vendor
    // memory still exist to be asked.
    EXPECT_TRUE(driver_.references.empty());
    if (!vendor_) return;
    EXPECT_EQ(vendor_->state().references, 0);
    EXPECT_EQ(vendor_->state().sync_starts, vendor_->state().sync_ends);
    EXPECT_EQ(OpenBlocks(), 0);
  }

  // Counts this process's descriptors for shared blocks by the targets of their links.
  static int OpenBlocks() {
    const std::filesystem::directory_iterator descriptors("/proc/self/fd");
    return std::count_if(begin(descriptors), end(descriptors), [](const auto& entry) {
      // A descriptor may be closed between listing and reading. The link then reads as an empty
      // path and is not counted, where the overload without an error code would throw.
      std::error_code closed;
      return std::filesystem::read_symlink(entry, closed)
          .string()
          .starts_with("/memfd:shared block");
    });
  }

  // The rig ends with the call, so whatever a failed start had created must be released by then.
  static VexaStatus InitAndRun(const TestGraph& graph) {
    EngineRig rig(graph, GpuConfig());
    const VexaStatus status = rig.Init();
    return status.ok() ? rig.Run() : status;
  }

  // Sharing takes both sides. Without either, the engine has to map its memory for the host.
  bool shares_memory() const { return GetParam().ion_type != IONType::NONE_ION && vendor_; }

  DriverStandIn driver_;
  std::optional<ScopedVendorMemory> vendor_;
};

TEST_P(RuntimeTest, AGraphGoesToTheCpuAndBackTwice) {
  for (const auto& [mem_type, dtype] : {std::pair(GPU_IMAGE, DT_HALF), {GPU_BUFFER, DT_FLOAT}}) {
    driver_.launches.clear();
    // The expected values come from a float version of the graph, even when the rig runs in
    // halves.
    TestGraph twin = RoundTripGraph(mem_type, DT_FLOAT);
    EngineRig rig(RoundTripGraph(mem_type, dtype), GpuConfig());
    ASSERT_EQ(rig.Init(), VEXA_SUCCESS);
    for (const unsigned seed : {1, 2}) {
      rig.Set("x", twin.inputs["x"] = RandomFloats({2, 5, 3, 6}, seed, -3, 3));
      ASSERT_EQ(rig.Run(), VEXA_SUCCESS);
      EXPECT_TRUE(Near(rig.Get("y"), RunEngine(twin), dtype == DT_HALF ? 1e-2 : 1e-4)) << mem_type;
    }
    // One launch for each of the two runs shows that the operators before and after "Reverse"
    // really ran on the GPU.
    EXPECT_EQ(driver_.LaunchesOf("softmax").size(), 2u);
    EXPECT_EQ(driver_.LaunchesOf(mem_type == GPU_IMAGE ? "conv_2d_1x1" : "conv2d").size(), 2u);
  }
  // Where memory is shared, not one mapping may have taken place in either pass; elsewhere there
  // must be some.
  EXPECT_EQ(driver_.objects_in_shared_memory > 0, shares_memory());
  EXPECT_EQ(driver_.maps == 0, shares_memory());
}

TEST_P(RuntimeTest, EveryFailedAllocationIsAStatus) {
  int objects = 0;
  // Lets one more object succeed on each round, so that every allocation gets its turn to fail,
  // until a run completes. TearDown then shows that no round has leaked.
  for (;; ++objects) {
    driver_.objects_until_failure = objects;
    const VexaStatus status = InitAndRun(SoftmaxGraph());
    if (status.ok()) break;
    ASSERT_EQ(status, VEXA_OUT_OF_RESOURCES) << "after " << objects << " objects";
  }
  EXPECT_GE(objects, 4);
}

TEST_P(RuntimeTest, MemoryThatTheHostCannotReachIsAStatus) {
  EngineRig rig(SoftmaxGraph(GPU_BUFFER), GpuConfig());
  ASSERT_EQ(rig.Init(), VEXA_SUCCESS);
  bool& failing = shares_memory() ? vendor_->state().fail_allocation : driver_.fail_mapping;
  // Without this the run would use the memory obtained by Init, and the failure would never be
  // met.
  ASSERT_EQ(rig.engine().ReleaseIntermediateBuffer(), VEXA_SUCCESS);
  failing = true;
  EXPECT_EQ(rig.Run(), VEXA_OUT_OF_RESOURCES);
  failing = false;
  // A failed run must leave the engine usable: once memory is available again, the same rig gives
  // correct values.
  ASSERT_EQ(rig.Run(), VEXA_SUCCESS);
  EXPECT_TRUE(Near(rig.Get("y"), RunEngine(SoftmaxGraph()), 1e-4));
}

INSTANTIATE_TEST_SUITE_P(Phones, RuntimeTest,
                         testing::Values(Phone{"Plain", IONType::NONE_ION, std::nullopt},
                                         Phone{"SharedMemoryThatTheGpuCannotTake",
                                               IONType::NONE_ION, ION_QUALCOMM},
                                         Phone{"Qualcomm", IONType::QUALCOMM_ION, ION_QUALCOMM},
                                         Phone{"MediaTek", IONType::MTK_ION, ION_MTK},
                                         Phone{"DmaBufHeap", IONType::MTK_ION, DMA_BUF_HEAP}),
                         testing::PrintToStringParamName());

TEST(OpenclEngine, RefusesToStartWithoutWhatItNeeds) {
  // This config asks for OpenCL without what GpuConfig adds, and is refused before any driver is
  // set up.
  EXPECT_EQ(EngineRig(SoftmaxGraph(), TestConfig(RT_OPENCL)).Init(), VEXA_INVALID_ARGS);
  DriverStandIn driver;
  driver.device_version = "OpenCL 2.2 unheard of";
  EXPECT_EQ(EngineRig(SoftmaxGraph(), GpuConfig()).Init(), VEXA_UNSUPPORTED);
}

TEST(OpenclEngine, TakesAndFillsTheCallersGpuBuffers) {
  DriverStandIn driver;
  const TestGraph graph = SoftmaxGraph();
  EngineRig rig(graph, GpuConfig());
  ASSERT_EQ(rig.Init(), VEXA_SUCCESS);

  TestTensor value = graph.inputs.at("x");
  // The flag makes the wrapper take a reference of its own, which balances the one that it gives
  // up when it ends. The buffers must belong to the engine's context to be usable in its kernels.
  const cl::Context context(driver.context, true);
  const auto new_buffer = [&](size_t bytes) {
    return std::make_shared<cl::Buffer>(context, CL_MEM_COPY_HOST_PTR, bytes, value.bytes.data());
  };
  // Starts out as a copy of the input, so an output that the engine never wrote would not match at
  // the end.
  const auto output = new_buffer(value.bytes.size());
  const auto run = [&](size_t bytes, DataFormat format, MemoryType mem_type) {
    VexaTensorMap outputs = {{"y", {value.shape, output, DataFormat::NHWC, IDT_FLOAT, GPU_BUFFER}}};
    return rig.engine().Run({{"x", {value.shape, new_buffer(bytes), format, IDT_FLOAT, mem_type}}},
                            &outputs);
  };
  // Each refused call has one fault: a buffer of four floats that is too small for the shape, no
  // data format, or a buffer declared as an image.
  EXPECT_EQ(run(16, DataFormat::NHWC, GPU_BUFFER), VEXA_INVALID_ARGS);
  EXPECT_EQ(run(value.bytes.size(), DataFormat::NONE, GPU_BUFFER), VEXA_INVALID_ARGS);
  EXPECT_EQ(run(value.bytes.size(), DataFormat::NHWC, GPU_IMAGE), VEXA_INVALID_ARGS);
  ASSERT_EQ(run(value.bytes.size(), DataFormat::NHWC, GPU_BUFFER), VEXA_SUCCESS);

  // The blocking read returns once the bytes are in value, where they replace the input before the
  // comparison.
  cl::CommandQueue(context).enqueueReadBuffer(*output, CL_TRUE, 0, value.bytes.size(),
                                              value.bytes.data());
  EXPECT_TRUE(Near(value, RunEngine(graph), 1e-4));
}

}  // namespace
}  // namespace vexa::test
