/*
 * Builds and launches the OpenCL kernels that move a tensor between a buffer and an image, or from
 * one buffer to another. Both image directions take kernel prefix, extents and global work size
 * from DescribeLayout, so the two agree on each layout. Every Compute sizes the output first, then
 * builds kernel_, and then shapes the launch. A step that fails hands its status back before
 * anything runs.
 */
#include "vexa/runtimes/opencl/transform/transform_kernels.h"

#include "vexa/runtimes/opencl/core/opencl_executor.h"
#include "vexa/runtimes/opencl/opencl_runtime.h"

namespace vexa {
namespace {

// What the kernels of programs/buffer_to_image.cl need for one tensor, in either direction.
struct ImageLayout {
  std::string prefix;  // of the kernels' names
  Shape extents;       // their arguments
  WorkSize gws;
  std::string suffix = {};
};

ImageLayout DescribeLayout(const Shape& shape, BufferContentType type, int wino_blk_size) {
  // Only this local copy changes. The callers still record IN_OUT_CHANNEL on the output, while the
  // padding, the image size and the kernel follow ARGUMENT.
  if (type == IN_OUT_CHANNEL && shape.size() == 1) type = ARGUMENT;  // a computed bias, say
  const Shape s = PadShapeTo4D(shape, type);
  const Shape pixels = OpenclUtil::CalcImage2DShape(s, type, wino_blk_size);
  switch (type) {
    case CONV2D_FILTER:
      // The last extent is the number of elements under one index of the first dimension: s = {32,
      // 16, 3, 3} gives {32, 3, 3, 144}.
      return {"filter", {s[0], s[2], s[3], s[1] * s[2] * s[3]}, pixels};
    case IN_OUT_CHANNEL:
      return {"in_out", {s[1], s[2], s[3]}, pixels};
    case ARGUMENT:
      return {"arg", {s[0]}, pixels};
    case IN_OUT_HEIGHT:
      return {"in_out_height", {s[1], s[2], s[3]}, pixels};
    case IN_OUT_WIDTH:
      return {"in_out_width", {s[1], s[2], s[3]}, pixels};
    case DW_CONV2D_FILTER:
      return {"dw_filter", s, pixels};
    case WEIGHT_HEIGHT:
      return {"weight_height", s, pixels};
    case WEIGHT_WIDTH:
      return {"weight_width", {s[1], s[2], s[3]}, pixels};
    // Every type without a case above lands here, so the check also turns away a block size left
    // at 0. The rows of the launch are s[0] instead of the image's height, and a block size of 2
    // adds the suffix "_2x2" to the kernel's name.
    default:  // a work item makes a whole tile
      VEXA_REQUIRE((wino_blk_size == 2 || wino_blk_size == 4) && s[2] == 3 && s[3] == 3,
                   "vexa only supports 4x4 and 2x2 gpu winograd.");
      return {"winograd_filter",
              {s[1], s[2], s[3]},
              {pixels[0], s[0]},
              MakeString("_", wino_blk_size, "x", wino_blk_size)};
  }
}

// Values pass through float, which holds any half exactly.
BuildOptions OptionsFor(const Tensor& buffer) {
  // The buffer is the input on the way to an image and the output on the way back, so the two
  // callers pass different sides.
  return BuildOptions(DT_FLOAT).Define("BUFFER_TYPE", DataTypeToCLType(buffer.dtype()));
}

// A launch that bypasses the tuner, with a work item for every four elements.
Launch LinearLaunch(OpContext* context, const OpenclKernel& kernel, const Tensor* output) {
  const OpenclExecutor* executor = OpenclRuntime::Get(context)->GetOpenclExecutor();
  // A quarter of the device's limit, which the next statement caps at the kernel's own, since
  // OpenCL rejects a larger local size. With limits of 1024 and 128 the group is min(256, 128) =
  // 128. The kernel must be built by then.
  const index_t group = RoundUpDiv4(executor->GetDeviceMaxWorkGroupSize());
  return {.gws = {RoundUpDiv4(output->size())},
          .lws = {std::min(group, kernel.max_work_group_size())},
          .output_buffer = output};
}

const char* BufferKernelName(BufferContentType type) {
  if (type == CONV2D_FILTER) return "transform_conv_filter";
  if (type == DW_CONV2D_FILTER) return "transform_dw_conv_filter";
  // Layouts without a buffer kernel of their own, such as IN_OUT_HEIGHT, share
  // transform_data_type.
  return type == ARGUMENT ? "transform_arg" : "transform_data_type";
}

}  // namespace

index_t ElementOffset(const Tensor& tensor) {
  const index_t element_size = GetEnumTypeSize(tensor.dtype());
  // The offset is kept in bytes, and the division below would silently drop a remainder. For
  // DT_FLOAT, 64 bytes become element 16, and 66 bytes are refused.
  VEXA_REQUIRE(tensor.buffer_offset() % element_size == 0, "buffer offset not aligned");
  return tensor.buffer_offset() / element_size;
}

VexaStatus BufferToImage::Compute(OpContext* context, const Tensor* input, BufferContentType type,
                                  int wino_blk_size, Tensor* output) {
  const ImageLayout layout = DescribeLayout(input->shape(), type, wino_blk_size);
  output->SetContentType(type, wino_blk_size);
  VEXA_RETURN_IF_ERROR(output->Resize(input->shape()));

  const std::string name = layout.prefix + "_buffer_to_image" + layout.suffix;
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "buffer_to_image", name, OptionsFor(*input)));
  const index_t kwg = kernel_.max_work_group_size();
  // The two local sizes multiply to at most kwg: for a filter, 256 gives {16, 16} and 100 gives
  // {16, 6}. The key joins kernel name and shape, so that tensors of different shapes are tuned
  // apart.
  const Launch launch = {.gws = layout.gws,
                         .lws = type == CONV2D_FILTER ? WorkSize{16, kwg / 16} : WorkSize{kwg, 1},
                         .tuning_key = Concat(name, MakeString(input->shape()))};
  return kernel_.Run(context, launch, input, ElementOffset(*input), layout.extents, output);
}

