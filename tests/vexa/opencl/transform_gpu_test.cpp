/*
 * Checks where each element lands when tensors move between CPU buffers, GPU buffers and images,
 * and that the way back restores them. The layout tests number the elements from 1, transform them
 * on a fresh rig, and compare the raw memory, padding included, with an expectation scattered by a
 * formula for the layout. The remaining tests cover changes of element type, Winograd filters, the
 * sharing of transformed weights, padding of an input, and the checks made when a kernel runs.
 */
#include <functional>

#include "tests/vexa/opencl/gpu_rig.h"
#include "vexa/ops/opencl/buffer/pad_input.h"
#include "vexa/runtimes/opencl/transform/buffer_transformer.h"

namespace vexa::test {
namespace {

using Place = std::function<index_t(index_t, index_t, index_t, index_t)>;

// No extent is a multiple of 4, and no two are alike.
constexpr index_t A = 6, B = 5, C = 2, D = 7;
constexpr index_t A4 = 2, B4 = 2, C4 = 1, D4 = 2;  // in blocks

// Counts from 1 instead of 0, so that no element can be mistaken for padding.
TestTensor Numbered(const Shape& shape) {
  std::vector<float> values = Counting(shape).values();
  for (float& value : values) ++value;
  return Floats(shape, values);
}

// Zeros, and each element of an (A, B, C, D) tensor in its place.
TestTensor Scattered(const TestTensor& tensor, const Shape& shape, const Place& place) {
  std::vector<float> scattered(ElementCount(shape));
  index_t i = 0;
  for (const float value : tensor.values()) {
    // Unfolds the row-major index: i = 100 is 1 * 70 + 2 * 14 + 0 * 7 + 2, the element (1, 2, 0,
    // 2). A place outside the shape makes at() throw, and two elements with the same place would
    // lose one number and fail the comparison.
    scattered.at(place(i / (B * C * D), i / (C * D) % B, i / D % C, i % D)) = value;
    ++i;
  }
  return Floats(shape, scattered);
}

// A failed transform is thrown as a StatusError, which the layout test below expects for some ways
// back. Only Winograd filters pass a block size.
Tensor* Transformed(GpuRig& rig, const Tensor* input, BufferContentType type, MemoryType mem_type,
                    DataType dtype = DT_FLOAT, int wino_blk_size = 0) {
  Tensor* output = rig.NewOutput(mem_type, dtype);
  VEXA_THROW_IF_ERROR(OpenCLBufferTransformer(input->memory_type(), mem_type)
                          .Transform(rig.context(), input, type, wino_blk_size, output));
  return output;
}

TEST(GpuTransform, ImagesHaveTheDocumentedLayouts) {
  struct Pixel {
    index_t x, y, lane;
  };
  const struct {
    BufferContentType type;
    index_t width, height;
    std::function<Pixel(index_t, index_t, index_t, index_t)> pixel;
  } kLayouts[] = {
      {IN_OUT_CHANNEL, D4 * C, A * B,
       [](auto n, auto h, auto w, auto c) {
         // Element (1, 2, 1, 6) is in channel block 6 / 4 = 1, so x = 1 * 2 + 1 = 3, y = 1 * 5 + 2
         // = 7 and the lane is 6 % 4 = 2.
         return Pixel{c / 4 * C + w, n * B + h, c % 4};
       }},
      {IN_OUT_HEIGHT, C * D, A * B4,
       [](auto n, auto h, auto w, auto c) {
         return Pixel{w * D + c, n * B4 + h / 4, h % 4};
       }},
      {IN_OUT_WIDTH, C4 * D, A * B,
       [](auto n, auto h, auto w, auto c) {
         return Pixel{c * C4 + w / 4, n * B + h, w % 4};
       }},
      {CONV2D_FILTER, B, A4 * C * D,
       [](auto o, auto i, auto h, auto w) {
         // Only the first axis is packed into lanes; the second takes one column for each index,
         // so the width is B = 5 and is not rounded up.
         return Pixel{i, (o / 4 * C + h) * D + w, o % 4};
       }},
      {DW_CONV2D_FILTER, A * C * D, B4,
       [](auto m, auto c, auto h, auto w) {
         return Pixel{(m * C + h) * D + w, c / 4, c % 4};
       }},
      {WEIGHT_HEIGHT, B * C * D, A4,
       [](auto o, auto i, auto h, auto w) {
         return Pixel{(h * D + w) * B + i, o / 4, o % 4};
       }},
      {WEIGHT_WIDTH, B4 * C * D, A,
       [](auto o, auto i, auto h, auto w) {
         return Pixel{(h * D + w) * B4 + i / 4, o, i % 4};
       }},
  };
  const TestTensor value = Numbered({A, B, C, D});
  for (const auto& layout : kLayouts) {
    SCOPED_TRACE(layout.type);
    GpuRig rig;
    // The numbers end at 6 * 5 * 2 * 7 = 420, and a half holds integers exactly up to 2048, so the
    // comparison can demand a difference of 0.
    const Tensor* image = Transformed(rig, rig.NewTensor(value), layout.type, GPU_IMAGE, DT_HALF);
    const Place place = [&](auto... index) {
      const Pixel at = layout.pixel(index...);
      return (at.y * layout.width + at.x) * 4 + at.lane;
    };
    EXPECT_TRUE(
        Near(PixelsOf(*image), Scattered(value, {layout.height, layout.width, 4}, place), 0));

    // A lambda, so that the transform runs inside EXPECT_THROW for the two layouts that have no
    // way back.
    const auto back = [&] { return ValueOf(*Transformed(rig, image, layout.type, CPU_BUFFER)); };
    if (layout.type == IN_OUT_WIDTH || layout.type == DW_CONV2D_FILTER) {
      EXPECT_THROW(back(), StatusError);
    } else {
      EXPECT_EQ(back(), value);
    }
  }
}

TEST(GpuTransform, BuffersHaveTheDocumentedLayouts) {
  const struct {
    BufferContentType type;
    index_t size;
    Place place;
  } kLayouts[] = {
      {CONV2D_FILTER, C * D * A4 * B4 * 16,
       [](auto o, auto i, auto h, auto w) {
         // Both channel axes are rounded up to blocks here. Element (5, 3, 1, 2) lies at (((1 * 7
         // + 2) * 2 + 1) * 8 + 3) * 4 + 1 = 621 of 896.
         return (((h * D + w) * A4 + o / 4) * B4 * 4 + i) * 4 + o % 4;
       }},
      {DW_CONV2D_FILTER, A * B4 * C * D * 4,
       [](auto m, auto c, auto h, auto w) {
         return (((m * B4 + c / 4) * C + h) * D + w) * 4 + c % 4;
       }},
  };
  const TestTensor value = Numbered({A, B, C, D});
  for (const auto& [type, size, place] : kLayouts) {
    GpuRig rig;
    Tensor* buffer = Transformed(rig, rig.NewTensor(value, CPU_BUFFER), type, GPU_BUFFER);
    EXPECT_EQ(buffer->shape(), value.shape);
    // The tensor still reports its logical shape. Taking on the shape of the buffer lets ValueOf
    // read the padding as well.
    buffer->SetShape(buffer->buffer_shape());
    EXPECT_TRUE(Near(ValueOf(*buffer), Scattered(value, {size}, place), 0)) << type;
  }
}

TEST(GpuTransform, ArgumentsArePaddedWithZeros) {
  GpuRig rig;
  const Tensor* bias = rig.NewTensor(Halves({5}, {1, 2, 3, 4, 5}));
  const std::vector<float> padded = {1, 2, 3, 4, 5, 0, 0, 0};
  const Tensor* image = Transformed(rig, bias, ARGUMENT, GPU_IMAGE);
  EXPECT_EQ(PixelsOf(*image).values(), padded);
  // Five elements come back and not eight: the image keeps the logical shape beside its two
  // pixels.
  EXPECT_EQ(ValueOf(*Transformed(rig, image, ARGUMENT, CPU_BUFFER, DT_HALF)), ValueOf(*bias));

  Tensor* buffer = Transformed(rig, bias, ARGUMENT, GPU_BUFFER, DT_HALF);
  buffer->SetShape(buffer->buffer_shape());
  EXPECT_EQ(ValueOf(*buffer).values(), padded);
}

// The rig would notice a last group of four that overran the seven elements.
TEST(GpuTransform, ElementsChangeTheirTypeBetweenAnyMemories) {
  const TestTensor floats = Numbered({1, 7});
  const TestTensor halves = Halves(floats.shape, floats.values());
  for (const MemoryType from : {CPU_BUFFER, GPU_BUFFER, GPU_IMAGE}) {
    for (const MemoryType to : {CPU_BUFFER, GPU_BUFFER}) {
      GpuRig rig;
      EXPECT_EQ(
          ValueOf(*Transformed(rig, rig.NewTensor(floats, from), IN_OUT_CHANNEL, to, DT_HALF)),
          halves);
      EXPECT_EQ(ValueOf(*Transformed(rig, rig.NewTensor(halves, from), IN_OUT_CHANNEL, to)),
                floats);
    }
  }
}

TEST(GpuTransform, WinogradFiltersComeBack) {
  const TestTensor filter = RandomFloats({3, 5, 3, 3});
  for (const int block : {2, 4}) {
    GpuRig rig;
    const Tensor* image =
        Transformed(rig, rig.NewTensor(filter), WINOGRAD_FILTER, GPU_IMAGE, DT_FLOAT, block);
    // The five inputs fill 2 blocks, and each of the 3 outputs takes a whole tile: 4 * 4 * 3 = 48
    // for block 2 and 6 * 6 * 3 = 108 for block 4.
    EXPECT_EQ(image->buffer_shape(), (Shape{2, (block + 2) * (block + 2) * 3}));
    EXPECT_TRUE(Near(
        ValueOf(*Transformed(rig, image, WINOGRAD_FILTER, CPU_BUFFER, DT_FLOAT, block)), filter));
  }
}

TEST(GpuTransform, OperatorsShareAWeightOnlyInTheSameLayout) {
  GpuRig rig;
  TestGraph graph;
  graph.Weight("first", Floats({1}, {9}));  // so that the next is a slice at an offset
  graph.Weight("w", Numbered({1, 1, 1, 2}));
  Workspace* workspace = rig.context()->workspace();
  ASSERT_EQ(workspace->LoadModelTensor(graph.net, rig.runtime(), graph.weights.data(),
                                       graph.weights.size()),
            VEXA_SUCCESS);
  // Each call plays a new operator that reads "w". TransformFilter renames the operator's input to
  // the transformed tensor, so the result is looked up by the name found there afterwards.
  const auto transformed = [&](BufferContentType type) {
    OpConstructContext context(workspace, rig.runtime(), std::make_shared<OperatorDef>());
    context.operator_def()->add_input("w");
    EXPECT_EQ(TransformFilter(&context, 0, type, GPU_IMAGE), VEXA_SUCCESS);
    return workspace->GetTensor(context.operator_def()->input(0));
  };

  const Tensor* as_filter = transformed(CONV2D_FILTER);
  EXPECT_EQ(as_filter->name(), "w_vexa_identity_transformed");
  EXPECT_EQ(PixelsOf(*transformed(IN_OUT_CHANNEL)).values(), (std::vector<float>{1, 2, 0, 0}));
  EXPECT_EQ(transformed(CONV2D_FILTER), as_filter);
  // Read after the other layout was made, so it also shows that the second transform left the
  // first image alone.
  EXPECT_EQ(PixelsOf(*as_filter).values(), (std::vector<float>{1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_TRUE(workspace->GetTensor("w")->unused());
}

TEST(GpuTransform, PaddingSurroundsTheInputWithZeros) {
  GpuRig rig(GPU_BUFFER);
  const TestTensor value = Numbered({A, B, C, D});
  const Tensor* input = rig.NewTensor(value);
  ops::opencl::buffer::PadInput pad;
  // If the shape needs no padding, the input itself is returned and nothing is copied.
  EXPECT_EQ(pad.Compute(rig.context(), input, value.shape), input);

  const Shape padded = {A, B + 3, C + 4, 8};
  const Place place = [](auto n, auto h, auto w, auto c) {
    // One row goes above and two columns to the left; the rest of the 3 rows and 4 columns follows
    // the input. The first element lands at (1 * 6 + 2) * 8 = 64.
    return ((n * (B + 3) + h + 1) * (C + 4) + w + 2) * 8 + c;
  };
  EXPECT_TRUE(Near(ValueOf(*pad.Compute(rig.context(), input, padded, 1, 2)),
                   Scattered(value, padded, place), 0));
}

// A kernel that is told of more elements than its output has.
TEST(GpuTransform, TheOutOfRangeCheckStopsAStrayStore) {
  GpuRig rig;
  const Tensor* input = rig.NewTensor(Counting({12}));
  const Tensor* output = rig.NewTensor(Counting({5}));
  OpenclKernel kernel;
  ASSERT_EQ(kernel.Build(rig.context(), "buffer_transform", "transform_data_type",
                         BuildOptions(DT_FLOAT, DT_FLOAT)),
            VEXA_SUCCESS);
  const Launch launch = {.gws = {3}, .lws = {4}, .output_buffer = output};
  // A count of 6 passes the end of the five elements by one. The same kernel must then succeed
  // with 5, so a reported error may not stick to it.
  EXPECT_EQ(kernel.Run(rig.context(), launch, input, 0, output, 6), VEXA_RUNTIME_ERROR);
  EXPECT_EQ(kernel.Run(rig.context(), launch, input, 0, output, 5), VEXA_SUCCESS);
}

// On a phone the CPU's caches would keep from the kernel what was written into a mapped buffer.
TEST(GpuTransformDeathTest, AKernelNeverTakesAMappedTensor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the driver has threads of its own
  GpuRig rig;
  const Tensor* input = rig.NewTensor(Counting({4}));
  const Tensor* output = rig.NewTensor(Counting({4}));
  OpenclKernel kernel;
  ASSERT_EQ(kernel.Build(rig.context(), "buffer_transform", "transform_data_type",
                         BuildOptions(DT_FLOAT, DT_FLOAT)),
            VEXA_SUCCESS);
  const Launch launch = {.gws = {1}, .lws = {1}, .output_buffer = output};
  // The launch is otherwise valid, four elements into four, so the mapping is all that can stop
  // it. The guard has to live until the kernel has run.
  const Tensor::MappingGuard mapped(input);
  EXPECT_DEATH(static_cast<void>(kernel.Run(rig.context(), launch, input, 0, output, 4)),
               "is still mapped");
}

}  // namespace
}  // namespace vexa::test
