/*
 * Holds the OpenCL back end to the same results as the CPU, value for value. The suite sets up one
 * global environment, which its tests share and which is released at the end. Single layers run
 * through RunLayer on both back ends, or against ScalarConv for convolutions; later tests cover
 * buffer views, the fusing of convolutions with rectifiers, and a complete detection. Calls to
 * value() on a refused layer throw, which fails the test at hand.
 */
#include <gmock/gmock.h>

#include <utility>

#include "facecnn/detect/fixed_face_detector.h"
#include "facecnn/opencl/environment.h"
#include "tests/facecnn/layer_fixture.h"
#include "tests/facecnn/marker_model.h"

namespace facecnn {
namespace {

using enum LayerType;

class OpenCLBackend : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitFixedCNNOpenCL(GetFixedCNNOpenCLEnv())); }
  static void TearDownTestSuite() {
    EXPECT_EQ(ReleaseFixedCNNOpenCL(GetFixedCNNOpenCLEnv()), CL_SUCCESS);
  }

  // GoogleTest builds a new fixture for each test, so each starts from the same seed whatever ran
  // before it.
  std::mt19937 random_{5};
};

TEST_F(OpenCLBackend, ConvolutionEqualsAScalarLoop) {
  for (const ConvCase& test : ConvCases()) {
    SCOPED_TRACE(test.name);
    // Requantizing leaves such an input as it is, so the scalar loop, which works on the values as
    // given, can be compared exactly.
    const Tensor input = EightBitInput(test, random_);
    const ConvParams conv = RandomConv(test.record, random_);
    EXPECT_EQ(RunLayer(kConv, Pack(conv), {input}, Backend::kOpenCL).value().values,
              ScalarConv(conv, input).values);
  }
}

TEST_F(OpenCLBackend, OtherLayersEqualTheCpu) {
  Tensor input = RandomTensor(6, 5, 7, 1000, random_);
  // Brings values of up to 1000 down to about 2, so that the softmax gives graded results rather
  // than plain zeros and ones.
  input.scale = 0.002f;
  const auto shorts = [&](int count) { return RandomValues<int16_t>(count, -99, 99, random_); };
  const auto ints = [&](int count) { return RandomValues<int32_t>(count, -9999, 9999, random_); };
  const std::pair<LayerType, Bytes> layers[] = {
      {kRelu, Pack(ReluRecord{})},
      {kRelu, Pack(ReluRecord{0.3f})},
      {kScale, Pack(ScaleRecord{6, 3, 0, 1, 4}, shorts(6), ints(6))},
      {kBatchNorm, Pack(BatchNormRecord{6, 0, 1, 4}, shorts(6), shorts(6))},
      {kPooling, Pack(PoolingRecord{{}, 2, 1, 3, 0, PoolingMethod::kMax})},
      {kPooling, Pack(PoolingRecord{{}, 2, 1, 2, 1, PoolingMethod::kAverage})},
      {kInnerProduct, Pack(InnerProductRecord{210, 3, 0, 1, 6}, shorts(630), ints(3))},
      {kSoftmax, Pack(SoftmaxRecord{.axis = 1})},
      {kSoftmax, Pack(SoftmaxRecord{.axis = 2})},
      {kSplit, Pack(SplitRecord{})},
  };
  for (const auto& [type, chunk] : layers) {
    EXPECT_EQ(RunLayer(type, chunk, {input}, Backend::kOpenCL).value().values,
              RunLayer(type, chunk, {input}).value().values)
        << kLayerTypeNames[static_cast<int>(type)];
  }
}

// No layer launches this kernel; it takes the arguments of the average, so it can stand in for
// that.
TEST_F(OpenCLBackend, ThePlanarMaximumEqualsTheCpu) {
  const Tensor input = RandomTensor(1, 5, 7, 1000, random_);
  const auto pooling = [](PoolingMethod method) {
    return Pack(PoolingRecord{{}, 2, 1, 3, 0, method});
  };
  FixedCNNOpenCLEnv& env = GetFixedCNNOpenCLEnv();
  cl_kernel& slot = env.kernels[static_cast<int>(Kernel::kAveragePool)];
  // `slot` refers to the shared environment, so the swap affects every test until it is undone.
  cl_kernel average =
      std::exchange(slot, clCreateKernel(env.program, "max_poolfunc_program", nullptr));
  // The request names the average, because that is the slot now holding the maximum. The optional
  // is not opened until the slot is restored; a throw in between would leave the wrong kernel
  // behind.
  const auto output =
      RunLayer(kPooling, pooling(PoolingMethod::kAverage), {input}, Backend::kOpenCL);
  clReleaseKernel(std::exchange(slot, average));
  EXPECT_EQ(output.value().values,
            RunLayer(kPooling, pooling(PoolingMethod::kMax), {input}).value().values);
}

