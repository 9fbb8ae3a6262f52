#pragma once

#include "vexa/ops/common/planes.h"
#include "vexa/ops/delegator/create.h"

namespace vexa::ops::delegator {

struct Deconv2dParam : DelegatorParam {
  explicit Deconv2dParam(const DeconvArgs& deconv) : args(deconv) {}

  DeconvArgs args;
};

// The operands of one transposed convolution. The channels fall into equal groups, and each group
// of the input feeds only its own group of the output. A plain one has one group, and a depthwise
// one a group for each channel.
struct Deconv2dComputeRecord {
  Planes<const float> input;
  Planes<const float> filter;  // [output channels of one group, all input channels, height, width]
  Planes<float> output;        // uncropped
  HeightWidth strides;
  index_t groups;

  index_t in_channels_g() const { return input.channels / groups; }
  index_t out_channels_g() const { return filter.batch; }

  // `slice` counts the groups through the batch; `ic` and `oc` count within the group.
  index_t slice_count() const { return input.batch * groups; }
  const float* Input(index_t slice, index_t ic) const {
    return input.plane(slice * in_channels_g() + ic);
  }
  const float* Weights(index_t slice, index_t oc, index_t ic) const {
    return filter.plane(oc, slice % groups * in_channels_g() + ic);
  }
  float* Output(index_t slice, index_t oc) const {
    return output.plane(slice * out_channels_g() + oc);
  }
};

// A transposed convolution of an NCHW tensor, without bias: every input value adds itself, times
// the kernel, to the output at its position times the stride.
class Deconv2d : public OpDelegator {
 public:
  static constexpr const char* kName = "Deconv2d";
  static constexpr const char* kDepthwiseName = "DepthwiseDeconv2d";
  static constexpr const char* kGroupName = "GroupDeconv2d";

  enum class Grouping {
    kGiven,       // as the parameter says
    kPerChannel,  // whatever the input's channel count
  };

  Deconv2d(const Deconv2dParam& param, Grouping grouping)
      : args_(param.args), grouping_(grouping) {}

  // Sizes the output. `requested_shape` is NHWC, and empty unless the model is TENSORFLOW's.
  VexaStatus Compute(OpContext* context, const Tensor* input, const Tensor* filter,
                     const Shape& requested_shape, Tensor* output);

  // Registers a kernel that is constructed as this class is.
  template <typename Kernel>
  static void Register(OpDelegatorRegistry* registry, const DelegatorInfo& key) {
    const Grouping grouping = key.name == kDepthwiseName ? Grouping::kPerChannel : Grouping::kGiven;
    registry->Register(
        key, [grouping](const DelegatorParam& param) -> std::unique_ptr<OpDelegator> {
          return std::make_unique<Kernel>(dynamic_cast<const Deconv2dParam&>(param), grouping);
        });
  }

 protected:
  // Adds up one output plane, for any kernel size and stride.
  static void ScatterPlane(const Deconv2dComputeRecord& record, index_t slice, index_t oc);

 private:
  // Adds into the output, which holds zeros.
  virtual void DoCompute(OpContext* context, const Deconv2dComputeRecord& record) = 0;

  const DeconvArgs args_;
  const Grouping grouping_;
};

}  // namespace vexa::ops::delegator
