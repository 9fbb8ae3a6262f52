#pragma once

#include "vexa/ops/common/planes.h"
#include "vexa/ops/delegator/create.h"

namespace vexa::ops::delegator {

struct Conv2dParam : DelegatorParam {
  explicit Conv2dParam(const WindowArgs& args) : window(args) {}

  WindowArgs window;
};

// What ends a convolution in one output plane, such as its bias and activation, value by value:
// called with the plane's number, counted through the batch, and its values or a stretch of them,
// on whichever thread completed them. Every value passes through it once.
using PlaneEpilogue = FunctionRef<void(index_t plane, float* values, index_t count)>;

// The operands of one convolution. Their shapes agree, and none is empty.
struct Conv2dComputeRecord {
  Planes<const float> input;
  Planes<const float> filter;
  Planes<float> output;
  HeightWidth padding;  // totals
  bool filter_is_weight;
  // For a kernel that ends its own planes; null if there is nothing to do.
  const PlaneEpilogue* epilogue = nullptr;

  // Where the input begins inside its padding.
  HeightWidth corner() const { return {padding.height / 2, padding.width / 2}; }
  // Ends values of the output plane of that number, which may lie in a larger copy.
  void End(index_t plane, float* values, index_t count) const {
    if (epilogue != nullptr) (*epilogue)(plane, values, count);
  }
};

// A convolution of an NCHW tensor with an OIHW filter, without bias.
class Conv2d : public OpDelegator {
 public:
  static constexpr const char* kName = "Conv2d";

  explicit Conv2d(const Conv2dParam& param) : window_(param.window) {}

  // Sizes the output, and ends each of its planes with `epilogue` if there is one.
  VexaStatus Compute(OpContext* context, const Tensor* input, const Tensor* filter, Tensor* output,
                     const PlaneEpilogue* epilogue = nullptr);

 protected:
  // Refuses a filter or a window other than those for which a kernel is made.
  void RequireWindow(const Conv2dComputeRecord& record, HeightWidth kernel,
                     HeightWidth strides) const;

  const WindowArgs window_;

 private:
  virtual index_t OutputChannels(const Tensor& filter) const { return filter.dim(0); }
  // Whether `DoCompute` ends the planes itself, while they are still in the cache. Otherwise all
  // planes are ended afterwards, in one loop.
  virtual bool EndsPlanes() const { return false; }
  // Writes every element of the output.
  virtual void DoCompute(OpContext* context, const Conv2dComputeRecord& record) = 0;
};

// The filter is [multiplier, channels, height, width]: each input channel gives `multiplier`
// consecutive output channels.
class DepthwiseConv2d : public Conv2d {
 public:
  static constexpr const char* kName = "DepthwiseConv2d";

  using Conv2d::Conv2d;

 protected:
  struct PlaneOperands {
    const float* input;
    const float* weights;
    float* output;
  };

  // For the output plane of that number, counted through the batch.
  static PlaneOperands OperandsOf(const Conv2dComputeRecord& record, index_t plane) {
    const index_t multiplier = record.filter.batch;
    const index_t source = plane / multiplier;
    return {record.input.plane(source),
            record.filter.plane(plane % multiplier, source % record.input.channels),
            record.output.plane(plane)};
  }

 private:
  index_t OutputChannels(const Tensor& filter) const final { return filter.dim(0) * filter.dim(1); }
};

// The tag of a kernel made for one size and one stride, such as "K7x1S1": "general" if the window
// is dilated or its strides differ. The registry answers a tag that has no kernel of its own with
// the general one.
std::string KernelTag(HeightWidth kernel, HeightWidth strides, HeightWidth dilations = {1, 1});

// The same, but with the two kernels that turn a convolution into matrix products.
std::string Conv2dTag(const Shape& filter_shape, const WindowArgs& window);

}  // namespace vexa::ops::delegator