TEST_F(OpenCLBackend, RefusesWhatItCannotRun) {
  const Tensor input{1, 1, 1, {1}};
  EXPECT_FALSE(RunLayer(kDropout, Pack(DropoutRecord{1, 0}), {input}, Backend::kOpenCL));
  // Sizes and weight are all 1, which leaves the scale of 0.5 as the reason to refuse.
  const ConvParams rate_beyond_16_bits{{1, 1, 1}, {1}, {0}, {0.5f}};
  EXPECT_FALSE(RunLayer(kConv, Pack(rate_beyond_16_bits), {input}, Backend::kOpenCL));
}

TEST_F(OpenCLBackend, AViewBeginsAtItsOffset) {
  const Shorts values = RandomValues<int16_t>(1024, -999, 999, random_);
  Shorts tail(512);
  ASSERT_TRUE(ReadActivations(ViewActivations(Upload(values).get(), 512, 512).get(), tail));
  EXPECT_EQ(tail, Shorts(values.begin() + 512, values.end()));
}

TEST_F(OpenCLBackend, FusingRectifiersChangesNoOutput) {
  ModelWriter writer(5, 4, 3);
  const auto conv = [&] {
    return writer.Add(kConv, "", {{0}}, Pack(RandomConv({3, 5, 3, 1, 1}, random_)));
  };
  writer.Add(kInput, "", {}, Pack(InputRecord{1}));
  // conv() runs before the outer Add, so the convolution gets the lower index that its reader
  // needs.
  const int fused = writer.Add(kRelu, "", {{conv()}}, Pack(ReluRecord{}));
  writer.Add(kSplit, "after fused", {{fused}}, Pack(SplitRecord{}));
  writer.Add(kRelu, "fused", {{conv()}}, Pack(ReluRecord{}));
  writer.Add(kRelu, "leaky", {{conv()}}, Pack(ReluRecord{0.5f}));
  const int shared = conv();
  writer.Add(kRelu, "one of two readers", {{shared}}, Pack(ReluRecord{}));
  writer.Add(kSplit, "the other reader", {{shared}}, Pack(SplitRecord{}));
  const Bytes model = writer.Finish();

  Graph graph = ParseModel(model, Backend::kOpenCL).value();
  FuseConvRelu(graph);
  // Two of the four pairs may merge: the plain rectifiers that are their convolution's sole
  // reader. The leaky one and the one whose convolution is also read by a split stay apart.
  // Outputs keep their number, so 11 outputs go with 9 layers.
  EXPECT_EQ(graph.layers.size(), graph.outputs.size() - 2);

  Bytes pixels = RandomValues<uint8_t>(60, 10, 240, random_);
  pixels[0] = 255;  // gives 127, so that the CPU's requantizing loses nothing
  const float means[] = {128, 120, 100};
  const float rates[] = {1, 0.5f, 0.25f};
  const auto run = [&](Backend backend, const char* name) {
    CFixedCNNFaceCls net;
    EXPECT_TRUE(net.LoadModel(model, backend));
    const auto context = net.CreateBlobs(5, 4, 3);
    EXPECT_TRUE(net.Forward(*context, {pixels, means, rates}));
    return net.GetOutputByName(*context, name);
  };
  for (const char* name :
       {"after fused", "fused", "leaky", "one of two readers", "the other reader"}) {
    const std::vector<float> expected = run(Backend::kCpu, name);
    // 5 channels of 4 by 5 values. Without this check, two empty results would count as equal.
    EXPECT_EQ(expected.size(), 100);
    EXPECT_EQ(run(Backend::kOpenCL, name), expected) << name;
  }
}

TEST_F(OpenCLBackend, FindsTheMarker) {
  GrayImage image({128, 96}, 90);
  // A square of 53 pixels, columns 40 to 92 and rows 20 to 72. At the image's own size the model
  // finds markers of about 46 to 61 pixels, which is 0.18 to 0.24 of 256, and levels 255 and 90
  // lie well outside its ramp from 200 to 232.
  for (int y = 20; y <= 72; ++y) std::fill_n(image.at(40, y), 53, 255);
  FixedFaceDetector detector;
  ASSERT_TRUE(detector.Create(MarkerModel(), std::nullopt, Backend::kOpenCL));
  const FaceRecords faces = detector.DetectAtOwnSize(image, 0, 0);
  ASSERT_EQ(faces.size(), 1);
  const FaceBox& box = faces[0].box;
  // The box's corners are converted to float for FloatNear, which allows 2 pixels either way.
  EXPECT_THAT((std::vector<float>{1.f * box.x1, 1.f * box.y1, 1.f * box.x2, 1.f * box.y2}),
              testing::Pointwise(testing::FloatNear(2), {40, 20, 92, 72}));
}

}  // namespace
}  // namespace facecnn