VexaStatus ImageToBuffer::Compute(OpContext* context, const Tensor* input, BufferContentType type,
                                  int wino_blk_size, Tensor* output) {
  // Throws before the output is touched, so the caller gets a StatusError here and not a returned
  // status.
  if (type == DW_CONV2D_FILTER || type == IN_OUT_WIDTH) {
    VEXA_REFUSE(
        "DW_CONV2D_FILTER and IN_OUT_WIDTH images are made from buffers, and never read back");
  }
  const ImageLayout layout = DescribeLayout(input->shape(), type, wino_blk_size);
  output->SetContentType(type, wino_blk_size);
  VEXA_RETURN_IF_ERROR(output->Resize(input->shape()));

  const std::string name = layout.prefix + "_image_to_buffer" + layout.suffix;
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "buffer_to_image", name, OptionsFor(*output)));
  const Launch launch = {.gws = layout.gws,
                         .lws = {kernel_.max_work_group_size(), 1},
                         .tuning_key = Concat(name, MakeString(input->shape()))};
  // The buffer leads the arguments in both directions, which puts the output first here. Unlike
  // BufferToImage, this passes no element offset.
  return kernel_.Run(context, launch, output, layout.extents, input);
}

VexaStatus BufferTransform::Compute(OpContext* context, const Tensor* input, BufferContentType type,
                                    int, Tensor* output) {
  // The buffer keeps the padded size, and the tensor the input's shape.
  const Shape& d = input->shape();
  const Shape transformed_shape = OpenclUtil::CalcBufferShape(d, type);
  VEXA_RETURN_IF_ERROR(output->Resize(transformed_shape));
  output->SetShape(d);
  // Both element types are compiled into the kernel. The output's is read and not set here, so the
  // caller must have chosen it.
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "buffer_transform", BufferKernelName(type),
                                     BuildOptions(input->dtype(), output->dtype())));

  // The arguments that all three launches below begin with; each adds its own extents.
  const KernelArgs buffers = KernelArgs::Of(input, ElementOffset(*input), output);
  if (type != CONV2D_FILTER && type != DW_CONV2D_FILTER) {
    return kernel_.Run(context, LinearLaunch(context, kernel_, output), buffers, input->size());
  }
  const Shape& t = transformed_shape;
  const auto filter_launch = [&](const WorkSize& gws) {
    return Launch{gws, {4, 4, 4}, Concat("transform_conv_filter", t[0], t[1], t[2], t[3]), output};
  };
  if (type == CONV2D_FILTER) {
    // The work size mixes the padded shape t with the input's own d, which is indexed unpadded and
    // so needs four dimensions. For d = {32, 16, 3, 3} the third work dimension is 9 and the last
    // argument 144.
    return kernel_.Run(context, filter_launch({t[3], t[2], d[2] * d[3]}), buffers, d,
                       d[1] * d[2] * d[3]);
  }
  return kernel_.Run(context, filter_launch({d[3], d[2], t[0] * t[1]}), buffers, d[1], d[2] * d[3]);
}

}  // namespace vexa
