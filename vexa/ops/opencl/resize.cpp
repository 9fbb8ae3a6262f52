// The resize operators on the GPU.
#include "vexa/ops/opencl/image/resize.h"

#include "vexa/ops/common/bicubic_base.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/opencl/gpu_op.h"

namespace vexa::ops {
namespace opencl {
namespace {

using Scales = image::ResizeKernel::Scales;

// Each axis gets its own scale, so height and width may be stretched differently.
Scales ScalesBetween(HeightWidth in, HeightWidth out, bool align_corners) {
  return {ResizeScale(in.height, out.height, align_corners),
          ResizeScale(in.width, out.width, align_corners)};
}

class ResizeBilinearOp : public ResizeOpBase {
 public:
  // The data type and the coordinate mode are fixed with the kernel here, while sizes and scales
  // are passed anew on each run.
  explicit ResizeBilinearOp(OpConstructContext* context)
      : ResizeOpBase(context),
        kernel_("resize_bilinear", BuildOptions(DT_FLOAT), coordinate_transformation_mode_) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    // Input 1 is optional. Where this test holds, the run ends with success before any size is
    // derived or the kernel is called.
    if (LacksValues(*context, OptionalInput(1))) return VEXA_SUCCESS;
    const HeightWidth in = ImageSize(Input(0)->shape(), DataFormat::NHWC);
    const HeightWidth out = OutputImageSize(in);
    // The output is not resized here; the kernel gets the wanted size along with the tensor.
    return kernel_.Compute(context, Input(0), out, ScalesBetween(in, out, align_corners_),
                           Output(0));
  }

 private:
  image::ResizeKernel kernel_;
};

class ResizeBicubicOp : public ResizeBicubicOpBase {
 public:
  // The table size is compiled into the program from the host's constant, so that the two cannot
  // disagree.
  explicit ResizeBicubicOp(OpConstructContext* context)
      : ResizeBicubicOpBase(context),
        kernel_("resize_bicubic", BuildOptions(DT_FLOAT).Define("TABLE_SIZE", kCubicTableSize),
                coordinate_transformation_mode_) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    if (LacksValues(*context, OptionalInput(1))) return VEXA_SUCCESS;
    const HeightWidth in = ImageSize(Input(0)->shape(), DataFormat::NHWC);
    // Takes no input size, unlike the other two operators, so the result does not depend on `in`;
    // only the scales do.
    const HeightWidth out = OutputImageSize();
    return kernel_.Compute(context, Input(0), out, ScalesBetween(in, out, align_corners_),
                           Output(0));
  }

 private:
  image::ResizeKernel kernel_;
};

class ResizeNearestNeighborOp : public ResizeNearestOpBase {
 public:
  // The rounding mode and corner alignment are compiled in as macros, so they must be known by now
  // and cannot change between runs.
  explicit ResizeNearestNeighborOp(OpConstructContext* context)
      : ResizeNearestOpBase(context),
        kernel_("resize_nearest_neighbor",
                BuildOptions(DT_FLOAT)
                    .Define("NEAREST_MODE", static_cast<index_t>(nearest_mode_))
                    .DefineIf(align_corners_, "ALIGN_CORNERS"),
                coordinate_transformation_mode_) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    if (LacksValues(*context, OptionalInput(1))) return VEXA_SUCCESS;
    const HeightWidth in = ImageSize(Input(0)->shape(), DataFormat::NHWC);
    const HeightWidth out = OutputImageSize(in);
    // A given scale holds even where the output size was rounded down.
    Scales scales = ScalesBetween(in, out, align_corners_);
    // The argument is output over input and the kernel takes the inverse. With 5 rows and a scale
    // of 0.5, the output rounds down to 2 rows, yet the step stays 1 / 0.5 = 2 and not 5 / 2 =
    // 2.5. This also replaces a scale made for aligned corners. Without a positive argument the
    // ratio of the sizes stands.
    if (height_scale_ > 0) scales.height = 1 / height_scale_;
    if (width_scale_ > 0) scales.width = 1 / width_scale_;
    return kernel_.Compute(context, Input(0), out, scales, Output(0));
  }

 private:
  image::ResizeKernel kernel_;
};

}  // namespace
}  // namespace opencl

void RegisterResizeBilinearOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::ResizeBilinearOp>(registry, "ResizeBilinear");
}

void RegisterResizeBicubicOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::ResizeBicubicOp>(registry, "ResizeBicubic");
}

void RegisterResizeNearestNeighborOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::ResizeNearestNeighborOp>(registry, "ResizeNearestNeighbor");
  // Adds a memory rule to the operator registered above.
  registry->Register(OpConditionBuilder("ResizeNearestNeighbor")
                         .SetInputMemoryTypeSetter([](OpConditionContext* context) {
                           // Input 1 is placed in a host buffer of int32 and not in an image: Run
                           // passes only input 0 to the kernel.
                           SetOpenclInputToCpuBuffer(context, 1, DT_INT32);
                         }));
}

}  // namespace vexa::ops
